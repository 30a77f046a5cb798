#pragma once
// Capture of one file for the catalog: which readers run for a file of a
// given kind and size under the scan's options and the signals the caller
// wants, and the readers of the attribute groups, image, PDF and media
// properties themselves.
//
// `extract` is the one entry point of the scan; it runs up to six times in
// parallel. Nothing here keeps state between calls except the PDF lock and
// the one-time library set-up. Nothing here writes to the volume being read,
// reports an error, or logs: a failed read leaves its part of the result
// absent. The document, recognition, place and speech readers are reached
// through CaptureReaders.
//
// Display texts that hold numbers are written without the user's locale: a
// German locale must not turn "2.0 s" into "2,0 s".
#include "CaptureSignal.h"
#include "ExtractionResult.h"
#include "ItemKind.h"
#include "ScanOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace qm::MetadataExtractor {

// Sets up the image-metadata library. Must run once, before capture threads
// start (the application's main does it); later calls do nothing.
void initialize();

// Reads one file. `ext` and `kind` are as catalogued, `size` in bytes as
// catalogued. `only` are the signals the caller wants (all the options want
// when absent); `isScreenshot` absent lets capture find out when it matters.
ExtractionResult extract(const QString& path, const QString& ext, ItemKind kind, int64_t size,
                         const ScanOptions& options, bool isSymlink, bool isPackage,
                         std::optional<CaptureSignal> only = std::nullopt,
                         std::optional<bool> isScreenshot = std::nullopt);

// Runs `operation(stopToken)` on its own thread and waits at most `seconds`
// for its answer. When the limit passes first the token is stopped, the
// call waits for the operation to end (cooperative cancellation: an
// operation that ignores the token delays the return) and gives nothing;
// the late answer is dropped. An operation that throws gives nothing.
template <class T, class Operation>
std::optional<T> withTimeout(double seconds, Operation&& operation);

// Held by every use of the PDF library for as long as it has a document
// open, so at most one PDF is open in the whole process.
std::mutex& pdfLock();

// "yyyy-MM-dd HH:mm:ss" in the local time zone, the form of every date in
// the attribute groups.
QString displayDate(const QDateTime& time);
// Parses the camera date form "yyyy:MM:dd HH:mm:ss" in the local time zone;
// nothing for any other text.
std::optional<QDateTime> parseExifDate(const QString& text);

// --- Attribute groups -------------------------------------------------------

// Merges the "File" labels (permissions, owner, group, links, flags) from the
// entry's own status; a symbolic link is described, not followed.
void basicAttributes(const QString& path, ExtractionResult& into);
// Replaces the "Extended Attributes" group and may set "Finder"/"Comment".
// Names are shown without the "user." or "osx." namespace under which this
// system keeps them; attributes of the system's own namespaces (security,
// ACLs) are not the file's and are left out.
void extendedAttributes(const QString& path, ExtractionResult& into);
// The bytes of one extended attribute (link not followed), looked up under
// "user." and "osx." unless the name carries a namespace; nothing when it is
// missing, empty or longer than `max` bytes.
std::optional<QByteArray> rawValue(const QString& path, const QString& name, int64_t max);
// The file's Finder tag names, from the attribute where the other platform
// keeps them; empty when there are none.
QStringList tagNames(const QString& path);
// Replaces the "Application" group from an application bundle's Info.plist.
void bundleInfo(const QString& path, ExtractionResult& into);
// This system has no metadata index for arbitrary volumes: adds nothing, so
// the "Spotlight" group never appears.
void spotlightInfoMac(const QString& path, ExtractionResult& into);

// The four bytes of a codec code as text, most significant first, trimmed.
QString fourCC(uint32_t code);
// "m:ss" below an hour, else "h:mm:ss", after rounding to whole seconds.
QString formatDuration(double seconds);
// `value` with exactly `decimals` fractional digits, as C's "%.*f" writes it
// in the C locale: a value exactly halfway rounds to the even digit, where
// QString::asprintf would round it up.
QString fixedDecimal(double value, int decimals);

// --- Images and PDF ---------------------------------------------------------

// Replaces the "Image" group when at least one label was read, sets
// derived.lat/lon with "GPS", and sets the thumbnail when asked.
void imageInfo(const QString& path, bool wantThumb, ExtractionResult& into);
// Reads the "PDF" group (stored only with keepGroups) and the first page's
// thumbnail, holding pdfLock() throughout.
void pdfInfo(const QString& path, bool wantThumb, ExtractionResult& into, bool keepGroups);
// JPEG bytes of an image at a quality between 0 and 1; nothing when encoding
// fails. Transparent parts come out black.
std::optional<QByteArray> jpegData(const QImage& image, double quality);

// --- Audio and video --------------------------------------------------------

inline constexpr double avInfoSeconds = 20.0;
inline constexpr double frameHashSeconds = 30.0;

// Sets the "Video" (isVideo) or "Audio" group when keepGroups and something
// was found, and a video's poster thumbnail when asked. The whole read is
// limited to `limitSeconds`; past it the result is left untouched.
void avInfo(const QString& path, bool isVideo, bool wantThumb, ExtractionResult& into, bool keepGroups,
            double limitSeconds = avInfoSeconds);
// Transcribes an audio or video file through the installed transcriber and
// marks the transcript signal captured when it gave an answer.
void transcribe(const QString& path, ExtractionResult& into);

// --- implementation of withTimeout ------------------------------------------

template <class T, class Operation>
std::optional<T> withTimeout(double seconds, Operation&& operation)
{
    // The answer crosses threads through a future: its wait is visible to
    // the thread sanitizer, unlike a timed condition-variable wait.
    std::promise<std::optional<T>> answer;
    std::future<std::optional<T>> pending = answer.get_future();
    std::jthread worker([&operation, &answer](std::stop_token stop) {
        std::optional<T> value;
        try {
            value = operation(stop);
        } catch (...) {
            value.reset();
        }
        answer.set_value(std::move(value));
    });
    const bool inTime = pending.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    if (!inTime)
        worker.request_stop();
    worker.join();
    if (!inTime)
        return std::nullopt;
    return pending.get();
}

} // namespace qm::MetadataExtractor
