// The indexes a first scan of an empty volume can do without. Each item row
// carries an entry in every index of the items table, and keeping seven of
// them up to date row by row costs more than building them once from the
// finished table; the scan runner decides when that pays. The same scan
// writes its new items' full-text rows in one go at the end: the index
// takes rows at about twice the rate then, as it merges its segments once
// instead of after every batch. A row that holds only what its item row
// holds (name, path, extension and kind, as a scan that captures nothing
// gives them) is made from that row then, so the batches write nothing for
// it. The stage itself is one row of a small table, written before the
// first batch: a killed scan leaves it behind, and the next opening makes
// the rows it finds missing.
#include "CatalogStore.h"

#include "CatalogSearchIndexes.h"
#include "ItemKind.h"
#include "SmallPageCache.h"
#include "SortsInFiles.h"
#include "UnmappedReads.h"
#include "WriteTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>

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

// A function of the connection that lives only as long as the statements
// that call it.
struct ScopedFunction {
    SQLiteConnection& c;
    const char* name;
    int args;
    ScopedFunction(SQLiteConnection& c, const char* name, int args, void* data,
                   void (*fn)(sqlite3_context*, int, sqlite3_value**))
        : c(c), name(name), args(args)
    {
        sqlite3_create_function_v2(c.handle(), name, args, SQLITE_UTF8, data, fn, nullptr, nullptr, nullptr);
    }
    ~ScopedFunction()
    {
        sqlite3_create_function_v2(c.handle(), name, args, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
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

QString fullTextRowsInsert(qsizetype rows)
{
    QString sql = QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) VALUES");
    for (qsizetype k = 0; k < rows; ++k)
        sql += k ? QLatin1String(",(?,?,?,?,?,?,?)") : QLatin1String("(?,?,?,?,?,?,?)");
    return sql;
}

bool derivesFullTextRow(const ItemRecord& r, const SQLiteConnection& c)
{
    return c.fullTextStage && c.fullTextStage->device == r.deviceID && c.fullTextStage->volume == r.volumeID &&
           r.tags.isEmpty() && r.metaText.isEmpty() && r.derived.searchText().isEmpty();
}

namespace {

// The full-text row of a staged item, from its item row: the kind's display
// name as writeFTSRow writes it, and no metadata or tags (the rows that
// have them are written as always). The conditions follow.
const QString& derivedFullTextSelect()
{
    static const QString sql = [] {
        QString kind = QStringLiteral("CASE kind");
        for (ItemKind k : ItemKinds::allCases())
            kind += QStringLiteral(" WHEN '%1' THEN '%2'").arg(ItemKinds::toRaw(k), ItemKinds::displayName(k));
        kind += QStringLiteral(" END");
        return QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) SELECT id,name,path,ext,") +
               kind + QStringLiteral(",'','' FROM items NOT INDEXED ");
    }();
    return sql;
}

bool hasTable(SQLiteConnection& c, const char* name)
{
    return c.scalarInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
                       {QString::fromLatin1(name)}) > 0;
}

// The item ids from `first` on that have a full-text row already, ascending.
std::vector<int64_t> fullTextRowsFrom(int64_t first, SQLiteConnection& c)
{
    std::vector<int64_t> ids;
    c.query(QStringLiteral("SELECT rowid FROM items_fts WHERE rowid>=? ORDER BY rowid"), {first},
            [&](SQLiteConnection::Statement& row) { ids.push_back(row.int64(0)); });
    return ids;
}

// qm_derive(id): whether the staged item `id` still lacks its full-text
// row, noting it in the load's list when it does.
struct DeriveLoad {
    std::vector<int64_t> written; // ids with a row of their own, ascending
    QList<int64_t>* ids;
};

void deriveRow(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* load = static_cast<DeriveLoad*>(sqlite3_user_data(ctx));
    const int64_t id = sqlite3_value_int64(argv[0]);
    const bool derive = !std::binary_search(load->written.begin(), load->written.end(), id);
    if (derive)
        load->ids->append(id);
    sqlite3_result_int(ctx, derive ? 1 : 0);
}

// The full-text rows the stage's items still lack, made from their item
// rows; their ids go to `ids`.
void deriveStagedRows(SQLiteConnection& c, const SQLiteConnection::FullTextStage& stage, QList<int64_t>& ids)
{
    DeriveLoad load{{}, &ids};
    const ScopedFunction derive(c, "qm_derive", 1, &load, deriveRow);
    // Items deleted meanwhile are simply not there; the few that were
    // given a row of their own meanwhile keep it.
    load.written = fullTextRowsFrom(stage.firstID, c);
    SQLiteConnection::StatementPtr st = c.prepare(
        derivedFullTextSelect() +
            QStringLiteral("WHERE id>=? AND device_id=? AND volume_id=? AND qm_derive(id) ORDER BY id"),
        false);
    st->bind({stage.firstID, stage.device, stage.volume});
    detail::StatementGuard guard(*st);
    const int rc = st->step();
    if (!detail::isDone(rc))
        detail::raiseStepError(c, rc);
}

// The rows of an earlier release's staging table, which held each staged
// row whole: loaded, where their item is still there, and dropped. Rows of
// items deleted since they were staged stay behind there; ids are never
// reused, so the item join is all it takes.
void loadStagingTable(SQLiteConnection& c, QList<int64_t>& ids)
{
    const ScopedFunction kept(c, "qm_kept", 2, &ids, noteKeptRow);
    c.exec(QStringLiteral("INSERT INTO items_fts(rowid,name,path,ext,kind,meta,tags) "
                          "SELECT p.rowid,p.name,p.path,p.ext,p.kind,p.meta,p.tags "
                          "FROM items_fts_pending p "
                          "WHERE qm_kept(p.rowid, EXISTS (SELECT 1 FROM items i WHERE i.id=p.rowid)) "
                          "ORDER BY p.rowid"));
    c.exec(QStringLiteral("DROP TABLE items_fts_pending"));
}

// The rows still missing of every stage left: made, and the stages ended.
void loadStages(SQLiteConnection& c, QList<int64_t>& ids)
{
    std::vector<SQLiteConnection::FullTextStage> stages;
    c.query(QStringLiteral("SELECT device_id,volume_id,first_id FROM items_fts_stage"), {},
            [&](SQLiteConnection::Statement& row) { stages.push_back({row.text(0), row.text(1), row.int64(2)}); });
    for (const SQLiteConnection::FullTextStage& stage : stages)
        deriveStagedRows(c, stage, ids);
    c.exec(QStringLiteral("DROP TABLE items_fts_stage"));
}

} // namespace

void unstageFullTextRow(int64_t id, SQLiteConnection& c)
{
    const std::optional<SQLiteConnection::FullTextStage>& stage = c.fullTextStage;
    if (!stage || id < stage->firstID)
        return;
    static const QString one = derivedFullTextSelect() +
                               QStringLiteral("WHERE id=? AND device_id=? AND volume_id=? AND "
                                              "NOT EXISTS (SELECT 1 FROM items_fts WHERE rowid=?)");
    c.run(one, {id, stage->device, stage->volume, id});
}

namespace {

// The full-text index holds the terms of the rows a transaction writes in
// memory, and writes them out as a new segment of its own each time they
// pass its hash size (1 MB unless the table sets it), merging the segments
// as they pile up. A load of a whole volume's rows writes far fewer of them
// with a larger size: at 1,000,000 rows the load took about a sixth less
// time (7.3 s against 6.1 s, the median of five alternating runs).
// The size is the table's stored setting, so the load's own transaction
// puts it back as it was (a rolled-back load leaves it untouched, and the
// index reads it again).
constexpr int64_t kLoadHashBytes = 64 << 20;
constexpr int64_t kDefaultHashBytes = 1 << 20;

void withLoadHashSize(SQLiteConnection& c, const std::function<void()>& load)
{
    std::optional<int64_t> before;
    c.query(QStringLiteral("SELECT v FROM items_fts_config WHERE k='hashsize'"), {},
            [&](SQLiteConnection::Statement& row) { before = row.int64(0); });
    c.run(QStringLiteral("INSERT INTO items_fts(items_fts, rank) VALUES('hashsize', ?)"),
          {std::max(kLoadHashBytes, before.value_or(0))});
    load();
    c.run(QStringLiteral("INSERT INTO items_fts(items_fts, rank) VALUES('hashsize', ?)"),
          {before.value_or(kDefaultHashBytes)});
    if (!before)
        c.run(QStringLiteral("DELETE FROM items_fts_config WHERE k='hashsize'"));
}

} // namespace

QList<int64_t> loadStagedFullText(SQLiteConnection& c)
{
    QList<int64_t> ids;
    c.fullTextStage.reset();
    const bool pending = hasTable(c, "items_fts_pending");
    const bool staged = hasTable(c, "items_fts_stage");
    if (!pending && !staged)
        return ids;
    withLoadHashSize(c, [&] {
        if (pending)
            loadStagingTable(c, ids);
        if (staged)
            loadStages(c, ids);
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

void loadDerivedFullText(SQLiteConnection& c, const SQLiteConnection::FullTextStage& stage)
{
    QList<int64_t> ids;
    withLoadHashSize(c, [&] { deriveStagedRows(c, stage, ids); });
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

bool CatalogStore::holdsOnlyVolume(const QString& device, const QString& volume)
{
    return writer().sync([&](SQLiteConnection& c) {
        // Four ranges of the location index, each ending at its first row:
        // the one condition "device_id<>?1 OR volume_id<>?2" reads every row
        // of a catalog that holds only this volume.
        return c.scalarInt(QStringLiteral("SELECT NOT (EXISTS(SELECT 1 FROM items WHERE device_id<?1) OR "
                                          "EXISTS(SELECT 1 FROM items WHERE device_id>?1) OR "
                                          "EXISTS(SELECT 1 FROM items WHERE device_id=?1 AND volume_id<?2) OR "
                                          "EXISTS(SELECT 1 FROM items WHERE device_id=?1 AND volume_id>?2))"),
                           {device, volume}) != 0;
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

int64_t nextItemID(SQLiteConnection& c)
{
    return c.scalarInt(QStringLiteral("SELECT IFNULL((SELECT seq FROM sqlite_sequence WHERE name='items'),0)")) + 1;
}

void CatalogStore::stageFullText(const QString& device, const QString& volume)
{
    writer().sync([&](SQLiteConnection& c) {
        // Ids only grow, so the volume's new items are the ones from the
        // next id on.
        int64_t first = 0;
        inWriteTransaction(c, [&] {
            first = nextItemID(c);
            c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items_fts_stage("
                                  "device_id TEXT NOT NULL, volume_id TEXT NOT NULL, first_id INTEGER NOT NULL)"));
            c.run(QStringLiteral("INSERT INTO items_fts_stage VALUES(?,?,?)"), {device, volume, first});
        });
        c.fullTextStage = SQLiteConnection::FullTextStage{device, volume, first};
    });
}

void CatalogStore::restoreSearchIndexes()
{
    CatalogChange change;
    writer().sync([&](SQLiteConnection& c) {
        const UnmappedReads unmapped(c);
        // The load and the builds read the table once, and a build's sort
        // keeps as many keys as the cache holds before it writes a run.
        const SmallPageCache small(c);
        // Until the load commits, the staged rows stay staged (and the
        // stage stays set): a failure here leaves them for the next opening.
        std::optional<SQLiteConnection::FullTextStage> stage = c.fullTextStage;
        try {
            inWriteTransaction(c, [&] { change.items = loadStagedFullText(c); });
        } catch (...) {
            c.fullTextStage = stage;
            throw;
        }
        const SortsInFiles sorts(c);
        inWriteTransaction(c, [&] { createSearchIndexes(c); });
    });
    // The loaded items' full-text rows are new to every listener.
    notifyChange(change);
}

} // namespace qm
