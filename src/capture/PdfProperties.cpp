// The "PDF" group and the first page's thumbnail, read with poppler. Poppler
// is not safe for concurrent use, so every document is opened, read and
// closed while pdfLock() is held.
#include "MetadataExtractor.h"

#include "FileSignature.h"
#include "ImageLoader.h"
#include "NativeFile.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QRegularExpression>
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

// The page count of a document poppler cannot open without its password.
// Encryption covers strings and streams only, so the root of the page tree
// (the page-tree node without a parent) still states its /Count in the
// clear, unless the writer packed it into a compressed object stream, which
// is encrypted too: then the count is not known.
constexpr qint64 kLockedScanBytes = 64 * 1024 * 1024;

std::optional<int> lockedPageCount(const QString& path)
{
    // A file of its own: poppler reads the other as it pleases.
    const std::unique_ptr<QFile> file = NativeFile::open(path);
    if (!file)
        return std::nullopt;
    const QByteArray bytes = file->read(kLockedScanBytes);
    static const QRegularExpression pagesNode(QStringLiteral("/Type\\s*/Pages(?![A-Za-z0-9#])"));
    static const QRegularExpression count(QStringLiteral("/Count\\s+(\\d{1,9})(?![0-9.])"));
    const QString text = QString::fromLatin1(bytes);
    for (auto it = pagesNode.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype begin = std::max<qsizetype>(0, text.lastIndexOf(QLatin1String("obj"), match.capturedStart()));
        qsizetype end = text.indexOf(QLatin1String("endobj"), match.capturedEnd());
        if (end < 0)
            end = text.size();
        const QString object = text.mid(begin, end - begin);
        if (object.contains(QLatin1String("/Parent")))
            continue;
        const QRegularExpressionMatch c = count.match(object);
        if (c.hasMatch())
            return c.captured(1).toInt();
    }
    return std::nullopt;
}

} // namespace

void pdfInfo(const QString& path, bool wantThumb, ExtractionResult& into, bool keepGroups)
{
    if (!FileSignature::isPdf(path))
        return; // poppler would block on a pipe, or read a whole file of zeros, while holding the lock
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
    // A document that needs a password shows nothing but its page count and
    // that it is encrypted: poppler builds no page tree for it (asking it for
    // the count would crash), so the count comes from the file itself.
    const bool locked = document->isLocked();
    if (locked) {
        if (const auto pages = lockedPageCount(path))
            labels.insert(QStringLiteral("Pages"), QString::number(*pages));
    } else {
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
