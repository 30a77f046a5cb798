// Whole-catalog dumps around scans: a rescan of an unchanged tree touches
// nothing but the seen marks, and a rescan after changes touches exactly the
// rows of what changed, so a stray write anywhere in the catalog shows.
#include "CatalogDump.h"
#include "ScanFixture.h"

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

} // namespace
} // namespace qm::test
