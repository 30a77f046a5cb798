/*
 * Turns a path into something to show, trying the richest form first. The MIME type picks the
 * branch in load: poppler renders a PDF, other files are offered to Qt's image reader, and what
 * that refuses is read as text if its type derives from text/plain. Both helpers answer nullopt on
 * failure, so an unusable file ends in the details at the bottom.
 */
#include "PreviewContent.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>

#include <poppler-qt6.h>

#include <memory>
#include <optional>

namespace qm {

namespace {

constexpr double pdfDotsPerInch = 96;

std::optional<QImage> firstPdfPage(const QString& path)
{
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        return std::nullopt;
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const std::unique_ptr<Poppler::Page> page = doc->page(0);
    if (!page)
        return std::nullopt;
    // A page of 612 x 792 points (72 to the inch) gives 816 x 1056 pixels here.
    QImage image = page->renderToImage(pdfDotsPerInch, pdfDotsPerInch);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> orientedImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    // canRead judges the format only, so a damaged file can still fail at this point.
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

PreviewContent PreviewContent::load(const QString& path)
{
    const QFileInfo info(path);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    PreviewContent c;
    if (info.isFile()) {
        // Pictures are tried before text because some picture formats, such as SVG, are text by
        // type. A PDF that fails skips both and gets the details.
        if (mime.inherits(QStringLiteral("application/pdf"))) {
            if (auto page = firstPdfPage(path)) {
                c.kind = Kind::pdfPage;
                c.image = *page;
                return c;
            }
        } else if (auto image = orientedImage(path)) {
            c.kind = Kind::image;
            c.image = *image;
            return c;
        } else if (mime.inherits(QStringLiteral("text/plain"))) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                c.kind = Kind::text;
                c.text = QString::fromUtf8(f.read(textLimit));
                return c;
            }
        }
    }
    c.kind = Kind::details;
    c.icon = QFileIconProvider().icon(info);
    QStringList lines{info.fileName()};
    if (info.isFile())
        lines.append(QLocale().formattedDataSize(info.size()));
    lines.append(mime.comment());
    c.text = lines.join(u'\n');
    return c;
}

} // namespace qm
