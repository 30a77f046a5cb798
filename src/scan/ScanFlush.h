#pragma once
// The batch flush: turns what the walk queued into catalog rows. It takes
// the whole batch, captures the items that need it (on the scan's capture
// threads, each capture on copies, results kept by queue position so the
// records come out in queue order), builds the records (attribute JSON,
// search text, numeric columns, archive member rows), waits while the
// catalog disk is low on space, and writes in a fixed order: the batch,
// enrichments, version rows, snapshot bumps. Entries taken by a flush that
// fails are not queued again. The capture stage does not look at the pause
// or cancel flags; only the free-space wait does. A file found gone once it
// has been captured is not written (its stored row is left to removal
// marking), and new and changed items count only once their batch is
// committed.
//
// While the walk goes on, a full batch is handed on (flushInBackground):
// its captures are queued behind those of the batch before, which is then
// waited for, built, and written on a thread of its own, so the capture
// threads never run dry at the end of a batch and the walk lists the next
// batch while one commits. At most one batch is being captured, one written
// and one filled, and the one written before is freed once the next write
// has started, so memory stays flat; a batch that needs no capture is
// written as soon as those before it are. A failed background write is
// reported by the next call of the flusher, which then throws its error like
// a failed flush. flush() is the whole flush as one step: once it returns,
// everything queued is committed.
#include "ArchiveEntry.h"
#include "CatalogStore.h"
#include "ItemRecord.h"

#include <QList>

#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>

namespace qm {

class CapturePool;
class ScanContext;
struct ScanBatch;

class BatchFlusher {
public:
    BatchFlusher(ScanContext& scan, ScanBatch& batch);
    // Waits for a write in flight; its failure is not reported any more.
    // Captures not yet written are dropped.
    ~BatchFlusher();
    BatchFlusher(const BatchFlusher&) = delete;
    BatchFlusher& operator=(const BatchFlusher&) = delete;

    // Throws when a write fails (after logging it) or when the scan is
    // cancelled while waiting for space.
    void flush();
    // Queues the batch's captures, then builds and starts the write of the
    // batch before it without waiting for that write (after the previous
    // one has committed). Throws like flush(), also for the failure of the
    // previous background write.
    void flushInBackground();
    // Capture workers for a scan: the cores, at most the fixed ceiling, and
    // fewer for a scan that runs at low priority.
    static int captureWorkers(bool lowPriority);
    // The member rows of one archive, each folder once and before its
    // contents.
    QList<ItemRecord> archiveRecords(const ItemRecord& parent, const QList<ArchiveEntry>& entries) const;

    // Test and benchmark figures.
    int flushCount() const { return flushCount_; }
    int captureCount() const { return captureCount_; }

private:
    struct Stage; // one taken batch, its captures queued or done
    struct Write; // one prepared batch, ready for the catalog
    // What a committed write counts, or its error.
    struct Written {
        int64_t added = 0;
        int64_t changed = 0;
        std::exception_ptr error;
        QList<CatalogStore::VersionInput> unwrittenVersions;
    };
    // Takes the batch and queues its captures.
    std::unique_ptr<Stage> take();
    // Waits for a stage's captures and builds its records.
    std::unique_ptr<Write> prepare(Stage& stage);
    // Writes the oldest taken stage beside the walk (after the write before).
    void writeOldestInBackground();
    static Written write(CatalogStore& store, Write& w);
    // Waits for the write in flight, if any, and takes over its result.
    void collect();
    // Counts a committed write, or logs and throws its error.
    void settle(Written done);

    ScanContext& scan_;
    ScanBatch& batch_;
    int flushCount_ = 0;
    int captureCount_ = 0;
    std::future<Written> inFlight_;
    std::unique_ptr<Write> writing_; // what inFlight_ writes, or last wrote
    std::deque<std::unique_ptr<Stage>> taken_; // oldest first
    std::unique_ptr<CapturePool> pool_;        // made for the first capture
};

} // namespace qm
