// PDF text through poppler, kept apart so that only this unit sees poppler's
// headers. Poppler is not thread-safe and has no time limit of its own, so
// every document is open only under the process-wide PDF lock.
#include "ContentExtractor.h"

#include "FileSignature.h"
#include "MetadataExtractor.h"
#include "NativeFile.h"

#include <poppler-qt6.h>

#include <QRectF>

#include <mutex>

namespace qm::ContentExtractor {

namespace {

// Poppler reports damaged files on the debug output; readers never log.
void ignorePopplerMessage(const QString&, const QVariant&) {}

} // namespace

std::optional<QString> pdfText(const QString& path, int cap)
{
    // Not a PDF (a FIFO, a file of zeros): poppler would read all of it.
    if (!FileSignature::isPdf(path))
        return std::nullopt;
    std::lock_guard lock(MetadataExtractor::pdfLock());
    static std::once_flag quiet;
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant()); });
    // Opened by the name's real bytes, which poppler's own open would miss;
    // the device outlives the document that reads it.
    const std::unique_ptr<QFile> file = NativeFile::open(path);
    if (!file)
        return std::nullopt;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.get());
    if (!document || document->isLocked())
        return std::nullopt;
    const int pages = std::min(document->numPages(), maxPdfPages);
    QString text;
    for (int index = 0; index < pages; ++index) {
        if (const std::unique_ptr<Poppler::Page> page = document->page(index)) {
            const QString pageText = page->text(QRectF());
            if (!pageText.isEmpty()) {
                text.append(pageText);
                text.append(u' ');
            }
        }
        if (reachedBudget(text, cap))
            break;
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace qm::ContentExtractor
