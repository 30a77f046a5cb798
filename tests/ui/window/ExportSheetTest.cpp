// The export sheet as the window presents it, over a real catalog: the rows
// and their selection, the chooser it asks for, the export on a worker with
// its progress, a failure that keeps the sheet, and an export that outlives
// its sheet and still reveals the file through the file manager.
#include "WindowFixture.h"

#include "CatalogStore.h"
#include "DeviceKind.h"
#include "ExportSheet.h"
#include "FakeFileManager.h"
#include "PrivateBus.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using Trigger = SheetPresenter::Trigger;

// Each test adds its devices first, then calls open(), and works the sheet by clicking its real
// buttons. The child widgets are found by object name, so renaming one in the sheet breaks the
// helpers below.
class ExportSheetTest : public WindowFixture {
protected:
    // The cast is unchecked and holds only while desktop is a FakeDesktop; ExportSheetRevealTest
    // installs another kind and must not call this.
    FakeDesktop& fakeDesktop() { return static_cast<FakeDesktop&>(*desktop); }

    // Stores a device together with as many ten-byte items as its count claims, named f0.txt
    // upwards, so the row's label and the exported rows agree. kindRaw replaces the constructor's
    // kind with plain text, which lets a test store a kind the enum does not know.
    Device* addDevice(const QString& label, int items, const QString& kindRaw = QStringLiteral("externalHDD"))
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        d->setKindRaw(kindRaw);
        d->setItemCount(items);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        QList<ItemRecord> batch;
        for (int i = 0; i < items; ++i)
            batch << itemRecord(d->idText(), QStringLiteral("VOL"), QStringLiteral("f%1.txt").arg(i), ItemKind::document, 10);
        if (!batch.isEmpty())
            app().store().writeBatch(batch, {}, {}, app().store().newScanNo(d->idText()),
                                     QDateTime::currentDateTimeUtc());
        return d;
    }
    // Opens the sheet the way the menu does.
    ExportSheet& open()
    {
        // Called for its effect alone, ahead of the request that the window's presenter is to
        // answer.
        window();
        app().requestCatalogExport();
        QDialog* dialog = window().presenter()->shownDialog();
        EXPECT_EQ(window().presenter()->shownTrigger(), std::optional(Trigger::exportCatalog));
        ExportSheet* sheet = dialog ? dialog->findChild<ExportSheet*>() : nullptr;
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
    static QListWidget& rows(ExportSheet& s) { return *s.findChild<QListWidget*>("exportDevices"); }
    static QPushButton& button(ExportSheet& s, const char* name) { return *s.findChild<QPushButton*>(name); }
    static QStringList checkedLabels(ExportSheet& s)
    {
        QStringList out;
        for (int i = 0; i < rows(s).count(); ++i)
            if (rows(s).item(i)->checkState() == Qt::Checked)
                out << rows(s).item(i)->text();
        return out;
    }
    static QString progress(ExportSheet& s) { return s.findChild<QLabel*>("exportProgressText")->text(); }
    // isHidden() reads the widget's own hidden flag, so the answer does not depend on whether the
    // dialog around it is on screen.
    static bool progressShown(ExportSheet& s) { return !s.findChild<QWidget*>("exportProgress")->isHidden(); }
    // QIcon has no equality operator, so icons are compared by their pixels at one fixed size.
    static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
};

TEST_F(ExportSheetTest, RowsOpenAllCheckedAndSelectNoneDisablesExport)
{
    addDevice("Zeta Tape", 1234, "someFutureKind");
    addDevice("Alpha", 2, "opticalDVD");
    ExportSheet& sheet = open();
    // Fatal mode aborts at the first inconsistency in the list's model. The tester watches that
    // model, so it is dropped before the dialog is closed.
    auto tester = std::make_unique<QAbstractItemModelTester>(rows(sheet).model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(rows(sheet).count(), 2);
    // Alpha was added second yet comes first: the rows go by label, not by insertion. Row 0 is
    // therefore the optical disc and row 1 the unknown kind in the checks below.
    EXPECT_EQ(checkedLabels(sheet), QStringList({"Alpha (2 items)", "Zeta Tape (1,234 items)"}));
    EXPECT_EQ(sheet.selected().size(), 2);
    EXPECT_TRUE(button(sheet, "exportStart").isEnabled());
    EXPECT_TRUE(button(sheet, "exportStart").isDefault());
    EXPECT_FALSE(progressShown(sheet));

    // An unknown stored kind shows the icon of kind `other`.
    const QString other = DeviceKinds::symbolName(DeviceKind::other);
    EXPECT_NE(other, DeviceKinds::symbolName(DeviceKind::opticalDVD));
    EXPECT_EQ(rows(sheet).item(1)->data(ExportSheet::symbolRole).toString(), other);
    EXPECT_EQ(image(rows(sheet).item(1)->icon()), image(SymbolIcons::icon(other)));
    EXPECT_EQ(rows(sheet).item(0)->data(ExportSheet::symbolRole).toString(),
              DeviceKinds::symbolName(DeviceKind::opticalDVD));

    button(sheet, "selectNone").click();
    EXPECT_TRUE(checkedLabels(sheet).isEmpty());
    EXPECT_FALSE(button(sheet, "exportStart").isEnabled());
    // One checked row is enough to enable Export again.
    rows(sheet).item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(button(sheet, "exportStart").isEnabled());
    EXPECT_EQ(sheet.selected().size(), 1);

    // Closed and opened again: every device once more.
    tester.reset();
    window().presenter()->shownDialog()->reject();
    QApplication::processEvents();
    // The sheet was closed with one of two rows checked, so a count of 2 shows the selection is
    // not carried over.
    EXPECT_EQ(checkedLabels(open()).size(), 2);
}

TEST_F(ExportSheetTest, NoDevicesLeaveExportDisabled)
{
    ExportSheet& sheet = open();
    EXPECT_EQ(rows(sheet).count(), 0);
    EXPECT_TRUE(sheet.selected().isEmpty());
    EXPECT_FALSE(button(sheet, "exportStart").isEnabled());
}

TEST_F(ExportSheetTest, TheChooserFollowsTheFormatAtTheMomentOfExport)
{
    addDevice("Alpha", 1);
    ExportSheet& sheet = open();
    // The click still reaches the chooser, which records the request before the cancel; that is
    // why two choosers are counted below, the first for CSV and the second for JSON.
    fakeDesktop().chosen = std::nullopt; // cancelled: nothing changes
    button(sheet, "exportStart").click();
    sheet.findChild<QToolButton*>("formatJSON")->click();
    EXPECT_EQ(sheet.format(), ExportFormat::json);
    button(sheet, "exportStart").click();
    ASSERT_EQ(fakeDesktop().choosers.size(), 2);
    EXPECT_TRUE(fakeDesktop().choosers[0].save);
    EXPECT_EQ(fakeDesktop().choosers[0].suggestedName, "Quillmarsh Export.csv");
    EXPECT_EQ(fakeDesktop().choosers[0].nameFilters, QStringList{"CSV (*.csv)"});
    EXPECT_EQ(fakeDesktop().choosers[1].suggestedName, "Quillmarsh Export.json");
    EXPECT_EQ(fakeDesktop().choosers[1].nameFilters, QStringList{"JSON (*.json)"});
    EXPECT_FALSE(sheet.working());
    EXPECT_FALSE(progressShown(sheet));
    EXPECT_TRUE(fakeDesktop().revealed.isEmpty());
}

TEST_F(ExportSheetTest, AnExportWritesTheChosenDevicesWithProgressThenRevealsTheFile)
{
    // One item past a multiple of 5,000: the reports come at 0, 5,000 and 10,000, and the last
    // item gets none of its own.
    addDevice("Alpha", 10001);
    addDevice("Beta", 3);
    ExportSheet& sheet = open();
    // The dialog may be deleted once the export succeeds, so it is held by a QPointer and the
    // check below accepts either gone or hidden.
    QPointer<QDialog> dialog = window().presenter()->shownDialog();
    rows(sheet).item(1)->setCheckState(Qt::Unchecked);
    const QString file = dir.file("out.csv");
    fakeDesktop().chosen = QStringList{file};
    // What the progress row reads at every report.
    QStringList shown;
    // Connected before the click, or the report at 0 would be missed. The slot reads the label, so
    // the label has to hold the new count by the time the signal's slots reach this one.
    QObject::connect(&sheet, &ExportSheet::countChanged, [&] { shown << progress(sheet); });

    button(sheet, "exportStart").click();
    // Running: the progress row at 0 until the first report, Export disabled.
    EXPECT_TRUE(sheet.working());
    EXPECT_TRUE(progressShown(sheet));
    EXPECT_EQ(progress(sheet), "Exported 0 items...");
    EXPECT_FALSE(button(sheet, "exportStart").isEnabled());

    // The reveal marks the end of the export, so the file can be read after it.
    ASSERT_TRUE(waitUntil([&] { return !fakeDesktop().revealed.isEmpty(); }, 30000));
    EXPECT_EQ(fakeDesktop().revealed, QStringList{file});
    EXPECT_EQ(shown, QStringList({"Exported 0 items...", "Exported 5,000 items...", "Exported 10,000 items..."}));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_FALSE(window().presenter()->shownTrigger());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray csv = written.readAll();
    // One header line plus 10,001 items gives 10,002 line ends.
    EXPECT_EQ(csv.count('\n'), 10002); // the header and Alpha's rows only
    EXPECT_FALSE(csv.contains("Beta"));
}

TEST_F(ExportSheetTest, AFailedExportKeepsTheSheetAndRaisesTheAlert)
{
    addDevice("Alpha", 2);
    addDevice("Beta", 2);
    addDevice("Gamma", 2);
    ExportSheet& sheet = open();
    rows(sheet).item(0)->setCheckState(Qt::Unchecked);
    sheet.findChild<QToolButton*>("formatJSON")->click();
    // Taken before the attempt, with Alpha left out, to prove that the failure resets neither the
    // selection nor the format.
    const QSet<QUuid> chosen = sheet.selected();
    // The parent folders do not exist, so the file cannot be created and the export fails.
    fakeDesktop().chosen = QStringList{dir.file("missing/folder/out.json")};

    button(sheet, "exportStart").click();
    ASSERT_TRUE(waitUntil([&] { return app().alert().has_value(); }, 30000));
    EXPECT_EQ(app().alert()->title, "Export failed");
    EXPECT_FALSE(app().alert()->message.isEmpty());
    EXPECT_EQ(window().presenter()->shownTrigger(), std::optional(Trigger::exportCatalog));
    EXPECT_TRUE(window().presenter()->shownDialog()->isVisible());
    EXPECT_FALSE(sheet.working());
    EXPECT_FALSE(progressShown(sheet));
    EXPECT_EQ(sheet.selected(), chosen);
    EXPECT_EQ(sheet.format(), ExportFormat::json);
    EXPECT_TRUE(fakeDesktop().revealed.isEmpty());

    // A second attempt starts at once.
    EXPECT_TRUE(button(sheet, "exportStart").isEnabled());
    const QString file = dir.file("out.json");
    // Only the path changes; the same sheet is used again without being reopened.
    fakeDesktop().chosen = QStringList{file};
    button(sheet, "exportStart").click();
    ASSERT_TRUE(waitUntil([&] { return !fakeDesktop().revealed.isEmpty(); }, 30000));
    EXPECT_TRUE(QFile::exists(file));
}

// The real desktop on a private bus, choosing a fixed file.
class ChoosingDesktop final : public SystemDesktop {
public:
    ChoosingDesktop(QDBusConnection bus, QString file) : SystemDesktop(false, std::move(bus)), file_(std::move(file)) {}
    // Only the choice is replaced. Revealing stays with SystemDesktop and goes over the bus to the
    // FakeFileManager.
    std::optional<QStringList> choose(const FileChooser&) override { return QStringList{file_}; }

private:
    QString file_;
};

// Takes the reveal through D-Bus instead of a recorded call, with the file manager and the desktop
// on separate named connections to one private bus.
class ExportSheetRevealTest : public ExportSheetTest {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        files = std::make_unique<FakeFileManager>(bus.connect(QStringLiteral("qm-export-files")));
        ASSERT_TRUE(files->registered);
        // Has to be in place before the test body first uses app(), so that the core gets this
        // desktop.
        desktop = std::make_shared<ChoosingDesktop>(bus.connect(QStringLiteral("qm-export-desktop")), file);
    }
    void TearDown() override
    {
        ExportSheetTest::TearDown();
        // The members below are destroyed before the base class's, so the core is dropped here,
        // while the bus and the file manager it may still talk to exist.
        state.reset();
    }

    // Declared before files, so it is destroyed after the file manager that is connected to it.
    PrivateBus bus;
    std::unique_ptr<FakeFileManager> files;
    // dir belongs to a base class and is already constructed when this initializer runs.
    QString file = dir.file("closed.csv");
};

TEST_F(ExportSheetRevealTest, ClosingTheSheetDuringAnExportStillRevealsTheFile)
{
    // Large enough for the export to be still under way when the sheet is closed; the working()
    // check below confirms that it started.
    addDevice("Alpha", 20000);
    ExportSheet& sheet = open();
    // The reference dangles once the dialog is gone, so from then on the sheet is asked about only
    // through this pointer.
    QPointer<ExportSheet> alive(&sheet);
    button(sheet, "exportStart").click();
    ASSERT_TRUE(sheet.working());
    window().presenter()->shownDialog()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(window().presenter()->shownTrigger());

    // The reveal has to come from something that outlives the sheet, since the sheet is gone by
    // the time it is checked.
    ASSERT_TRUE(waitUntil([&] { return !files->shown.isEmpty(); }, 30000));
    EXPECT_TRUE(alive.isNull()); // the sheet went with its dialog
    // The file manager receives a fully encoded file URL, not a plain path.
    EXPECT_EQ(files->shown.front(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(app().alert());
}

} // namespace
} // namespace qm::test
