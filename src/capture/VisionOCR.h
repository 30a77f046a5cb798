#pragma once
// Recognises the text in an image with Tesseract, for the "Text in images"
// signal. Tesseract reports lines with a confidence; lines below 0.3 are
// dropped, reading stops once the character budget is used up, and a result
// of two characters or fewer counts as nothing (stray marks, not text).
//
// A Tesseract engine is expensive to create and must not be used by two
// threads at once, so a few engines per recognition level are created on
// first use and lent to one recognition at a time. Accurate recognition keeps Tesseract's dictionaries
// (its language correction); fast recognition runs without them.
#include "CaptureReaders.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

namespace VisionOCR {

// One recognised line with the engine's confidence from 0 to 1.
struct Observation {
    QString text;
    float confidence = 0;
    bool operator==(const Observation&) const = default;
};

constexpr float minConfidence = 0.3f;

// The recognised text of an image, at most `maxChars` characters, or nothing.
std::optional<QString> text(const QImage& image, bool accurate, int maxChars);

// The lines the engine sees in an image, in reading order; nothing when the
// image cannot be analysed.
std::optional<QList<Observation>> observations(const QImage& image, bool accurate);

// The result built from observations: lines of enough confidence until the
// budget is used, joined with spaces, trimmed, cut to `maxChars`; nothing
// when two characters or fewer remain.
std::optional<QString> assemble(const QList<Observation>& observations, int maxChars);

} // namespace VisionOCR

// The text recogniser file capture calls.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    std::optional<QString> text(const QImage& image, bool accurate, int maxChars) const override;
};

} // namespace qm
