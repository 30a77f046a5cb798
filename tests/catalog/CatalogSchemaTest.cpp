#include "CatalogStore.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

QStringList columns(SQLiteConnection& db, const QString& table)
{
    QStringList names;
    db.query("PRAGMA table_info(" + table + ")", {}, [&](SQLiteConnection::Statement& r) { names << r.text(1); });
    return names;
}

// The name filter drops SQLite's own entries, such as the automatic indexes behind PRIMARY KEY and
// UNIQUE. Sorting by name makes the result comparable with kIndexes.
QStringList objects(SQLiteConnection& db, const QString& type)
{
    QStringList names;
    db.query("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite_%' ORDER BY name", {type},
             [&](SQLiteConnection::Statement& r) { names << r.text(0); });
    return names;
}

QString metaValue(SQLiteConnection& db, const QString& key)
{
    // The marker stays when no row matches, which keeps a missing key apart from one stored with
    // an empty value.
    QString v = "<absent>";
    db.query("SELECT value FROM meta WHERE key=?", {key}, [&](SQLiteConnection::Statement& r) { v = r.text(0); });
    return v;
}

int64_t userVersion(SQLiteConnection& db)
{
    return db.scalarInt("PRAGMA user_version");
}

// A catalog file as an older release left it: the base layout plus the upgrade
// work up to `version`, with that user version.
void makeFixture(SQLiteConnection& db, int version)
{
    // Versions 0 and 1 share this base layout and differ in user_version alone.
    CatalogStore::createSchema(db);
    // This table has 20 columns, so the two that version 5 adds are found at mid(20) and bring the
    // total to 22.
    if (version >= 2)
        db.exec("CREATE TABLE device_info (device_id TEXT PRIMARY KEY, label TEXT NOT NULL, kind TEXT NOT NULL "
                "DEFAULT 'other', vendor TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', serial TEXT NOT "
                "NULL DEFAULT '', filesystem TEXT NOT NULL DEFAULT '', capacity INTEGER NOT NULL DEFAULT 0, used "
                "INTEGER NOT NULL DEFAULT 0, location TEXT NOT NULL DEFAULT '', case_number TEXT NOT NULL DEFAULT "
                "'', notes TEXT NOT NULL DEFAULT '', tags TEXT NOT NULL DEFAULT '', first_seen REAL, last_seen "
                "REAL, last_scanned REAL, item_count INTEGER NOT NULL DEFAULT 0, total_bytes INTEGER NOT NULL "
                "DEFAULT 0, is_sample INTEGER NOT NULL DEFAULT 0, updated REAL NOT NULL DEFAULT 0)");
    if (version >= 3)
        CatalogStore::migrateToV3(db);
    if (version >= 4) {
        db.exec("ALTER TABLE items ADD COLUMN sigs INTEGER NOT NULL DEFAULT 0");
        CatalogStore::createV4Tables(db);
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Inserts one row for device 'D' and volume 'V', with the path doubling as the name. The INSERT
// leaves out content_state because layouts before version 3 lack that column; pass contentState
// only for a fixture of version 3 or later, and leave it at -1 to keep the column's default.
void addItem(SQLiteConnection& db, const QString& path, const SQLValue& hash, const SQLValue& attrs, int hasThumb,
             const QString& kind, int contentState = -1)
{
    db.run("INSERT INTO items(device_id, volume_id, parent, path, name, kind, hash, attrs, has_thumb, first_seen, "
           "last_seen) VALUES ('D','V','',?,?,?,?,?,?,0,0)",
           {path, path, kind, hash, attrs, hasThumb});
    if (contentState >= 0)
        db.run("UPDATE items SET content_state=? WHERE path=?", {contentState, path});
}

// Listed in table order. The base layout supplies the first 28 names, up to user_note; ALTER TABLE
// appends, so the upgrade columns follow from index 28, and a further column belongs at the end.
const QStringList kItemColumns = {
    "id", "device_id", "volume_id", "parent", "path", "name", "ext", "is_dir", "size", "created", "modified",
    "kind", "uti", "hash", "attrs", "inode", "in_archive", "snap_count", "snap_first", "snap_last", "has_thumb",
    "first_seen", "last_seen", "first_scan", "last_scan", "deleted", "removed_at", "user_note", "taken",
    "duration", "width", "height", "bitrate", "pages", "content_state", "sigs"};

// Must stay in alphabetical order, as objects() sorts by name.
const QStringList kIndexes = {
    "embeddings_dev", "item_signals_dhash", "item_signals_geo", "item_tags_tag", "item_transcript_item",
    "item_versions_date", "items_dev", "items_dupkey", "items_firstseen", "items_hash", "items_kind",
    "items_loc", "items_modified", "items_parent", "items_size", "items_taken", "snapshots_key"};

// Members are built in declaration order and destroyed in reverse: the directory exists before the
// database file is opened, and the connection closes before the directory object goes.
struct Schema : ::testing::Test {
    test::TempDir dir;
    SQLiteConnection db{dir.file("catalog.sqlite")};
};

} // namespace

TEST_F(Schema, FreshCatalogEndsAtVersionFive)
{
    CatalogStore::createSchema(db);
    CatalogStore::migrate(db);
    EXPECT_EQ(userVersion(db), 5);
    EXPECT_EQ(metaValue(db, "schema_version"), "5");
    EXPECT_EQ(metaValue(db, "numeric_backfill_pending"), "1");
    EXPECT_EQ(columns(db, "items"), kItemColumns);
    EXPECT_EQ(objects(db, "index"), kIndexes);
    EXPECT_EQ(columns(db, "device_info").size(), 22);
    EXPECT_EQ(columns(db, "device_info").mid(20), (QStringList{"last_verified", "verify_summary"}));
    for (const char* table : {"items_fts", "content_fts", "transcript_fts", "items_vocab", "item_tags", "scans",
                              "snapshots", "meta", "embeddings", "item_signals", "item_frames", "item_transcript",
                              "item_versions"})
        EXPECT_TRUE(objects(db, "table").contains(table)) << table;
    EXPECT_EQ(columns(db, "items_fts"), (QStringList{"name", "path", "ext", "kind", "meta", "tags"}));

    // Prefix indexes and diacritics folding are live in the full-text table.
    db.run("INSERT INTO items_fts(rowid, name) VALUES (1, 'Crème brûlée')");
    // The unaccented, lower-case term finds 'Crème', so accents and case are folded when the text
    // is indexed.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM items_fts WHERE items_fts MATCH 'creme'"), 1);
    // The prefix 'bru*' reaches 'brûlée' only because û was folded to u.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM items_fts WHERE items_fts MATCH 'bru*'"), 1);
    EXPECT_GT(db.scalarInt("SELECT count(*) FROM items_vocab"), 0);
}

TEST_F(Schema, VersionFiveIsLeftAloneButForSchemaVersion)
{
    CatalogStore::createSchema(db);
    CatalogStore::migrate(db);
    // Both values are altered to tell two behaviours apart: the second run writes schema_version
    // again, while the pending flag, set on the way up to version 5, keeps its 0.
    db.run("UPDATE meta SET value='stale' WHERE key='schema_version'");
    db.run("UPDATE meta SET value='0' WHERE key='numeric_backfill_pending'");
    CatalogStore::createSchema(db);
    CatalogStore::migrate(db);
    EXPECT_EQ(metaValue(db, "schema_version"), "5");
    EXPECT_EQ(metaValue(db, "numeric_backfill_pending"), "0");
}

TEST_F(Schema, NewerCatalogIsRefusedAndUntouched)
{
    // Set before createSchema, which must therefore cope with a newer file and leave its version
    // number as it is.
    db.exec("PRAGMA user_version = 7");
    CatalogStore::createSchema(db);
    // Caught by hand because the message text is compared too; FAIL ends the test if nothing is
    // thrown.
    try {
        CatalogStore::migrate(db);
        FAIL() << "a newer catalog was accepted";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "The catalog was created by a newer version of Quillmarsh (schema 7).");
    }
    EXPECT_EQ(userVersion(db), 7);
    EXPECT_FALSE(columns(db, "items").contains("sigs"));
}

TEST_F(Schema, EveryOlderVersionUpgradesStepByStep)
{
    // Each round uses its own directory and connection, leaving the fixture's db idle. The row
    // goes in before the upgrade, so the final count of 1 shows that data survives every step.
    for (int version = 0; version <= 4; ++version) {
        test::TempDir d;
        SQLiteConnection old(d.file("old.sqlite"));
        makeFixture(old, version);
        addItem(old, "a.txt", SQLValue(), SQLValue(), 0, "text");
        CatalogStore::createSchema(old);
        CatalogStore::migrate(old);
        EXPECT_EQ(userVersion(old), 5) << version;
        EXPECT_EQ(columns(old, "items"), kItemColumns) << version;
        EXPECT_EQ(objects(old, "index"), kIndexes) << version;
        EXPECT_EQ(columns(old, "device_info").size(), 22) << version;
        EXPECT_EQ(metaValue(old, "schema_version"), "5") << version;
        EXPECT_EQ(old.scalarInt("SELECT count(*) FROM items"), 1) << version;
    }
}

TEST_F(Schema, VersionTwoKeepsColumnsItAlreadyHas)
{
    makeFixture(db, 2);
    // SQLite rejects ADD COLUMN for a name that exists, so the upgrade has to check column by
    // column instead of relying on the version number. Since taken and width are already there,
    // they come before duration in the final order; sigs is last because it belongs to version 4.
    db.exec("ALTER TABLE items ADD COLUMN taken REAL");
    db.exec("ALTER TABLE items ADD COLUMN width INTEGER");
    CatalogStore::migrate(db);
    EXPECT_EQ(userVersion(db), 5);
    const QStringList cols = columns(db, "items");
    // The pre-existing columns stay where they were; the five missing ones follow.
    EXPECT_EQ(cols.mid(28), (QStringList{"taken", "width", "duration", "height", "bitrate", "pages",
                                         "content_state", "sigs"}));
}

TEST_F(Schema, VersionFourBackfillsSignalBits)
{
    // Starts at version 3 because the step to version 4 fills sigs from the columns already
    // stored. The values are sums of bits: a hash gives 1, attributes 2, a Vision group in them
    // another 32, so the first row gets 35. Content states 1 and 2 both give 24, whereas state 3
    // gives nothing.
    makeFixture(db, 3);
    const QString vision = R"({"Vision":{"Labels":"dog"}})";
    const QString plain = R"({"File":{"Size":"1 KB"}})";
    addItem(db, "hash-vision", "p256:x", vision, 0, "image");       // 1 | 2 | 32
    addItem(db, "thumb", SQLValue(), SQLValue(), 1, "image");       // 4
    addItem(db, "archive", "sha256:y", SQLValue(), 0, "archive");   // 1 | 1024
    addItem(db, "full-text", SQLValue(), plain, 0, "document", 1);   // 2 | 24
    addItem(db, "no-text", SQLValue(), SQLValue(), 0, "document", 2); // 24
    addItem(db, "snippet", SQLValue(), SQLValue(), 0, "document", 3); // nothing
    addItem(db, "bare", SQLValue(), SQLValue(), 0, "other");        // nothing
    CatalogStore::migrate(db);
    // Keyed by path, so the row order of the query does not matter, and the comparison also
    // catches missing or extra rows.
    QMap<QString, int64_t> sigs;
    db.query("SELECT path, sigs FROM items", {},
             [&](SQLiteConnection::Statement& r) { sigs[r.text(0)] = r.int64(1); });
    const QMap<QString, int64_t> expected = {{"hash-vision", 35}, {"thumb", 4},  {"archive", 1025},
                                             {"full-text", 26},   {"no-text", 24}, {"snippet", 0},
                                             {"bare", 0}};
    EXPECT_EQ(sigs, expected);
}

TEST_F(Schema, BackfillLeavesNonZeroSignalsAlone)
{
    makeFixture(db, 3);
    db.exec("ALTER TABLE items ADD COLUMN sigs INTEGER NOT NULL DEFAULT 0");  // an interrupted earlier attempt
    addItem(db, "kept", "p256:x", SQLValue(), 0, "image");
    // The row has a hash, which is worth 1: overwriting would leave 1 and merging would leave 65.
    // Staying at 64 shows that the backfill skips rows that already have a value.
    db.run("UPDATE items SET sigs=64");
    CatalogStore::migrate(db);
    EXPECT_EQ(db.scalarInt("SELECT sigs FROM items"), 64);
}

TEST_F(Schema, FailedStepLeavesThePreviousVersion)
{
    makeFixture(db, 3);
    // A view squatting on a name the step to version 4 needs makes that step fail.
    db.exec("CREATE VIEW item_versions AS SELECT 1 AS x");
    // The step has to take effect as a whole or not at all. Version number, sigs column and
    // item_signals are checked together, since a new version number on a half-built layout would
    // keep the step from being run again.
    EXPECT_THROW(CatalogStore::migrate(db), SQLiteError);
    EXPECT_EQ(userVersion(db), 3);
    EXPECT_FALSE(columns(db, "items").contains("sigs"));
    EXPECT_FALSE(objects(db, "table").contains("item_signals"));
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sqlite_master WHERE name='item_versions' AND type='view'"), 1);
}

TEST_F(Schema, VersionFourGetsOnlyTheMissingVerificationColumn)
{
    makeFixture(db, 4);
    // Imitates a version 5 step that got half way: the column present must be accepted and the
    // other one still added.
    db.exec("ALTER TABLE device_info ADD COLUMN last_verified REAL");
    CatalogStore::migrate(db);
    EXPECT_EQ(columns(db, "device_info").mid(20), (QStringList{"last_verified", "verify_summary"}));
    EXPECT_EQ(userVersion(db), 5);
}
