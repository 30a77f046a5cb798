#pragma once
// What the passes of one scan share besides the batch: the request, the
// catalog, the pause and cancel flags, the platform seams, the progress and
// summary being built, and the small operations every pass needs (the
// throttled progress report, problem texts, the pause and free-space
// waits). The runner owns one per scan; the walker and the flusher hold it
// by reference. Only the scan's own thread touches it; the capture workers
// of a flush get copies and never see it.
#include "CatalogStore.h"
#include "DiskImageMounter.h"
#include "DiskSpace.h"
#include "FileCapture.h"
#include "ScanControl.h"
#include "ScanJob.h"
#include "ScanProgress.h"
#include "ScanSummary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qm {

// Raised wherever the scan finds its cancel flag set.
struct ScanCancelled : std::exception {
    const char* what() const noexcept override { return "scan cancelled"; }
};

// The platform seams of one scan (content capture, the catalog disk's free
// space, disk images, and listing failures for tests), so tests can replace
// each one alone. Empty functions take the real platform's; an empty capture
// is FileCapture::standard(), taken only when a scan starts, so that what
// merely holds an environment never loads the readers.
struct ScanEnvironment {
    std::shared_ptr<const FileCapture> capture;
    // Free space of the catalog folder; absent when there is enough.
    std::function<std::optional<DiskSpace::Low>(const QString& folder)> checkSpace;
    std::function<MountedImage(const QString& image)> attach;
    std::function<void(const MountedImage&)> detach;
    // Test seams: an errno to fail the listing of a folder with (0: list
    // it), an errno to fail reading one entry's details with, and whether
    // reading a folder's stored children fails.
    std::function<int(const QString& rel)> failListing;
    std::function<int(const QString& rel)> failEntryDetails;
    std::function<bool(const QString& rel)> failStoredChildren;
    // How many items the volume at a scan root holds, as far as its file
    // system tells (0: it does not), or for a folder scan how many the
    // folder holds; weighs the first-scan fast path.
    std::function<int64_t(const QString& root)> volumeItems;
    std::chrono::milliseconds spaceRecheck{4000};
    std::chrono::milliseconds pausePoll{150};
};

class ScanContext {
public:
    using ProgressCallback = std::function<void(const ScanProgress&)>;

    ScanContext(ScanJob job, CatalogStore& store, ScanControlPtr control, ProgressCallback onProgress,
                ScanEnvironment env);

    // Reports progress when forced, or when 0.1 seconds passed since the
    // last report (the first report of a scan always goes out).
    void emitIfDue(bool force);
    // Hands the progress over without moving the throttle (the last report).
    void report() const;
    // Counts one problem; keeps its text while fewer than 500 are kept.
    void log(const QString& text);
    // Sleeps while the scan is paused; throws ScanCancelled once cancelled.
    void pauseCheckpoint();
    // Holds the scan while the catalog disk is below its free-space minimum.
    void waitForDiskSpace();
    void sleepFor(std::chrono::milliseconds d) const;
    bool cancelled() const { return control->cancelled(); }
    // The problem text of an error as the user reads it.
    static QString describe(const std::exception& e);

    const ScanJob job;
    CatalogStore& store;
    const ScanControlPtr control;
    const ScanEnvironment env;

    ScanProgress progress;
    ScanSummary summary;
    // The date of the backup snapshot being walked; absent in the live walk.
    std::optional<QDateTime> currentSnapshot;
    // Entries that were listed but gone by the time their details, their
    // contents or their own listing were read; none of them is written.
    int64_t vanished = 0;
    // Entries whose details or contents this scan may not read, by errno:
    // each keeps what the listing (or its stored row) gave. The first few
    // are named, so that the user can find them.
    struct Unreadable {
        static constexpr qsizetype namedMost = 5;
        int64_t count = 0;
        QStringList firstPaths;
    };
    std::map<int, Unreadable> unreadable;
    void noteUnreadable(int error, const QString& path);
    // "N items could not be read (reason): first, second and M more".
    static QString unreadableText(int error, const Unreadable& u);

private:
    const ProgressCallback onProgress_;
    std::chrono::steady_clock::time_point lastEmit_;
    bool emittedOnce_ = false;
};

} // namespace qm
