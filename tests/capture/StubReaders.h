#pragma once
// Capture readers with fixed answers that record how they were called, for
// the capture dispatch tests. Installed for the lifetime of a
// ScopedStubReaders and replaced by the standard readers afterwards.
#include "CaptureReaders.h"
#include "ScanOptions.h"
#include "TranscriptSegment.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>

namespace qm::test {

struct StubCalls {
    std::mutex mutex;
    int documentText = 0;
    int64_t lastMaxChars = 0;
    int labels = 0;
    int places = 0;
    int ocr = 0;
    QSize ocrImageSize;
    bool ocrAccurate = false;
    int transcriptions = 0;
    std::optional<double> transcriptionHint;
    int screenshotTests = 0;
};

struct StubAnswers {
    std::optional<QString> documentText;
    QStringList labels;
    std::optional<QString> place;
    std::optional<QString> ocr;
    std::optional<QList<TranscriptSegment>> transcript;
    QString screenshotPrefix = QStringLiteral("Screenshot");
};

class ScopedStubReaders {
public:
    explicit ScopedStubReaders(StubAnswers answers = {});
    ~ScopedStubReaders();
    StubCalls& calls() { return *calls_; }

private:
    std::shared_ptr<StubCalls> calls_ = std::make_shared<StubCalls>();
};

} // namespace qm::test
