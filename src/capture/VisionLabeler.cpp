#include "VisionLabeler.h"

#include "ImageLoader.h"
#include "NativeFile.h"
#include "ObjectDetector.h"

#include <QImageReader>

#include <algorithm>

namespace qm::VisionLabeler {

const QSet<QString>& generic()
{
    static const QSet<QString> set = {"structure", "outdoor", "indoor", "material", "others",
                                      "textile",   "people",  "adult",  "child",    "baby",
                                      "machine",   "container", "furniture", "text"};
    return set;
}

QStringList select(const std::vector<std::pair<QString, float>>& pairs, int maxLabels, float minConfidence)
{
    QStringList result;
    if (pairs.empty() || maxLabels < 1)
        return result;
    std::vector<std::pair<QString, float>> sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [identifier, confidence] : sorted) {
        if (confidence < minConfidence)
            continue;
        QString label = identifier;
        label.replace(QLatin1Char('_'), QLatin1Char(' '));
        label = label.toLower();
        if (generic().contains(label) || result.contains(label))
            continue;
        result.append(label);
        if (result.size() >= maxLabels)
            break;
    }
    return result;
}

QStringList labels(const QString& path, int maxLabels, float minConfidence)
{
    // A capture has read the size already and answers from its memo: a
    // file that no reader recognises would cost a reader of its own (made
    // under Qt's lock that every thread shares) only to fail.
    if (!ImageLoader::qtRecognises(path))
        return {};
    NativeFile::ImageReader opened(path);
    QImageReader& reader = opened.reader();
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Decoded at the detector's own input size (512 pixels a side), so that
    // it sees the photo at the scale it was trained at, not enlarged.
    constexpr int kDetectorPixels = 512;
    const int longest = std::max(size.width(), size.height());
    if (longest > kDetectorPixels)
        reader.setScaledSize(size.scaled(kDetectorPixels, kDetectorPixels, Qt::KeepAspectRatio));
    const QImage thumb = reader.read();
    if (thumb.isNull())
        return {};
    return select(ObjectDetector::classify(thumb), maxLabels, minConfidence);
}

} // namespace qm::VisionLabeler
