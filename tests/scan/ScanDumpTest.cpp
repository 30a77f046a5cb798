// Whole-catalog dumps around scans: a rescan of an unchanged tree touches
// nothing but the seen marks, and a rescan after changes touches exactly the
// rows of what changed, so a stray write anywhere in the catalog shows.
#include "CatalogDump.h"
#include "ScanFixture.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QFile>
#include <functional>
#include <QRegularExpression>
#include <QThread>

namespace qm::test {
namespace {

class ScanDumpTest : public ScanFixture {
protected:
    CatalogDump dump()
    {
        return store->writer().sync([](SQLiteConnection& c) { return dumpCatalog(c); });
    }
    // The differences with the scan number and time a rescan writes on every
    // row it sees blanked out, so what remains is what the scan really changed.
    static QStringList changes(const CatalogDump& before, const CatalogDump& after)
    {
        static const QRegularExpression seen(QStringLiteral("\\b(last_scan|last_seen|scan_no)=[0-9.]+"));
        auto blank = [](CatalogDump d) {
            for (QStringList& rows : d) {
                for (QString& row : rows)
                    row.replace(seen, QStringLiteral("\\1=#"));
                rows.sort();
            }
            return d;
        };
        return dumpDifferences(blank(before), blank(after));
    }
};

TEST_F(ScanDumpTest, RescanChangesOnlyWhatChangedOnDisk)
{
    makeDir("albums");
    makeDir("albums/live");
    makeFile("albums/live/one.txt", "one");
    makeFile("albums/two.txt", "two");
    makeFile("notes.md", "notes");
    setMtime("albums/two.txt", 1'600'000'000);
    ASSERT_EQ(scan(quick()).status, ScanStatus::completed);
    const CatalogDump first = dump();
    ASSERT_FALSE(first.value("items").isEmpty());

    ASSERT_EQ(scan(quick()).status, ScanStatus::completed);
    const CatalogDump unchanged = dump();
    // Each scan takes a new scan number; nothing else may change.
    const QStringList rescan = changes(first, unchanged);
    ASSERT_EQ(rescan.size(), 1) << rescan.join('\n').toStdString();
    EXPECT_TRUE(rescan[0].startsWith(QLatin1String("+ scans: "))) << rescan[0].toStdString();

    makeFile("albums/two.txt", "two, longer");
    setMtime("albums/two.txt", 1'700'000'000);
    makeFile("albums/three.txt", "three");
    ASSERT_EQ(::unlink(native("notes.md").constData()), 0);
    const ScanSummary s = scan(quick());
    EXPECT_EQ(s.newCount, 1);
    EXPECT_EQ(s.changedCount, 1);
    EXPECT_EQ(s.removedCount, 1);
    QStringList touched;
    for (const QString& line : changes(unchanged, dump())) {
        if (line.startsWith(QLatin1String("+ scans: ")))
            continue;
        for (const char* name : {"two.txt", "three.txt", "notes.md", "path='albums'|"})
            if (line.contains(QLatin1String(name)))
                touched << line;
        EXPECT_TRUE(touched.contains(line)) << "changed a row of something that did not change: "
                                            << line.toStdString();
    }
    EXPECT_FALSE(touched.isEmpty());
}

// A search index file beside the catalog serves while the catalog's search
// stamp stays as it was. A rescan that finds nothing changed writes only
// when each item was seen, which no copy of the search data holds, and
// leaves the stamp; one that changes an item, marks one removed or brings
// one back (a file, or an archive with its members) renews it.
TEST_F(ScanDumpTest, OnlyARescanThatChangesWhatSearchHoldsRenewsTheSearchStamp)
{
    capture->members = {{"docs/a.txt", false, 3, std::nullopt}, {"c.txt", false, 5, std::nullopt}};
    // A file with its content and modification time, so one put back as it
    // was is unchanged.
    auto put = [this](const char* rel, const QByteArray& content, double mtime) {
        makeFile(rel, content);
        setMtime(rel, mtime);
    };
    makeDir("albums");
    makeFile("albums/one.txt", "one");
    put("albums/two.txt", "two", 1'600'000'000);
    put("notes.md", "notes", 1'600'000'000);
    put("pack.zip", "zip", 1'600'000'000);
    // Archive listing on: an unchanged archive's members are seen with a
    // statement of their own.
    const ScanOptions standard;
    ASSERT_EQ(scan(standard).status, ScanStatus::completed);
    ASSERT_EQ(count("in_archive=1 AND deleted=0"), 3);
    auto stamp = [this] {
        return store->searchQ().sync([](SQLiteConnection& c) { return CatalogStore::searchStampOn(c); });
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool renews;
        int64_t changed, removed; // the scan's counts
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false, 0, 0},
        {"one file touched", [&] { put("albums/two.txt", "two, longer", 1'700'000'000); }, true, 1, 0},
        {"nothing changed since", [] {}, false, 0, 0},
        {"one file removed", [&] { ASSERT_EQ(::unlink(native("notes.md").constData()), 0); }, true, 0, 1},
        {"that file back as it was", [&] { put("notes.md", "notes", 1'600'000'000); }, true, 0, 0},
        {"the archive removed", [&] { ASSERT_EQ(::unlink(native("pack.zip").constData()), 0); }, true, 0, 4},
        {"the archive back as it was", [&] { put("pack.zip", "zip", 1'600'000'000); }, true, 0, 0},
        {"nothing changed at the end", [] {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const QByteArray before = stamp();
        ASSERT_FALSE(before.isEmpty());
        // Removal marking judges only rows last seen before the scan began,
        // to the millisecond; these scans take less.
        QThread::msleep(2);
        const ScanSummary s = scan(standard);
        ASSERT_EQ(s.status, ScanStatus::completed);
        EXPECT_EQ(s.newCount, 0);
        EXPECT_EQ(s.changedCount, c.changed);
        EXPECT_EQ(s.removedCount, c.removed);
        EXPECT_EQ(stamp() != before, c.renews);
        EXPECT_EQ(count("deleted=0"), count("1") - c.removed);
    }
    EXPECT_EQ(count("in_archive=1 AND deleted=0"), 3);
    EXPECT_EQ(count("deleted<>0 OR removed_at IS NOT NULL"), 0);
}

// Full batches are written on their own thread while the walk goes on.
// Many small batches, each committing beside the walk, must store exactly
// what one batch written at the end stores, after a first scan, a rescan
// and a scan of changes alike.
TEST_F(ScanDumpTest, BatchesWrittenBesideTheWalkStoreWhatOneBatchStores)
{
    for (int d = 0; d < 6; ++d) {
        makeDir(QString("d%1").arg(d));
        makeDir(QString("d%1/inner").arg(d));
        for (int f = 0; f < 12; ++f)
            makeFile(QString("d%1/%2f%3.txt").arg(d).arg(f % 2 ? "inner/" : "").arg(f), QByteArray::number(f));
    }
    TempDir otherDir;
    std::unique_ptr<CatalogStore> other = std::make_unique<CatalogStore>(otherDir.path());
    static const QRegularExpression times(QStringLiteral("\\b(first_seen|last_seen|removed_at|started)=[0-9.]+"));
    auto blank = [](CatalogDump d) {
        for (QStringList& rows : d)
            for (QString& row : rows)
                row.replace(times, QStringLiteral("\\1=#"));
        return d;
    };
    auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        batchSize = 4;
        ASSERT_EQ(scan(quick()).status, ScanStatus::completed);
        const int flushes = runner->flushCount();
        const CatalogDump small = dump();
        std::swap(store, other);
        batchSize = 1'000'000;
        const ScanStatus status = scan(quick()).status;
        const CatalogDump whole = dump();
        std::swap(store, other);
        ASSERT_EQ(status, ScanStatus::completed);
        EXPECT_GT(flushes, 20);
        EXPECT_EQ(dumpDifferences(blank(small), blank(whole)), QStringList());
    };
    compare("first scan");
    compare("unchanged rescan");
    makeFile("d1/f0.txt", "longer now");
    setMtime("d1/f0.txt", 1'700'000'000);
    makeFile("d2/new.txt", "new");
    ASSERT_EQ(::unlink(native("d3/inner/f1.txt").constData()), 0);
    compare("rescan of changes");
}

// A first scan of an empty volume may insert without the search indexes
// and build them at the end. What it stores, the indexes it leaves and what
// later scans store are the same as on the normal path; a scan cancelled
// half-way leaves every index too, and its rescan stores what one clean
// scan does.
TEST_F(ScanDumpTest, FastFirstScanStoresWhatTheNormalPathStores)
{
    for (int d = 0; d < 4; ++d) {
        makeDir(QString("d%1").arg(d));
        for (int f = 0; f < 30; ++f)
            makeFile(QString("d%1/f%2.jpg").arg(d).arg(f), QByteArray::number(f));
    }
    auto indexes = [this] {
        return store->writer().sync([](SQLiteConnection& c) {
            QStringList out;
            c.query(QStringLiteral("SELECT name || ' ' || IFNULL(sql,'') FROM sqlite_master WHERE type='index' "
                                   "ORDER BY name"),
                    {}, [&](SQLiteConnection::Statement& r) { out << r.text(0); });
            return out;
        });
    };
    static const QRegularExpression times(QStringLiteral("\\b(first_seen|last_seen|removed_at|started)=[0-9.]+"));
    auto blank = [](CatalogDump d) {
        for (QStringList& rows : d)
            for (QString& row : rows)
                row.replace(times, QStringLiteral("\\1=#"));
        return d;
    };
    const QStringList allIndexes = indexes();
    QStringList phases;
    onProgress = [&](const ScanProgress& p) {
        if (phases.isEmpty() || phases.last() != p.phase)
            phases << p.phase;
    };
    // Scans `times` into a fresh catalog, through the fast path or not. A
    // scan that captures writes its full-text rows with its batches, one
    // that captures nothing stages them until the end.
    ScanOptions standard;
    standard.apply(ScanProfile::standard);
    auto scanned = [&](bool fast, int scans, const ScanOptions& options) {
        TempDir dir;
        store = std::make_unique<CatalogStore>(dir.path());
        env.volumeItems = [fast](const QString&) { return fast ? int64_t(1'000'000) : int64_t(0); };
        for (int i = 0; i < scans; ++i)
            EXPECT_EQ(scan(options).status, ScanStatus::completed);
        EXPECT_EQ(indexes(), allIndexes);
        CatalogDump d = blank(dump());
        store.reset();
        return d;
    };
    phases.clear();
    const CatalogDump normalFirst = scanned(false, 1, quick());
    EXPECT_FALSE(phases.contains(QStringLiteral("Indexing 124 items\u2026"))) << phases.join('|').toStdString();
    phases.clear();
    EXPECT_EQ(dumpDifferences(normalFirst, scanned(true, 1, quick())), QStringList());
    EXPECT_TRUE(phases.contains(QStringLiteral("Indexing 124 items\u2026"))) << phases.join('|').toStdString();
    EXPECT_EQ(dumpDifferences(scanned(false, 2, quick()), scanned(true, 2, quick())), QStringList());
    phases.clear();
    EXPECT_EQ(dumpDifferences(scanned(false, 1, standard), scanned(true, 1, standard)), QStringList());
    EXPECT_TRUE(phases.contains(QStringLiteral("Indexing 124 items\u2026"))) << phases.join('|').toStdString();
    EXPECT_EQ(dumpDifferences(scanned(false, 2, standard), scanned(true, 2, standard)), QStringList());

    // Cancelled in the middle of the fast first scan.
    TempDir dir;
    store = std::make_unique<CatalogStore>(dir.path());
    env.volumeItems = [](const QString&) { return int64_t(1'000'000); };
    batchSize = 10;
    int entries = 0;
    onProgress = [&](const ScanProgress& p) {
        if (p.filesFound > 40 && ++entries > 0)
            control->cancel();
    };
    EXPECT_EQ(scan(quick()).status, ScanStatus::cancelled);
    EXPECT_EQ(indexes(), allIndexes);
    EXPECT_EQ(store->writer().sync([](SQLiteConnection& c) {
        QString v;
        c.query(QStringLiteral("PRAGMA integrity_check"), {}, [&](SQLiteConnection::Statement& r) { v = r.text(0); });
        return v;
    }), QStringLiteral("ok"));
    onProgress = {};
    control = std::make_shared<ScanControl>();
    batchSize = ScanRunner::defaultBatchSize;
    EXPECT_EQ(scan(quick()).status, ScanStatus::completed);
    // Rows of the cancelled scan keep its scan number as their first scan.
    static const QRegularExpression firstScan(QStringLiteral("\\bfirst_scan=[0-9]+"));
    auto blankFirst = [&](CatalogDump d) {
        d.remove(QStringLiteral("scans"));
        for (QStringList& rows : d)
            for (QString& row : rows)
                row.replace(firstScan, QStringLiteral("first_scan=#")).replace(QRegularExpression("\\blast_scan=[0-9]+"), "last_scan=#");
        return d;
    };
    EXPECT_EQ(dumpDifferences(blankFirst(normalFirst), blankFirst(blank(dump()))), QStringList());
}

// A first scan of a folder takes the fast path too: where its volume holds
// nothing yet, whatever other volumes the catalog holds, and where it holds
// other folders or a whole earlier scan but the catalog holds no other
// volume, whose searches would go without the indexes meanwhile. Each stores what the normal path stores, leaves
// every index, and a cancel half-way leaves a catalog whose rescan stores
// what one clean scan does.
TEST_F(ScanDumpTest, FastFolderScanStoresWhatTheNormalPathStores)
{
    auto tree = [this](const QString& folder, int dirs, int files) {
        for (int d = 0; d < dirs; ++d) {
            makeDir(QString("%1/d%2").arg(folder).arg(d));
            for (int f = 0; f < files; ++f)
                makeFile(QString("%1/d%2/f%3.jpg").arg(folder).arg(d).arg(f), QByteArray::number(f));
        }
    };
    auto indexes = [this] {
        return store->writer().sync([](SQLiteConnection& c) {
            QStringList out;
            c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"), {},
                    [&](SQLiteConnection::Statement& r) { out << r.text(0); });
            return out;
        });
    };
    auto scalar = [this](const char* sql) {
        return store->writer().sync([&](SQLiteConnection& c) {
            QString v;
            c.query(QString::fromLatin1(sql), {}, [&](SQLiteConnection::Statement& r) { v += r.text(0); });
            return v;
        });
    };
    static const QRegularExpression varying(QStringLiteral(
        "\\b(first_seen|last_seen|removed_at|started)=[0-9.]+|\\b(first_scan|last_scan|scan_no)=[0-9]+"));
    // A cancelled scan and its rescan are two scans where the others made one.
    auto blank = [](CatalogDump d) {
        d.remove(QStringLiteral("scans"));
        for (QStringList& rows : d) {
            for (QString& row : rows)
                row.replace(varying, QStringLiteral("\\1\\2=#"));
            rows.sort();
        }
        return d;
    };
    makeDir("target");
    tree("target", 4, 30);
    makeDir("other");
    tree("other", 2, 10);
    const QStringList allIndexes = indexes();

    // With `otherVolume`, a row of another volume goes into the catalog
    // before the folder's scan.
    enum class Before { nothing, otherFolder, wholeVolume };
    struct Case {
        const char* name;
        Before before;
        bool otherVolume;
        bool fastPath;
        qsizetype items;
    } cases[] = {
        {"empty volume", Before::nothing, false, true, 125},
        {"beside another catalogued folder", Before::otherFolder, false, true, 148},
        {"volume holding other items", Before::wholeVolume, false, true, 148},
        // A volume the catalog holds nothing of is not catalogued yet: the
        // folders written above its folder do not make it so.
        {"empty volume beside another volume", Before::nothing, true, true, 126},
        {"beside another folder and another volume", Before::otherFolder, true, false, 149},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The scans before the folder's always take the normal path; the
        // folder's own takes the fast one when `fast`, and is cancelled
        // after 40 files when `cancelled`, then scanned again.
        auto scanned = [&](bool fast, bool cancelled) {
            TempDir dir;
            store = std::make_unique<CatalogStore>(dir.path());
            control = std::make_shared<ScanControl>();
            env.volumeItems = [fast](const QString& at) {
                return fast && at.endsWith(QLatin1String("/target")) ? int64_t(1'000'000) : int64_t(0);
            };
            if (k.before == Before::wholeVolume) {
                // The folder is new since the volume's scan.
                const TempDir aside;
                const QByteArray away = QFile::encodeName(aside.file(QStringLiteral("target")));
                EXPECT_EQ(::rename(native("target").constData(), away.constData()), 0);
                EXPECT_EQ(scan(quick()).status, ScanStatus::completed);
                EXPECT_EQ(::rename(away.constData(), native("target").constData()), 0);
            } else if (k.before != Before::nothing) {
                EXPECT_EQ(scan(quick(), QStringLiteral("other")).status, ScanStatus::completed);
            }
            if (k.otherVolume) {
                const QString device = QStringLiteral("CCCCCCCC-1111-2222-3333-444444444444");
                const ItemRecord elsewhere = test::itemRecord(device, kScanVolume, QStringLiteral("elsewhere.txt"));
                store->writeBatch({elsewhere}, {}, {}, store->newScanNo(device), QDateTime::currentDateTimeUtc());
            }
            QStringList phases;
            std::optional<QStringList> during;
            batchSize = 10;
            onProgress = [&](const ScanProgress& p) {
                if (phases.isEmpty() || phases.last() != p.phase)
                    phases << p.phase;
                if (p.filesFound > 40 && !during) {
                    during = indexes();
                    if (cancelled)
                        control->cancel();
                }
            };
            const ScanStatus status = scan(quick(), QStringLiteral("target")).status;
            onProgress = {};
            batchSize = ScanRunner::defaultBatchSize;
            EXPECT_EQ(status, cancelled ? ScanStatus::cancelled : ScanStatus::completed);
            const bool fastPath = fast && k.fastPath;
            EXPECT_EQ(phases.contains(QStringLiteral("Indexing 124 items\u2026")), fastPath && !cancelled)
                << phases.join('|').toStdString();
            EXPECT_TRUE(during.has_value());
            if (during)
                EXPECT_EQ(*during != allIndexes, fastPath) << during->join(' ').toStdString();
            EXPECT_EQ(indexes(), allIndexes);
            EXPECT_EQ(scalar("PRAGMA integrity_check"), QStringLiteral("ok"));
            EXPECT_EQ(scalar("SELECT count(*) FROM items WHERE id NOT IN (SELECT rowid FROM items_fts)"),
                      QStringLiteral("0"));
            if (cancelled) {
                control = std::make_shared<ScanControl>();
                EXPECT_EQ(scan(quick(), QStringLiteral("target")).status, ScanStatus::completed);
            }
            CatalogDump d = blank(dump());
            store.reset();
            return d;
        };
        const CatalogDump normal = scanned(false, false);
        // The folder's own row and those above it come with the folder's scan.
        EXPECT_EQ(normal.value("items").size(), k.items);
        EXPECT_EQ(dumpDifferences(normal, scanned(true, false)), QStringList());
        EXPECT_EQ(dumpDifferences(normal, scanned(true, true)), QStringList());
    }
    env.volumeItems = {};
}

} // namespace
} // namespace qm::test
