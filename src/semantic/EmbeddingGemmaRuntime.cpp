/*
 * Turns the answer of readyForQueries() into registry and process state: register and perhaps
 * choose the backend when ready, otherwise unchoose it and stop its client.
 */
#include "EmbeddingGemmaRuntime.h"

#include "Defaults.h"
#include "EmbeddingBackends.h"
#include "EmbeddingGemmaBackend.h"
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaStore.h"

namespace qm::EmbeddingGemmaRuntime {

namespace {

// Guards the resets below, so that a different backend in use is left alone.
bool optionalIsCurrent()
{
    const EmbeddingBackends::BackendPtr current = EmbeddingBackends::current();
    return current && current->id() == EmbeddingGemmaBackend::kID;
}

} // namespace

void refreshRegistration(const Defaults& defaults)
{
    if (EmbeddingGemmaStore::readyForQueries(defaults)) {
        EmbeddingBackends::registerBackend(EmbeddingGemmaBackend::shared());
        if (defaults.boolean(QStringLiteral("preferEmbeddingGemma"), false)) {
            EmbeddingBackends::setChosenID(EmbeddingGemmaBackend::kID);
            return;
        }
        // Ready but not preferred: the backend stays registered and its client is not stopped.
        if (optionalIsCurrent())
            EmbeddingBackends::setChosenID(std::nullopt);
        return;
    }
    if (optionalIsCurrent())
        EmbeddingBackends::setChosenID(std::nullopt);
    // Comes after the reset, so the choice has already moved away when the program stops.
    EmbeddingGemmaInference::shutdown();
}

void refreshRegistration()
{
    refreshRegistration(Defaults::shared());
}

} // namespace qm::EmbeddingGemmaRuntime
