// Whole-catalog dumps around scans: a rescan of an unchanged tree touches
// nothing but the seen marks, and a rescan after changes touches exactly the
// rows of what changed, so a stray write anywhere in the catalog shows.
#include "CatalogDump.h"
#include "ScanFixture.h"
#include "TempDir.h"

#include <QRegularExpression>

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

} // namespace
} // namespace qm::test
