// The search indexes a first scan drops: exactly those go, the indexes the
// scanner reads through stay, and they come back whole, by the scan or by
// the next opening of the store after a scan that never got to it; a build
// whose sort outgrows the page cache writes its runs to files beside the
// catalog, each removed as it is made. The folder's registration leaves
// SQLite set up as a connection does.
#include "CatalogDump.h"
#include "CatalogTestUtil.h"
#include "TempDir.h"
#include "TempFolderVfs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

class CatalogBulkLoad : public ::testing::Test, public CatalogFixture {
protected:
    // name -> definition of every index in the catalog
    QMap<QString, QString> indexes()
    {
        return onWriter([](SQLiteConnection& c) {
            QMap<QString, QString> out;
            c.query(QStringLiteral("SELECT name, IFNULL(sql,'') FROM sqlite_master WHERE type='index'"), {},
                    [&](SQLiteConnection::Statement& r) { out.insert(r.text(0), r.text(1)); });
            return out;
        });
    }
};

TEST_F(CatalogBulkLoad, OnlySearchIndexesAreDroppedAndEachComesBackAsItWas)
{
    insertAll({fileRecord("a.txt"), fileRecord("b.jpg")});
    const QMap<QString, QString> full = indexes();
    ASSERT_TRUE(full.contains("items_size"));

    struct Case {
        bool keepPartial;
        QStringList gone;
    };
    const QStringList others = {"items_dupkey", "items_firstseen", "items_kind", "items_modified", "items_size"};
    const Case cases[] = {{false, others + QStringList{"items_hash", "items_taken"}}, {true, others}};
    int rows = 2;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.keepPartial ? "keeping the partial ones" : "all of them");
        store->suspendSearchIndexes(tc.keepPartial);
        const QMap<QString, QString> during = indexes();
        for (const QString& name : tc.gone)
            EXPECT_FALSE(during.contains(name)) << name.toStdString();
        for (auto it = during.constBegin(); it != during.constEnd(); ++it)
            EXPECT_EQ(full.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(during.size() + tc.gone.size(), full.size());
        for (const char* kept : {"items_loc", "items_parent", "items_dev"})
            EXPECT_TRUE(during.contains(kept)) << kept;

        // Rows written meanwhile are in the rebuilt indexes like any other.
        insertAll({fileRecord(QString("c%1.txt").arg(rows))});
        ++rows;
        store->restoreSearchIndexes();
        EXPECT_EQ(indexes(), full);
        store->restoreSearchIndexes();
        EXPECT_EQ(indexes(), full);
        EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(count("SELECT count(*) FROM items INDEXED BY items_size WHERE size>=0"), rows);
    }
}

TEST_F(CatalogBulkLoad, OpeningTheStoreBuildsIndexesAScanLeftDropped)
{
    insertAll({fileRecord("a.txt")});
    const QMap<QString, QString> full = indexes();
    store->suspendSearchIndexes();
    store.reset();
    store = std::make_unique<CatalogStore>(dir.path());
    EXPECT_EQ(indexes(), full);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
}

// What a folder saw made, written and removed, in order, as "+name",
// "~name" and "-name".
class FolderEvents {
public:
    explicit FolderEvents(const QString& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MODIFY | IN_DELETE))
    {
    }
    ~FolderEvents() { ::close(fd_); }
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    QStringList take()
    {
        QStringList events;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const char mark = (e->mask & IN_CREATE) ? '+' : (e->mask & IN_DELETE) ? '-' : '~';
                if (e->len)
                    events << mark + QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

private:
    int fd_;
    int watch_;
};

TEST_F(CatalogBulkLoad, ASortLargerThanThePageCacheWritesRunsBesideTheCatalogAndRemovesEachAtOnce)
{
    // Keys of about 7 MB in the name-and-size index; with a page cache of
    // 1 MB a sort keeps no more than 4 MB (250 pages) before writing a run.
    onWriter([](SQLiteConnection& c) {
        c.exec("INSERT INTO items(device_id,volume_id,parent,path,name,size,first_seen,last_seen) "
               "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<100000) "
               "SELECT 'd','v','',printf('f/%060d',x),printf('%060d',x),x,1,1 FROM r");
        c.exec("PRAGMA cache_size=-1024");
    });
    store->suspendSearchIndexes();
    FolderEvents events(dir.path());
    ASSERT_TRUE(events.watching());
    store->restoreSearchIndexes();

    // Each run's file is made and removed before a byte is written to it
    // (the folder still hears of the writes by the name it had).
    const QString prefix = QString::fromLatin1(TempFolderVfs::filePrefix);
    QMap<QString, QString> marks; // name -> its events' marks, in order
    for (const QString& e : events.take())
        if (e.mid(1).startsWith(prefix))
            marks[e.mid(1)] += e[0];
    ASSERT_FALSE(marks.isEmpty());
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it)
        EXPECT_TRUE(it.value().startsWith("+-")) << it.key().toStdString() << ": " << it.value().toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({prefix + '*'}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(count("SELECT count(*) FROM items INDEXED BY items_dupkey WHERE is_dir=0 AND size>0 AND in_archive=0"),
              100000);
    // Outside the build the writer keeps its temporary storage in memory.
    EXPECT_EQ(count("PRAGMA temp_store"), 2);
}

} // namespace

namespace {

// What may happen to a first scan's new items between their writing and the
// load of their full-text rows.
struct Meanwhile {
    const char* name;
    std::function<void(CatalogFixture&)> act;
};

// An image as a scan that captures nothing finds it: its full-text row holds
// only what its item row does, so a staged scan makes it at the end.
ItemRecord picture(const QString& path, int64_t size = 10)
{
    ItemRecord r = fileRecord(path, size);
    r.kind = ItemKind::image;
    return r;
}

// An image with metadata and tags, whose full-text row is always written
// with its item row.
ItemRecord photo(const QString& path, int64_t size = 10)
{
    ItemRecord r = picture(path, size);
    r.metaText = "Canon";
    r.tags = {"zeta", "alpha"};
    return r;
}

const QString kOtherVolume = "33333333-3333-3333-3333-333333333333";

// A first scan's new items, two batches of the staged volume and another
// volume's between them.
void writeFirstScan(CatalogFixture& f, const std::function<void()>& meanwhile)
{
    f.insertAll({picture("d/a.jpg"), picture("d/b.jpg"), photo("d/p.jpg"), picture("c.jpg")});
    f.insertAll({fileRecord("late.txt", 1, kOtherVolume)});
    meanwhile();
    f.insertAll({picture("e.jpg"), photo("f.jpg")});
}

// The catalog after a first scan's writes with `act` between its batches,
// with the new volume's full-text rows staged or written batch by batch.
CatalogDump firstScan(const Meanwhile& m, bool staged, CatalogFixture& f)
{
    f.insertAll({fileRecord("other.txt", 1, kOtherVolume)});
    if (staged) {
        f.store->suspendSearchIndexes();
        f.store->stageFullText(kDevice, kVolume);
    }
    writeFirstScan(f, [&] {
        // Until the load, the new items with nothing but their names to
        // index are found by name only; the others and another volume's
        // new rows are written as always.
        if (staged)
            EXPECT_EQ(f.count("SELECT count(*) FROM items_fts"), 3);
        m.act(f);
    });
    if (staged)
        f.store->restoreSearchIndexes();
    return f.onWriter([](SQLiteConnection& c) { return dumpCatalog(c); });
}

} // namespace

TEST(CatalogStagedFullText, EveryChangeMeanwhileEndsAsWithoutStaging)
{
    const Meanwhile cases[] = {
        {"nothing", [](CatalogFixture&) {}},
        {"user tag", [](CatalogFixture& f) { f.store->addTag(f.idOf("d/a.jpg"), "mine"); }},
        {"note", [](CatalogFixture& f) { f.store->setNote(f.idOf("c.jpg"), "a note"); }},
        {"enrichment",
         [](CatalogFixture& f) {
             CatalogStore::Enrichment e;
             e.id = f.idOf("d/b.jpg");
             e.result.captured = CaptureSignal(CaptureSignal::placeNames);
             e.result.derived.place = "Oslo, Oslo, NO";
             f.store->writeEnrichment({e}, 2, at(6000));
         }},
        {"record changed",
         [](CatalogFixture& f) {
             ItemRecord r = photo("d/a.jpg", 99);
             r.metaText = "Nikon";
             f.store->writeBatch({}, {{f.idOf("d/a.jpg"), r}}, {}, 1, at(5000));
         }},
        {"record changed, still with nothing but its name",
         [](CatalogFixture& f) {
             f.store->writeBatch({}, {{f.idOf("d/b.jpg"), picture("d/b.jpg", 99)}}, {}, 1, at(5000));
         }},
        {"row replaced at its location", [](CatalogFixture& f) { f.insertAll({photo("c.jpg", 77)}); }},
        {"row replaced by one to make at the end", [](CatalogFixture& f) { f.insertAll({picture("d/p.jpg", 77)}); }},
        {"folder deleted", [](CatalogFixture& f) { f.store->deleteSubtree(kDevice, kVolume, "d"); }},
        {"device deleted", [](CatalogFixture& f) { f.store->deleteDevice(kDevice); }},
    };
    for (const Meanwhile& m : cases) {
        SCOPED_TRACE(m.name);
        CatalogFixture plain;
        CatalogFixture staged;
        const CatalogDump expected = firstScan(m, false, plain);
        const CatalogDump got = firstScan(m, true, staged);
        EXPECT_EQ(lines(dumpDifferences(expected, got)), "");
        EXPECT_EQ(staged.text("PRAGMA integrity_check"), "ok");
    }
}

TEST(CatalogStagedFullText, TheLoadTellsListenersWhichRowsItAdded)
{
    CatalogFixture f;
    f.store->suspendSearchIndexes();
    f.store->stageFullText(kDevice, kVolume);
    // Two whole runs of rows and a rest, then a folder deleted meanwhile:
    // its items' staged rows are not loaded and not reported.
    QList<ItemRecord> records;
    for (int i = 0; i < 70; ++i)
        records << fileRecord(QString("%1/f%2.txt").arg(i % 7 == 3 ? "gone" : "kept").arg(i));
    records << fileRecord("a.txt") << fileRecord("b.txt");
    f.insertAll(records);
    QList<int64_t> kept;
    for (const ItemRecord& r : records)
        if (!r.path.startsWith("gone/"))
            kept << f.idOf(r.path);
    std::sort(kept.begin(), kept.end());
    f.store->deleteSubtree(kDevice, kVolume, "gone");
    QList<CatalogChange> seen;
    f.store->setChangeListener([&](const CatalogChange& c) { seen << c; });
    f.store->restoreSearchIndexes();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].items, kept);
    EXPECT_EQ(f.count("SELECT count(*) FROM items_fts"), kept.size());
}

TEST(CatalogStagedFullText, OpeningTheStoreLoadsRowsAKilledScanLeftStaged)
{
    const Meanwhile nothing{"nothing", [](CatalogFixture&) {}};
    CatalogFixture plain;
    const CatalogDump expected = firstScan(nothing, false, plain);

    CatalogFixture f;
    f.insertAll({fileRecord("other.txt", 1, kOtherVolume)});
    f.store->suspendSearchIndexes();
    f.store->stageFullText(kDevice, kVolume);
    writeFirstScan(f, [] {});
    f.store.reset();
    f.store = std::make_unique<CatalogStore>(f.dir.path());
    EXPECT_EQ(lines(dumpDifferences(expected, f.onWriter([](SQLiteConnection& c) { return dumpCatalog(c); }))), "");
    EXPECT_EQ(f.count("SELECT count(*) FROM sqlite_master WHERE name='items_fts_stage'"), 0);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");
}

// A catalog an earlier release left with its staged rows whole in a table
// of their own.
TEST(CatalogStagedFullText, OpeningTheStoreLoadsAnEarlierReleasesStagingTable)
{
    CatalogFixture f;
    f.insertAll({photo("a.jpg"), picture("b.jpg"), fileRecord("gone.txt")});
    const int64_t gone = f.idOf("gone.txt");
    f.onWriter([&](SQLiteConnection& c) { c.run("DELETE FROM items WHERE id=?", {gone}); });
    const CatalogDump expected = f.onWriter([](SQLiteConnection& c) {
        c.run("DELETE FROM items_fts WHERE rowid NOT IN (SELECT id FROM items)");
        return dumpCatalog(c);
    });
    f.store.reset();
    {
        SQLiteConnection c(f.dir.path() + "/catalog.sqlite");
        c.exec("CREATE TABLE items_fts_pending(rowid INTEGER PRIMARY KEY,name,path,ext,kind,meta,tags)");
        c.exec("INSERT INTO items_fts_pending(rowid,name,path,ext,kind,meta,tags) "
               "SELECT rowid,name,path,ext,kind,meta,tags FROM items_fts");
        c.run("INSERT INTO items_fts_pending(rowid,name,path,ext,kind,meta,tags) VALUES(?,'gone.txt','gone.txt',"
              "'txt','Text','','')",
              {gone});
        c.exec("DELETE FROM items_fts");
    }
    f.store = std::make_unique<CatalogStore>(f.dir.path());
    EXPECT_EQ(lines(dumpDifferences(expected, f.onWriter([](SQLiteConnection& c) { return dumpCatalog(c); }))), "");
    EXPECT_EQ(f.count("SELECT count(*) FROM sqlite_master WHERE name='items_fts_pending'"), 0);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");
}

// The load writes its rows out in larger pieces than the table's own
// setting; the setting stored in the catalog is the one it had before.
TEST(CatalogStagedFullText, TheLoadLeavesTheFullTextTablesSettingsAsTheyWere)
{
    struct Case {
        const char* name;
        std::optional<int64_t> hashSize; // set on the table before the scan
    };
    const Case cases[] = {{"never set", std::nullopt}, {"set smaller", 256 << 10}, {"set larger", 128 << 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CatalogFixture f;
        if (k.hashSize)
            f.onWriter([&](SQLiteConnection& c) {
                c.run("INSERT INTO items_fts(items_fts, rank) VALUES('hashsize', ?)", {*k.hashSize});
            });
        const QString settings = "SELECT group_concat(k || '=' || v, ',') FROM "
                                 "(SELECT k, v FROM items_fts_config ORDER BY k)";
        const std::string before = f.text(settings);
        f.store->suspendSearchIndexes();
        f.store->stageFullText(kDevice, kVolume);
        QList<ItemRecord> records;
        for (int i = 0; i < 40; ++i)
            records << fileRecord(QString("d%1/f%2.txt").arg(i % 4).arg(i));
        f.insertAll(records);
        f.store->restoreSearchIndexes();
        EXPECT_EQ(f.text(settings), before);
        EXPECT_EQ(f.count("SELECT count(*) FROM items_fts WHERE items_fts MATCH 'f7'"), 1);
        f.onWriter([](SQLiteConnection& c) { c.exec("INSERT INTO items_fts(items_fts) VALUES('integrity-check')"); });
    }
}

namespace {

// The first use of SQLite in this test's own process: registering the
// folder initialises SQLite, after which it can no longer be set up.
TEST(TempFolderVfs, RegisteringItFirstLeavesSQLiteSetUpAsAConnectionWould)
{
    TempDir dir;
    const TempFolderVfs vfs(dir.path());
    SQLiteConnection c(dir.file(QStringLiteral("t.sqlite")));
    c.exec(QStringLiteral("CREATE TABLE t (x TEXT)"));
    c.exec(QStringLiteral("INSERT INTO t VALUES (hex(randomblob(1000)))"));
    // Memory statistics, and the mutex every allocation takes for them, are off.
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

} // namespace
