/*
 * Decides which signals a catalog entry is read for, runs the matching readers in a fixed order
 * and gathers their answers in one ExtractionResult. The set that steers the run is what the file
 * can yield, intersected with what the caller or the options want. Hash, text and attribute groups
 * come first, then the one reader chosen by kind; links and packages leave before that last step.
 * The captured set records signals that are settled, which for several of them includes a read
 * that found nothing. Only the PDF lock and the gate on text recognition are shared between
 * parallel calls.
 */
#include "MetadataExtractor.h"

#include "CaptureGate.h"
#include "CaptureMemory.h"
#include "CaptureReaders.h"
#include "FileHasher.h"
#include "FileNames.h"
#include "ImageLoader.h"
#include "MediaFile.h"
#include "PerceptualHash.h"
#include "TranscriptSegment.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::MetadataExtractor {

namespace {

// The low eleven bits set; it masks the signals reported for a symbolic link.
constexpr int64_t kDefinedSignals = 2047;
constexpr double kPlaceRadiusKm = 120.0;
constexpr int kMaxLabels = 6;
constexpr double kMinLabelConfidence = 0.3;
constexpr int kOcrMaxChars = 4000;
// Size limits for the decoded picture handed to the text recognizer: the larger one goes with
// accurate mode, the smaller with fast mode.
constexpr int kOcrPixelsAccurate = 2600;
constexpr int kOcrPixelsFast = 2000;
constexpr int kHashPixels = 256;
// Below this on the shorter side an image is an icon or a glyph: classifying
// or reading it costs as much as a photo and gives nonsense labels.
constexpr int kAnalysedMinPixels = 64;
constexpr int kVideoFrameCount = 12;
// Floor for the snippet length, applied even when the options ask for fewer characters.
constexpr int kSnippetMinChars = 500;


// The target exactly as stored in the link, not resolved any further.
std::optional<QString> linkTarget(const QString& path)
{
    const QByteArray native = FileNames::toNative(path);
    // readlink neither reports the full length of a longer target nor adds a terminating zero, so
    // the buffer grows until the answer leaves room to spare, and the length is passed on
    // explicitly.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        // A completely filled buffer may hold a cut-off target, so exactly 4096 bytes returned
        // into 4096 counts as too small and is read again with 8192.
        if (size_t(n) < buffer.size())
            return FileNames::fromNative(buffer.data(), size_t(n));
        // Doubling from 4096 reaches this bound after eight steps; a target that still fills 1 MiB
        // is given up instead of growing without end.
        if (buffer.size() >= 1 << 20)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// Looks at the entry itself: a symbolic link is not a regular file here, whatever it points to,
// and a failed status call also gives false.
bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(FileNames::toNative(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the file could yield, before anyone's wishes are applied. Metadata is possible for
// everything and is all a package gets; an empty file has neither hash nor text. A PDF, for
// example, adds the thumbnail to whatever its size and extension allow.
CaptureSignal eligibleSignals(const QString& ext, ItemKind kind, int64_t size, const ScanOptions& options,
                              bool isPackage, bool isScreenshot)
{
    CaptureSignal eligible(CaptureSignal::metadata);
    if (isPackage)
        return eligible;
    if (size > 0)
        eligible.insert(CaptureSignal(CaptureSignal::hash));
    // The extension is lowered before the lookup, so "TXT" matches an entry "txt"; a file of
    // exactly contentMaxFileBytes still qualifies.
    if (size > 0 && size <= options.contentMaxFileBytes && options.contentExtensions.contains(ext.toLower()))
        eligible.insert(CaptureSignal(CaptureSignal::textSnippet | CaptureSignal::fullText));
    switch (kind) {
    case ItemKind::image:
        eligible.insert(CaptureSignal(CaptureSignal::thumbnail | CaptureSignal::imageLabels
                                      | CaptureSignal::similarPhotos | CaptureSignal::placeNames));
        // Text is looked for only in screenshots unless the options extend it to all images, which
        // is why the screenshot question must be answered before this call.
        if (isScreenshot || options.ocrAllImages)
            eligible.insert(CaptureSignal(CaptureSignal::textInImages));
        break;
    case ItemKind::video:
        eligible.insert(CaptureSignal(CaptureSignal::thumbnail | CaptureSignal::similarPhotos
                                      | CaptureSignal::audioTranscripts));
        break;
    case ItemKind::audio:
        eligible.insert(CaptureSignal(CaptureSignal::audioTranscripts));
        break;
    case ItemKind::pdf:
        eligible.insert(CaptureSignal(CaptureSignal::thumbnail));
        break;
    default:
        break;
    }
    return eligible;
}

// The signal set is taken by value because small images strike signals from it below. One
// imageInfo call serves thumbnail, place and metadata together.
void captureImage(const QString& path, CaptureSignal e, bool metadata, const ScanOptions& options,
                  const CaptureReaders& readers, ExtractionResult& result)
{
    const bool thumb = e.contains(CaptureSignal(CaptureSignal::thumbnail));
    const bool places = e.contains(CaptureSignal(CaptureSignal::placeNames));
    // Read into a scratch result, since imageInfo may fill in groups and coordinates nobody asked
    // for; only the wanted parts are copied over.
    ExtractionResult image;
    if (thumb || places || metadata) {
        imageInfo(path, thumb, image);
        if (metadata) {
            for (auto it = image.groups.cbegin(); it != image.groups.cend(); ++it)
                result.groups.insert(it.key(), it.value());
        }
    }
    if (thumb) {
        result.thumbnail = image.thumbnail;
        result.captured.insert(CaptureSignal(CaptureSignal::thumbnail));
    }
    // Settled even without coordinates: a picture that carries no position has no place to find.
    if (places) {
        result.captured.insert(CaptureSignal(CaptureSignal::placeNames));
        if (image.derived.lat && image.derived.lon) {
            result.derived.lat = image.derived.lat;
            result.derived.lon = image.derived.lon;
            result.derived.place = readers.placeLookup->name(*image.derived.lat, *image.derived.lon, kPlaceRadiusKm);
            // The group entry needs metadata as well as a place, while derived.place is set for
            // the place signal alone.
            if (result.derived.place && metadata)
                result.groups[QStringLiteral("Image")][QStringLiteral("Place")] = *result.derived.place;
        }
    }
    const bool wantLabels = e.contains(CaptureSignal(CaptureSignal::imageLabels));
    const bool wantText = e.contains(CaptureSignal(CaptureSignal::textInImages));
    if (wantLabels || wantText) {
        // The header alone tells the size. An image whose size cannot be read
        // is left to the readers, which fail on it themselves.
        const std::optional<QSize> size = ImageLoader::storedSize(path);
        // The shorter side decides: a 400 x 48 strip is skipped, a 64 x 64 picture is not. Skipped
        // signals are marked captured and then removed, so neither reader below runs for them.
        if (size && std::min(size->width(), size->height()) < kAnalysedMinPixels) {
            if (wantLabels)
                result.captured.insert(CaptureSignal(CaptureSignal::imageLabels));
            if (wantText)
                result.captured.insert(CaptureSignal(CaptureSignal::textInImages));
            e.remove(CaptureSignal(CaptureSignal::imageLabels | CaptureSignal::textInImages));
        }
    }
    if (e.contains(CaptureSignal(CaptureSignal::imageLabels))) {
        // An absent list means the labeler gave no answer and leaves the signal uncaptured; an
        // empty list is an answer and captures it without setting any labels.
        const std::optional<QStringList> labels = readers.imageLabeler->labels(path, kMaxLabels, kMinLabelConfidence);
        if (labels)
            result.captured.insert(CaptureSignal(CaptureSignal::imageLabels));
        if (labels && !labels->isEmpty()) {
            result.derived.labels = labels->join(QStringLiteral(", "));
            if (metadata)
                result.groups[QStringLiteral("Vision")][QStringLiteral("Labels")] = *result.derived.labels;
        }
    }
    if (e.contains(CaptureSignal(CaptureSignal::textInImages))) {
        // Marked before the attempt, so a picture that cannot be decoded or holds no text counts
        // as settled too.
        result.captured.insert(CaptureSignal(CaptureSignal::textInImages));
        const bool accurate = options.ocrAllImages;
        // The picture at reading size and the engine's pages cost tens of
        // megabytes: two captures at a time read text.
        static CaptureGate gate(2);
        // Held to the end of this block, so it covers both the decoding and the recognition; the
        // gate is static and therefore counts captures across all threads.
        const CaptureGate::Pass pass(gate);
        if (const auto decoded = PerceptualHash::decode(path, accurate ? kOcrPixelsAccurate : kOcrPixelsFast)) {
            if (auto text = readers.textRecognizer->text(*decoded, accurate, kOcrMaxChars))
                result.derived.ocr = std::move(text);
        }
    }
    if (e.contains(CaptureSignal(CaptureSignal::similarPhotos))) {
        // Both hashes come from the same small decoded picture. Unlike text, a failed decode
        // leaves this signal uncaptured.
        if (const auto decoded = PerceptualHash::decode(path, kHashPixels)) {
            result.derived.dhash = PerceptualHash::dHash(*decoded);
            result.derived.phash = PerceptualHash::pHash(*decoded);
            result.captured.insert(CaptureSignal(CaptureSignal::similarPhotos));
        }
    }
}

void captureVideo(const QString& path, CaptureSignal e, bool metadata, const ScanOptions& options,
                  ExtractionResult& result)
{
    const bool thumb = e.contains(CaptureSignal(CaptureSignal::thumbnail));
    if (thumb || metadata) {
        // One pass over the file serves both poster and properties; with only the thumbnail
        // wanted, the last argument keeps the "Video" group out of the result.
        avInfo(path, true, thumb, result, metadata);
        if (thumb)
            result.captured.insert(CaptureSignal(CaptureSignal::thumbnail));
    }
    if (e.contains(CaptureSignal(CaptureSignal::similarPhotos))) {
        // Frame hashes are taken only with the keyframe option; the signal is marked captured
        // either way.
        if (options.videoKeyframes)
            result.derived.frameHashes = PerceptualHash::videoFrameHashes(path, kVideoFrameCount);
        result.captured.insert(CaptureSignal(CaptureSignal::similarPhotos));
    }
    if (e.contains(CaptureSignal(CaptureSignal::audioTranscripts)))
        transcribe(path, result);
}

void captureAudio(const QString& path, CaptureSignal e, bool metadata, ExtractionResult& result)
{
    if (metadata)
        avInfo(path, false, false, result, true);
    if (e.contains(CaptureSignal(CaptureSignal::audioTranscripts)))
        transcribe(path, result);
}

void capturePdf(const QString& path, CaptureSignal e, bool metadata, ExtractionResult& result)
{
    const bool thumb = e.contains(CaptureSignal(CaptureSignal::thumbnail));
    // Either branch opens the document once; the last argument decides whether the "PDF" group is
    // stored along with the thumbnail.
    if (metadata)
        pdfInfo(path, thumb, result, true);
    else if (thumb)
        pdfInfo(path, true, result, false);
    if (thumb)
        result.captured.insert(CaptureSignal(CaptureSignal::thumbnail));
}

} // namespace

ExtractionResult extract(const QString& path, const QString& ext, ItemKind kind, int64_t size,
                         const ScanOptions& options, bool isSymlink, bool isPackage,
                         std::optional<CaptureSignal> only, std::optional<bool> isScreenshot)
{
    CaptureMemory::mapLargeBuffers();
    // A named local, so the scope lasts until extract returns and spans every image reader called
    // from here.
    const ImageLoader::SizeMemoScope sizes;
    ExtractionResult result;
    const CaptureSignal optionsWant = CaptureSignal::wanted(options);

    // A link is described by its target text alone; nothing behind it is opened. All defined
    // signals the options want are reported as captured, as there is nothing more to read.
    if (isSymlink) {
        if (const auto target = linkTarget(path))
            result.groups[QStringLiteral("File")][QStringLiteral("Symlink Target")] = *target;
        result.captured = optionsWant & CaptureSignal(kDefinedSignals);
        return result;
    }

    const CaptureReaders readers = CaptureReaders::installed();

    bool screenshot = false;
    // The caller's answer is taken as it is; otherwise the test runs only for an image when the
    // options want text from images, the one case its result can affect.
    if (isScreenshot)
        screenshot = *isScreenshot;
    else if (optionsWant.contains(CaptureSignal(CaptureSignal::textInImages)) && kind == ItemKind::image)
        screenshot = readers.screenshotTest->isScreenshot(QFileInfo(path).fileName(), path);

    // `only` takes the place of the options' wishes and is not combined with them, but cannot add
    // what the file is not eligible for: asking for the hash of an empty file leaves an empty set.
    CaptureSignal e = eligibleSignals(ext, kind, size, options, isPackage, screenshot) & only.value_or(optionsWant);
    // Content readers only ever open regular files: a pipe or device node
    // that happens to carry a media or document extension could otherwise
    // block a capture or be read without end.
    if (!isPackage && !isRegularFile(path))
        e = e & CaptureSignal(CaptureSignal::metadata);

    if (e.contains(CaptureSignal(CaptureSignal::hash))) {
        // A hash can be wanted while the options name no mode; partial mode is used then.
        const HashMode mode = options.hashMode == HashMode::none ? HashMode::partial : options.hashMode;
        result.hash = FileHasher::hash(path, size, mode);
        result.captured.insert(CaptureSignal(CaptureSignal::hash));
    }

    // Full text includes the snippet, so it settles both signals and the document is read once.
    if (e.contains(CaptureSignal(CaptureSignal::fullText))) {
        result.contentText = readers.documentText->text(path, ext, options);
        result.contentState = result.contentText ? ContentState::fullText : ContentState::noText;
        result.captured.insert(CaptureSignal(CaptureSignal::fullText | CaptureSignal::textSnippet));
    } else if (e.contains(CaptureSignal(CaptureSignal::textSnippet))) {
        ScanOptions snippetOptions = options;
        // Changed in a copy, as the caller's options are constant. With snippetChars at 200 the
        // limit becomes 500; at 800 it stays 800.
        snippetOptions.contentMaxChars = std::max<int64_t>(options.snippetChars, kSnippetMinChars);
        result.contentText = readers.documentText->text(path, ext, snippetOptions);
        result.contentState = result.contentText ? ContentState::snippet : ContentState::noText;
        result.captured.insert(CaptureSignal(CaptureSignal::textSnippet));
    }

    const bool metadata = e.contains(CaptureSignal(CaptureSignal::metadata));
    if (metadata) {
        basicAttributes(path, result);
        extendedAttributes(path, result);
        const QStringList tags = tagNames(path);
        if (!tags.isEmpty()) {
            result.tags = tags;
            // Adds to the "Finder" group rather than replacing it, which keeps a comment that
            // extendedAttributes may have stored there just before.
            result.groups[QStringLiteral("Finder")][QStringLiteral("Tags")] = tags.join(QStringLiteral(", "));
        }
        result.captured.insert(CaptureSignal(CaptureSignal::metadata));
        if (isPackage) {
            if (ext.toLower() == QLatin1String("app"))
                bundleInfo(path, result);
            return result;
        }
    }
    // Reached by a package when metadata was not wanted; it must not go on to the readers by kind.
    if (isPackage)
        return result;

    switch (kind) {
    case ItemKind::image: captureImage(path, e, metadata, options, readers, result); break;
    case ItemKind::video: captureVideo(path, e, metadata, options, result); break;
    case ItemKind::audio: captureAudio(path, e, metadata, result); break;
    case ItemKind::pdf: capturePdf(path, e, metadata, result); break;
    default: break;
    }

    if (metadata && kind != ItemKind::folder)
        spotlightInfoMac(path, result);
    return result;
}

std::mutex& pdfLock()
{
    // Created on first use, which the language makes thread-safe, and shared by every caller in
    // the process.
    static std::mutex lock;
    return lock;
}

void transcribe(const QString& path, ExtractionResult& into)
{
    // The duration is only a hint: a timeout, a file that will not open or a missing duration all
    // leave it absent, and transcription goes ahead. The time limit covers this lookup, not the
    // transcriber, and the file is closed again before that starts.
    const auto hint = withTimeout<double>(avInfoSeconds, [&](std::stop_token stop) -> std::optional<double> {
        const auto media = MediaFile::open(path, stop);
        return media ? media->duration() : std::nullopt;
    });
    const CaptureReaders readers = CaptureReaders::installed();
    // Without a transcript the signal stays uncaptured and the result is left as it was.
    if (auto transcript = readers.transcriber->transcribe(path, hint)) {
        into.derived.transcript = std::move(*transcript);
        into.captured.insert(CaptureSignal(CaptureSignal::audioTranscripts));
    }
}

} // namespace qm::MetadataExtractor
