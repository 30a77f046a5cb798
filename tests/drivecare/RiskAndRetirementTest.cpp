/*
 * Works out which files would be lost with a drive and where they could be moved. Rows on several
 * devices go into the catalog, and three queries are read from it: the loss if a device fails, the
 * risk over the devices, and the retirement report with its packing plan. They share one idea of
 * what a copy on another device is, so the first table puts each case to all three and expects the
 * same answer. The later cases cover totals, order, grouping and packing.
 */
#include "DriveCare.h"

#include "DriveCareFixture.h"
#include "TestItems.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::test {
namespace {

// The unnamed namespace keeps this helper apart from the one of the same name in the retrieval
// plan tests.
ItemRecord file(const QString& device, const QString& path, int64_t size, const std::optional<QString>& hash = {})
{
    ItemRecord r = itemRecord(device, kVolume, path, ItemKind::document, size);
    r.hash = hash;
    return r;
}

// The two differ in the prefix alone. They must not match, so the kind of fingerprint is part of
// the comparison.
const QString kFull = QStringLiteral("sha256:00aa");
const QString kPartial = QStringLiteral("p256:00aa");

struct RiskAndRetirementTest : ::testing::Test, DriveCareFixture {};

TEST(DriveCopiesTest, whatCountsAsACopyOnAnotherDevice)
{
    struct Case {
        const char* what;
        std::optional<QString> ownHash;
        std::function<ItemRecord()> other; // on kDevice2
        bool copy;
        // When true, the other row must have the path gone/x.bin, which is what the loop marks as
        // removed.
        bool otherRemoved = false;
    };
    // If either side has a fingerprint, equal fingerprints alone make a copy, whatever the name
    // and size. If neither has one, the last path component and the size decide, with case
    // respected: z/x.bin matches x.bin, X.bin does not. Folders, archive members and removed rows
    // do not count, while a snapshot row does.
    const Case cases[] = {
        {"the same fingerprint", kFull, [] { return file(kDevice2, "y/x.bin", 100, kFull); }, true},
        {"the same fingerprint under another name and size", kFull,
         [] { return file(kDevice2, "other.dat", 7, kFull); }, true},
        {"a partial against a full fingerprint", kFull, [] { return file(kDevice2, "x.bin", 100, kPartial); }, false},
        {"fingerprinted against unfingerprinted", kFull, [] { return file(kDevice2, "x.bin", 100); }, false},
        {"unfingerprinted against fingerprinted", std::nullopt, [] { return file(kDevice2, "x.bin", 100, kFull); },
         false},
        {"both unfingerprinted, same name and size", std::nullopt, [] { return file(kDevice2, "z/x.bin", 100); }, true},
        {"both unfingerprinted, other size", std::nullopt, [] { return file(kDevice2, "x.bin", 101); }, false},
        {"both unfingerprinted, other name", std::nullopt, [] { return file(kDevice2, "X.bin", 100); }, false},
        {"inside an archive", kFull,
         [] {
             ItemRecord r = file(kDevice2, "a.zip/x.bin", 100, kFull);
             r.inArchive = true;
             return r;
         },
         false},
        {"a folder of that name and size", std::nullopt,
         [] { return itemRecord(kDevice2, kVolume, "x.bin", ItemKind::folder, 100); }, false},
        {"a snapshot row", kFull,
         [] {
             ItemRecord r = file(kDevice2, "snap/x.bin", 100, kFull);
             r.snapCount = 3;
             return r;
         },
         true},
        {"removed", kFull, [] { return file(kDevice2, "gone/x.bin", 100, kFull); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveCareFixture f;
        f.insert({file(kDevice, "x.bin", 100, c.ownHash), c.other()});
        if (c.otherRemoved)
            f.markRemoved("gone/x.bin", kDevice2);

        EXPECT_EQ(wait(f.care.lossIfDeviceFails(kDevice)),
                  (c.copy ? CatalogStore::FileTotals{0, 0} : CatalogStore::FileTotals{1, 100}));
        const DriveRetirementReport report = wait(f.care.retirementReport(kDevice, {}));
        EXPECT_EQ(report.redundantFiles, c.copy ? 1 : 0);
        EXPECT_EQ(report.uniqueFiles, c.copy ? 0 : 1);
        const RiskReport risk = wait(f.care.riskReport({}, {}));
        ASSERT_FALSE(risk.perDevice.isEmpty());
        // kDevice2 can be in the list as well and its place depends on the unique bytes, so the
        // entry is found by id.
        const auto own = std::find_if(risk.perDevice.begin(), risk.perDevice.end(),
                                      [](const DeviceRisk& d) { return d.deviceID == kDevice; });
        ASSERT_NE(own, risk.perDevice.end());
        EXPECT_EQ(own->uniqueFiles, c.copy ? 0 : 1);
        EXPECT_EQ(own->redundantFiles, c.copy ? 1 : 0);
    }
}

TEST_F(RiskAndRetirementTest, anEmptyCatalogRisksNothing)
{
    EXPECT_EQ(wait(care.riskReport({{kDevice, "A"}}, {kDevice})), RiskReport{});
    EXPECT_EQ(wait(care.lossIfDeviceFails(kDevice)), (CatalogStore::FileTotals{0, 0}));
    // A destination with room changes nothing when the device has no files: apart from the device
    // id, the report stays at its defaults.
    DriveRetirementReport empty;
    empty.deviceID = kDevice;
    EXPECT_EQ(wait(care.retirementReport(kDevice, {{kDevice2, "B", 1000}})), empty);
}

TEST_F(RiskAndRetirementTest, aFileHeldTwiceOnOneDeviceIsOneSingleCopyButTwoUniqueFiles)
{
    insert({file(kDevice, "a/x.bin", 100, kFull), file(kDevice, "b/x.bin", 100, kFull)});
    const RiskReport risk = wait(care.riskReport({}, {}));
    // The overall figure counts the content once, 1 file of 100 bytes. The per-device figures
    // count both rows, 2 files of 200 bytes, because a second copy on the same drive is lost along
    // with it.
    EXPECT_EQ(risk.singleCopyFiles, 1);
    EXPECT_EQ(risk.singleCopyBytes, 100);
    EXPECT_EQ(risk.perDevice, QList<DeviceRisk>{(DeviceRisk{kDevice, kDevice, 2, 200, 0, 0})});
    EXPECT_EQ(wait(care.lossIfDeviceFails(kDevice)), (CatalogStore::FileTotals{2, 200}));
    EXPECT_EQ(wait(care.retirementReport(kDevice, {})).uniqueFiles, 2);
}

TEST_F(RiskAndRetirementTest, devicesComeLargestUniqueBytesFirstAndSoDoTheStaleOnes)
{
    ItemRecord dir = itemRecord(kDevice4, kVolume, "only-a-folder", ItemKind::folder);
    // Single copies are 10 + 300 + 50 = 360 bytes in 3 files. The empty file does not count and
    // neither does the folder, so kDevice4 is absent from the result. The two shared files match
    // by fingerprint under different names.
    insert({file(kDevice, "small.bin", 10), file(kDevice2, "big.bin", 300), file(kDevice3, "mid.bin", 50),
            // Redundant only: both copies on kDevice and kDevice2.
            file(kDevice, "shared.bin", 1000, kFull), file(kDevice2, "shared-too.bin", 1000, kFull),
            file(kDevice4, "empty.bin", 0), dir});
    const QString kDevice5 = QStringLiteral("B5555555-5555-4555-8555-555555555555");
    insert({file(kDevice5, "both.bin", 7, QStringLiteral("sha256:0bb")),
            file(kDevice3, "both.bin", 7, QStringLiteral("sha256:0bb"))});

    const RiskReport risk = wait(care.riskReport({{kDevice2, "Big drive"}, {kDevice, "Small drive"}},
                                                 {kDevice, kDevice3, kDevice2, kDevice4, kDevice5, "unknown"}));
    EXPECT_EQ(risk.singleCopyFiles, 3);
    EXPECT_EQ(risk.singleCopyBytes, 360);
    EXPECT_EQ(risk.perDevice, (QList<DeviceRisk>{{kDevice2, "Big drive", 1, 300, 1, 1000},
                                                 {kDevice3, kDevice3, 1, 50, 1, 7},
                                                 {kDevice, "Small drive", 1, 10, 1, 1000},
                                                 {kDevice5, kDevice5, 0, 0, 1, 7}}));
    // The stale devices follow the order of the risk list, not the order given. kDevice5 is left
    // out because it holds nothing unique, and the unknown id is ignored.
    EXPECT_EQ(risk.staleUniqueDeviceIDs, (QStringList{kDevice2, kDevice3, kDevice}));
    EXPECT_TRUE(wait(care.riskReport({}, {})).staleUniqueDeviceIDs.isEmpty());
}

TEST_F(RiskAndRetirementTest, theRetirementReportGroupsUniqueFilesByTopFolderAndPacksThem)
{
    ItemRecord member = file(kDevice, "Music/a.zip/in.mp3", 5000);
    member.inArchive = true;
    // Five files count, 70 + 30 + 50 + 40 + 900 = 1090 bytes; the empty file and the archive
    // member do not. kept.txt has a copy on kDevice2 by name and size, which leaves 4 unique files
    // of 190 bytes and no entry for Docs.
    insert({file(kDevice, "Photos/a.jpg", 70, "sha256:01"), file(kDevice, "Photos/deep/b.jpg", 30),
            file(kDevice, "Music/c.mp3", 50), file(kDevice, "root.txt", 40), file(kDevice, "Docs/kept.txt", 900),
            file(kDevice, "Docs/zero.txt", 0), member, file(kDevice2, "copy/kept.txt", 900)});

    // Folders are placed largest first and kept whole. Photos, at 100, exactly fills B. Music, at
    // 50, goes to C and leaves 10 there, too little for the 40 of the root files, which become the
    // leftover.
    const QList<PackDestination> destinations{{kDevice2, "B", 100}, {kDevice3, "C", 60}};
    const DriveRetirementReport report = wait(care.retirementReport(kDevice, destinations));
    EXPECT_EQ(report.deviceID, kDevice);
    EXPECT_EQ(report.totalFiles, 5);
    EXPECT_EQ(report.totalBytes, 1090);
    EXPECT_EQ(report.redundantFiles, 1);
    EXPECT_EQ(report.redundantBytes, 900);
    EXPECT_EQ(report.uniqueFiles, 4);
    EXPECT_EQ(report.uniqueBytes, 190);
    EXPECT_EQ(report.uniqueFolders, (QList<FolderAggregate>{{kDevice, "Photos", "Photos", 100, 2, 0},
                                                            {kDevice, "Music", "Music", 50, 1, 0},
                                                            {kDevice, "", "(root files)", 40, 1, 0}}));
    EXPECT_EQ(report.packPlan.assignments,
              (QList<PackAssignment>{{kDevice2, "B", report.uniqueFolders[0]},
                                     {kDevice3, "C", report.uniqueFolders[1]}}));
    EXPECT_EQ(report.packPlan.leftover, QList<FolderAggregate>{report.uniqueFolders[2]});

    // The examined drive among the destinations, first and roomy, changes nothing.
    EXPECT_EQ(wait(care.retirementReport(kDevice, QList<PackDestination>{{kDevice, "Self", 1'000'000}} + destinations)),
              report);
}

} // namespace
} // namespace qm::test
