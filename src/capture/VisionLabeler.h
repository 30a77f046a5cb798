#pragma once
// Image labels: a few lower-case words saying what a photo shows, from the
// on-device object detector. Labels below the confidence floor, generic
// labels and repeats are dropped; the best come first.
#include "CaptureReaders.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qm::VisionLabeler {

// Labels that are never reported, whatever the classifier says.
const QSet<QString>& generic();

// Labels for the image file at `path`: the image scaled down to the
// detector's input with its orientation applied is classified. Nothing when
// the file could not be decoded, so that a later scan tries again.
std::optional<QStringList> labels(const QString& path, int maxLabels, float minConfidence);

// The final choice among classifier pairs (identifier, confidence).
QStringList select(const std::vector<std::pair<QString, float>>& pairs, int maxLabels, float minConfidence);

} // namespace qm::VisionLabeler

namespace qm {

// The image-label reader file capture calls.
class DetectorImageLabeler : public ImageLabeler {
public:
    std::optional<QStringList> labels(const QString& path, int maxLabels, double minConfidence) const override
    {
        return VisionLabeler::labels(path, maxLabels, float(minConfidence));
    }
};

} // namespace qm
