// The optional embedding model's registration, refreshed at every start so a
// model installed or removed since, or a changed preference, takes effect.
#include "AppState.h"
#include "EmbeddingGemmaRuntime.h"

namespace qm {

void AppState::refreshOptionalMeaningBackend()
{
    EmbeddingGemmaRuntime::refreshRegistration(defaults());
}

} // namespace qm
