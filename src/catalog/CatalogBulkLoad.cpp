// The indexes a first scan of an empty volume can do without. Each item row
// carries an entry in every index of the items table, and keeping seven of
// them up to date row by row costs more than building them once from the
// finished table; the scan runner decides when that pays.
#include "CatalogStore.h"

#include "CatalogSearchIndexes.h"
#include "WriteTransaction.h"

namespace qm {

namespace {

// Name and definition of each index that only searches and listings read.
// The definitions are the schema's own, so a rebuilt index is the same index.
struct SearchIndex {
    const char* name;
    const char* create;
};

const SearchIndex kSearchIndexes[] = {
    {"items_hash", "CREATE INDEX IF NOT EXISTS items_hash ON items(hash) WHERE hash IS NOT NULL"},
    {"items_dupkey", "CREATE INDEX IF NOT EXISTS items_dupkey ON items(name, size) WHERE is_dir=0 AND size>0 AND "
                     "in_archive=0"},
    {"items_firstseen", "CREATE INDEX IF NOT EXISTS items_firstseen ON items(first_seen)"},
    {"items_kind", "CREATE INDEX IF NOT EXISTS items_kind ON items(kind, deleted)"},
    {"items_modified", "CREATE INDEX IF NOT EXISTS items_modified ON items(modified)"},
    {"items_size", "CREATE INDEX IF NOT EXISTS items_size ON items(size)"},
    {"items_taken", "CREATE INDEX IF NOT EXISTS items_taken ON items(taken) WHERE taken IS NOT NULL"},
};

} // namespace

void dropSearchIndexes(SQLiteConnection& c)
{
    for (const SearchIndex& index : kSearchIndexes)
        c.exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(index.name));
}

void createSearchIndexes(SQLiteConnection& c)
{
    for (const SearchIndex& index : kSearchIndexes)
        c.exec(QString::fromUtf8(index.create));
}

bool CatalogStore::volumeIsEmpty(const QString& device, const QString& volume)
{
    return writer().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM items WHERE device_id=? AND "
                                          "volume_id=? LIMIT 1)"),
                           {device, volume}) == 0;
    });
}

int64_t CatalogStore::itemCount()
{
    return writer().sync([](SQLiteConnection& c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM items")); });
}

void CatalogStore::suspendSearchIndexes()
{
    writer().sync([](SQLiteConnection& c) {
        inWriteTransaction(c, [&] { dropSearchIndexes(c); });
    });
}

void CatalogStore::restoreSearchIndexes()
{
    writer().sync([](SQLiteConnection& c) {
        inWriteTransaction(c, [&] { createSearchIndexes(c); });
    });
}

} // namespace qm
