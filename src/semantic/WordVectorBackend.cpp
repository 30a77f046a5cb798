/*
 * Turns a text into one vector: the text is cut into words, each word is looked up in the word
 * table, and the weighted vectors of those found are added up and normalised. The process shares
 * one backend, made under a lock by the set factory or, without one, from the installed table. A
 * failed load is remembered too, so a null result stays until the factory is replaced. Embedding
 * takes no lock, since it reads the table and writes only local values.
 */
#include "WordVectorBackend.h"

#include "Quantizer.h"
#include "WordVectorTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <unicode/uchar.h>

#include <mutex>

namespace qm {

namespace {

// Words that say nothing about what an item is, because composed item texts
// carry them everywhere: the kind display names, camera file prefixes and
// file-type words. Left in, every photo would look like every other photo.
const QSet<QString>& boilerplate()
{
    // Compared with words that are already case-folded and cut at digits, so entries must be lower
    // case and letters only: "mp" is what remains of "mp4".
    static const QSet<QString> words = {
        // kind display names
        "folder", "image", "video", "audio", "document", "pdf", "spreadsheet", "presentation", "archive", "disk",
        "application", "source", "code", "text", "font", "other",
        // camera and phone file names
        "img", "dsc", "dscn", "dscf", "dcim", "pxl", "mvi", "vid",
        // file types
        "jpeg", "jpg", "png", "gif", "heic", "heif", "tif", "tiff", "bmp", "webp", "raw", "svg", "doc", "docx",
        "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "txt", "rtf", "csv", "md", "zip", "rar", "tar", "gz",
        "dmg", "iso", "mp", "mov", "avi", "mkv", "wmv", "wav", "aac", "flac", "ogg", "aiff", "html", "htm", "xml",
        "json", "js", "py", "cpp", "hpp", "exe", "dll", "ttf", "otf"};
    return words;
}

struct SharedState {
    std::mutex mutex;
    WordVectorBackend::Factory factory;        // guarded by mutex
    std::shared_ptr<EmbeddingBackend> backend; // guarded by mutex
    // Kept apart from backend because null is a valid outcome: testing the pointer instead would
    // repeat a failed load, and its warning, on every call.
    bool made = false;                         // guarded by mutex
};

SharedState& sharedState()
{
    static SharedState s;
    return s;
}

std::shared_ptr<EmbeddingBackend> loadInstalled()
{
    QString error;
    auto backend = WordVectorBackend::load(WordVectorBackend::tablePath(), &error);
    if (!backend)
        qWarning("Meaning search is off: %s", qUtf8Printable(error));
    return backend;
}

// Marks count so that an accent with no composed form stays inside its word. Digits and
// apostrophes do not, so they end a word.
bool isLetterOrMark(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

} // namespace

QString WordVectorBackend::builtInID()
{
    return QStringLiteral("quillmarsh.glove100.en.v1");
}

std::shared_ptr<EmbeddingBackend> WordVectorBackend::shared()
{
    SharedState& s = sharedState();
    std::lock_guard lock(s.mutex);
    // The lock is held while the factory runs, so threads arriving during the first load wait and
    // get the same instance. A factory must therefore not call shared() or setFactory() itself.
    if (!s.made) {
        s.backend = s.factory ? s.factory() : loadInstalled();
        s.made = true;
    }
    return s.backend;
}

void WordVectorBackend::setFactory(Factory factory)
{
    SharedState& s = sharedState();
    std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
    // Drops only this reference; a caller still holding the old backend keeps it alive.
    s.backend.reset();
    s.made = false;
}

std::shared_ptr<WordVectorBackend> WordVectorBackend::load(const QString& path, QString* error)
{
    auto table = WordVectorTable::open(path, error);
    if (!table)
        return nullptr;
    return std::make_shared<WordVectorBackend>(std::move(table));
}

QString WordVectorBackend::tablePath()
{
    const QString name = QStringLiteral("/word-vectors.bin");
    const QByteArray env = qgetenv("QUILLMARSH_MODEL_DIR");
    // Taken without checking that the file exists, so a wrong directory makes the load fail
    // instead of falling through to the next place.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env) + name;
    // The program's directory is known only once an application object exists; without one this
    // place is skipped.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmarsh/models");
        if (QFileInfo::exists(beside + name))
            return QDir::cleanPath(beside) + name;
    }
#ifdef QM_MODEL_DIR
    return QStringLiteral(QM_MODEL_DIR) + name;
#else
    return name.mid(1);
#endif
}

WordVectorBackend::WordVectorBackend(std::unique_ptr<WordVectorTable> table) : table_(std::move(table)) {}

// Defined here because the header only declares WordVectorTable, and unique_ptr needs the full
// type to delete it.
WordVectorBackend::~WordVectorBackend() = default;

QString WordVectorBackend::displayName() const
{
    return QStringLiteral("Built-in word vectors (English)");
}

int WordVectorBackend::dimension() const
{
    return table_->dimension();
}

QString WordVectorBackend::details() const
{
    return QStringLiteral("Built into Quillmarsh (GloVe word vectors). No download, English text, ") +
           QString::number(dimension()) + QStringLiteral(" dimensions.");
}

QStringList embeddingWords(const QString& text)
{
    // Composed forms, as the table's words are; names from some file
    // systems arrive decomposed.
    const QString folded = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    // One element per code point, so letters outside the basic plane are classified whole and the
    // length test below counts characters, not surrogates.
    const std::u32string points = folded.toStdU32String();
    QStringList out;
    const QSet<QString>& skip = boilerplate();
    size_t i = 0;
    while (i < points.size()) {
        while (i < points.size() && !isLetterOrMark(points[i]))
            ++i;
        const size_t start = i;
        while (i < points.size() && isLetterOrMark(points[i]))
            ++i;
        // Also drops the empty piece left by trailing separators. "IMG_2041 Dog's" yields only
        // "dog": "img" is in the skip list and "s" is too short.
        if (i - start < 2)
            continue;
        const QString word = QString::fromUcs4(points.data() + start, qsizetype(i - start));
        if (!skip.contains(word))
            out.append(word);
    }
    return out;
}

// Unknown words are passed over, and a repeated word counts each time. The result is empty when no
// word is in the table.
std::optional<std::vector<float>> WordVectorBackend::embed(const QString& text) const
{
    const int dim = table_->dimension();
    std::vector<float> sum(size_t(dim), 0.0f);
    bool known = false;
    for (const QString& w : embeddingWords(text)) {
        const QByteArray utf8 = w.toUtf8();
        const int entry = table_->find(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (entry < 0)
            continue;
        known = true;
        // Scale turns the stored bytes back into component values and weight sets the word's
        // share: with weight 0.5 and scale 0.01, a byte of 100 adds 0.5.
        const float factor = table_->weight(entry) * table_->scale(entry);
        const int8_t* q = table_->components(entry);
        for (int j = 0; j < dim; ++j)
            sum[size_t(j)] += factor * float(q[j]);
    }
    if (!known)
        return std::nullopt;
    return Quantizer::normalized(sum);
}

} // namespace qm
