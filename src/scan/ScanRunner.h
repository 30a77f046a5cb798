#pragma once
// One scan, start to finish: turns one mounted volume, or one folder of it,
// into catalog rows and returns the summary. The coordinator makes one
// runner per scan on that scan's own thread, calls run() once and drops it;
// everything here runs on that thread except the capture workers of a
// flush, which get copies and hand back results.
//
// The pass order: the live walk (ScanWalk.cpp) queues new, changed and
// under-captured items and the ids of unchanged ones; flushes
// (ScanFlush.cpp) capture and write them in batches; the backup passes
// (ScanTimeMachine.cpp) walk each unknown backup snapshot into one tree per
// machine; finish() marks what the scan did not see as removed. A cancelled
// or failed scan marks nothing removed, and neither does one whose last
// write failed.
//
// The platform seams (content capture, the catalog disk's free space, disk
// images, and listing failures for tests) are in Environment, so tests can
// replace each one alone.
#include "CatalogStore.h"
#include "DiskImageMounter.h"
#include "DiskSpace.h"
#include "FileCapture.h"
#include "ItemRecord.h"
#include "ScanControl.h"
#include "ScanJob.h"
#include "ScanProgress.h"
#include "ScanSummary.h"
#include "TimeMachineDetector.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

struct DirEntry;

// Raised wherever the scan finds its cancel flag set.
struct ScanCancelled : std::exception {
    const char* what() const noexcept override { return "scan cancelled"; }
};

// The platform seams of one scan (content capture, the catalog disk's free
// space, disk images, and listing failures for tests), so tests can replace
// each one alone. Empty functions take the real platform's.
struct ScanEnvironment {
    std::shared_ptr<const FileCapture> capture = FileCapture::standard();
    // Free space of the catalog folder; absent when there is enough.
    std::function<std::optional<DiskSpace::Low>(const QString& folder)> checkSpace;
    std::function<MountedImage(const QString& image)> attach;
    std::function<void(const MountedImage&)> detach;
    // Test seams: an errno to fail the listing of a folder with (0: list
    // it), and whether reading a folder's stored children fails.
    std::function<int(const QString& rel)> failListing;
    std::function<bool(const QString& rel)> failStoredChildren;
    std::chrono::milliseconds spaceRecheck{4000};
    std::chrono::milliseconds pausePoll{150};
};

class ScanRunner {
public:
    using ProgressCallback = std::function<void(const ScanProgress&)>;

    static constexpr int defaultBatchSize = 2000;
    static constexpr int maxCaptureWorkers = 6;

    using Environment = ScanEnvironment;

    // One entry queued for the next flush.
    struct Pending {
        ItemRecord record;
        std::optional<int64_t> existingID;
        std::optional<QString> url; // the entry on the volume
        bool needsExtract = false;
        bool isSymlink = false;
        bool isPackage = false;
        bool isArchive = false;
        CaptureSignal want;
        bool enrich = false;
    };

    struct Bundle {
        QString url;
        QString rel;
        bool unchanged = false;
    };

    ScanRunner(ScanJob job, CatalogStore& store, ScanControlPtr control, ProgressCallback onProgress,
               int batchSize = defaultBatchSize, Environment env = {});

    // Never throws: every failure ends up in the summary.
    ScanSummary run();

    // A stored modification time (seconds) and a listed one are the same
    // date when both are absent, or both present and less than a second
    // apart.
    static bool sameDate(std::optional<double> stored, const std::optional<QDateTime>& date);
    // The machine folder right after "Backups.backupdb" in a relative path.
    static QString machineName(const QString& relativePath);

    // The regular-file bytes below a package folder, links not followed.
    int64_t packageSize(const QByteArray& nativePath);

    // Test and benchmark figures.
    int flushCount() const { return flushCount_; }
    int captureCount() const { return captureCount_; }
    int storedChildrenReads() const { return storedChildrenReads_; }

private:
    struct Frame;          // one folder on the walk stack
    struct StoredChildren; // one folder's stored rows, matched by name

    // ScanRunner.cpp
    void finish(bool partial);
    void emitIfDue(bool force);
    void log(const QString& text);
    void waitForDiskSpace();
    void pauseCheckpoint();
    void sleepFor(std::chrono::milliseconds d);
    bool cancelled() const { return control_->cancelled(); }
    static QString describe(const std::exception& e);

    // ScanWalk.cpp
    void walk(const QByteArray& start, const QString& startRel, const std::optional<QDateTime>& snapshot);
    void handleEntry(const DirEntry& entry, const Frame& folder, StoredChildren& stored,
                     const std::optional<QDateTime>& snapshot, QList<Frame>& stack);
    void flushIfFull();

    // ScanFlush.cpp
    void flush();
    QList<ItemRecord> archiveRecords(const ItemRecord& parent, const QList<ArchiveEntry>& entries) const;

    // ScanTimeMachine.cpp
    void scanTimeMachine(const QString& backupDB, const QString& prefix);
    void scanSparsebundles();
    QString snapshotPhase(const QString& machine, const QDateTime& date) const;

    const ScanJob job_;
    CatalogStore& store_;
    const ScanControlPtr control_;
    const ProgressCallback onProgress_;
    const int batchSize_;
    Environment env_;

    ScanProgress progress_;
    ScanSummary summary_;
    std::chrono::steady_clock::time_point lastEmit_;
    bool emittedOnce_ = false;
    uint64_t rootDev_ = 0;
    QList<Pending> pending_;
    QList<int64_t> touched_;
    QList<int64_t> tmBumps_;
    QStringList protectedPrefixes_;
    QList<Bundle> tmBundles_;
    bool tmVolume_ = false;
    std::optional<QDateTime> currentSnapshot_;
    int64_t snapshotFiles_ = 0;
    QList<CatalogStore::VersionInput> versionRows_;
    QHash<QString, ItemKind> fileKinds_; // classify() answers by extension, for plain files
    CaptureSignal wanted_;
    QString rootPath_;

    int flushCount_ = 0;
    int captureCount_ = 0;
    int storedChildrenReads_ = 0;
};

} // namespace qm
