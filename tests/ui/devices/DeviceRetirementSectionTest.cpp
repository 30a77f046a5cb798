// The retirement advice section: the destinations it offers, the share
// line's number and colour, and reports built from a fixture catalog.
#include "DeviceInfoFixture.h"

#include "DeviceRetirementTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using namespace DeviceInfoTexts;

// Checks the retirement advice at two levels. The plain tests call the text and row functions on
// hand-built values, while the fixture tests write devices, volumes and items into a catalog and
// read the sheet's widgets by object name. Three of the fixture tests go through analyse(), which
// opens the sheet, clicks its button and returns after the end signal, so the catalog has to be
// filled before that call.
TEST(DeviceRetirementTexts, DestinationsAreTheOtherDrivesThatAreNoDiscs)
{
    // SELF is left out by its id and the disc by its kind, although the disc has the most room.
    // The kind "floppy" stays in, so a drive is refused for being a disc and not for having an
    // unfamiliar kind.
    const QList<DestinationCandidate> devices = {
        {"A", "Alpha", "externalHDD", 1000, 400},
        {"SELF", "This", "externalHDD", 1000, 0},
        {"D", "Disc", "opticalBD", 50'000, 0},
        {"F", "Full", "externalSSD", 1000, 1200},
        {"U", "Unknown", "floppy", 300, 100},
    };
    const QList<PackDestination> got = retirementDestinations(devices, "SELF");
    // Free space is capacity less used space and stops at zero: 1000 - 400 gives 600, 300 - 100
    // gives 200, and the overfull drive with 1000 - 1200 gives 0 but stays in the list.
    EXPECT_EQ(got, (QList<PackDestination>{{"A", "Alpha", 600}, {"F", "Full", 0}, {"U", "Unknown", 200}}));
}

TEST(DeviceRetirementTexts, ShareIsOfBytesRoundedHalfAwayFromZero)
{
    // 1989 of 2000 is 99.45% and reads 99, and no bytes at all count as 100%. In these cases the
    // share is complete exactly where no unique file is left, whatever the rounded number says.
    const struct {
        int64_t redundant, total, unique;
        int64_t share;
        bool complete;
    } cases[] = {
        {199, 200, 1, 100, false}, // 99.5 reads 100, and only the colour tells
        {1989, 2000, 3, 99, false},
        {0, 0, 0, 100, true},
        {1, 3, 2, 33, false},
        {1, 2, 1, 50, false},
        {500, 500, 0, 100, true},
    };
    for (const auto& c : cases) {
        DriveRetirementReport r;
        r.redundantBytes = c.redundant;
        r.totalBytes = c.total;
        r.uniqueFiles = c.unique;
        EXPECT_EQ(backedUpShare(r), c.share) << c.redundant << "/" << c.total;
        EXPECT_EQ(shareIsComplete(r), c.complete);
    }
    // The file and byte ratios differ on purpose: 1,200 of 2,500 files would be 48%, while 1 MB of
    // 2 MB is the 50% expected here.
    DriveRetirementReport r;
    r.totalFiles = 2500;
    r.redundantFiles = 1200;
    r.totalBytes = 2'000'000;
    r.redundantBytes = 1'000'000;
    r.uniqueFiles = 1300;
    r.uniqueBytes = 1'000'000;
    EXPECT_EQ(shareLine(r), "50% backed up elsewhere (1,200 of 2,500 files, 1 MB of 2 MB)");
    EXPECT_EQ(uniqueLine(r), "1,300 unique file(s) (1 MB) exist only on this drive:");
}

TEST(DeviceRetirementTexts, RowsStopAtTwelvePlacementsAndEightLeftovers)
{
    PackPlan plan;
    // Both lists go past their limit, 14 placements against 12 and 9 leftovers against 8, so 20
    // rows remain.
    for (int i = 0; i < 14; ++i)
        plan.assignments << PackAssignment{"B", "Backup", FolderAggregate{"A", "p", QStringLiteral("in%1").arg(i), 10, 2, 0}};
    for (int i = 0; i < 9; ++i)
        plan.leftover << FolderAggregate{"A", "q", QStringLiteral("out%1").arg(i), 1'500'000, 1234, 0};
    const QList<FolderRow> rows = folderRows(plan);
    // An assertion, because the indexes below reach up to 19. Placements come first, so row 11 is
    // the last of them and row 12 the first leftover.
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows[0].destination, "Fits on Backup");
    EXPECT_TRUE(rows[11].fits);
    EXPECT_EQ(rows[12].name, "out0");
    EXPECT_EQ(rows[12].counts, "(1,234 unique, 1.5 MB)");
    EXPECT_EQ(rows[12].destination, "No single other drive has enough free space");
    EXPECT_FALSE(rows[19].fits);
}

class DeviceRetirementSectionTest : public DeviceInfoFixture {
protected:
    DeviceInfoSheet& analyse(Device* d)
    {
        DeviceInfoSheet& s = open(d);
        // The spy has to exist before the click, or an end signal sent early would be missed.
        QSignalSpy ended(&s, &DeviceInfoSheet::retirementEnded);
        auto* button = s.findChild<QPushButton*>("retirementButton");
        EXPECT_TRUE(button->isEnabled());
        button->click();
        EXPECT_TRUE(settleUntil([&] { return !ended.isEmpty(); }));
        return s;
    }
};

TEST_F(DeviceRetirementSectionTest, WithOnlyDiscsBesideItEveryFolderIsLeftOver)
{
    Device* d = makeDevice("Old Drive");
    d->setItemCount(3);
    VolumeRecord* v = addVolume(d, "OLD", false);
    writeItems(d, v, {file(d, v, "Photos/a.jpg", ItemKind::image, 3000), file(d, v, "Docs/b.pdf", ItemKind::pdf, 2000),
                      file(d, v, "c.txt", ItemKind::text, 1000)});
    // The disc has far more room than the 6,000 bytes need. If discs counted as destinations, the
    // folders would be placed on it and no leftover row would appear.
    Device* disc = makeDevice("Big Disc", DeviceKind::opticalBD);
    disc->setCapacity(50'000'000'000);
    DeviceInfoSheet& s = analyse(d);
    ASSERT_TRUE(s.retirement());
    EXPECT_EQ(s.retirement()->uniqueFiles, 3);
    EXPECT_EQ(s.findChildren<QWidget*>("assignmentRow").size(), 0);
    const QList<QWidget*> leftovers = s.findChildren<QWidget*>("leftoverRow");
    // Three rows for Photos, Docs and the file that lies at the top of the volume, which gets a
    // row of its own.
    ASSERT_EQ(leftovers.size(), 3);
    for (QWidget* row : leftovers)
        EXPECT_EQ(row->findChild<QLabel*>("folderDestination")->text(), "No single other drive has enough free space");
    EXPECT_FALSE(s.findChild<QLabel*>("shareLine")->property("complete").toBool());
    EXPECT_NE(s.findChild<QLabel*>("uniqueLine"), nullptr);
}

TEST_F(DeviceRetirementSectionTest, EmptyFilesLeaveNothingToMoveAndTheDriveCanGo)
{
    Device* d = makeDevice("Empty Files");
    d->setItemCount(2);
    VolumeRecord* v = addVolume(d, "EMPTY", false);
    // Both files have zero bytes and drop out of the counts, hence "0 of 0 files" below although
    // the device holds two items.
    writeItems(d, v, {file(d, v, "a.txt", ItemKind::text, 0), file(d, v, "b.txt", ItemKind::text, 0)});
    DeviceInfoSheet& s = analyse(d);
    auto* share = s.findChild<QLabel*>("shareLine");
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->text().startsWith("100% backed up elsewhere (0 of 0 files"));
    EXPECT_TRUE(share->property("complete").toBool());
    EXPECT_NE(s.findChild<QLabel*>("retireSafely"), nullptr);
}

TEST_F(DeviceRetirementSectionTest, CopiesElsewhereAndRoomOnAnotherDrive)
{
    Device* d = makeDevice("Old Drive");
    d->setItemCount(3);
    VolumeRecord* v = addVolume(d, "OLD", false);
    writeItems(d, v, {file(d, v, "Photos/a.jpg", ItemKind::image, 3000), file(d, v, "Docs/b.pdf", ItemKind::pdf, 1000)});
    Device* backup = makeDevice("Backup");
    // 10,000 - 5,000 leaves 5,000 bytes free, enough for the 1,000 bytes of Docs/b.pdf, the one
    // file without a copy.
    backup->setCapacity(10'000);
    backup->setUsedSpace(5'000);
    VolumeRecord* bv = addVolume(backup, "BACKUP", false);
    // The same name and size elsewhere counts as a copy.
    writeItems(backup, bv, {file(backup, bv, "x/a.jpg", ItemKind::image, 3000)});
    DeviceInfoSheet& s = analyse(d);
    ASSERT_TRUE(s.retirement());
    // 3,000 of 4,000 bytes make 75%, where counting files would give 50%.
    EXPECT_EQ(s.findChild<QLabel*>("shareLine")->text(), "75% backed up elsewhere (1 of 2 files, 3 KB of 4 KB)");
    const QList<QWidget*> rows = s.findChildren<QWidget*>("assignmentRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->findChild<QLabel*>("folderDestination")->text(), "Fits on Backup");
}

TEST_F(DeviceRetirementSectionTest, ADeviceWithoutItemsCannotBeAnalysed)
{
    Device* d = makeDevice("Never scanned");
    // Uses open() and not analyse(), which expects an enabled button and clicks it.
    DeviceInfoSheet& s = open(d);
    EXPECT_FALSE(s.findChild<QPushButton*>("retirementButton")->isEnabled());
}

} // namespace
} // namespace qm::test
