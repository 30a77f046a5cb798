// Layout of "catalog.sqlite" at schema version 5 and the stepwise upgrades
// from every older version. The user version is the one value the upgrade
// trusts; the meta row "schema_version" repeats it for readers of the file.
#include "CatalogStore.h"
#include "WriteTransaction.h"

#include <QSet>

namespace qm {

namespace {

// Builds and upgrades the catalog's tables, indexes and full-text tables. createSchema() runs
// first and lays down the base tables with IF NOT EXISTS; migrate() then reads the user version
// and runs one transaction per missing version, so a new file walks the same steps as an old one.
// Because a table that exists is left as it is, a column added to the statements here would not
// reach an existing catalog; later columns come in through the migrateToV functions. Each step
// relies on the layout the earlier ones left, so their order is fixed.
const char* const kBaseStatements[] = {
    "CREATE TABLE IF NOT EXISTS items ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "device_id TEXT NOT NULL,"
    "volume_id TEXT NOT NULL,"
    "parent TEXT NOT NULL,"
    "path TEXT NOT NULL,"
    "name TEXT NOT NULL,"
    "ext TEXT NOT NULL DEFAULT '',"
    "is_dir INTEGER NOT NULL DEFAULT 0,"
    "size INTEGER NOT NULL DEFAULT 0,"
    "created REAL,"
    "modified REAL,"
    "kind TEXT NOT NULL DEFAULT 'other',"
    "uti TEXT,"
    "hash TEXT,"
    "attrs TEXT,"
    "inode INTEGER NOT NULL DEFAULT 0,"
    "in_archive INTEGER NOT NULL DEFAULT 0,"
    "snap_count INTEGER NOT NULL DEFAULT 0,"
    "snap_first REAL,"
    "snap_last REAL,"
    "has_thumb INTEGER NOT NULL DEFAULT 0,"
    "first_seen REAL NOT NULL,"
    "last_seen REAL NOT NULL,"
    "first_scan INTEGER NOT NULL DEFAULT 0,"
    "last_scan INTEGER NOT NULL DEFAULT 0,"
    "deleted INTEGER NOT NULL DEFAULT 0,"
    "removed_at REAL,"
    "user_note TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS items_loc ON items(device_id, volume_id, path)",
    "CREATE INDEX IF NOT EXISTS items_parent ON items(device_id, volume_id, parent, name)",
    "CREATE INDEX IF NOT EXISTS items_hash ON items(hash) WHERE hash IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS items_dupkey ON items(name, size) WHERE is_dir=0 AND size>0 AND in_archive=0",
    "CREATE INDEX IF NOT EXISTS items_firstseen ON items(first_seen)",
    "CREATE INDEX IF NOT EXISTS items_dev ON items(device_id, deleted)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS items_fts USING fts5("
    "name, path, ext, kind, meta, tags, tokenize='unicode61 remove_diacritics 2')",
    "CREATE TABLE IF NOT EXISTS item_tags ("
    "item_id INTEGER NOT NULL, tag TEXT NOT NULL, user INTEGER NOT NULL DEFAULT 0,"
    "PRIMARY KEY (item_id, tag)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS item_tags_tag ON item_tags(tag, item_id)",
    "CREATE TABLE IF NOT EXISTS scans ("
    "scan_no INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT NOT NULL, started REAL NOT NULL)",
    "CREATE TABLE IF NOT EXISTS snapshots ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT NOT NULL, volume_id TEXT NOT NULL,"
    "machine TEXT NOT NULL, name TEXT NOT NULL, date REAL NOT NULL, file_count INTEGER NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS snapshots_key ON snapshots(device_id, volume_id, machine, name)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
};

const char* const kDeviceInfoV2 =
    "CREATE TABLE IF NOT EXISTS device_info ("
    "device_id TEXT PRIMARY KEY,"
    "label TEXT NOT NULL,"
    "kind TEXT NOT NULL DEFAULT 'other',"
    "vendor TEXT NOT NULL DEFAULT '',"
    "model TEXT NOT NULL DEFAULT '',"
    "serial TEXT NOT NULL DEFAULT '',"
    "filesystem TEXT NOT NULL DEFAULT '',"
    "capacity INTEGER NOT NULL DEFAULT 0,"
    "used INTEGER NOT NULL DEFAULT 0,"
    "location TEXT NOT NULL DEFAULT '',"
    "case_number TEXT NOT NULL DEFAULT '',"
    "notes TEXT NOT NULL DEFAULT '',"
    "tags TEXT NOT NULL DEFAULT '',"
    "first_seen REAL,"
    "last_seen REAL,"
    "last_scanned REAL,"
    "item_count INTEGER NOT NULL DEFAULT 0,"
    "total_bytes INTEGER NOT NULL DEFAULT 0,"
    "is_sample INTEGER NOT NULL DEFAULT 0,"
    "updated REAL NOT NULL DEFAULT 0)";

// Run by migrateToV3() after it has added the new columns of `items`: the index on `taken` names
// one of them and would fail without it. The prefix option keeps extra indexes of two- and
// three-character prefixes for short prefix searches.
const char* const kV3Statements[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS content_fts USING fts5("
    "content, tokenize='unicode61 remove_diacritics 2', prefix='2 3')",
    "CREATE VIRTUAL TABLE IF NOT EXISTS items_vocab USING fts5vocab(items_fts, 'row')",
    "CREATE TABLE IF NOT EXISTS embeddings ("
    "item_id INTEGER NOT NULL, device_id TEXT NOT NULL, model TEXT NOT NULL, dim INTEGER NOT NULL,"
    "vec BLOB NOT NULL, PRIMARY KEY (item_id, model)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS embeddings_dev ON embeddings(device_id, model)",
    "CREATE INDEX IF NOT EXISTS items_kind ON items(kind, deleted)",
    "CREATE INDEX IF NOT EXISTS items_modified ON items(modified)",
    "CREATE INDEX IF NOT EXISTS items_size ON items(size)",
    "CREATE INDEX IF NOT EXISTS items_taken ON items(taken) WHERE taken IS NOT NULL",
};

// `end` is quoted because END is an SQL keyword. The key of `item_versions` allows one row per
// location and snapshot date, so a second plain insert of the same version conflicts instead of
// adding a row.
const char* const kV4Statements[] = {
    "CREATE TABLE IF NOT EXISTS item_signals ("
    "item_id INTEGER PRIMARY KEY, lat REAL, lon REAL, place TEXT, labels TEXT, ocr TEXT,"
    "dhash INTEGER, phash INTEGER)",
    "CREATE INDEX IF NOT EXISTS item_signals_geo ON item_signals(lat, lon) WHERE lat IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS item_signals_dhash ON item_signals(dhash) WHERE dhash IS NOT NULL",
    "CREATE TABLE IF NOT EXISTS item_frames ("
    "item_id INTEGER NOT NULL, idx INTEGER NOT NULL, dhash INTEGER NOT NULL,"
    "PRIMARY KEY (item_id, idx)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS item_transcript ("
    "id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, start REAL NOT NULL, \"end\" REAL NOT NULL,"
    "text TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS item_transcript_item ON item_transcript(item_id, start)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS transcript_fts USING fts5("
    "text, tokenize='unicode61 remove_diacritics 2')",
    "CREATE TABLE IF NOT EXISTS item_versions ("
    "device_id TEXT NOT NULL, volume_id TEXT NOT NULL, path TEXT NOT NULL, snap_date REAL NOT NULL,"
    "size INTEGER NOT NULL, mtime REAL, inode INTEGER NOT NULL DEFAULT 0, machine TEXT NOT NULL DEFAULT '',"
    "PRIMARY KEY (device_id, volume_id, path, snap_date)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS item_versions_date ON item_versions(device_id, snap_date)",
};

QSet<QString> columnNames(SQLiteConnection& db, const QString& table)
{
    QSet<QString> names;
    db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'), {},
             [&](SQLiteConnection::Statement& row) { names.insert(row.text(1)); });
    return names;
}

// The meta row repeats the user version; it is written only when it says
// something else, so that opening a current catalog writes nothing at all
// (a catalog on a full disk or a read-only medium then opens for reading,
// and a backup's checksum stays what it was).
void writeSchemaVersion(SQLiteConnection& db)
{
    QString stored;
    db.query(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'"), {},
             [&](SQLiteConnection::Statement& row) { stored = row.text(0); });
    // The version is a text literal here and in createSchema(), apart from `schemaVersion`;
    // raising that constant means changing both. A missing row leaves `stored` empty, which also
    // leads to the write.
    if (stored == QLatin1String("5"))
        return;
    db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key,value) VALUES('schema_version', ?)"),
           {QStringLiteral("5")});
}

// One upgrade step from `from` to from + 1, whole or not at all.
// The user version is set inside the step's transaction, so it never claims
// a step whose work is missing.
template <class F>
void upgradeStep(SQLiteConnection& db, int from, F&& work)
{
    inWriteTransaction(db, [&] {
        work();
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(from + 1));
    });
}

} // namespace

void CatalogStore::createSchema(SQLiteConnection& db)
{
    for (const char* sql : kBaseStatements)
        db.exec(QString::fromUtf8(sql));
    // IGNORE keeps the row of an older catalog as it is. In a new file the row says 5 while the
    // user version is still 0, so it cannot tell which steps have run.
    db.run(QStringLiteral("INSERT OR IGNORE INTO meta(key,value) VALUES('schema_version', ?)"),
           {QStringLiteral("5")});
}

void CatalogStore::migrate(SQLiteConnection& db)
{
    int64_t v = db.scalarInt(QStringLiteral("PRAGMA user_version"));
    if (v > schemaVersion)
        throw SQLiteError(
            QStringLiteral("The catalog was created by a newer version of Quillmarsh (schema %1).").arg(v));
    if (v == schemaVersion) {
        writeSchemaVersion(db);
        return;
    }
    while (v < schemaVersion) {
        const int from = int(v);
        upgradeStep(db, from, [&] {
            switch (from) {
            // SQLite gives a new file user version 0, and createSchema() has already made the base
            // tables, so this step only stamps version 1. A new catalog thus goes through five
            // transactions, from 0 to 5.
            case 0:
                break;
            case 1:
                db.exec(QString::fromUtf8(kDeviceInfoV2));
                break;
            case 2:
                migrateToV3(db);
                break;
            case 3:
                migrateToV4(db);
                break;
            case 4:
                migrateToV5(db);
                break;
            // A new schema version needs its own case above: without one it would land here and be
            // stamped as done with no work behind it.
            default:
                break;
            }
        });
        ++v;
    }
    writeSchemaVersion(db);
}

void CatalogStore::migrateToV3(SQLiteConnection& db)
{
    const QSet<QString> have = columnNames(db, QStringLiteral("items"));
    const std::pair<const char*, const char*> added[] = {
        {"taken", "REAL"},       {"duration", "REAL"},  {"width", "INTEGER"},
        {"height", "INTEGER"},   {"bitrate", "INTEGER"}, {"pages", "INTEGER"},
        {"content_state", "INTEGER NOT NULL DEFAULT 0"},
    };
    for (const auto& [name, type] : added) {
        if (!have.contains(QLatin1String(name)))
            db.exec(QStringLiteral("ALTER TABLE items ADD COLUMN %1 %2").arg(QLatin1String(name), QLatin1String(type)));
    }
    for (const char* sql : kV3Statements)
        db.exec(QString::fromUtf8(sql));
    // Written in the same transaction as the new columns, so the columns and this mark appear
    // together or not at all.
    db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key,value) VALUES('numeric_backfill_pending','1')"));
}

void CatalogStore::createV4Tables(SQLiteConnection& db)
{
    for (const char* sql : kV4Statements)
        db.exec(QString::fromUtf8(sql));
}

void CatalogStore::migrateToV4(SQLiteConnection& db)
{
    if (!columnNames(db, QStringLiteral("items")).contains(QStringLiteral("sigs")))
        db.exec(QStringLiteral("ALTER TABLE items ADD COLUMN sigs INTEGER NOT NULL DEFAULT 0"));
    createV4Tables(db);
    // Works out the bits from columns the rows already have, since a newly added `sigs` is 0 in
    // every row. A row with a hash, a thumbnail and `content_state` 1 but no attributes gets 1 + 4
    // + 24 = 29; 24 sets two bits, 8 and 16, at once. LIKE on a missing `attrs` gives NULL, which
    // CASE treats as not true, so that term is 0. `content_state` comes from migrateToV3(), which
    // must have run. Rows whose `sigs` is not 0 are left alone.
    db.run(QStringLiteral(
        "UPDATE items SET sigs ="
        " (CASE WHEN hash IS NOT NULL THEN 1 ELSE 0 END)"
        " | (CASE WHEN attrs IS NOT NULL THEN 2 ELSE 0 END)"
        " | (CASE WHEN has_thumb=1 THEN 4 ELSE 0 END)"
        " | (CASE WHEN content_state IN (1,2) THEN 24 ELSE 0 END)"
        " | (CASE WHEN attrs LIKE '%\"Vision\"%' THEN 32 ELSE 0 END)"
        " | (CASE WHEN kind='archive' THEN 1024 ELSE 0 END)"
        " WHERE sigs=0"));
}

// Needs the `device_info` table made by the step from 1 to 2. SQLite adds a NOT NULL column only
// with a default that is not NULL, hence the one on `verify_summary`; `last_verified` starts as
// NULL in existing rows.
void CatalogStore::migrateToV5(SQLiteConnection& db)
{
    const QSet<QString> have = columnNames(db, QStringLiteral("device_info"));
    if (!have.contains(QStringLiteral("last_verified")))
        db.exec(QStringLiteral("ALTER TABLE device_info ADD COLUMN last_verified REAL"));
    if (!have.contains(QStringLiteral("verify_summary")))
        db.exec(QStringLiteral("ALTER TABLE device_info ADD COLUMN verify_summary TEXT NOT NULL DEFAULT ''"));
}

} // namespace qm
