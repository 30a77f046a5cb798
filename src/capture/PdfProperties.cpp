// The "PDF" group and the first page's thumbnail, read with poppler. Poppler
// is not safe for concurrent use, so every document is opened, read and
// closed while pdfLock() is held.
#include "MetadataExtractor.h"

#include "ImageLoader.h"
#include "NativeFile.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QVariant>

#include <algorithm>
#include <mutex>

namespace qm::MetadataExtractor {

namespace {

constexpr double kThumbnailPixels = 160.0;
constexpr double kThumbnailQuality = 0.7;

void ignorePopplerMessage(const QString&, const QVariant&)
{
}

void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant()); });
}

// The first page fitted into 160 x 160 points' worth of pixels, aspect kept.
std::optional<QImage> firstPage(const Poppler::Document& document)
{
    if (document.numPages() < 1)
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page(document.page(0));
    if (!page)
        return std::nullopt;
    const QSizeF points = page->pageSizeF();
    const double longer = std::max(points.width(), points.height());
    if (!(longer > 0))
        return std::nullopt;
    const double dpi = 72.0 * kThumbnailPixels / longer;
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull())
        return std::nullopt;
    if (image.width() > kThumbnailPixels || image.height() > kThumbnailPixels)
        image = image.scaled(int(kThumbnailPixels), int(kThumbnailPixels), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

void pdfInfo(const QString& path, bool wantThumb, ExtractionResult& into, bool keepGroups)
{
    if (!ImageLoader::isRegularFile(path))
        return; // poppler would block on a pipe while holding the lock
    std::lock_guard lock(pdfLock());
    silencePoppler();
    // Poppler opens a name by QFile::encodeName; give it the file opened by
    // its real bytes. The device outlives the document that reads it.
    const std::unique_ptr<QFile> file = NativeFile::open(path);
    if (!file)
        return;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.get());
    if (!document)
        return;

    QMap<QString, QString> labels;
    // A document that needs a password shows nothing but that it is
    // encrypted: poppler builds no page tree for it, so not even the page
    // count is known (and asking for it would crash).
    const bool locked = document->isLocked();
    if (!locked) {
        labels.insert(QStringLiteral("Pages"), QString::number(std::max(0, document->numPages())));
        static const char* const keys[] = {"Title", "Author", "Subject", "Creator", "Producer"};
        for (const char* key : keys) {
            const QString value = document->info(QString::fromLatin1(key));
            if (!value.isEmpty())
                labels.insert(QString::fromLatin1(key), value);
        }
        QStringList keywords;
        for (const QString& word : document->info(QStringLiteral("Keywords")).split(QLatin1Char(','))) {
            const QString trimmed = word.trimmed();
            if (!trimmed.isEmpty())
                keywords.append(trimmed);
        }
        if (!keywords.isEmpty())
            labels.insert(QStringLiteral("Keywords"), keywords.join(QStringLiteral(", ")));
        const QDateTime created = document->date(QStringLiteral("CreationDate"));
        if (created.isValid())
            labels.insert(QStringLiteral("Created"), displayDate(created));
    }
    if (locked || document->isEncrypted())
        labels.insert(QStringLiteral("Encrypted"), QStringLiteral("yes"));
    if (keepGroups)
        into.groups.insert(QStringLiteral("PDF"), labels);

    if (wantThumb && !locked) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        if (const auto page = firstPage(*document))
            into.thumbnail = jpegData(*page, kThumbnailQuality);
    }
}

} // namespace qm::MetadataExtractor
