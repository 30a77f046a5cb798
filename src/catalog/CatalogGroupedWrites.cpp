// A scan's batches sharing transactions: see GroupedWrites.h.
#include "CatalogStore.h"

#include "CatalogSearchIndexes.h"

namespace qm {

void CatalogStore::beginGroupedWrites(const QString& device, const QString& volume, int64_t rowLimit,
                                      double secondsLimit)
{
    // The full-text index takes a transaction's rows at about twice the
    // rate in one statement, and every statement of a later batch that
    // writes several item rows would flush the rows written so far into a
    // segment of their own (CatalogWriter.cpp). The stage lasts one
    // transaction, so nothing is committed without its full-text rows, and
    // is never set over another scan's.
    auto staged = std::make_shared<bool>(false);
    GroupedWrites::Hooks hooks;
    hooks.opened = [device, volume, staged](SQLiteConnection& c) {
        if (c.fullTextStage)
            return;
        c.fullTextStage = SQLiteConnection::FullTextStage{device, volume, nextItemID(c)};
        *staged = true;
    };
    hooks.committing = [staged](SQLiteConnection& c) {
        if (*staged)
            loadDerivedFullText(c, *c.fullTextStage);
    };
    hooks.ended = [staged](SQLiteConnection& c) {
        if (std::exchange(*staged, false))
            c.fullTextStage.reset();
    };
    const std::thread::id owner = std::this_thread::get_id();
    writer().sync([&](SQLiteConnection&) { groups_.begin(owner, rowLimit, secondsLimit, std::move(hooks)); });
}

void CatalogStore::endGroupedWrites()
{
    try {
        writer().sync([&](SQLiteConnection& c) { groups_.end(c); });
    } catch (...) {
        runCommitted();
        throw;
    }
    runCommitted();
}

void CatalogStore::runCommitted()
{
    const GroupedWrites::Committed committed = groups_.takeCommitted();
    if (committed.done.empty() && committed.steps.empty())
        return;
    // Told batch by batch, the first would carry the stamp's move of the
    // whole commit while naming only its own rows.
    CatalogChange whole;
    whole.steps = committed.steps;
    gatherChanges(&whole);
    try {
        for (const GroupedWrites::AfterCommit& a : committed.done)
            a();
    } catch (...) {
        gatherChanges(nullptr);
        throw;
    }
    gatherChanges(nullptr);
    notifyChange(whole);
}

} // namespace qm
