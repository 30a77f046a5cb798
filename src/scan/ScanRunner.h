#pragma once
// One scan, start to finish: turns one mounted volume, or one folder of it,
// into catalog rows and returns the summary. The coordinator makes one
// runner per scan on that scan's own thread, calls run() once and drops it;
// everything here runs on that thread except the capture workers of a
// flush, which get copies and hand back results, the folder listings the
// walk reads ahead, and the write of a full batch, which commits on its own
// thread while the walk goes on (it only calls the catalog).
//
// The runner owns the scan and its parts and runs the passes in order: the
// live walk (ScanWalker) queues new, changed and under-captured items and
// the ids of unchanged ones in the batch (ScanBatch); the flusher
// (BatchFlusher) captures and writes the batch whenever it is full and once
// more after each walk; the backup passes (ScanTimeMachine.cpp, the
// runner's own) walk each unknown backup snapshot into one tree per
// machine; finish() marks what the scan did not see as removed. A cancelled
// or failed scan marks nothing removed, and neither does one whose last
// write failed. What all parts share (the job, the catalog, the flags, the
// progress and summary, problem texts) is the ScanContext.
//
// The platform seams (content capture, the catalog disk's free space, disk
// images, and listing failures for tests) are in ScanEnvironment, so tests
// can replace each one alone.
#include "CatalogStore.h"
#include "ScanBatch.h"
#include "ScanContext.h"
#include "ScanFlush.h"
#include "ScanWalk.h"
#include "TimeMachineDetector.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

class ScanRunner {
public:
    using ProgressCallback = ScanContext::ProgressCallback;

    static constexpr int defaultBatchSize = 2000;

    using Environment = ScanEnvironment;
    using Pending = ScanBatch::Pending;
    using Bundle = ScanWalker::Bundle;

    ScanRunner(ScanJob job, CatalogStore& store, ScanControlPtr control, ProgressCallback onProgress,
               int batchSize = defaultBatchSize, Environment env = {});

    // Never throws: every failure ends up in the summary.
    ScanSummary run();

    // A stored modification time (seconds) and a listed one are the same
    // date when both are absent, or both present and less than a second
    // apart.
    static bool sameDate(std::optional<double> stored, const std::optional<QDateTime>& date)
    {
        return ScanWalker::sameDate(stored, date);
    }
    // The machine folder right after "Backups.backupdb" in a relative path.
    static QString machineName(const QString& relativePath) { return ScanWalker::machineName(relativePath); }

    // The regular-file bytes below a package folder, links not followed.
    int64_t packageSize(const QByteArray& nativePath) { return walker_.packageSize(nativePath); }

    // Test and benchmark figures.
    int flushCount() const { return flusher_.flushCount(); }
    int captureCount() const { return flusher_.captureCount(); }
    int storedChildrenReads() const { return walker_.storedChildrenReads(); }

    // Whether a first scan of an empty volume (or of a new folder)
    // expected to hold `expected` items gains by inserting without the
    // catalog's search indexes and building them after, when the catalog
    // already holds `catalogItems` rows: the build reads the whole table,
    // the saving grows with the scan.
    static bool searchIndexesWait(int64_t expected, int64_t catalogItems);
    // The fewest items for which a first scan takes the fast path at all.
    static constexpr int64_t kFastFirstScanItems = 20000;

private:
    void finish(bool partial);
    // A one-folder scan: the folder rows from the volume root down to it.
    void recordFoldersAbove(const QByteArray& rootNative);
    // The first-scan fast path: taken before the live walk where it pays;
    // ended (the indexes built again, the staged full-text rows made) once
    // that walk is written, and after a cancel or failure. A first scan of
    // a folder takes it too, on an empty volume, or beside the volume's
    // other rows where the catalog holds no other volume. `start` is the
    // walk's first folder; `volumeWasEmpty` says whether the volume held no
    // row before this scan wrote the folders above its folder.
    bool startFastFirstScan(const QString& rootPath, const QByteArray& start, bool volumeWasEmpty);
    // Whether the catalog holds no row of the scanned volume; false when it
    // cannot be read.
    bool volumeIsEmpty();
    void endFastFirstScan();
    // A first scan of a folder beside many rows writes its batches in shared
    // transactions (ScanGroupedWrites.cpp); ended once the live walk is
    // written, and after a cancel or failure.
    void startGroupedWrites(bool volumeWasEmpty);
    void endGroupedWrites();

    // ScanTimeMachine.cpp
    void scanTimeMachine(const QString& backupDB, const QString& prefix);
    void scanSparsebundles();
    QString snapshotPhase(const QString& machine, const QDateTime& date) const;

    ScanContext scan_;
    ScanBatch batch_;
    BatchFlusher flusher_;
    ScanWalker walker_;
    // Subtrees the runner itself keeps from judgement (the backup database,
    // which the backup pass walks); the walker keeps its own.
    QStringList protectedPrefixes_;
    bool fastFirstScan_ = false;
    bool groupedWrites_ = false;
};

} // namespace qm
