#pragma once
// The content readers that file capture calls but does not implement itself:
// document text, text recognition, image labels, place names, speech and the
// screenshot test. Capture reaches each through a small interface so the
// readers can be built, tested and replaced on their own, and so capture's
// tests can run against stubs.
//
// Every reader is called from up to six capture tasks at once, so an
// implementation must be safe to call concurrently (all methods are const).
// Readers never throw and never report errors: a failed read is an absent or
// empty answer.
//
// A process uses one set of readers: `CaptureReaders::installed()`. It starts
// as `CaptureReaders::standard()`, the real readers of this library (a null
// reader where none exists yet); to plug a reader in, construct it in
// `standard()` in CaptureReaders.cpp. Tests swap the whole set with
// `install()`.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm {

struct ScanOptions;
struct TranscriptSegment;

// Plain text of one document (PDF, Office, OpenDocument, RTF, HTML, XML,
// plain text) as one line, cut to `options.contentMaxChars` (never below
// 1000). Absent when the file gives no text.
class DocumentTextReader {
public:
    virtual ~DocumentTextReader() = default;
    virtual std::optional<QString> text(const QString& path, const QString& ext,
                                        const ScanOptions& options) const = 0;
};

// Text recognised in an already decoded image, at most `maxChars`
// user-perceived characters; absent when nothing usable was recognised.
// `accurate` chooses the slower, corrected recognition.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual std::optional<QString> text(const QImage& image, bool accurate, int maxChars) const = 0;
};

// Lower-case labels of what a photo shows, best first, at most `maxLabels`,
// none below `minConfidence`. Absent when the image could not be decoded
// (the signal then stays missing, so a later scan tries again); an empty
// list means it was looked at and nothing was recognised.
class ImageLabeler {
public:
    virtual ~ImageLabeler() = default;
    virtual std::optional<QStringList> labels(const QString& path, int maxLabels, double minConfidence) const = 0;
};

// The place text ("name, region, country") of the nearest known place within
// `maxKm` of a position in degrees; absent when none is that near.
class PlaceLookup {
public:
    virtual ~PlaceLookup() = default;
    virtual std::optional<QString> name(double lat, double lon, double maxKm) const = 0;
};

// A timed transcript of the speech in an audio or video file. Absent means
// the file was not transcribed (not possible, failed, timed out); a list,
// also an empty one, means it counts as transcribed. `durationHint` is the
// media's duration in seconds when capture could measure it. May block for
// a long time.
class Transcriber {
public:
    virtual ~Transcriber() = default;
    virtual std::optional<QList<TranscriptSegment>> transcribe(const QString& path,
                                                               std::optional<double> durationHint) const = 0;
};

// Whether an image file is a screen capture, from its name (the last path
// component) and, when given, the file itself.
class ScreenshotTest {
public:
    virtual ~ScreenshotTest() = default;
    virtual bool isScreenshot(const QString& name, const std::optional<QString>& path) const = 0;
};

// One reader of each kind; never null once obtained from `standard()` or
// `installed()` (`install()` fills any null member with the null reader).
struct CaptureReaders {
    std::shared_ptr<const DocumentTextReader> documentText;
    std::shared_ptr<const TextRecognizer> textRecognizer;
    std::shared_ptr<const ImageLabeler> imageLabeler;
    std::shared_ptr<const PlaceLookup> placeLookup;
    std::shared_ptr<const Transcriber> transcriber;
    std::shared_ptr<const ScreenshotTest> screenshotTest;

    // The real readers of this library.
    static CaptureReaders standard();
    // Readers that find nothing: no text, no labels, no place, no transcript,
    // never a screenshot.
    static CaptureReaders null();

    // The set capture uses now. Thread-safe; a capture that is running keeps
    // the set it started with.
    static CaptureReaders installed();
    static void install(CaptureReaders readers);
};

} // namespace qm
