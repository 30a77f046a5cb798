/*
 * Wraps each text in the prompt the model expects for a document or a query, then has the shared
 * client embed it. Both public embedding calls meet in embedPrompted, which lets one text through
 * at a time and turns a missing client, an empty answer or a standard exception into an absent
 * vector.
 */
#include "EmbeddingGemmaBackend.h"

#include "ByteCountFormat.h"
#include "EmbeddingGemmaInference.h"
#include "EmbeddingGemmaStore.h"

#include <QStringList>

namespace qm {

namespace EmbeddingGemmaPrompts {

QString query(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The check runs on the trimmed text and minds case: "  task: x" goes out as "task: x", while
    // "Task: x" still gets the prefix.
    if (trimmed.startsWith(QLatin1String("task:")))
        return trimmed;
    return QStringLiteral("task: search result | query: ") + trimmed;
}

QString document(const QString& text, const std::optional<QString>& title)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("title:")) || trimmed.startsWith(QLatin1String("task:")))
        return trimmed;
    // A title of blanks counts as no title. embed() passes none, so " hello " becomes "title: none
    // | text: hello".
    QString titlePart = title ? title->trimmed() : QString();
    if (titlePart.isEmpty())
        titlePart = QStringLiteral("none");
    return QStringLiteral("title: ") + titlePart + QStringLiteral(" | text: ") + trimmed;
}

} // namespace EmbeddingGemmaPrompts

std::shared_ptr<EmbeddingGemmaBackend> EmbeddingGemmaBackend::shared()
{
    static const std::shared_ptr<EmbeddingGemmaBackend> backend = std::make_shared<EmbeddingGemmaBackend>();
    return backend;
}

QString EmbeddingGemmaBackend::displayName() const
{
    return QStringLiteral("EmbeddingGemma 2 (optional)");
}

QString EmbeddingGemmaBackend::details() const
{
    QStringList parts;
    parts << QStringLiteral("Optional user download from ggml-org/embeddinggemma-2-GGUF @ ")
                 + EmbeddingGemmaManifest::revision.left(8) + QLatin1Char('.');
    parts << QStringLiteral("Text model ") + ByteCountFormat::file(EmbeddingGemmaManifest::textModel().bytes)
                 + QStringLiteral("; media projector optional (not used for inference yet).");
    parts << EmbeddingGemmaInference::statusLine();
    parts << QStringLiteral("License: see model card (Apache-2.0 claim + Gemma terms). Not for redistribution.");
    if (EmbeddingGemmaStore::status(EmbeddingGemmaManifest::mediaProjector())
        == EmbeddingGemmaStore::FileStatus::installed())
        parts << QStringLiteral("Media projector is on disk (multimodal path not wired yet).");
    return parts.join(QLatin1Char(' '));
}

std::optional<std::vector<float>> EmbeddingGemmaBackend::embed(const QString& text) const
{
    return embedPrompted(EmbeddingGemmaPrompts::document(text));
}

std::optional<std::vector<float>> EmbeddingGemmaBackend::embedQuery(const QString& text) const
{
    return embedPrompted(EmbeddingGemmaPrompts::query(text));
}

std::optional<std::vector<float>> EmbeddingGemmaBackend::embedPrompted(const QString& prompt) const
{
    // Taken before the client is fetched, so fetching and embedding form one turn. A search may
    // therefore wait here until the indexing thread's current text is done.
    std::lock_guard lock(mutex_);
    const std::shared_ptr<GemmaEmbeddingClient> client = EmbeddingGemmaInference::client();
    if (!client)
        return std::nullopt;
    try {
        // One prompt goes in, so only the first vector matters, and it is moved out instead of
        // copied.
        std::vector<std::vector<float>> vectors = client->embed({prompt});
        if (vectors.empty())
            return std::nullopt;
        return std::move(vectors.front());
    } catch (const std::exception&) {
        // Said nowhere: the settings' status line tells why the model is
        // not usable, and a text without a vector is an ordinary case.
        return std::nullopt;
    }
}

} // namespace qm
