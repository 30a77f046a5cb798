#pragma once
// The work the walk has queued for the next flush: items to capture and
// write, ids of unchanged rows to mark seen, ids of rows seen again in a
// backup snapshot, and that snapshot's version rows. The walker fills it,
// the flusher takes it whole (the version rows only once written). The
// flush is due once `limit` entries wait; version rows do not count, since
// they only ever come with a pending item.
#include "CaptureSignal.h"
#include "CatalogStore.h"
#include "ItemRecord.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct ScanBatch {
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

    explicit ScanBatch(int limit) : limit(limit) {}

    qsizetype waiting() const { return pending.size() + touched.size() + tmBumps.size(); }
    bool isEmpty() const { return waiting() == 0; }
    bool isFull() const { return waiting() >= limit; }

    const int limit;
    QList<Pending> pending;
    QList<int64_t> touched;
    QList<int64_t> tmBumps;
    QList<CatalogStore::VersionInput> versionRows;
};

} // namespace qm
