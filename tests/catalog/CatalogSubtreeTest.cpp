/*
 * Exercises the store's operations on a folder and what lies below it: touching, marking as
 * removed, counting snapshots, creating and deleting. SetUp inserts nine rows under scan 1; a test
 * then calls the store and reads the effect back with SQL, mostly as one concatenated string. Scan
 * numbers tie the calls together: a touch stamps rows with the number of the running scan, and
 * markRemoved with that number flags the rows in its scope that lack the stamp, so touches must
 * come first. The deletion tests add companion rows and thumbnails and compare the database before
 * and after.
 */
#include "CatalogDump.h"
#include "CatalogTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace qm;
using namespace qm::test;

namespace {

// Collects statement texts into the QStringList passed as context. sqlite3_sql returns the text as
// prepared, with its ? placeholders, so a test can put EXPLAIN QUERY PLAN in front and prepare it
// again.
int traceStatement(unsigned type, void* ctx, void* stmt, void* sql)
{
    if (type == SQLITE_TRACE_STMT) {
        const QString text = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        if (!text.startsWith("--"))
            static_cast<QStringList*>(ctx)->append(text);
    }
    return 0;
}

// The sibling names sit right at the edges of a text range over "a/b/". In byte order '.' comes
// just before '/' and '0' just after it, so a/b.txt and a/b0 are the nearest neighbours on either
// side, and a/bc catches a plain prefix match on "a/b".
class CatalogSubtree : public ::testing::Test, public CatalogFixture {
protected:
    // a, a/b and its subtree, and the siblings a subtree range must not reach.
    const QStringList paths = {"a", "a/b", "a/b/c", "a/b/c/d", "a/b.txt", "a/bc", "a/b0", "b", "a/x"};

    void SetUp() override
    {
        QList<ItemRecord> records;
        for (const QString& p : paths)
            records << fileRecord(p);
        insertAll(records, 1, 100);
    }
    // The inner query sorts by path to give a fixed string. Byte order applies, which is why
    // a/b.txt precedes a/b/c.
    std::string lastScans()
    {
        return text("SELECT group_concat(path || '=' || last_scan, ' ') FROM (SELECT * FROM items ORDER BY path)");
    }
    std::string removedState()
    {
        // Joining text with NULL yields NULL, and group_concat skips NULLs, so without IFNULL a
        // row that has no removal date would vanish from the string.
        return text("SELECT group_concat(path || '=' || deleted || '/' || IFNULL(removed_at,'-'), ' ') "
                    "FROM (SELECT * FROM items ORDER BY path)");
    }
    // Repeats the store's thumbnail layout and must change along with it. The folder is the id
    // modulo 1000, padded to three digits: id 7 gives 007/7.jpg and id 12345 gives 345/12345.jpg.
    QString thumbFile(int64_t id)
    {
        return dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(id % 1000, 3, 10, QChar('0')).arg(id);
    }
    // The SQL texts of the statements `body` runs on the writer connection.
    template <class F>
    QStringList statementsOf(F&& body)
    {
        QStringList seen;
        // Tracing belongs to one connection, so statements that run on another one are not
        // recorded.
        onWriter([&](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, traceStatement, &seen); });
        body();
        // A mask of 0 turns tracing off. It has to happen before returning, because the connection
        // holds a pointer to the local list.
        onWriter([&](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
        return seen;
    }
};

} // namespace

TEST_F(CatalogSubtree, TouchReachesTheFolderAndWhatIsBelowItOnly)
{
    // No row carries scan 2 yet, so all nine are flagged, with 150 as the removal date. The touch
    // then has something to revive.
    store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(150)); // every row removed
    store->touchSubtree(kDevice, kVolume, "a/b", 3, at(200));
    EXPECT_EQ(lastScans(), "a=1 a/b=3 a/b.txt=1 a/b/c=3 a/b/c/d=3 a/b0=1 a/bc=1 a/x=1 b=1");
    // Touched rows are present again.
    EXPECT_EQ(removedState(), "a=1/150.0 a/b=0/- a/b.txt=1/150.0 a/b/c=0/- a/b/c/d=0/- a/b0=1/150.0 a/bc=1/150.0 "
                              "a/x=1/150.0 b=1/150.0");
    // Three rows: a/b itself, a/b/c and a/b/c/d.
    EXPECT_EQ(count("SELECT count(*) FROM items WHERE last_seen=200"), 3);
}

// An unchanged rescan touches one folder after another; each touch must be
// an index range, or the rescan of a large volume grows quadratically.
TEST_F(CatalogSubtree, TouchStatementsSearchTheLocationIndex)
{
    // Runs the same checks for the ordinary touch (0) and the protected one (1).
    for (auto op : {0, 1}) {
        const QStringList sql = statementsOf([&] {
            if (op == 0)
                store->touchSubtree(kDevice, kVolume, "a/b", 2, at(1));
            else
                store->touchProtectedSubtree(kDevice, kVolume, "a/b", 2, at(1));
        });
        QStringList updates;
        for (const QString& s : sql)
            if (s.startsWith("UPDATE"))
                updates << s;
        // A folder seen again also brings back, in two statements of their
        // own, the rows an earlier scan marked removed.
        ASSERT_EQ(updates.size(), op == 0 ? 4 : 2) << sql.join("\n").toStdString();
        QStringList plans;
        for (const QString& u : updates) {
            onWriter([&](SQLiteConnection& c) {
                QStringList detail;
                // Field 3 of a plan row is its description. The placeholders can stay unbound
                // because the statement is explained, not executed.
                c.query("EXPLAIN QUERY PLAN " + u, {}, [&](SQLiteConnection::Statement& r) { detail << r.text(3); },
                        false);
                plans << detail.join("; ");
            });
        }
        // Both expected texts are SQLite's own wording and must match in full: a range for the
        // rows below the folder and an equality for the folder itself. That makes two updates for
        // either kind of touch.
        EXPECT_TRUE(plans.contains(
            "SEARCH items USING INDEX items_loc (device_id=? AND volume_id=? AND path>? AND path<?)"))
            << plans.join("\n").toStdString();
        EXPECT_TRUE(plans.contains("SEARCH items USING INDEX items_loc (device_id=? AND volume_id=? AND path=?)"))
            << plans.join("\n").toStdString();
        // Covers the reviving updates as well; a full table scan would be described as SCAN and
        // fail here.
        for (const QString& plan : plans)
            EXPECT_TRUE(plan.startsWith("SEARCH items USING INDEX items_loc (")) << plan.toStdString();
    }
}

TEST_F(CatalogSubtree, ProtectedFolderKeepsRemovedRowsRemoved)
{
    // a/b/c was not found by scan 2; scan 3 cannot read a/b.
    store->touchSubtree(kDevice, kVolume, "a", 2, at(150));
    store->touchSubtree(kDevice, kVolume, "b", 2, at(150));
    // The touch of "a" also stamped a/b/c with scan 2. Putting the old number back makes the row
    // look as if that scan had missed it, so markRemoved flags exactly this one.
    onWriter([](SQLiteConnection& c) { c.run("UPDATE items SET last_scan=1 WHERE path='a/b/c'"); });
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(160)), 1);

    store->touchProtectedSubtree(kDevice, kVolume, "a/b", 3, at(200));
    // The removed row keeps its flag, its date and even its old scan number, while a/b/c/d, which
    // was present, moves on to scan 3.
    EXPECT_EQ(text("SELECT deleted || '/' || removed_at || '/' || last_scan FROM items WHERE path='a/b/c'"),
              "1/160.0/1");
    EXPECT_EQ(text("SELECT deleted || '/' || last_scan || '/' || last_seen FROM items WHERE path='a/b/c/d'"),
              "0/3/200.0");
    EXPECT_EQ(text("SELECT last_scan FROM items WHERE path='a/b'"), "3");
    EXPECT_EQ(text("SELECT last_scan FROM items WHERE path='a/b.txt'"), "2");
    // The end of scan 3 marks nothing inside the unreadable folder.
    store->touchSubtree(kDevice, kVolume, "a", 3, at(200));
    store->touchSubtree(kDevice, kVolume, "b", 3, at(200));
    // Sets the row back to scan 2, as if scan 3 had not come across it. The protected touch raises
    // it to 3 again, and that alone keeps markRemoved from flagging it.
    onWriter([](SQLiteConnection& c) { c.run("UPDATE items SET last_scan=2 WHERE path='a/b/c/d'"); });
    store->touchProtectedSubtree(kDevice, kVolume, "a/b", 3, at(200));
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, std::nullopt, 3, at(210)), 0);
}

TEST_F(CatalogSubtree, SnapshotBumps)
{
    store->bumpSnapshotSubtree(kDevice, kVolume, "a/b", at(500), 2);
    // The folder itself stays at 0: a subtree bump counts for the rows below it.
    EXPECT_EQ(text("SELECT group_concat(path || '=' || snap_count, ' ') FROM (SELECT * FROM items "
                   "WHERE path LIKE 'a/b%' ORDER BY path)"),
              "a/b=0 a/b.txt=0 a/b/c=1 a/b/c/d=1 a/b0=0 a/bc=0");
    store->bumpSnapshotSubtree(kDevice, kVolume, "a/b", at(500), 2); // same snapshot: counted once
    store->bumpSnapshotSubtree(kDevice, kVolume, "a/b", at(400), 2); // older: nothing
    // A bump counts only when its date is later than the stored one, so one count and the date 500
    // remain after three calls.
    EXPECT_EQ(text("SELECT snap_count || '/' || snap_last FROM items WHERE path='a/b/c'"), "1/500.0");

    // The subtree bump leaves removed rows removed; the item bump revives
    // them and keeps the removal date.
    store->markRemoved(kDevice, kVolume, std::nullopt, 3, at(600));
    // Date 700 is newer, so the count rises to 2 although the row is flagged as removed.
    store->bumpSnapshotSubtree(kDevice, kVolume, "a/b", at(700), 4);
    EXPECT_EQ(text("SELECT deleted || '/' || snap_count FROM items WHERE path='a/b/c'"), "1/2");
    store->bumpSnapshotItems({idOf("a/b/c"), idOf("a/x")}, at(800), 5);
    EXPECT_EQ(text("SELECT deleted || '/' || removed_at || '/' || snap_count || '/' || last_scan FROM items "
                   "WHERE path='a/b/c'"),
              "0/600.0/3/5");
    EXPECT_EQ(text("SELECT snap_count FROM items WHERE path='a/x'"), "1");
    // Date 800 is already recorded for a/x, so the row is left alone entirely: the count stays at
    // 1 and last_scan at 5, not 6.
    store->bumpSnapshotItems({idOf("a/x")}, at(800), 6);
    EXPECT_EQ(text("SELECT snap_count || '/' || last_scan FROM items WHERE path='a/x'"), "1/5");
    // An empty list has to be accepted without an error.
    store->bumpSnapshotItems({}, at(900), 6);
}

TEST_F(CatalogSubtree, MarkRemoved)
{
    store->touchSubtree(kDevice, kVolume, "b", 2, at(150));
    // The scope covers what is below "a" and not the folder itself: of the nine rows, a and b fall
    // outside, which leaves 7.
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, QString("a"), 2, at(160)), 7);
    EXPECT_EQ(text("SELECT group_concat(path, ' ') FROM (SELECT * FROM items WHERE deleted=0 ORDER BY path)"), "a b");
    // Already removed rows keep their date; every row seen gives 0.
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, QString(""), 2, at(170)), 1);
    EXPECT_EQ(text("SELECT removed_at FROM items WHERE path='a/x'"), "160.0");
    EXPECT_EQ(text("SELECT removed_at FROM items WHERE path='a'"), "170.0");
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(180)), 0);
    // Removal is a flag, so all nine rows are still in the table.
    EXPECT_EQ(count("SELECT count(*) FROM items"), paths.size());
}

TEST_F(CatalogSubtree, EnsureDirectory)
{
    // True reports that a row was created, false that the folder was already there.
    EXPECT_TRUE(store->ensureDirectory(kDevice, kVolume, "x/y", 4));
    EXPECT_EQ(text("SELECT parent || '|' || name || '|' || is_dir || '|' || kind || '|' || uti || '|' || size "
                   "FROM items WHERE path='x/y'"),
              "x|y|1|folder|public.folder|0");
    // The full-text row shares its rowid with the item's id. It holds the display form "Folder",
    // whereas items stores "folder".
    EXPECT_EQ(text("SELECT kind || '|' || meta || '|' || tags FROM items_fts WHERE rowid=?", {idOf("x/y")}),
              "Folder||");
    EXPECT_FALSE(store->ensureDirectory(kDevice, kVolume, "a/b", 4));
    // For an existing folder the scan number is stamped on that one row; a/b/c keeps 1, unlike
    // after touchSubtree.
    EXPECT_EQ(text("SELECT last_scan FROM items WHERE path='a/b'"), "4");
    EXPECT_EQ(text("SELECT last_scan FROM items WHERE path='a/b/c'"), "1");
    EXPECT_TRUE(store->ensureDirectory(kDevice, kVolume, "top", 4));
    EXPECT_EQ(text("SELECT parent FROM items WHERE path='top'"), "");
}

TEST_F(CatalogSubtree, StatsAndSnapshots)
{
    // An unknown device yields zero totals, not an error.
    EXPECT_EQ(store->stats("nobody"), (CatalogStore::DeviceTotals{0, 0}));
    ItemRecord member = fileRecord("arc.zip/inner.txt", 1000);
    member.inArchive = true;
    insertAll({member});
    store->touchSubtree(kDevice, kVolume, "a", 2, at(1));
    store->markRemoved(kDevice, kVolume, QString("a/b"), 2, at(2)); // nothing: all seen
    onWriter([](SQLiteConnection& c) { c.run("UPDATE items SET deleted=1 WHERE path='b'"); });
    // Ten rows less the removed b make 9 items. The archive member is counted but its 1000 bytes
    // are not, because the space is already taken by the archive; the other eight rows add up to
    // 80.
    EXPECT_EQ(store->stats(kDevice), (CatalogStore::DeviceTotals{9, 80}));

    store->recordSnapshot(kDevice, kVolume, "mac", "2024-01-01-000000", at(10), 5);
    // Recording the same snapshot again replaces the date and file count, so the name still has a
    // single row, reading 20.0/7.
    store->recordSnapshot(kDevice, kVolume, "mac", "2024-01-01-000000", at(20), 7);
    store->recordSnapshot(kDevice, kVolume, "mac", "2024-02-01-000000", at(30), 1);
    store->recordSnapshot(kDevice, kVolume, "other", "x", at(30), 1);
    EXPECT_EQ(text("SELECT group_concat(date || '/' || file_count) FROM snapshots WHERE name='2024-01-01-000000'"),
              "20.0/7");
    // Names are kept apart by the fourth argument's source: "x", recorded under "other", must not
    // turn up here.
    EXPECT_EQ(store->knownSnapshotNames(kDevice, kVolume, "mac"),
              (QSet<QString>{"2024-01-01-000000", "2024-02-01-000000"}));
    EXPECT_TRUE(store->knownSnapshotNames(kDevice, kVolume, "nobody").isEmpty());
}

// Companion rows of every kind for `path`, as a scan and later an
// enrichment, a version record and meaning search would leave them.
static void giveCompanions(CatalogFixture& f, const QString& path, const QString& device = kDevice)
{
    ItemRecord r = fileRecord(path, 10, device);
    r.thumbnail = QByteArray("jpeg");
    r.contentText = "content";
    r.contentState = 1;
    r.tags = {"t"};
    r.derived.place = "Bergen";
    r.derived.frameHashes = {1, 2};
    r.derived.transcript = {{0, 1, "spoken"}, {1, 2, "words"}};
    f.insertAll({r});
    // The id exists only once the record is inserted, and the two rows written by hand below
    // depend on it. The tag 'mine' is the item's second, next to "t" from the record.
    const int64_t id = f.idOf(path, device);
    f.onWriter([&](SQLiteConnection& c) {
        c.run("INSERT INTO item_tags(item_id,tag,user) VALUES(?,'mine',1)", {id});
        c.run("INSERT INTO embeddings(item_id,device_id,model,dim,vec) VALUES(?,?,'m',1,x'')", {id, device});
    });
    // Version rows are looked up by device and path instead of item id, so a deletion has to find
    // them separately.
    f.store->recordVersions({{device, kVolume, path, at(50), 10, at(40), 0, "mac"}});
}

TEST_F(CatalogSubtree, DeleteSubtreeRemovesEverythingBelowTheFolderOnly)
{
    for (const char* p : {"z", "z/m", "z/m/n", "z.txt", "z0"})
        giveCompanions(*this, p);
    // Ids have to be read now; once the rows are gone, a path no longer leads to its id or its
    // thumbnail.
    const QList<int64_t> below = {idOf("z/m"), idOf("z/m/n")};
    const QList<int64_t> kept = {idOf("z"), idOf("z.txt"), idOf("z0")};
    const QStringList keptTables = {"items", "items_fts", "content_fts", "item_tags", "item_signals", "item_frames",
                                    "item_transcript", "transcript_fts", "embeddings", "item_versions"};
    const CatalogDump before = onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });

    store->deleteSubtree(kDevice, kVolume, "z");

    onWriter([&](SQLiteConnection& c) {
        EXPECT_EQ(lines(rowsOfItems(c, below)), "");
        EXPECT_EQ(lines(orphanRows(c)), "");
        // Version rows are not among the ten per item; they are counted by path further down.
        EXPECT_EQ(rowsOfItems(c, kept).size(), 3 * 10); // fts, content, 2 tags, signals, 2 frames, 2 segments, vec
        // Only rows of the two items below z (and their versions) went.
        const QStringList diff = dumpDifferences(before, dumpCatalog(c));
        for (const QString& line : diff)
            EXPECT_TRUE(line.startsWith("- ")) << line.toStdString();
        EXPECT_EQ(c.scalarInt("SELECT count(*) FROM item_versions WHERE path LIKE 'z/%'"), 0);
        EXPECT_EQ(c.scalarInt("SELECT count(*) FROM item_versions WHERE path IN ('z','z.txt','z0')"), 3);
    });
    for (int64_t id : below)
        EXPECT_FALSE(QFile::exists(thumbFile(id)));
    for (int64_t id : kept)
        EXPECT_TRUE(QFile::exists(thumbFile(id)));
}

TEST_F(CatalogSubtree, DeleteDeviceLeavesNoRowOfItsItems)
{
    const QString other = "33333333-3333-3333-3333-333333333333";
    giveCompanions(*this, "p/one.mp4");
    giveCompanions(*this, "p/two.mp4");
    // Same path on a second device, so a deletion that matched by path without the device would
    // damage these rows.
    giveCompanions(*this, "p/one.mp4", other);
    store->newScanNo(kDevice);
    store->newScanNo(other);
    store->recordSnapshot(kDevice, kVolume, "mac", "s", at(1), 1);
    store->recordSnapshot(other, kVolume, "mac", "s", at(1), 1);
    QList<int64_t> gone;
    onWriter([&](SQLiteConnection& c) {
        c.query("SELECT id FROM items WHERE device_id=?", {kDevice}, [&](auto& r) { gone << r.int64(0); });
        c.run("INSERT INTO device_info(device_id,label) VALUES(?,'Drive')", {kDevice});
    });
    const int64_t otherID = idOf("p/one.mp4", other);
    // Gathers the other device's companion rows plus a row count per table, sorted so that the
    // lists from before and after can be compared directly.
    const auto otherRows = [&](SQLiteConnection& c) {
        QStringList rows = rowsOfItems(c, {otherID});
        for (const char* table : {"item_versions", "snapshots", "scans", "items", "embeddings"})
            rows << QString("%1: %2").arg(table).arg(c.scalarInt(QString("SELECT count(*) FROM %1 WHERE device_id=?")
                                                                  .arg(table), {other}));
        rows.sort();
        return rows;
    };
    const QStringList otherBefore = onWriter(otherRows);

    store->deleteDevice(kDevice);

    onWriter([&](SQLiteConnection& c) {
        EXPECT_EQ(lines(rowsOfItems(c, gone)), "");
        EXPECT_EQ(lines(orphanRows(c)), "");
        for (const char* table : {"items", "item_versions", "snapshots", "scans", "embeddings"})
            EXPECT_EQ(c.scalarInt(QString("SELECT count(*) FROM %1 WHERE device_id=?").arg(table), {kDevice}), 0)
                << table;
        // The description of the device outlives its catalog contents.
        EXPECT_EQ(c.scalarInt("SELECT count(*) FROM device_info WHERE device_id=?", {kDevice}), 1);
        EXPECT_EQ(lines(otherRows(c)), lines(otherBefore));
    });
    for (int64_t id : gone)
        EXPECT_FALSE(QFile::exists(thumbFile(id)));
    EXPECT_TRUE(QFile::exists(thumbFile(otherID)));

    // Deleting an unknown device must pass without an exception.
    store->deleteDevice("no-such-device");
}

TEST_F(CatalogSubtree, AFailedDeviceDeletionKeepsRowsAndThumbnails)
{
    giveCompanions(*this, "keep.jpg");
    const int64_t id = idOf("keep.jpg");
    // The trigger below fires once per deleted row, so without a snapshot to delete nothing would
    // fail.
    store->recordSnapshot(kDevice, kVolume, "mac", "s", at(1), 1);
    onWriter([](SQLiteConnection& c) {
        // A TEMP trigger is visible only to the connection that made it, so it has to be created
        // on the writer, where the deletion runs.
        c.exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON snapshots BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    const CatalogDump before = onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
    EXPECT_THROW(store->deleteDevice(kDevice), SQLiteError);
    // No difference at all means that whatever had been deleted before the failure was rolled
    // back.
    EXPECT_EQ(lines(dumpDifferences(before, onWriter([](SQLiteConnection& c) { return dumpCatalog(c); }))), "");
    // A rollback cannot bring a file back, so thumbnails may be deleted only after the database
    // change has succeeded.
    EXPECT_TRUE(QFile::exists(thumbFile(id)));
}
