/*
 * Supplies the set of content readers that capture calls, and holds the one set the process uses.
 * Two factories build sets: one whose members find nothing, and one with the real readers, whose
 * gaps are filled from the first. The current set is a function-local static reached through a
 * mutex. Reading it copies the shared pointers out, and installing replaces them, so the lock is
 * held for the swap or the copy and not while a reader works.
 */
#include "CaptureReaders.h"

#include "ContentExtractor.h"
#include "PlaceNamer.h"
#include "ScanOptions.h"
#include "ScreenshotDetector.h"
#include "SpeechTranscriber.h"
#include "TranscriptSegment.h"
#include "VisionLabeler.h"
#include "VisionOCR.h"

#include <mutex>

namespace qm {

namespace {

class NullDocumentText final : public DocumentTextReader {
public:
    std::optional<QString> text(const QString&, const QString&, const ScanOptions&) const override { return std::nullopt; }
};

class NullTextRecognizer final : public TextRecognizer {
public:
    std::optional<QString> text(const QImage&, bool, int) const override { return std::nullopt; }
};

class NullImageLabeler final : public ImageLabeler {
public:
    // An empty list, not an absent one: absent would mean the image could not be decoded, and the
    // label signal would stay missing and be tried again.
    std::optional<QStringList> labels(const QString&, int, double) const override { return QStringList(); }
};

class NullPlaceLookup final : public PlaceLookup {
public:
    std::optional<QString> name(double, double, double) const override { return std::nullopt; }
};

class NullTranscriber final : public Transcriber {
public:
    std::optional<QList<TranscriptSegment>> transcribe(const QString&, std::optional<double>) const override
    {
        return std::nullopt;
    }
};

class NullScreenshotTest final : public ScreenshotTest {
public:
    bool isScreenshot(const QString&, const std::optional<QString>&) const override { return false; }
};

class NameAndMarkerScreenshotTest final : public ScreenshotTest {
public:
    bool isScreenshot(const QString& name, const std::optional<QString>& path) const override
    {
        return ScreenshotDetector::isScreenshot(name, path);
    }
};

// Replaces null members in place and leaves the others alone, so callers can use any member
// without a null check. It relies on null() setting all six members itself; if null() called this
// function, the two would recurse without end.
void fillMissing(CaptureReaders& readers)
{
    const CaptureReaders none = CaptureReaders::null();
    if (!readers.documentText)
        readers.documentText = none.documentText;
    if (!readers.textRecognizer)
        readers.textRecognizer = none.textRecognizer;
    if (!readers.imageLabeler)
        readers.imageLabeler = none.imageLabeler;
    if (!readers.placeLookup)
        readers.placeLookup = none.placeLookup;
    if (!readers.transcriber)
        readers.transcriber = none.transcriber;
    if (!readers.screenshotTest)
        readers.screenshotTest = none.screenshotTest;
}

std::mutex& installedLock()
{
    static std::mutex lock;
    return lock;
}

CaptureReaders& installedReaders() // guarded by installedLock()
{
    // Built on the first call, which happens with installedLock() held. Building the standard set
    // must therefore not call installed() or install(), since std::mutex cannot be locked twice by
    // one thread.
    static CaptureReaders readers = CaptureReaders::standard();
    return readers;
}

} // namespace

CaptureReaders CaptureReaders::null()
{
    CaptureReaders readers;
    readers.documentText = std::make_shared<NullDocumentText>();
    readers.textRecognizer = std::make_shared<NullTextRecognizer>();
    readers.imageLabeler = std::make_shared<NullImageLabeler>();
    readers.placeLookup = std::make_shared<NullPlaceLookup>();
    readers.transcriber = std::make_shared<NullTranscriber>();
    readers.screenshotTest = std::make_shared<NullScreenshotTest>();
    return readers;
}

CaptureReaders CaptureReaders::standard()
{
    CaptureReaders readers;
    readers.screenshotTest = std::make_shared<NameAndMarkerScreenshotTest>();
    readers.documentText = std::make_shared<ContentTextReader>();
    readers.textRecognizer = std::make_shared<TesseractTextRecognizer>();
    readers.placeLookup = std::make_shared<GazetteerPlaceLookup>();
    readers.transcriber = std::make_shared<PocketSphinxTranscriber>();
    readers.imageLabeler = std::make_shared<DetectorImageLabeler>();
    // Readers not plugged in yet find nothing.
    fillMissing(readers);
    return readers;
}

CaptureReaders CaptureReaders::installed()
{
    std::lock_guard lock(installedLock());
    // The copy is made before the guard unlocks. Its shared pointers keep these readers alive even
    // if install() replaces the set meanwhile.
    return installedReaders();
}

void CaptureReaders::install(CaptureReaders readers)
{
    // Filled before locking, as the argument is still private to this call.
    fillMissing(readers);
    std::lock_guard lock(installedLock());
    installedReaders() = std::move(readers);
}

} // namespace qm
