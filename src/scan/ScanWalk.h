#pragma once
// The directory walk, the heart of incremental scanning: depth-first over an
// explicit stack, every folder listed and compared entry by entry with its
// stored children. New and changed entries become pending records in the
// batch, unchanged ones row ids to mark seen (or, in a backup snapshot, to
// count one more snapshot for), unchanged ones lacking a wanted signal
// enrichment requests; the flusher is called whenever the batch is full,
// and writes it beside the walk. Stored children are read through a reader
// of the catalog, so they are what the batches written so far committed:
// the rows of a folder are only ever written after the walk has taken that
// folder. The folders next on the stack are listed, and their stored
// children read, ahead on a few threads; each is still taken in the walk's
// own order.
// Rows that are not seen again are not the walk's business: the end of the
// scan marks them removed. An entry removed between its folder's listing
// and the reading of its details (or its own listing) is counted as
// vanished and not recorded.
//
// A walk is either live (no snapshot date) or over one backup snapshot; the
// runner runs one live walk and then one per snapshot on the same walker,
// which keeps what the live walk found for the end of the scan: the
// subtrees not to judge (folders that could not be read, machine sparse
// bundles) and the machine sparse bundles for the bundle pass.
#include "CaptureSignal.h"
#include "ExclusionMatcher.h"
#include "ItemKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

class BatchFlusher;
class ScanContext;
struct DirEntry;
struct ScanBatch;

class ScanWalker {
public:
    // A machine sparse bundle at the volume root.
    struct Bundle {
        QString url;
        QString rel;
        bool unchanged = false;
    };

    ScanWalker(ScanContext& scan, ScanBatch& batch, BatchFlusher& flusher);

    // Set before the live walk: the device number of the scan root (0:
    // unknown), and whether the root holds a backup database, which the
    // live walk then leaves to the backup pass.
    void setRootDevice(uint64_t dev) { rootDev_ = dev; }
    void setTimeMachineVolume(bool on) { tmVolume_ = on; }

    // Walks what lies below `start` (never the start folder itself); throws
    // ScanCancelled, or the error of a failed flush.
    void walk(const QByteArray& start, const QString& startRel, const std::optional<QDateTime>& snapshot);

    const QStringList& protectedPrefixes() const { return protectedPrefixes_; }
    const QList<Bundle>& bundles() const { return tmBundles_; }
    // Files counted since the last reset (the backup pass counts per snapshot).
    int64_t snapshotFiles() const { return snapshotFiles_; }
    void resetSnapshotFiles() { snapshotFiles_ = 0; }

    // The regular-file bytes below a package folder, links not followed.
    int64_t packageSize(const QByteArray& nativePath) const;
    // A stored modification time (seconds) and a listed one are the same
    // date when both are absent, or both present and less than a second
    // apart.
    static bool sameDate(std::optional<double> stored, const std::optional<QDateTime>& date);
    // The machine folder right after "Backups.backupdb" in a relative path.
    static QString machineName(const QString& relativePath);

    int storedChildrenReads() const { return storedChildrenReads_; }

    // Threads that list folders ahead of the walk, and that read the details
    // of one large folder.
    static constexpr int listingThreads = 4;

private:
    struct Frame;          // one folder on the walk stack
    struct StoredChildren; // one folder's stored rows, matched by name

    void handleEntry(const DirEntry& entry, const Frame& folder, StoredChildren& stored,
                     const std::optional<QDateTime>& snapshot, QList<Frame>& stack);
    void flushIfFull();

    ScanContext& scan_;
    ScanBatch& batch_;
    BatchFlusher& flusher_;
    const CaptureSignal wanted_;
    const ExclusionMatcher excluded_;

    uint64_t rootDev_ = 0;
    bool tmVolume_ = false;
    QStringList protectedPrefixes_;
    QList<Bundle> tmBundles_;
    int64_t snapshotFiles_ = 0;
    QHash<QString, ItemKind> fileKinds_; // classify() answers by extension, for plain files
    int storedChildrenReads_ = 0;
    uint64_t nextFrameKey_ = 0;
};

} // namespace qm
