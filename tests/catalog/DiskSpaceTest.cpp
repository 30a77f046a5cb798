/*
 * Tests the free-space check, the recognition of disk-full errors and the size report of a catalog
 * folder. The check takes the free bytes as an argument, so its limits are tested with fixed
 * numbers, while the path form and freeBytes measure the real volume. The footprint test places
 * files of known sizes next to a live store and compares the totals.
 */
#include "CatalogStore.h"
#include "Defaults.h"
#include "DiskSpace.h"
#include "SQLiteError.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

using namespace qm;

namespace {

constexpr int64_t MiB = 1'048'576;

} // namespace

TEST(DiskSpace, CheckKeepsTheReserveFreeAndNeverBlocksWhenItCannotMeasure)
{
    struct Case {
        const char* what;
        std::optional<int64_t> free;
        int64_t extra;
        std::optional<int64_t> reserveMB; // "minFreeSpaceMB"; absent = unset
        std::optional<DiskSpace::Low> expected;
    };
    // The space needed is the reserve plus the extra bytes, and having exactly that much is
    // enough. With 300 MiB free and 101 MiB extra, the default reserve of 200 makes 301 MiB
    // needed, so the check reports low space. A volume that cannot be measured passes whatever the
    // extra is.
    const Case cases[] = {
        {"150 MiB free, default reserve", 150 * MiB, 0, std::nullopt, DiskSpace::Low{150 * MiB, 209'715'200}},
        {"reserve 0 means 200", 150 * MiB, 0, 0, DiskSpace::Low{150 * MiB, 209'715'200}},
        {"negative reserve means 200", 150 * MiB, 0, -5, DiskSpace::Low{150 * MiB, 209'715'200}},
        {"exactly enough", 200 * MiB, 0, std::nullopt, std::nullopt},
        {"one byte short", 200 * MiB - 1, 0, std::nullopt, DiskSpace::Low{200 * MiB - 1, 200 * MiB}},
        {"extra bytes count", 300 * MiB, 101 * MiB, std::nullopt, DiskSpace::Low{300 * MiB, 301 * MiB}},
        {"own reserve of 1 MiB", 150 * MiB, 0, 1, std::nullopt},
        {"own reserve of 500 MiB", 300 * MiB, 0, 500, DiskSpace::Low{300 * MiB, 500 * MiB}},
        {"nothing free", 0, 0, std::nullopt, DiskSpace::Low{0, 200 * MiB}},
        {"unmeasurable volume", std::nullopt, 1'000'000 * MiB, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        Defaults defaults(dir.file("Quillmarsh.conf"));
        // The key stays absent when the case has no reserve, so that the default for an unset
        // value is tested apart from a stored 0.
        if (c.reserveMB)
            defaults.set("minFreeSpaceMB", qlonglong(*c.reserveMB));
        EXPECT_EQ(DiskSpace::check(c.free, c.extra, defaults), c.expected);
    }
}

TEST(DiskSpace, LowSpaceMessageWritesBothAmountsInDecimalUnits)
{
    // The limits are counted in binary units but shown in decimal ones: 150 MiB is 157,286,400
    // bytes and reads as 157.3 MB.
    EXPECT_EQ((DiskSpace::Low{150 * MiB, 209'715'200}.message()),
              "Low disk space: 157.3 MB free on the catalog volume, 209.7 MB needed. Free some space to continue.");
    EXPECT_EQ((DiskSpace::Low{0, 2'500'000'000}.message()),
              "Low disk space: Zero KB free on the catalog volume, 2.5 GB needed. Free some space to continue.");
}

TEST(DiskSpace, FreeBytesOfAFolderNotYetCreatedMeasureItsNearestAncestor)
{
    test::TempDir dir;
    const auto existing = DiskSpace::freeBytes(dir.path());
    const auto missing = DiskSpace::freeBytes(dir.file("not/yet/there"));
    ASSERT_TRUE(existing.has_value());
    ASSERT_TRUE(missing.has_value());
    // Other processes may write in between; the same volume answers within a margin.
    EXPECT_NEAR(double(*missing), double(*existing), double(64 * MiB));
    EXPECT_TRUE(DiskSpace::freeBytes("/").has_value());
    EXPECT_TRUE(DiskSpace::freeBytes("relative/missing").has_value());
    // Measuring a missing folder must not create it.
    EXPECT_FALSE(QFileInfo::exists(dir.file("not")));

    // The path form of check uses that measurement.
    Defaults defaults(dir.file("Quillmarsh.conf"));
    // Half the largest value is more than any real volume has free, so the check must report low
    // space, and it leaves room to add the 200 MiB reserve without overflow.
    EXPECT_EQ(DiskSpace::check(dir.file("not/yet"), std::numeric_limits<int64_t>::max() / 2, defaults)
                  .value_or(DiskSpace::Low{})
                  .needed,
              std::numeric_limits<int64_t>::max() / 2 + 200 * MiB);
}

TEST(DiskSpace, IsDiskFullRecognisesTheFullDiskTextsOnly)
{
    struct Case {
        std::function<void()> raise;
        bool full;
    };
    // Case does not matter in the text, but "no space" alone is not enough. The two filesystem
    // errors are built with the same words and differ in their error code, so that code must make
    // the difference.
    const Case cases[] = {
        {[] { throw SQLiteError("database or disk is full"); }, true},
        {[] { throw SQLiteError("SQLITE_FULL while writing"); }, true},
        {[] { throw std::runtime_error("The Disk Is Full"); }, true},
        {[] {
             throw std::filesystem::filesystem_error("cannot copy", std::make_error_code(std::errc::no_space_on_device));
         },
         true},
        {[] { throw SQLiteError("UNIQUE constraint failed: items.path"); }, false},
        {[] { throw SQLiteError("interrupted"); }, false},
        {[] { throw std::runtime_error("no space"); }, false},
        {[] {
             throw std::filesystem::filesystem_error("cannot copy", std::make_error_code(std::errc::permission_denied));
         },
         false},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Reached just when a case does not throw, which would otherwise pass without testing
            // anything.
            FAIL();
        } catch (const std::exception& e) {
            EXPECT_EQ(DiskSpace::isDiskFull(e), c.full) << e.what();
        }
    }
}

TEST(CatalogFootprint, CountsEachPartOfTheFolderAndLeavesOutBackups)
{
    test::TempDir dir;
    const QString folder = dir.file("Quillmarsh");
    CatalogStore store(folder);
    test::writeFile(folder + "/Thumbnails/001/1001.jpg", 1000);
    test::writeFile(folder + "/Thumbnails/002/2.jpg", 234);
    test::writeFile(folder + "/Backups/backup-1.sqlite", 5000);

    // Measured anew at each comparison, because the write-ahead log can change in size while the
    // store is open. QFileInfo gives 0 for a file that does not exist.
    auto databaseBytes = [&] {
        return QFileInfo(folder + "/catalog.sqlite").size() + QFileInfo(folder + "/catalog.sqlite-wal").size() +
               QFileInfo(folder + "/catalog.sqlite-shm").size();
    };
    CatalogFootprint f = store.footprint();
    EXPECT_EQ(f.database, databaseBytes());
    EXPECT_GT(f.database, 0);
    // 1000 + 234 from two subfolders; the 5000 bytes under Backups appear in none of the parts.
    EXPECT_EQ(f.thumbnails, 1234);
    EXPECT_EQ(f.vectors, 0); // no Vectors folder
    EXPECT_EQ(f.other, 0);   // no registry store
    EXPECT_TRUE(f.free.has_value());

    test::writeFile(folder + "/Vectors/d-m.vec", 300);
    test::writeFile(folder + "/Vectors/d-m.tmp", 77);
    test::writeFile(folder + "/Catalog.store", 40);
    test::writeFile(folder + "/Catalog.store-wal", 2);
    test::writeFile(folder + "/catalog.search-index", 500);
    f = store.footprint();
    // The 77 bytes of the .tmp file beside the .vec file are not counted.
    EXPECT_EQ(f.vectors, 300);
    // 40 bytes of Catalog.store and 2 of its -wal file.
    EXPECT_EQ(f.other, 42);
    EXPECT_EQ(f.database, databaseBytes() + 500); // the search index file is the database's
}
