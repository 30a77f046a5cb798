#pragma once
// Everything that turns text into a meaning vector. The backend's id names
// its vector space on disk (vector file names and headers, marker rows), so
// it never changes for a given model and vectors of two backends never mix.
// Implementations are called from the indexing thread and the search thread
// at once and must be safe for that.
#include <QString>

#include <optional>
#include <vector>

namespace qm {

class EmbeddingBackend {
public:
    virtual ~EmbeddingBackend() = default;

    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual int dimension() const = 0;
    virtual QString details() const = 0;
    // A document text (an item's composed text or one passage). The vector
    // has exactly dimension() components and length 1, or is absent.
    virtual std::optional<std::vector<float>> embed(const QString& text) const = 0;
    // A search text; a backend may embed it differently from documents.
    virtual std::optional<std::vector<float>> embedQuery(const QString& text) const = 0;
};

} // namespace qm
