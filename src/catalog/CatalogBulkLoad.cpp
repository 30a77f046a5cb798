// The indexes a first scan of an empty volume can do without. Each item row
// carries an entry in every index of the items table, and keeping seven of
// them up to date row by row costs more than building them once from the
// finished table; the scan runner decides when that pays. The same scan
// keeps its new items' full-text rows in a staging table and hands them to
// the full-text index in one go at the end: the index takes rows at about
// twice the rate then, as it merges its segments once instead of after
// every batch. The staging table is an ordinary one, written in each
// batch's transaction, so a killed scan leaves nothing half done: the next
// opening loads what it finds there.
#include "CatalogStore.h"

#include "CatalogSearchIndexes.h"
#include "WriteTransaction.h"

#include <sqlite3.h>

#include <algorithm>

namespace qm {

namespace {

// Name and definition of each index that only searches and listings read.
// The definitions are the schema's own, so a rebuilt index is the same index.
struct SearchIndex {
    const char* name;
    const char* create;
    bool partial = false; // holds only the rows that have a value
};

const SearchIndex kSearchIndexes[] = {
    {"items_hash", "CREATE INDEX IF NOT EXISTS items_hash ON items(hash) WHERE hash IS NOT NULL", true},
    {"items_dupkey", "CREATE INDEX IF NOT EXISTS items_dupkey ON items(name, size) WHERE is_dir=0 AND size>0 AND "
                     "in_archive=0"},
    {"items_firstseen", "CREATE INDEX IF NOT EXISTS items_firstseen ON items(first_seen)"},
    {"items_kind", "CREATE INDEX IF NOT EXISTS items_kind ON items(kind, deleted)"},
    {"items_modified", "CREATE INDEX IF NOT EXISTS items_modified ON items(modified)"},
    {"items_size", "CREATE INDEX IF NOT EXISTS items_size ON items(size)"},
    {"items_taken", "CREATE INDEX IF NOT EXISTS items_taken ON items(taken) WHERE taken IS NOT NULL", true},
};

// qm_kept(id, kept): `kept`, noting `id` in the list the function was
// registered with when it is true.
void noteKeptRow(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const bool kept = sqlite3_value_int(argv[1]) != 0;
    if (kept)
        static_cast<QList<int64_t>*>(sqlite3_user_data(ctx))->append(sqlite3_value_int64(argv[0]));
    sqlite3_result_int(ctx, kept ? 1 : 0);
}

} // namespace

QString fullTextRowsInsert(bool staged, qsizetype rows)
{
    QString sql = staged ? QStringLiteral("INSERT INTO items_fts_pending(rowid,name,path,ext,kind,meta,tags) VALUES")
                         : QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) VALUES");
    for (qsizetype k = 0; k < rows; ++k)
        sql += k ? QLatin1String(",(?,?,?,?,?,?,?)") : QLatin1String("(?,?,?,?,?,?,?)");
    return sql;
}

void unstageFullTextRow(int64_t id, SQLiteConnection& c)
{
    if (!c.fullTextStage)
        return;
    if (c.run(QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) "
                             "SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts_pending WHERE rowid=?"),
              {id}) > 0)
        c.run(QStringLiteral("DELETE FROM items_fts_pending WHERE rowid=?"), {id});
}

QList<int64_t> loadStagedFullText(SQLiteConnection& c)
{
    QList<int64_t> ids;
    c.fullTextStage.reset();
    if (c.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                   "name='items_fts_pending'")) == 0)
        return ids;
    // Rows of items deleted since they were staged stay behind: ids are
    // never reused, so the item join is all it takes. The rows taken are
    // noted as the statement passes them (qm_kept), which spares a second
    // pass over the staging table and its joins; the function lives only as
    // long as this statement.
    struct KeptFunction {
        SQLiteConnection& c;
        KeptFunction(SQLiteConnection& c, QList<int64_t>* ids) : c(c)
        {
            sqlite3_create_function_v2(c.handle(), "qm_kept", 2, SQLITE_UTF8, ids, noteKeptRow, nullptr, nullptr,
                                       nullptr);
        }
        ~KeptFunction()
        {
            sqlite3_create_function_v2(c.handle(), "qm_kept", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
        }
    } kept(c, &ids);
    SQLiteConnection::StatementPtr st =
        c.prepare(QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) "
                                 "SELECT p.rowid,p.name,p.path,p.ext,p.kind,p.meta,p.tags "
                                 "FROM items_fts_pending p "
                                 "WHERE qm_kept(p.rowid, EXISTS (SELECT 1 FROM items i WHERE i.id=p.rowid)) "
                                 "ORDER BY p.rowid"),
                  false);
    {
        detail::StatementGuard guard(*st);
        const int rc = st->step();
        if (!detail::isDone(rc))
            detail::raiseStepError(c, rc);
    }
    st.reset();
    std::sort(ids.begin(), ids.end());
    c.exec(QStringLiteral("DROP TABLE items_fts_pending"));
    return ids;
}

void dropSearchIndexes(SQLiteConnection& c, bool keepPartial)
{
    for (const SearchIndex& index : kSearchIndexes)
        if (!(keepPartial && index.partial))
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

void CatalogStore::suspendSearchIndexes(bool keepPartial)
{
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] { dropSearchIndexes(c, keepPartial); });
    });
}

void CatalogStore::stageFullText(const QString& device, const QString& volume)
{
    writer().sync([&](SQLiteConnection& c) {
        c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items_fts_pending(rowid INTEGER PRIMARY KEY,name,path,"
                              "ext,kind,meta,tags)"));
        c.fullTextStage = SQLiteConnection::FullTextStage{device, volume};
    });
}

void CatalogStore::restoreSearchIndexes()
{
    CatalogChange change;
    writer().sync([&](SQLiteConnection& c) {
        // Until the load commits, the staged rows stay staged (and the
        // stage stays set): a failure here leaves them for the next opening.
        std::optional<SQLiteConnection::FullTextStage> stage = c.fullTextStage;
        try {
            inWriteTransaction(c, [&] { change.items = loadStagedFullText(c); });
        } catch (...) {
            c.fullTextStage = stage;
            throw;
        }
        inWriteTransaction(c, [&] { createSearchIndexes(c); });
    });
    // The loaded items' full-text rows are new to every listener.
    notifyChange(change);
}

} // namespace qm
