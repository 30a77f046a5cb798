/*
 * Writes batches through CatalogStore into a catalog in a temporary folder and reads the tables
 * back with SQL on the same writer connection. Most tests seed rows with insertAll, look up the id
 * with idOf, write a second batch and then check the item row beside its companion rows: full
 * text, tags, signals, vectors and the thumbnail file. Failures are injected with temporary
 * triggers, and whole-catalog dumps show that a failed batch left no trace. The last test uses the
 * same dumps to compare several ways of writing one batch.
 */
#include "CatalogDump.h"
#include "CatalogTestUtil.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace qm;
using namespace qm::test;

namespace {

int countCommit(void* counter)
{
    ++*static_cast<int*>(counter);
    // SQLite turns the commit into a rollback when this hook returns non-zero, so zero is needed
    // for the counted batches to be stored.
    return 0;
}

class CatalogWriter : public ::testing::Test, public CatalogFixture {
protected:
    // The hook keeps a raw pointer to this counter, so the counter has to outlive the installed
    // hook.
    int commits = 0;
    void countCommits()
    {
        // Counting starts here: commits made while the catalog was created or seeded before this
        // call are not included.
        onWriter([&](SQLiteConnection& c) { sqlite3_commit_hook(c.handle(), countCommit, &commits); });
    }
    void TearDown() override
    {
        // The store sits in the base class and is destroyed after the counter. Removing the hook
        // first keeps a commit during closing from writing to a dead member.
        onWriter([](SQLiteConnection& c) { sqlite3_commit_hook(c.handle(), nullptr, nullptr); });
    }
};

} // namespace

TEST_F(CatalogWriter, BatchOf2000CommitsOnceWithItsFullTextRows)
{
    QList<ItemRecord> batch;
    for (int i = 0; i < 2000; ++i) {
        ItemRecord r = fileRecord(QString("dir/img%1.jpg").arg(i));
        // Odd positions become images and even ones disk images, so 2000 records give 1000 rows of
        // each kind in the checks below.
        r.kind = i % 2 ? ItemKind::image : ItemKind::diskImage;
        r.metaText = QString("base %1").arg(i);
        r.tags = {"red", "blue"};
        r.contentText = "words";
        r.contentState = 1;
        r.derived.labels = "dog";
        r.derived.transcript = {{0, 1, "hello there"}};
        batch << r;
    }
    countCommits();
    const auto result = store->writeBatch(batch, {}, {}, 7, at(100));
    // Checked straight after the write: 2000 items with all their companion rows must share a
    // single transaction.
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(result, (CatalogStore::BatchResult{2000, 0}));

    EXPECT_EQ(count("SELECT count(*) FROM items_fts"), 2000);
    EXPECT_EQ(count("SELECT count(*) FROM items_fts WHERE kind='Image'"), 1000);
    EXPECT_EQ(count("SELECT count(*) FROM items_fts WHERE kind='Disk Image'"), 1000);
    // The expected text is rebuilt from the file name. For "img12.jpg", substr starts at character
    // 4 and takes 9 - 7 = 2 characters, giving "12", so meta must be "base 12", the separator and
    // the label "dog". A row that got another record's text fails the comparison.
    EXPECT_EQ(count("SELECT count(*) FROM items_fts f JOIN items i ON i.id=f.rowid "
                    "WHERE f.meta = 'base ' || substr(i.name, 4, length(i.name) - 7) || ? || 'dog'",
                    {ItemSignals::separator}),
              2000);
    EXPECT_EQ(count("SELECT count(*) FROM items_fts WHERE tags='red blue'"), 2000);
    EXPECT_EQ(count("SELECT count(*) FROM content_fts"), 2000);
    // Two tags on each of 2000 records give 4000 rows. Tags that come from a record are stored
    // with user=0, which later tests rely on to tell them from the user's own.
    EXPECT_EQ(count("SELECT count(*) FROM item_tags WHERE user=0"), 4000);
    EXPECT_EQ(count("SELECT count(*) FROM item_signals WHERE labels='dog'"), 2000);
    EXPECT_EQ(count("SELECT count(*) FROM transcript_fts"), 2000);
    // A new row takes the scan number and the time of the batch for both its first and its last
    // sighting.
    EXPECT_EQ(count("SELECT count(*) FROM items WHERE first_scan=7 AND last_scan=7 AND first_seen=100 "
                    "AND last_seen=100 AND deleted=0 AND removed_at IS NULL AND user_note IS NULL"),
              2000);
    onWriter([](SQLiteConnection& c) { EXPECT_EQ(lines(orphanRows(c)), ""); });
}

TEST_F(CatalogWriter, EmptyBatchStillCommits)
{
    countCommits();
    EXPECT_EQ(store->writeBatch({}, {}, {}, 1, at(1)), (CatalogStore::BatchResult{0, 0}));
    EXPECT_EQ(commits, 1);
}

TEST_F(CatalogWriter, FailureInsideABatchLeavesNoRowOfIt)
{
    insertAll({fileRecord("kept.txt")});
    const int64_t keptID = idOf("kept.txt");
    // Inserts 0..1499 and an update and a touch of the kept row all happen
    // before record 1500 fails.
    onWriter([](SQLiteConnection& c) {
        // A TEMP trigger exists just on the connection that created it, which works because
        // batches run on this same writer connection. RAISE(ABORT) undoes the failing statement
        // but leaves the transaction open, so the earlier rows disappear only if the batch itself
        // rolls back.
        c.exec("CREATE TEMP TRIGGER fail_at_1500 BEFORE INSERT ON items WHEN NEW.name='f1500.txt' "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    });
    // Taken after the kept row is stored, so an update or touch of that row that survives the
    // failure shows up as a difference.
    const CatalogDump before = onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });

    QList<ItemRecord> batch;
    for (int i = 0; i < 2000; ++i) {
        ItemRecord r = fileRecord(QString("f%1.txt").arg(i));
        r.tags = {"t"};
        r.contentText = "text";
        r.derived.place = "Oslo";
        batch << r;
    }
    // The size goes from 10 to 99, so an update that was not rolled back cannot pass unnoticed.
    ItemRecord changed = fileRecord("kept.txt", 99);
    try {
        store->writeBatch(batch, {{keptID, changed}}, {keptID}, 2, at(200));
        FAIL() << "the batch should have failed";
    } catch (const SQLiteError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("injected failure"), -1) << e.what();
    }
    const CatalogDump after = onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
    EXPECT_EQ(lines(dumpDifferences(before, after)), "");

    // The connection is usable again and not left inside a transaction.
    onWriter([](SQLiteConnection& c) { c.exec("DROP TRIGGER fail_at_1500"); });
    store->writeBatch({fileRecord("later.txt")}, {}, {}, 3, at(300));
    // The two rows are kept.txt and later.txt; none of the 2000 failed records counts.
    EXPECT_EQ(count("SELECT count(*) FROM items"), 2);
}

// One row written, then changed by an update whose record differs in one way.
TEST_F(CatalogWriter, UpdateRules)
{
    // The size and the two dates decide whether the file counts as changed. The states and the new
    // text then decide what remains in the content state and the content row.
    struct Case {
        const char* what;
        int64_t newSize;
        std::optional<QDateTime> storedModified;
        std::optional<QDateTime> newModified;
        int64_t storedState;
        int64_t newState;
        std::optional<QString> newText;
        int64_t expectState;
        QString expectContent; // "<none>" when the row is gone
    };
    // The stored size is 10 throughout. With size 10 and date 1000 on both sides the file is
    // unchanged, so a new state of 0 without text leaves state 1 and "old text" in place. With
    // size 20 the same record resets the state to 0 and removes the content row. A state or text
    // that the new record does bring is taken over.
    const Case cases[] = {
        {"size changed resets the state and drops the text", 20, at(1000), at(1000), 1, 0, {}, 0, "<none>"},
        {"date changed resets the state", 10, at(1000), at(1001), 3, 0, {}, 0, "<none>"},
        {"unchanged keeps a full-text state and its row", 10, at(1000), at(1000), 1, 0, {}, 1, "old text"},
        {"unchanged keeps a snippet state and its row", 10, at(1000), at(1000), 3, 0, {}, 3, "old text"},
        {"no date on either side counts as unchanged", 10, {}, {}, 1, 0, {}, 1, "old text"},
        {"a date appearing counts as a change", 10, {}, at(5), 1, 0, {}, 0, "<none>"},
        {"a new state and text replace the old", 20, at(1000), at(1000), 1, 3, QString("new text"), 3, "new text"},
        {"state without text on an unchanged file: row kept for state 1", 10, at(1000), at(1000), 2, 1, {}, 1,
         "old text"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes to its own path, because all of them share one catalog and must not
        // replace each other's rows.
        const QString path = QString("case%1.pdf").arg(n++);
        ItemRecord first = fileRecord(path, 10);
        // Overrides the date set by fileRecord; an empty value stores the row without a date.
        first.modified = c.storedModified;
        first.thumbnail = QByteArray("jpeg-1");
        first.snapCount = 3;
        first.snapFirst = at(10);
        first.snapLast = at(30);
        first.contentText = "old text";
        first.contentState = c.storedState;
        first.captured = CaptureSignal(CaptureSignal::hash | CaptureSignal::fullText);
        first.tags = {"auto1", "fav"};
        first.derived.labels = "cat";
        first.derived.frameHashes = {1, 2, 3};
        insertAll({first});
        const int64_t id = idOf(path);
        onWriter([&](SQLiteConnection& conn) {
            // Records write their tags with user=0, so the user's tag, the note and the vector are
            // put in place by SQL, standing for data that did not come from a scan.
            conn.run("UPDATE item_tags SET user=1 WHERE item_id=? AND tag='fav'", {id});
            conn.run("UPDATE items SET user_note='my note' WHERE id=?", {id});
            conn.run("INSERT INTO embeddings(item_id,device_id,model,dim,vec) VALUES(?,?,'m',1,x'')", {id, kDevice});
        });

        // This record leaves out the thumbnail, the snapshot values and the labels. The first two
        // must survive the update, while the labels must go.
        ItemRecord next = fileRecord(path, c.newSize);
        next.modified = c.newModified;
        next.contentState = c.newState;
        next.contentText = c.newText;
        next.captured = CaptureSignal(CaptureSignal::metadata);
        next.tags = {"fav", "auto2"};
        next.metaText = "meta";
        next.derived.frameHashes = {9};
        store->writeBatch({}, {{id, next}}, {}, 2, at(6000));

        EXPECT_EQ(count("SELECT content_state FROM items WHERE id=?", {id}), c.expectState);
        EXPECT_EQ(text("SELECT content FROM content_fts WHERE rowid=?", {id}), c.expectContent.toStdString());
        // The update brought no thumbnail and no snapshot values, so the stored ones stay: the
        // flag, the count of 3 and the dates 10 and 30.
        EXPECT_EQ(count("SELECT has_thumb FROM items WHERE id=?", {id}), 1);
        EXPECT_EQ(count("SELECT snap_count FROM items WHERE id=?", {id}), 3);
        EXPECT_EQ(text("SELECT snap_last FROM items WHERE id=?", {id}), "30.0");
        EXPECT_EQ(text("SELECT snap_first FROM items WHERE id=?", {id}), "10.0");
        // The captured signals are overwritten rather than combined: hash and fullText from the
        // first write are gone.
        EXPECT_EQ(count("SELECT sigs FROM items WHERE id=?", {id}), CaptureSignal::metadata);
        // An update moves last_scan on to 2 but leaves first_scan at the scan that created the
        // row.
        EXPECT_EQ(count("SELECT first_scan FROM items WHERE id=?", {id}), 1);
        EXPECT_EQ(count("SELECT last_scan FROM items WHERE id=?", {id}), 2);
        // auto1 is dropped because the new record no longer lists it, and auto2 is added. The
        // record also lists fav, yet that must not turn the user's tag back into an automatic one.
        EXPECT_EQ(text("SELECT group_concat(tag || ':' || user, ',') FROM (SELECT * FROM item_tags "
                       "WHERE item_id=? ORDER BY tag)",
                       {id}),
                  "auto2:0,fav:1");
        // The searchable tags column holds the tags in order followed by the user's note, so an
        // update has to rebuild it with the note included.
        EXPECT_EQ(text("SELECT tags FROM items_fts WHERE rowid=?", {id}), "auto2 fav my note");
        EXPECT_EQ(text("SELECT meta FROM items_fts WHERE rowid=?", {id}), "meta");
        EXPECT_EQ(text("SELECT user_note FROM items WHERE id=?", {id}), "my note");
        // Signals are replaced, not merged; the changed item's vectors go.
        EXPECT_EQ(count("SELECT count(*) FROM item_signals WHERE item_id=?", {id}), 0);
        EXPECT_EQ(count("SELECT count(*) FROM item_frames WHERE item_id=?", {id}), 1);
        EXPECT_EQ(count("SELECT count(*) FROM embeddings WHERE item_id=?", {id}), 0);
        // The thumbnail file of the first write is left alone.
        EXPECT_TRUE(QFile::exists(dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(id % 1000, 3, 10, QChar('0')).arg(id)));
    }
}

TEST_F(CatalogWriter, UpdateTakesTheRecordsSnapshotValuesWhenGiven)
{
    ItemRecord first = fileRecord("a.txt");
    first.snapCount = 3;
    first.snapLast = at(30);
    insertAll({first});
    const int64_t id = idOf("a.txt");
    ItemRecord next = fileRecord("a.txt");
    // The counterpart to the update that leaves these values out: given values replace the stored
    // 3 and 30.
    next.snapCount = 5;
    next.snapLast = at(50);
    next.hash = std::nullopt;
    next.thumbnail = QByteArray("new");
    store->writeBatch({}, {{id, next}}, {}, 2, at(60));
    EXPECT_EQ(count("SELECT snap_count FROM items WHERE id=?", {id}), 5);
    EXPECT_EQ(text("SELECT snap_last FROM items WHERE id=?", {id}), "50.0");
    EXPECT_EQ(count("SELECT has_thumb FROM items WHERE id=?", {id}), 1);
    EXPECT_EQ(text("SELECT hash FROM items WHERE id=?", {id}), "NULL");
}

TEST_F(CatalogWriter, TouchedRowsComeBackAsPresent)
{
    insertAll({fileRecord("gone.txt")});
    const int64_t id = idOf("gone.txt");
    // The row was written by scan 1, and scan 2 marks it as removed. It stays in the table with
    // deleted=1, so its id can still be touched afterwards.
    EXPECT_EQ(store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(10)), 1);
    EXPECT_EQ(count("SELECT deleted FROM items WHERE id=?", {id}), 1);
    // A touch passes just the id. It clears the deleted flag and the removal time and sets the
    // last scan and last sighting, without needing a record.
    store->writeBatch({}, {}, {id}, 3, at(20));
    EXPECT_EQ(text("SELECT deleted || ',' || IFNULL(removed_at,'NULL') || ',' || last_scan || ',' || last_seen "
                   "FROM items WHERE id=?",
                   {id}),
              "0,NULL,3,20.0");
}

TEST_F(CatalogWriter, ExistingChildrenIncludesRemovedRows)
{
    ItemRecord a = fileRecord("d/a.txt", 5);
    a.hash = "p256:ab";
    a.thumbnail = QByteArray("x");
    a.contentState = 3;
    a.captured = CaptureSignal(CaptureSignal::hash | CaptureSignal::thumbnail);
    ItemRecord b = fileRecord("d/b.txt");
    b.modified = std::nullopt;
    b.attrsJSON = "{}";
    // d/sub/c.txt lies one level deeper and e/a.txt in another folder. Neither may appear among
    // the children of "d", although e/a.txt shares its name with a wanted child.
    insertAll({a, b, fileRecord("d/sub/c.txt"), fileRecord("e/a.txt")});
    store->markRemoved(kDevice, kVolume, std::nullopt, 2, at(10));

    const auto children = store->existingChildren(kDevice, kVolume, "d");
    ASSERT_EQ(children.size(), 2);
    // The result is keyed by file name, not by path.
    const ExistingItem ea = children.value("a.txt");
    EXPECT_EQ(ea.id, idOf("d/a.txt"));
    EXPECT_EQ(ea.size, 5);
    // The date comes back as seconds since the epoch, the 1000 that fileRecord set through at().
    EXPECT_EQ(ea.modified, 1000.0);
    EXPECT_TRUE(ea.deleted);
    EXPECT_TRUE(ea.hasThumb);
    EXPECT_TRUE(ea.hasHash);
    EXPECT_FALSE(ea.hasAttrs);
    EXPECT_EQ(ea.kind, "document");
    EXPECT_EQ(ea.contentState, 3);
    // The hash and thumbnail flags combined, as stored in the sigs column.
    EXPECT_EQ(ea.sigs, 5);
    const ExistingItem eb = children.value("b.txt");
    // A missing date must stay distinguishable from a date of zero.
    EXPECT_EQ(eb.modified, std::nullopt);
    EXPECT_TRUE(eb.hasAttrs);
    EXPECT_TRUE(store->existingChildren(kDevice, kVolume, "nothing").isEmpty());
}

TEST_F(CatalogWriter, ScanNumbersIncrease)
{
    const int64_t a = store->newScanNo(kDevice);
    const int64_t b = store->newScanNo("other");
    // The numbers come from one sequence across devices: the second scan belongs to another device
    // and still gets the higher number.
    EXPECT_GT(b, a);
    EXPECT_EQ(count("SELECT count(*) FROM scans WHERE device_id=?", {kDevice}), 1);
}

// A record inserted at a location that already has a row replaces that row
// under a new id: nothing of the old id may be left behind, and what the
// user put on the item carries over.
TEST_F(CatalogWriter, ReplacingARowAtTheSameLocationLeavesNothingOfTheOldId)
{
    ItemRecord first = fileRecord("song.mp3");
    first.thumbnail = QByteArray("old-jpeg");
    first.contentText = "lyrics";
    first.contentState = 1;
    first.tags = {"auto", "fav"};
    first.derived.labels = "guitar";
    first.derived.frameHashes = {7, 8};
    first.derived.transcript = {{0, 2, "la la"}, {2, 4, "na na"}};
    insertAll({first, fileRecord("other.mp3")});
    const int64_t oldID = idOf("song.mp3");
    onWriter([&](SQLiteConnection& c) {
        c.run("UPDATE item_tags SET user=1 WHERE item_id=? AND tag='fav'", {oldID});
        c.run("INSERT INTO item_tags(item_id,tag,user) VALUES(?,'mine',1)", {oldID});
        c.run("UPDATE items SET user_note='keep me' WHERE id=?", {oldID});
        c.run("INSERT INTO embeddings(item_id,device_id,model,dim,vec) VALUES(?,?,'m',1,x'')", {oldID, kDevice});
    });
    const QString oldThumb = dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(oldID % 1000, 3, 10, QChar('0')).arg(oldID);
    // Without this check, the later test that the file is gone would also pass if it had never
    // been written.
    ASSERT_TRUE(QFile::exists(oldThumb));

    ItemRecord again = fileRecord("song.mp3", 44);
    again.tags = {"fav", "new"};
    again.thumbnail = QByteArray("new-jpeg");
    // The record goes in as an insert, not as an update by id; it is the equal device, volume and
    // path that make it replace the stored row.
    insertAll({again}, 2, 9000);
    const int64_t newID = idOf("song.mp3");
    ASSERT_NE(newID, oldID);

    onWriter([&](SQLiteConnection& c) {
        // Looks for the old id in the catalog's rows, while orphanRows looks for companion rows
        // without an item.
        EXPECT_EQ(lines(rowsOfItems(c, {oldID})), "");
        EXPECT_EQ(lines(orphanRows(c)), "");
    });
    // The automatic tag "auto" goes with the old row. "fav" keeps its user flag even though the
    // new record lists it too, "mine" is carried over although the record lacks it, and "new"
    // arrives as automatic.
    EXPECT_EQ(text("SELECT group_concat(tag || ':' || user, ',') FROM (SELECT * FROM item_tags "
                   "WHERE item_id=? ORDER BY tag)",
                   {newID}),
              "fav:1,mine:1,new:0");
    EXPECT_EQ(text("SELECT user_note FROM items WHERE id=?", {newID}), "keep me");
    EXPECT_EQ(text("SELECT tags FROM items_fts WHERE rowid=?", {newID}), "fav mine new keep me");
    // The file name contains the id, so the new thumbnail does not overwrite the old one, which
    // has to be deleted separately.
    EXPECT_FALSE(QFile::exists(oldThumb));
    EXPECT_TRUE(QFile::exists(dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(newID % 1000, 3, 10, QChar('0')).arg(newID)));
    EXPECT_EQ(count("SELECT count(*) FROM items"), 2);
}

TEST_F(CatalogWriter, AFailedReplacementKeepsTheOldRowAndItsThumbnail)
{
    ItemRecord first = fileRecord("pic.jpg");
    first.thumbnail = QByteArray("old");
    insertAll({first});
    const int64_t oldID = idOf("pic.jpg");
    const QString oldThumb = dir.path() + QString("/Thumbnails/%1/%2.jpg").arg(oldID % 1000, 3, 10, QChar('0')).arg(oldID);
    onWriter([](SQLiteConnection& c) {
        c.exec("CREATE TEMP TRIGGER fail_late BEFORE INSERT ON items WHEN NEW.name='boom' "
               "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    });
    // The replacement of pic.jpg comes before the record that fails, so the rollback has to undo a
    // replacement already made. Files are not part of the SQL transaction: had the old thumbnail
    // been deleted before the commit, the rollback could not bring it back.
    EXPECT_THROW(store->writeBatch({fileRecord("pic.jpg"), fileRecord("boom")}, {}, {}, 2, at(1)), SQLiteError);
    EXPECT_EQ(idOf("pic.jpg"), oldID);
    EXPECT_TRUE(QFile::exists(oldThumb));
}

// A batch writes runs of new records with one statement each; whatever the
// batch holds, the catalog must end as if its records had been written one
// at a time, ids and companion rows and previews included.
TEST(CatalogWriterRuns, ABatchEndsAsItsRecordsWrittenOneByOne)
{
    struct Case {
        const char* name;
        int records;
        QList<int> atKeptRow; // positions that write the already stored "keep/a.txt"
        QList<std::pair<int, int>> samePath; // the second writes the first's location
        bool staged = false;
        QList<int> otherVolume; // positions of records of another volume, whose full text is never staged
    };
    // The positions are laid out for runs of 32 records: 100 is three runs and 4 left over, 31 is
    // the last place of the first run, 40 lies in the second, 5 and 20 share a run, and 3 and 35
    // do not. If the run length changes, these numbers must change with it or the cases no longer
    // test what their names say.
    const Case cases[] = {
        {"only new locations, three runs and a rest", 100, {}, {}},
        {"a stored location inside the second run", 70, {40}, {}},
        {"a stored location as the last record of a run", 64, {31}, {}},
        {"one location twice in a run", 64, {}, {{5, 20}}},
        {"one location in two runs", 70, {}, {{3, 35}}},
        {"fewer records than a run", 31, {7}, {}},
        {"new locations with staged full text", 70, {}, {}, true},
        {"a stored location with staged full text", 70, {33}, {}, true},
        {"a run with staged and unstaged full text", 70, {}, {}, true, {35, 36}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        QList<ItemRecord> batch;
        for (int i = 0; i < tc.records; ++i) {
            ItemRecord r = fileRecord(QString("d%1/f%2.txt").arg(i % 3).arg(i), 10 + i);
            // The different divisors mix records with and without each companion row inside one
            // run. Position 35, for example, has a thumbnail and text but no tags and no label.
            if (i % 5 == 0)
                r.thumbnail = QByteArray("jpeg ") + QByteArray::number(i);
            if (i % 7 == 0) {
                r.contentText = QString("words %1").arg(i);
                r.contentState = 1;
            }
            if (i % 3 == 0)
                r.tags = {"t", QString("n%1").arg(i)};
            if (i % 11 == 0)
                r.derived.labels = "dog";
            batch << r;
        }
        for (int p : tc.atKeptRow)
            batch[p].path = "keep/a.txt", batch[p].parent = "keep", batch[p].name = "a.txt";
        for (int p : tc.otherVolume)
            batch[p].volumeID = "other";
        for (const auto& [first, second] : tc.samePath) {
            batch[second].path = batch[first].path;
            batch[second].parent = batch[first].parent;
            batch[second].name = batch[first].name;
        }

        enum class Way { oneByOne, together, encodedBeforehand };
        // Every way of writing starts from its own new catalog with the same two rows, so that ids
        // as well as contents can be compared between the dumps.
        const auto write = [&](Way way) {
            auto f = std::make_unique<CatalogFixture>();
            ItemRecord kept = fileRecord("keep/a.txt");
            kept.thumbnail = QByteArray("kept");
            f->insertAll({fileRecord("keep/b.txt"), kept});
            const int64_t keptID = f->idOf("keep/a.txt");
            f->onWriter([&](SQLiteConnection& c) {
                // The user's tag and note on the stored row show whether a replacement inside a
                // run carries them over as a single write does.
                c.run("INSERT INTO item_tags(item_id,tag,user) VALUES(?,'mine',1)", {keptID});
                c.run("UPDATE items SET user_note='note' WHERE id=?", {keptID});
            });
            if (tc.staged)
                f->store->stageFullText(kDevice, kVolume);
            if (way == Way::together) {
                f->insertAll(batch, 2, 6000);
            } else if (way == Way::encodedBeforehand) {
                // As a scan hands its batches over: values encoded first,
                // the write time only known to the writer.
                const CatalogStore::EncodedInserts encoded = CatalogStore::encodeInserts(batch, 2);
                f->store->writeBatch(QString(), QString(), {}, batch, {}, {}, 2, at(6000), &encoded);
            } else {
                // Each record is a batch of its own, with the same scan number and time as the
                // joint write, so those columns cannot cause a difference.
                for (const ItemRecord& r : batch)
                    f->insertAll({r}, 2, 6000);
            }
            // Thumbnail files are not in the database, so they join the dump as "name=content".
            // The name holds the id, which ties each picture to its item. The list is sorted
            // because the directory iterator promises no order.
            QStringList previews;
            QDirIterator it(f->dir.path() + "/Thumbnails", QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                file.open(QIODevice::ReadOnly);
                previews << it.fileName() + "=" + QString::fromLatin1(file.readAll());
            }
            previews.sort();
            CatalogDump dump = f->onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
            dump.insert("previews", previews);
            return dump;
        };
        const CatalogDump together = write(Way::together);
        const CatalogDump oneByOne = write(Way::oneByOne);
        EXPECT_EQ(lines(dumpDifferences(oneByOne, together)), "");
        EXPECT_EQ(lines(dumpDifferences(oneByOne, write(Way::encodedBeforehand))), "");
        // The two rows stored beforehand add to the batch, and each repeated location takes one
        // away: 70 records with one at the stored path leave 70 + 2 - 1 = 71 items. This also
        // catches a loss common to all the ways, which comparing dumps would miss.
        EXPECT_EQ(together.value("items").size(), tc.records + 2 - tc.atKeptRow.size() - tc.samePath.size());
    }
}
