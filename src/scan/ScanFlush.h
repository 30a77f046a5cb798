#pragma once
// The batch flush: turns what the walk queued into catalog rows. It takes
// the whole batch, captures the items that need it (at most six at a time,
// each worker on copies, results kept by queue position so the records come
// out in queue order), builds the records (attribute JSON, search text,
// numeric columns, archive member rows), waits while the catalog disk is low
// on space, and writes in a fixed order: the batch, enrichments, version
// rows, snapshot bumps. Entries taken by a flush that fails are not queued
// again. The capture stage does not look at the pause or cancel flags; only
// the free-space wait does. A file found gone once it has been captured is
// not written (its stored row is left to removal marking), and new and
// changed items count only once their batch is committed.
#include "ArchiveEntry.h"
#include "ItemRecord.h"

#include <QList>

namespace qm {

class ScanContext;
struct ScanBatch;

class BatchFlusher {
public:
    static constexpr int maxCaptureWorkers = 6;

    BatchFlusher(ScanContext& scan, ScanBatch& batch) : scan_(scan), batch_(batch) {}

    // Throws when a write fails (after logging it) or when the scan is
    // cancelled while waiting for space.
    void flush();
    // The member rows of one archive, each folder once and before its
    // contents.
    QList<ItemRecord> archiveRecords(const ItemRecord& parent, const QList<ArchiveEntry>& entries) const;

    // Test and benchmark figures.
    int flushCount() const { return flushCount_; }
    int captureCount() const { return captureCount_; }

private:
    ScanContext& scan_;
    ScanBatch& batch_;
    int flushCount_ = 0;
    int captureCount_ = 0;
};

} // namespace qm
