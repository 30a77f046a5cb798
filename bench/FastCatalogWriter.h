#pragma once
// Writes a generated catalog much faster than the item writer's batches,
// for sizes the writer would take hours to fill (10,000,000 items). Each
// record still goes through CatalogStore::insertItem, the very insert a
// batch runs, so the rows, companion rows and full-text rows are the ones
// a scan would leave; what changes is around it: the indexes that only
// searches and listings read are dropped first and built once at the end
// from the finished table (as a first scan of an empty volume does), a
// transaction holds a few hundred thousand items instead of 2,000, the
// writer's page cache is large while it runs, and records are generated on
// the calling thread while the writer thread inserts the batch before.
//
// No change listener hears about these rows: the catalog is meant to be
// written before anything that listens is made.
#include "CatalogGenerator.h"

#include "CatalogStore.h"
#include "DBQueue.h"
#include "SQLiteConnection.h"
#include "ThumbnailStore.h"

#include <QDateTime>
#include <QFuture>

#include <cstdio>

namespace qm::bench {

inline void writeCatalogFast(CatalogStore& store, Generator& gen, int64_t scanNo, const QDateTime& now)
{
    constexpr int kItemsPerTransaction = 250'000;
    store.suspendSearchIndexes();
    store.writer().sync([](SQLiteConnection& c) {
        c.exec(QStringLiteral("PRAGMA cache_size=-1048576"));
        c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    });
    int inTransaction = 0;
    int64_t written = 0;
    QFuture<void> previous;
    gen.generate([&](const QList<ItemRecord>& batch) {
        if (previous.isValid())
            previous.waitForFinished(); // raises what the insert raised
        const bool commit = (inTransaction += int(batch.size())) >= kItemsPerTransaction;
        if (commit)
            inTransaction = 0;
        written += batch.size();
        const bool report = commit && written % 1'000'000 < kItemsPerTransaction;
        previous = store.writer().run([batch, commit, report, written, scanNo, now, &store](SQLiteConnection& c) {
            QList<int64_t> replaced; // none: the catalog starts empty
            for (const ItemRecord& r : batch)
                CatalogStore::insertItem(r, c, scanNo, now, store.thumbnails(), replaced);
            if (commit) {
                c.exec(QStringLiteral("COMMIT"));
                c.exec(QStringLiteral("BEGIN IMMEDIATE"));
            }
            if (report)
                std::printf("  %lld items written\n", (long long)written);
        });
    });
    if (previous.isValid())
        previous.waitForFinished();
    store.writer().sync([](SQLiteConnection& c) {
        c.exec(QStringLiteral("COMMIT"));
        c.exec(QStringLiteral("PRAGMA cache_size=-65536"));
    });
    store.restoreSearchIndexes();
}

} // namespace qm::bench
