// The device information sheet offscreen: the tags text and when it is
// written, the case-number field following the kind, the charted kinds,
// the snapshot and scan-history limits, the capacity figures, the stored
// photo, the scanning rules' title and the problem report.
#include "DeviceInfoFixture.h"

#include "DeviceInfoCharts.h"
#include "DeviceInfoTexts.h"
#include "DeviceScanRules.h"
#include "DisplayPrefs.h"
#include "RegistryStore.h"
#include "SheetStyle.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using namespace DeviceInfoTexts;

// Checks what the sheet shows and what it writes back to the device record. The plain TESTs call
// the text, ordering and capacity functions directly on values, without a window or a core. The
// others open a sheet through the fixture, work its fields and buttons, found by object name, and
// then read the record, the labels or the fake desktop. Catalog items and snapshots are written
// before open(), which waits for the sheet's reads; changes made to the record afterwards test
// that the open form follows it.
TEST(DeviceInfoTags, TextIsSplitAtCommasAndTrimmedOfBlanks)
{
    const struct {
        const char* text;
        QStringList tags;
    } cases[] = {
        {"  archive ,\tphotos,, 2019 ", {"archive", "photos", "2019"}},
        {"", {}},
        {" , ,\t", {}},
        {"Beta, alpha, Beta", {"Beta", "alpha", "Beta"}},
        {"two words, x", {"two words", "x"}},
        // Only blanks and tabs are trimmed: a line break stays.
        {"a\n, b", {"a\n", "b"}},
    };
    // Empty pieces between commas are dropped, while order, case and repeated tags are kept:
    // "Beta, alpha, Beta" stays three tags.
    for (const auto& c : cases)
        EXPECT_EQ(parseTags(QString::fromUtf8(c.text)), c.tags) << c.text;
}

TEST(DeviceInfoContent, NineKindsChartTheEightLargestAndTiesKeepCatalogOrder)
{
    QList<KindStat> kinds;
    const QList<ItemKind> all = ItemKinds::allCases();
    // Sizes rise from 100 to 108. With the two raised to 500 below, the order becomes all[3],
    // all[6], all[8] (108), all[7] (107) and so on down to all[0] (100).
    for (int i = 0; i < 9; ++i)
        kinds << KindStat{all[i], 1, int64_t(100 + i)};
    kinds[3].bytes = 500;
    kinds[6].bytes = 500; // equal to kinds[3]: after it, as the catalog gave them
    const QList<KindStat> ordered = kindOrder(kinds);
    // kindOrder sorts but drops nothing, so all nine are still here. The cut to eight shows in the
    // bars of the chart, checked further down.
    ASSERT_EQ(ordered.size(), 9);
    EXPECT_EQ(ordered[0].kind, all[3]);
    EXPECT_EQ(ordered[1].kind, all[6]);
    EXPECT_EQ(ordered.last().kind, all[0]); // the smallest is left out of the chart
}

TEST(DeviceInfoContent, SnapshotsGroupByMachineAndStopAtFifty)
{
    QList<SnapshotInfo> snaps;
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Newest first, with file counts 10 to 60. The fiftieth line is i = 49 with 59 files, and i =
    // 50 is the one counted as older.
    for (int i = 0; i < 51; ++i)
        snaps << SnapshotInfo{i, "mac-a", QString::number(i), t0.addDays(-i), 10 + i};
    snaps << SnapshotInfo{100, "Mac-B", "x", t0, 5};
    const QList<MachineSnapshots> groups = snapshotGroups(snaps);
    ASSERT_EQ(groups.size(), 2);
    // Plain text order: upper case before lower case.
    EXPECT_EQ(groups[0].machine, "Mac-B");
    EXPECT_EQ(groups[0].older, 0);
    EXPECT_EQ(groups[1].machine, "mac-a");
    // A fatal check, since front() and back() below need a list that is not empty.
    ASSERT_EQ(groups[1].lines.size(), 50);
    EXPECT_EQ(groups[1].lines.front().date, t0);
    EXPECT_EQ(groups[1].lines.back().fileCount, 59);
    EXPECT_EQ(groups[1].older, 1);
    EXPECT_EQ(olderSnapshotsLine(groups[1].older), "... and 1 older snapshots");
}

TEST(DeviceInfoRules, TitleStatesTheDevicesRules)
{
    DeviceScanRules ignored;
    ignored.ignored = true;
    DeviceScanRules custom;
    custom.excludePatterns = {"*.tmp"};
    // Has both the flag and a pattern, to show that "Ignored" wins over "Custom rules".
    DeviceScanRules ignoredCustom = custom;
    ignoredCustom.ignored = true;
    const struct {
        QString json;
        const char* title;
    } cases[] = {
        {"", "Following the global settings"},
        {"{not json", "Following the global settings"},
        {DeviceScanRules().json(), "Following the global settings"},
        {ignored.json(), "Ignored"},
        {ignoredCustom.json(), "Ignored"},
        {custom.json(), "Custom rules"},
    };
    // Text that does not parse gets the same title as default rules; it is not reported as an
    // error.
    for (const auto& c : cases)
        EXPECT_EQ(rulesTitle(c.json), c.title) << c.json.toStdString();
}

TEST(DeviceInfoCapacity, UsedAboveCapacityLeavesNothingFree)
{
    // Capacity comes first, used space second. The free part stops at 0 instead of going to minus
    // 500 MB, while the used part keeps its full 1.5 GB.
    const Capacity c = capacity(1'000'000'000, 1'500'000'000);
    EXPECT_EQ(c.usedSector, 1'500'000'000);
    EXPECT_EQ(c.freeSector, 0);
    EXPECT_EQ(c.usedLine, "1.5 GB used of 1 GB");
    EXPECT_EQ(c.freeLine, "Zero KB free");
    EXPECT_EQ(c.accessibleText, "Used 1.5 GB of 1 GB");
    const Capacity normal = capacity(1'000'000'000'000, 400'000'000'000);
    EXPECT_EQ(normal.freeSector, 600'000'000'000);
    EXPECT_EQ(normal.freeLine, "600 GB free");
}

class DeviceInfoSheetTest : public DeviceInfoFixture {};

TEST_F(DeviceInfoSheetTest, TagsAreWrittenOnDoneAndWhenTheSheetIsClosedOtherwise)
{
    Device* d = makeDevice("Archive");
    d->setTags({"old"});
    ASSERT_TRUE(app().container().save());
    DeviceInfoSheet& s = open(d);
    auto* tags = s.findChild<QLineEdit*>("tags");
    EXPECT_EQ(tags->text(), "old");
    tags->selectAll();
    // The stray blanks and the empty piece go through the same splitting as above and leave three
    // tags.
    QTest::keyClicks(tags, " photos , 2019,, scans ");
    // Typing alone leaves the record as it was.
    EXPECT_EQ(d->tags(), QStringList{"old"});
    QTest::mouseClick(s.findChild<QPushButton*>("done"), Qt::LeftButton);
    EXPECT_EQ(d->tags(), (QStringList{"photos", "2019", "scans"}));
    // Done has saved the container as well as written the tags to the record.
    EXPECT_FALSE(app().container().hasChanges());
    EXPECT_EQ(s.result(), QDialog::Accepted);

    // Hosted as the window hosts it, and closed by the host.
    QDialog host;
    auto* layout = new QVBoxLayout(&host);
    auto* hosted = new DeviceInfoSheet(app(), *d);
    // As a plain child widget the sheet is no window any more. Closing the host hides it but sends
    // it no close event of its own, so the tags must not depend on one.
    hosted->setParent(&host, Qt::Widget);
    layout->addWidget(hosted);
    host.show();
    auto* field = hosted->findChild<QLineEdit*>("tags");
    field->selectAll();
    QTest::keyClicks(field, "moved");
    host.close();
    // Read right after close() without running the event loop: the tags have to be written and
    // saved before close() returns.
    EXPECT_EQ(d->tags(), QStringList{"moved"});
    EXPECT_FALSE(app().container().hasChanges());
}

TEST_F(DeviceInfoSheetTest, NameAndLocationAreWrittenWhileTyping)
{
    Device* d = makeDevice("Old name");
    DeviceInfoSheet& s = open(d);
    auto* name = s.findChild<QLineEdit*>("name");
    name->selectAll();
    QTest::keyClicks(name, "Fresh");
    // The label is already new with no Done and no change of focus, unlike the tags, which wait
    // until the sheet ends.
    EXPECT_EQ(d->label(), "Fresh");
    QTest::keyClicks(s.findChild<QLineEdit*>("location"), "Shelf B");
    EXPECT_EQ(d->location(), "Shelf B");
    EXPECT_EQ(s.findChild<QLabel*>("title")->text(), "Fresh");
    // A change made elsewhere shows in the form.
    d->setLocation("Drawer 2");
    // The field follows the record at once; no events are processed between the change and this
    // check.
    EXPECT_EQ(s.findChild<QLineEdit*>("location")->text(), "Drawer 2");
}

TEST_F(DeviceInfoSheetTest, ADiscKindShowsTheCaseNumberAtOnce)
{
    Device* d = makeDevice("Backup Disc", DeviceKind::externalHDD);
    DeviceInfoSheet& s = open(d);
    // Row visibility belongs to the form layout, not to the field, so the layout is looked up
    // through the widget that holds the name field.
    auto* form = s.findChild<QLineEdit*>("name")->parentWidget()->findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    auto* caseNumber = s.findChild<QLineEdit*>("caseNumber");
    EXPECT_FALSE(form->isRowVisible(caseNumber));
    auto* type = s.findChild<QComboBox*>("type");
    const int dvd = type->findText("DVD");
    // findText gives -1 when there is no such entry.
    ASSERT_GE(dvd, 0);
    type->setCurrentIndex(dvd);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it by hand to act as the user's choice.
    emit type->activated(dvd);
    EXPECT_EQ(d->kindRaw(), "opticalDVD");
    EXPECT_TRUE(s.caseNumberShown());
    EXPECT_TRUE(form->isRowVisible(caseNumber));
    QTest::keyClicks(caseNumber, "17");
    EXPECT_EQ(d->caseNumber(), "17");
    // Found by the raw kind stored as the entry's data, not by the text shown.
    const int hdd = type->findData("externalHDD");
    type->setCurrentIndex(hdd);
    emit type->activated(hdd);
    // Kept while a case number is there.
    EXPECT_TRUE(form->isRowVisible(caseNumber));
    caseNumber->selectAll();
    // With the kind no longer a disc, the number was all that kept the row, so emptying the field
    // hides it.
    QTest::keyClick(caseNumber, Qt::Key_Backspace);
    EXPECT_FALSE(form->isRowVisible(caseNumber));
}

TEST_F(DeviceInfoSheetTest, KindsChartAndSnapshotsComeFromTheCatalog)
{
    Device* d = makeDevice("Photos");
    VolumeRecord* v = addVolume(d, "PHOTOS", false);
    QList<ItemRecord> items;
    const QList<ItemKind> kinds = {ItemKind::image, ItemKind::video,  ItemKind::audio,
                                   ItemKind::document, ItemKind::pdf, ItemKind::spreadsheet,
                                   ItemKind::presentation, ItemKind::archive, ItemKind::code};
    // Sizes run from 1000 for the image to 9000 for the code file, so source code leads the chart
    // and the image is the ninth kind, left without a bar.
    for (int i = 0; i < kinds.size(); ++i)
        items << file(d, v, QStringLiteral("f%1.bin").arg(i), kinds[i], 1000 * (i + 1));
    writeItems(d, v, items);
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // One more than the sheet lists, so that 50 lines and the line about older ones both appear.
    for (int i = 0; i < 51; ++i)
        app().store().recordSnapshot(d->idText(), v->idText(), "studio", QString::number(i), t0.addDays(-i), 7);
    DeviceInfoSheet& s = open(d);
    // kinds() keeps all nine; only the chart is cut to eight.
    EXPECT_EQ(s.kinds().size(), 9);
    auto* chart = s.findChild<KindBarChart*>("kindChart");
    ASSERT_EQ(chart->bars().size(), 8);
    EXPECT_EQ(chart->bars().front().kind, "Source Code");
    EXPECT_TRUE(s.findChild<QLabel*>("noContent")->isHidden());
    EXPECT_EQ(s.findChildren<QWidget*>("snapshotLine").size(), 50);
    EXPECT_EQ(s.findChild<QLabel*>("olderSnapshots")->text(), "... and 1 older snapshots");
}

TEST_F(DeviceInfoSheetTest, ANeverScannedDeviceSaysSoAndHasNoSnapshots)
{
    Device* d = makeDevice("Blank");
    DeviceInfoSheet& s = open(d);
    // isHidden() asks about the widget's own state, whatever its parents do. The chart and the
    // snapshot box exist here but are hidden.
    EXPECT_TRUE(s.findChild<KindBarChart*>("kindChart")->isHidden());
    EXPECT_FALSE(s.findChild<QLabel*>("noContent")->isHidden());
    EXPECT_NE(s.findChild<QLabel*>("neverScanned"), nullptr);
    QGroupBox* snapshots = nullptr;
    for (QGroupBox* g : s.findChildren<QGroupBox*>())
        if (g->title() == "Time Machine Snapshots")
            snapshots = g;
    ASSERT_NE(snapshots, nullptr);
    EXPECT_TRUE(snapshots->isHidden());
}

TEST_F(DeviceInfoSheetTest, TwentyScansListTheFifteenNewestAndTheirIssues)
{
    Device* d = makeDevice("Busy");
    const QDateTime t0(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC);
    // Twenty daily scans and the two added below make 22. The list holds the running one (day 31),
    // the failed one (day 30) and the thirteen completed ones of days 19 down to 7.
    for (int i = 0; i < 20; ++i)
        addScan(d, t0.addDays(i), "completed");
    addScan(d, t0.addDays(30), "failed", 1);
    addScan(d, t0.addDays(31), "running");
    DeviceInfoSheet& s = open(d);
    const QList<QWidget*> rows = s.findChildren<QWidget*>("scanRow");
    ASSERT_EQ(rows.size(), 15);
    // Newest first: the running scan, then the failed one with its one issue.
    EXPECT_EQ(rows[0]->findChild<QLabel*>("scanStatus")->property(SheetStyle::symbolProperty).toString(),
              "circle.dotted");
    auto* issues = rows[1]->findChild<QPushButton*>("scanIssues");
    ASSERT_NE(issues, nullptr);
    // The wording is the same for one issue as for several.
    EXPECT_EQ(issues->text(), "1 issues");
    // A scan without errors gets no button at all, not a disabled one.
    EXPECT_EQ(rows[2]->findChild<QPushButton*>("scanIssues"), nullptr);
    // addScan ends a scan 65 seconds after its start, which reads as 1:05.
    EXPECT_TRUE(rows[2]->findChild<QLabel*>("scanTitle")->text().endsWith(" - 1:05"));

    QTest::mouseClick(issues, Qt::LeftButton);
    ASSERT_NE(s.problemReport(), nullptr);
    EXPECT_NE(s.reportScan(), nullptr);
    EXPECT_EQ(s.problemReport()->size(), QSize(520, 320));
    EXPECT_EQ(s.problemReport()->findChild<QLabel*>("problemText")->text(), "Could not read /media/x/a.bin");
    QTest::mouseClick(s.problemReport()->findChild<QPushButton*>("problemsDone"), Qt::LeftButton);
    // Closing the report also clears the scan it was opened for.
    EXPECT_EQ(s.reportScan(), nullptr);
}

TEST_F(DeviceInfoSheetTest, HardwareRowsShowDashesAndTheVerification)
{
    Device* d = makeDevice("Plain");
    DeviceInfoSheet& s = open(d);
    // Looks the label up afresh on each call, so it also works when a change has rebuilt the rows.
    // "<absent>" tells a missing row from one that shows a dash.
    auto value = [&](const char* label) {
        auto* l = s.findChild<QLabel*>(QStringLiteral("hardware:") + label);
        return l ? l->text() : QStringLiteral("<absent>");
    };
    EXPECT_EQ(value("Vendor / model"), "-");
    EXPECT_EQ(value("Volumes"), "-");
    EXPECT_EQ(value("Last verified"), "Never");
    // Unlike the unknown values above, a network share gets no row here at all.
    EXPECT_EQ(value("Network share"), "<absent>");
    const QDateTime at(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    d->setModel("T7");
    d->setLastVerified(at);
    addVolume(d, "T7 Data", false);
    // With a model but no vendor, the model stands alone, without a dash or a leading blank.
    EXPECT_EQ(value("Vendor / model"), "T7");
    EXPECT_EQ(value("Last verified"), DisplayPrefs::absoluteText(at));
    EXPECT_EQ(value("Volumes"), "T7 Data");
    d->setVerifySummary("3 checked (3 verified)");
    EXPECT_EQ(value("Last verified"), DisplayPrefs::absoluteText(at) + " (3 checked (3 verified))");
}

TEST_F(DeviceInfoSheetTest, ChosenPhotosAreStored480WideAsJPEG)
{
    Device* d = makeDevice("Camera card", DeviceKind::sdCard);
    DeviceInfoSheet& s = open(d);
    auto* fake = static_cast<FakeDesktop*>(desktop.get());
    const struct {
        QSize size;
        QSize stored;
    } cases[] = {
        {{1000, 500}, {480, 240}},
        {{100, 100}, {480, 480}},
    };
    // The width becomes 480 and the height follows in proportion: 500 * 480 / 1000 = 240. The 100
    // x 100 image is scaled up to 480 x 480, so small photos are enlarged too.
    for (const auto& c : cases) {
        const QString path = dir.file(QStringLiteral("photo-%1x%2.png").arg(c.size.width()).arg(c.size.height()));
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path));
        fake->chosen = QStringList{path};
        s.choosePhoto();
        // The photo is optional in the record, so its presence is checked before it is
        // dereferenced.
        ASSERT_TRUE(d->photoData());
        // The chosen file was a PNG, so these first two bytes show that the photo was encoded anew
        // and not copied.
        EXPECT_TRUE(d->photoData()->startsWith("\xFF\xD8")); // a JPEG
        QImage stored;
        ASSERT_TRUE(stored.loadFromData(*d->photoData()));
        EXPECT_EQ(stored.size(), c.stored);
    }
    EXPECT_FALSE(fake->choosers.last().folders);
    EXPECT_TRUE(s.findChild<QPushButton*>("removePhoto")->isVisibleTo(&s));

    // A cancelled chooser and a file that is no image leave the photo alone.
    const QByteArray kept = *d->photoData();
    // An empty optional is the fake chooser's answer for "cancelled".
    fake->chosen.reset();
    s.choosePhoto();
    // The name ends like an image's but the content is not one, so the file is chosen and then
    // fails to load.
    const QString junk = dir.file("junk.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    fake->chosen = QStringList{junk};
    s.choosePhoto();
    EXPECT_EQ(*d->photoData(), kept);

    QTest::mouseClick(s.findChild<QPushButton*>("removePhoto"), Qt::LeftButton);
    // Removing empties the optional itself; no empty image is left behind.
    EXPECT_FALSE(d->photoData());
    EXPECT_FALSE(s.findChild<QPushButton*>("removePhoto")->isVisibleTo(&s));
}

TEST_F(DeviceInfoSheetTest, RulesShowThePlaceholderUntilAnEditorIsRegistered)
{
    Device* d = makeDevice("Rules");
    {
        // Kept in a block of its own: the second open() below destroys this sheet, and with it
        // what s and toggle refer to.
        DeviceInfoSheet& s = open(d);
        auto* toggle = s.findChild<QToolButton*>("rulesToggle");
        EXPECT_EQ(toggle->text(), "Following the global settings");
        EXPECT_FALSE(s.findChild<QWidget*>("rulesBody")->isVisibleTo(&s));
        EXPECT_NE(s.findChild<QLabel*>("rulesPlaceholder"), nullptr);
        DeviceScanRules r;
        r.ignored = true;
        d->setRulesJSON(r.json());
        // The title follows a change of the rules while the sheet is open.
        EXPECT_EQ(toggle->text(), "Ignored");
    }
    QUuid asked;
    // Registered for the class, not for one sheet, and before open(), since the sheet asks for its
    // editor while it is being built or loaded.
    DeviceInfoSheet::registerRulesEditor([&](AppState&, const QUuid& id, QWidget* parent) {
        asked = id;
        auto* w = new QLabel("editor", parent);
        w->setObjectName("registeredEditor");
        return w;
    });
    DeviceInfoSheet& s = open(d);
    // Cleared as soon as the sheet has its editor. The function refers to the local variable asked
    // and would otherwise outlive it and reach sheets opened in later tests.
    DeviceInfoSheet::registerRulesEditor({});
    EXPECT_EQ(asked, d->id());
    auto* editor = s.findChild<QLabel*>("registeredEditor");
    ASSERT_NE(editor, nullptr);
    // The label sets no height itself, so the 520 comes from the sheet.
    EXPECT_EQ(editor->height(), 520);
    EXPECT_EQ(s.findChild<QLabel*>("rulesPlaceholder"), nullptr);
    s.findChild<QToolButton*>("rulesToggle")->click();
    // The editor existed while the section was folded; the click only brings it into view.
    EXPECT_TRUE(editor->isVisibleTo(&s));
}

TEST_F(DeviceInfoSheetTest, TheSheetIsFixedAt640By720)
{
    Device* d = makeDevice("Sized");
    DeviceInfoSheet& s = open(d);
    // Measured after the sheet was shown and its reads came in, so the loaded content has not
    // stretched it.
    EXPECT_EQ(s.size(), QSize(640, 720));
}

} // namespace
} // namespace qm::test
