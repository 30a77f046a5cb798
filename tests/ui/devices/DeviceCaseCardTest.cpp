// The case card: the exact text of the smallest card, each optional line
// and the copy through the core's clipboard.
#include "DeviceInfoFixture.h"

#include "DeviceCaseCard.h"
#include "DisplayPrefs.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Compares the card text built by DeviceInfoTexts::caseCard with literal expectations. The tests
// start from the record that bare() fills, change the fields they are about, and check either the
// whole text or single lines by index. The last test goes through an open sheet instead: it clicks
// the copy button and compares what reached the fake desktop with a card built from the same
// record and the sheet's own kind totals.
class DeviceCaseCardTest : public DeviceInfoFixture {
protected:
    Device* bare()
    {
        Device* d = makeDevice("Shelf Drive", DeviceKind::externalSSD);
        // Sizes are shown in decimal units, so these round values give exact texts: "1 TB", "400
        // GB" and, for 1'500'000 bytes, "1.5 MB".
        d->setCapacity(1'000'000'000'000);
        d->setUsedSpace(400'000'000'000);
        d->setFilesystem("ext4");
        d->setItemCount(12345);
        d->setTotalBytes(1'500'000);
        return d;
    }
    static QStringList lines(const QString& card) { return card.split('\n'); }
};

TEST_F(DeviceCaseCardTest, ABareDeviceGivesTheSevenLineCard)
{
    Device* d = bare();
    // Comparing one whole string also pins the padding after each label and the absence of a final
    // line break. Only the ID differs from run to run, so it is taken from the record.
    EXPECT_EQ(DeviceInfoTexts::caseCard(*d, {}),
              "=== QUILLMARSH CASE CARD ===\n"
              "Device:     Shelf Drive (External SSD)\n"
              "ID:         quillmarsh://device/" + d->idText() + "\n"
              "Capacity:   400 GB used of 1 TB (ext4)\n"
              "Cataloged:  12,345 items (1.5 MB)\n"
              "Scanned:    -\n"
              "Verified:   Never");
}

TEST_F(DeviceCaseCardTest, OptionalLinesAppearInTheirPlaces)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const struct {
        const char* what;
        std::function<void(Device&)> set;
        // The index holds for a card with just this case's change. A location or hardware line
        // takes place 3 and pushes the capacity line, otherwise at 3, down to 4.
        int line; // where the line is, counted from 0
        QString text;
    } cases[] = {
        {"empty file system", [](Device& d) { d.setFilesystem(""); }, 3, "Capacity:   400 GB used of 1 TB ()"},
        {"case without location", [](Device& d) { d.setCaseNumber("17"); }, 3, "Location:   case 17"},
        {"location and case",
         [](Device& d) {
             d.setLocation("Shelf B");
             d.setCaseNumber("17");
         },
         3, "Location:   Shelf B, case 17"},
        {"hardware", [](Device& d) { d.setModel("T7"); d.setSerial("S123"); }, 3, "Hardware:   T7 S123"},
        {"verified without summary", [&](Device& d) { d.setLastVerified(at); }, 6,
         "Verified:   " + DisplayPrefs::absoluteText(at) + " (ok)"},
        {"verified with summary",
         [&](Device& d) {
             // With a summary set, the brackets hold the summary in place of the "ok" of the case
             // before.
             d.setLastVerified(at);
             d.setVerifySummary("2 issue(s): 1 bit rot, 1 missing, 0 unreadable");
         },
         6, "Verified:   " + DisplayPrefs::absoluteText(at) + " (2 issue(s): 1 bit rot, 1 missing, 0 unreadable)"},
        {"scanned", [&](Device& d) { d.setLastScanned(at); }, 5, "Scanned:    " + DisplayPrefs::absoluteText(at)},
        {"tags", [](Device& d) { d.setTags({"b", "a"}); }, 7, "Tags:       b, a"},
    };
    for (const auto& c : cases) {
        // A new device for each case keeps the changes from adding up, which would shift the
        // expected indices.
        Device* d = bare();
        c.set(*d);
        const QStringList got = lines(DeviceInfoTexts::caseCard(*d, {}));
        // Stops before got[c.line] could read past the end of a card that is too short.
        ASSERT_GT(got.size(), c.line) << c.what;
        EXPECT_EQ(got[c.line], c.text) << c.what;
    }
}

TEST_F(DeviceCaseCardTest, TopKindsAreTheFiveLargestAndNotesMayRunOn)
{
    Device* d = bare();
    d->setNotes("Family photos.\nAsk before wiping.");
    QList<KindStat> kinds;
    const QList<ItemKind> all = ItemKinds::allCases();
    // Gives all[1] to all[7] sizes of 1 to 7 MB, smallest first, so the card has to sort them
    // itself. It starts at all[7] with 7 MB, ends at all[3] with 3 MB and drops the two smallest.
    // The kind names expected below therefore depend on the order of allCases().
    for (int i = 0; i < 7; ++i)
        kinds << KindStat{all[i + 1], 1, int64_t(i + 1) * 1'000'000};
    const QStringList got = lines(DeviceInfoTexts::caseCard(*d, kinds));
    // Seven basic lines, one for the kinds and two for the notes, whose line break is kept.
    ASSERT_EQ(got.size(), 10);
    EXPECT_EQ(got[7], "Top kinds:  Presentation: 7 MB | Spreadsheet: 6 MB | PDF: 5 MB | Document: 4 MB | Audio: 3 MB");
    EXPECT_EQ(got[8], "Notes:      Family photos.");
    EXPECT_EQ(got[9], "Ask before wiping."); // the second paragraph carries no label
}

TEST_F(DeviceCaseCardTest, TheButtonCopiesTheCardAndSaysSo)
{
    Device* d = bare();
    VolumeRecord* v = addVolume(d, "SSD", false);
    // Written before the sheet opens, because open() waits for the catalog reads that fill
    // s.kinds().
    writeItems(d, v, {file(d, v, "a.jpg", ItemKind::image, 2'000'000)});
    DeviceInfoSheet& s = open(d);
    auto* button = s.findChild<QPushButton*>("copyCaseCard");
    EXPECT_EQ(button->text(), "Copy Case Card");
    // Edits not yet committed are already in the record, and on the card.
    d->setLocation("Drawer 4");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* fake = static_cast<FakeDesktop*>(desktop.get());
    ASSERT_EQ(fake->copied.size(), 1);
    EXPECT_EQ(fake->copied.front(), DeviceInfoTexts::caseCard(*d, s.kinds()));
    // The line breaks on both sides pin the whole line. The kinds line is matched without a
    // closing one, since it ends this card.
    EXPECT_TRUE(fake->copied.front().contains("\nLocation:   Drawer 4\n"));
    EXPECT_TRUE(fake->copied.front().contains("\nTop kinds:  Image: 2 MB"));
    EXPECT_TRUE(s.copiedCaseCard());
    EXPECT_EQ(button->text(), "Copied Case Card");
}

} // namespace
} // namespace qm::test
