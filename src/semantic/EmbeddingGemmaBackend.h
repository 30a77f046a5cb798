#pragma once
// The optional model as a meaning-search backend. The model embeds
// documents and queries with different task prompts, so a query lands near
// the documents that answer it rather than near other queries. Vectors come
// from the external program through EmbeddingGemmaInference; every failure
// there is an absent vector here, exactly as for a text the built-in backend
// cannot embed. All calls are serialised: one program serves them in turn.
#include "EmbeddingBackend.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace qm {

namespace EmbeddingGemmaPrompts {

// "task: search result | query: " + the trimmed text, unless the text
// already names its task.
QString query(const QString& text);
// "title: " + the title (or "none") + " | text: " + the trimmed text, unless
// the text already starts with its own title or task.
QString document(const QString& text, const std::optional<QString>& title = std::nullopt);

} // namespace EmbeddingGemmaPrompts

class EmbeddingGemmaBackend final : public EmbeddingBackend {
public:
    static inline const QString kID = QStringLiteral("embeddinggemma-2.q8.v1");

    static std::shared_ptr<EmbeddingGemmaBackend> shared();

    QString id() const override { return kID; }
    QString displayName() const override;
    int dimension() const override { return 768; }
    QString details() const override;
    std::optional<std::vector<float>> embed(const QString& text) const override;
    std::optional<std::vector<float>> embedQuery(const QString& text) const override;

private:
    std::optional<std::vector<float>> embedPrompted(const QString& prompt) const;

    mutable std::mutex mutex_; // held for each whole embedding
};

} // namespace qm
