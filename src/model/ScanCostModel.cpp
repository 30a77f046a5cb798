/*
 * Estimates catalog growth and scan time by adding fixed byte and second costs for each capture
 * signal the options ask for, multiplied by the item counts of a mix. The options become one set
 * of signals first, and each block below tests that set, though a few also look at the options
 * themselves. The summed seconds are divided by the concurrency at the end, and the result turns
 * its seconds into short display text.
 */
#include "ScanCostModel.h"

#include "CaptureSignal.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace ScanCostModel {

ScanCostEstimate estimate(const ScanOptions& o, const Mix& m, bool fromCatalog, double concurrency)
{
    const int64_t n = m.files + m.folders;
    int64_t bytes = 900 * n;
    double seconds = 0.00004 * double(n);
    const CaptureSignal w = CaptureSignal::wanted(o);
    auto has = [&](int64_t bit) { return w.contains(CaptureSignal(bit)); };
    const double files = double(m.files), images = double(m.images), screenshots = double(m.screenshots),
                 videos = double(m.videos), audio = double(m.audio), pdfs = double(m.pdfs),
                 textFiles = double(m.textFiles), archives = double(m.archives);

    // Costs by kind come on top of the cost per file, so an image that is also counted in files
    // takes 0.0015 + 0.004 = 0.0055 s here.
    if (has(CaptureSignal::metadata)) {
        bytes += 90 * m.files;
        seconds += 0.0015 * files + 0.004 * images + 0.08 * videos + 0.01 * pdfs;
    }
    if (has(CaptureSignal::hash)) {
        bytes += 70 * m.files;
        seconds += 0.006 * files;
    }
    if (has(CaptureSignal::thumbnail)) {
        bytes += 3000 * (m.images + m.videos + m.pdfs);
        seconds += 0.02 * images + 0.12 * videos + 0.05 * pdfs;
    }
    if (has(CaptureSignal::archiveListing)) {
        bytes += 4000 * m.archives;
        seconds += 0.05 * archives;
    }
    // Full text replaces the snippet cost, so a document is never charged for both.
    if (has(CaptureSignal::textSnippet) && !has(CaptureSignal::fullText)) {
        bytes += 4500 * (m.pdfs + m.textFiles);
        seconds += 0.01 * (pdfs + textFiles);
    }
    if (has(CaptureSignal::fullText)) {
        bytes += 30000 * m.pdfs + 14000 * m.textFiles;
        seconds += 0.12 * pdfs + 0.02 * textFiles;
    }
    if (has(CaptureSignal::imageLabels)) {
        bytes += 90 * m.images;
        seconds += 0.06 * images;
    }
    if (has(CaptureSignal::textInImages)) {
        if (o.ocrAllImages) {
            bytes += 250 * m.images;
            seconds += 0.3 * images;
        } else {
            bytes += 900 * m.screenshots;
            seconds += 0.3 * screenshots;
        }
    }
    if (has(CaptureSignal::similarPhotos)) {
        bytes += 16 * m.images + 160 * m.videos;
        seconds += 0.003 * images + (o.videoKeyframes ? 0.5 * videos : 0.0);
    }
    if (has(CaptureSignal::placeNames)) {
        bytes += 20 * m.images;
        seconds += 0.0005 * images;
    }
    if (has(CaptureSignal::audioTranscripts)) {
        bytes += 6000 * (m.videos + m.audio);
        seconds += 20 * (videos + audio);
    }
    if (o.profile == ScanProfile::deep) {
        // Meaning vectors: six passages of 530 bytes per document.
        bytes += 530 * m.files + 3180 * m.textFiles;
        seconds += 0.004 * files + 0.08 * textFiles;
    }
    // NaN compares false, so it too divides by 1.
    seconds /= (concurrency >= 1.0 ? concurrency : 1.0);

    ScanCostEstimate e;
    e.bytes = bytes;
    e.fromCatalog = fromCatalog;
    e.seconds = seconds;
    return e;
}

} // namespace ScanCostModel

QString ScanCostEstimate::durationText() const
{
    // Callers never produce a non-finite or absurd value; should one arrive,
    // it reads as the shortest or a capped longest duration rather than
    // overflowing the conversion below.
    double value = std::isfinite(seconds) ? seconds : (seconds > 0 ? 1e15 : 0.0);
    // The bound keeps the integer conversions in range. NaN has become 0 by now and reads "1 s".
    value = std::clamp(value, -1e15, 1e15);
    const double s = std::round(value); // halves away from zero
    if (s < 90)
        return QString::number(int64_t(std::max(s, 1.0))) + QStringLiteral(" s");
    // The unit is chosen from the rounded seconds: 89.6 becomes 90, then 1.5 minutes, and prints
    // "2 min".
    if (s < 3600)
        return QString::number(int64_t(std::round(s / 60.0))) + QStringLiteral(" min");
    // The hours are tested before rounding, so 35999 s is just under 10 and prints "10.0 h", while
    // 36000 s prints "10 h".
    const double h = s / 3600.0;
    if (h < 10)
        return QString::number(h, 'f', 1) + QStringLiteral(" h");
    return QString::number(int64_t(std::round(h))) + QStringLiteral(" h");
}

} // namespace qm
