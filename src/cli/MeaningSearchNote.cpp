/*
 * Checks the backend first and the index second, and returns the sentence for the first thing
 * lacking. No value means there is nothing to add.
 */
#include "MeaningSearchNote.h"

#include "EmbeddingBackends.h"
#include "OpenStores.h"
#include "SemanticCatalog.h"

#include <exception>

namespace qm::cli {

std::optional<QString> meaningSearchNote()
{
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    if (!backend)
        return QStringLiteral("Meaning search is off: no embedding backend is available, so only words matched "
                              "(quillmarsh model status says what is missing).");
    QString failure;
    // The note is only an extra, so a catalog that cannot be opened or read yields no note instead
    // of an error.
    const std::optional<OpenStores> opened = openDefaultStoresToRead(failure);
    if (!opened)
        return std::nullopt;
    try {
        if (SemanticCatalog(*opened->store).anyIndexed(backend->id()).result())
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return QStringLiteral("Nothing is indexed for meaning search yet, so only words matched: quillmarsh index builds "
                          "the index (a running Quillmarsh also builds it in the background).");
}

} // namespace qm::cli
