/*
 * Supplies a stub for each capture reader, which returns its preset answer and notes the call in a
 * StubCalls record. ScopedStubReaders makes one such record, gives it to all six stubs and
 * installs them together; a test then runs a capture and reads the record through calls(). The
 * methods are const, yet can count because they write through a shared pointer. Each takes the
 * record's mutex first, as captures may call readers from several threads.
 */
#include "StubReaders.h"

namespace qm::test {

namespace {

class StubDocumentText final : public DocumentTextReader {
public:
    StubDocumentText(std::shared_ptr<StubCalls> calls, std::optional<QString> answer)
        : calls_(std::move(calls)), answer_(std::move(answer)) {}
    std::optional<QString> text(const QString&, const QString&, const ScanOptions& options) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->documentText;
        // Keeps the limit of the latest call only, while the counter adds up over all calls.
        calls_->lastMaxChars = options.contentMaxChars;
        return answer_;
    }

private:
    std::shared_ptr<StubCalls> calls_;
    std::optional<QString> answer_;
};

class StubRecognizer final : public TextRecognizer {
public:
    StubRecognizer(std::shared_ptr<StubCalls> calls, std::optional<QString> answer)
        : calls_(std::move(calls)), answer_(std::move(answer)) {}
    std::optional<QString> text(const QImage& image, bool accurate, int) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->ocr;
        // Stores the size of the image as it arrives here, so a test can see whether it was scaled
        // down beforehand.
        calls_->ocrImageSize = image.size();
        calls_->ocrAccurate = accurate;
        return answer_;
    }

private:
    std::shared_ptr<StubCalls> calls_;
    std::optional<QString> answer_;
};

class StubLabeler final : public ImageLabeler {
public:
    StubLabeler(std::shared_ptr<StubCalls> calls, QStringList answer) : calls_(std::move(calls)), answer_(std::move(answer)) {}
    std::optional<QStringList> labels(const QString&, int, double) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->labels;
        return answer_;
    }

private:
    std::shared_ptr<StubCalls> calls_;
    QStringList answer_;
};

class StubPlaces final : public PlaceLookup {
public:
    StubPlaces(std::shared_ptr<StubCalls> calls, std::optional<QString> answer)
        : calls_(std::move(calls)), answer_(std::move(answer)) {}
    std::optional<QString> name(double, double, double) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->places;
        return answer_;
    }

private:
    std::shared_ptr<StubCalls> calls_;
    std::optional<QString> answer_;
};

class StubTranscriber final : public Transcriber {
public:
    StubTranscriber(std::shared_ptr<StubCalls> calls, std::optional<QList<TranscriptSegment>> answer)
        : calls_(std::move(calls)), answer_(std::move(answer)) {}
    std::optional<QList<TranscriptSegment>> transcribe(const QString&, std::optional<double> hint) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->transcriptions;
        // An absent hint is stored as well and overwrites an earlier one, so the field describes
        // the last call alone.
        calls_->transcriptionHint = hint;
        return answer_;
    }

private:
    std::shared_ptr<StubCalls> calls_;
    std::optional<QList<TranscriptSegment>> answer_;
};

class StubScreenshots final : public ScreenshotTest {
public:
    StubScreenshots(std::shared_ptr<StubCalls> calls, QString prefix) : calls_(std::move(calls)), prefix_(std::move(prefix)) {}
    bool isScreenshot(const QString& name, const std::optional<QString>&) const override
    {
        std::lock_guard lock(calls_->mutex);
        ++calls_->screenshotTests;
        // Unlike the other stubs this one computes its answer. The comparison respects case: with
        // the default prefix, "Screenshot 1.png" matches and "screenshot 1.png" does not.
        return name.startsWith(prefix_);
    }

private:
    std::shared_ptr<StubCalls> calls_;
    QString prefix_;
};

} // namespace

// calls_ is already set when this body runs, through its initialiser in the class, so the stubs
// can share it. A reader whose answer was left unset is installed all the same and returns
// nullopt, or an empty list for labels.
ScopedStubReaders::ScopedStubReaders(StubAnswers answers)
{
    CaptureReaders readers;
    readers.documentText = std::make_shared<StubDocumentText>(calls_, answers.documentText);
    readers.textRecognizer = std::make_shared<StubRecognizer>(calls_, answers.ocr);
    readers.imageLabeler = std::make_shared<StubLabeler>(calls_, answers.labels);
    readers.placeLookup = std::make_shared<StubPlaces>(calls_, answers.place);
    readers.transcriber = std::make_shared<StubTranscriber>(calls_, answers.transcript);
    readers.screenshotTest = std::make_shared<StubScreenshots>(calls_, answers.screenshotPrefix);
    CaptureReaders::install(readers);
}

// Installs the standard readers, not those found at construction, so scopes should not be nested:
// the end of the inner one would also end the outer one's stubs. A stub still held elsewhere keeps
// the record alive through its own shared pointer.
ScopedStubReaders::~ScopedStubReaders()
{
    CaptureReaders::install(CaptureReaders::standard());
}

} // namespace qm::test
