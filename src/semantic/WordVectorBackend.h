#pragma once
// The built-in embedding. Linux has no system sentence embedding, so the
// built-in is ours: a text's vector is the weighted sum of the GloVe vectors
// of its words (weights that make frequent words count little, vectors
// centred so that unrelated texts score near 0), normalised. It reads word
// overlap and word meaning, not word order or grammar; that is enough to find
// "puppy" in a photo labelled dog, and it needs no download and no process.
//
// The id names our own vector space, so vectors of a catalog made elsewhere
// never mix with ours; a changed table or a changed rule for turning a text
// into words needs a new id. The table is immutable and embedding keeps no
// state, so calls from any number of threads need no lock and give
// bit-identical vectors.
#include "EmbeddingBackend.h"

#include <functional>
#include <memory>

namespace qm {

class WordVectorTable;

class WordVectorBackend final : public EmbeddingBackend {
public:
    using Factory = std::function<std::shared_ptr<EmbeddingBackend>()>;

    static QString builtInID();

    // The process's built-in backend, made on first use by the factory;
    // null when the word table is missing or damaged (meaning search is then
    // off, said once as a warning).
    static std::shared_ptr<EmbeddingBackend> shared();
    // Replaces the factory and forgets the instance it made; an empty
    // factory restores the one that loads the installed table. Tests only.
    static void setFactory(Factory factory);

    // The backend over the table at `path`; null when it cannot be used.
    static std::shared_ptr<WordVectorBackend> load(const QString& path, QString* error = nullptr);
    // Where the table is looked for: QUILLMARSH_MODEL_DIR, then
    // share/quillmarsh/models beside the program, then the build's models.
    static QString tablePath();

    explicit WordVectorBackend(std::unique_ptr<WordVectorTable> table);
    ~WordVectorBackend() override;

    QString id() const override { return builtInID(); }
    QString displayName() const override;
    int dimension() const override;
    QString details() const override;
    std::optional<std::vector<float>> embed(const QString& text) const override;
    std::optional<std::vector<float>> embedQuery(const QString& text) const override { return embed(text); }

private:
    std::unique_ptr<WordVectorTable> table_;
};

// The words of a text as the built-in embedding sees them: case-folded, cut
// at every character that is neither a letter nor a mark, without pieces
// shorter than two characters and without the words every catalogue entry
// carries (kind names, camera prefixes, file types).
QStringList embeddingWords(const QString& text);

} // namespace qm
