#include "VisionLabeler.h"

#include "ImageLoader.h"
#include "ObjectDetector.h"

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

std::optional<QStringList> labels(const QString& path, int maxLabels, float minConfidence)
{
    // Decoded through the loader thumbnails use, so every image kind capture
    // reads (HEIF and AVIF, camera raw) is labelled, at the detector's own
    // input size (512 pixels a side): it sees the photo at the scale it was
    // trained at, not enlarged.
    constexpr int kDetectorPixels = 512;
    const std::optional<QImage> thumb = ImageLoader::load(path, kDetectorPixels);
    if (!thumb || thumb->isNull())
        return std::nullopt;
    return select(ObjectDetector::classify(*thumb), maxLabels, minConfidence);
}

} // namespace qm::VisionLabeler
