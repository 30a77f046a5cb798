// The real device sheets under X with a fake drive monitor: QTest types a
// label into the new-volume sheet, picks DVD and presses Return, and the
// registry holds the disc; the eject-busy and first-run sheets are drawn
// with holders and volumes. Writes the new-volume, eject-busy and
// onboarding screenshots.
#include "DeviceSheetFixture.h"

#include "Device.h"
#include "EjectBusySheet.h"
#include "MountTable.h"
#include "NewDriveSheet.h"
#include "OnboardingView.h"
#include "AccessibleTree.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SheetPresenter.h"
#include "SymbolIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qm::test {
namespace {

// Puts the new-volume, eject-busy and first-run sheets on a real display, types into them,
// measures their layout and saves pictures. Volumes reach the application in two steps, mount() to
// hand them to the fake monitor and refreshOnlineState() to make the application look. The order
// against opening the window matters: some tests mount first and others mount into an open window
// to see it follow. Sizes and keys are only dealt with after the window has been exposed, because
// a layout is not final before that.
class DeviceSheetScreens : public DeviceSheetFixture {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns from it at once and keeps the test body from running, so nothing
        // below needs a display check of its own.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        // The window's file-access menu and icon theme, as in the application.
        registerScreens();
        SymbolIcons::useInstalledTheme();
    }
};

TEST_F(DeviceSheetScreens, NewVolumeSheetTypedIntoAndAddedWithReturn)
{
    // Detected as a CD, so that the DVD found in the registry at the end can only come from the
    // choice made in the sheet.
    DetectedVolume v = stranger("FAMILY_2009", dir.file("FAMILY_2009"), DeviceKind::opticalCD);
    v.fsType = "iso9660";
    v.capacity = 4'700'000'000;
    v.vendor = "HL-DT-ST";
    v.model = "DVDRAM GP65NB60";
    // The monitor and the application learn of the volume before the prompt is set, and the prompt
    // and the sheet get the same value.
    mount({v});
    app().refreshOnlineState();
    app().setNewVolumePrompt(v);
    auto* sheet = new NewDriveSheet(app(), v, dialog());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));

    auto* label = sheet->findChild<QLineEdit*>("label");
    // Selecting everything makes the typed label replace what the field holds instead of being
    // added to it.
    label->selectAll();
    QTest::keyClicks(label, "Family Videos 2009");
    auto* type = sheet->findChild<QComboBox*>("type");
    type->setFocus();
    // Letters typed into a combo box search its entries by their beginning, so "DV" is enough to
    // land on "DVD".
    QTest::keyClicks(type, "DV");
    EXPECT_EQ(type->currentText(), "DVD");
    QTest::keyClicks(sheet->findChild<QLineEdit*>("caseNumber"), "17");
    QTest::keyClicks(sheet->findChild<QLineEdit*>("location"), "Shelf B, box 3");
    EXPECT_TRUE(sheet->caseNumberShown());
    GuiTest::writeScreenshots(&dialog(), "new-volume");
    // The faults come back as a list of texts and are joined into the message, so a failure names
    // each of them.
    const QStringList faults = GuiTest::accessibilityFaults(&dialog());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The focus was last used for other fields, so it goes back to the label before Return is
    // pressed there.
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Return);
    // Read straight after the key press with no waiting: the device has to be in the registry by
    // the time the key has been handled.
    const QList<Device*> all = app().devices();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.front()->label(), "Family Videos 2009");
    EXPECT_EQ(all.front()->kind(), DeviceKind::opticalDVD);
    EXPECT_EQ(all.front()->caseNumber(), "17");
    EXPECT_EQ(all.front()->location(), "Shelf B, box 3");
}

TEST_F(DeviceSheetScreens, EjectBusySheetWithOurFilesAndOtherApps)
{
    EjectBusyReport r;
    r.id = QUuid::createUuid();
    r.volumeName = "Photo Archive";
    r.mountPath = "/media/photos";
    // The last two values are the number of open files and whether the holder is this application
    // itself, which the sheet shows in a section of its own.
    OpenFileHolder self{4100, "quillmarsh", {"/media/photos/.Quillmarsh/thumbs.db"}, 1, true};
    OpenFileHolder viewer{5123, "eog", {"/media/photos/2024/Summer/IMG_2291.jpg"}, 1, false};
    // Seven open files, of which the loop lists five, so the picture also shows the line for the 2
    // that are not listed. The long folder names put the layout under strain.
    OpenFileHolder sync{812, "rsync", {}, 7, false};
    for (int i = 0; i < 5; ++i)
        sync.files << QString("/media/photos/2023/Winter trip to the mountains/very long folder name/IMG_%1.CR3").arg(4000 + i);
    r.holders = {self, sync, viewer};
    r.dissenter = QString("Error unmounting /dev/sdb1: target is busy");
    // The application state and the sheet are given the same report, as they would be when an
    // eject fails.
    app().setEjectReport(r);
    new EjectBusySheet(app(), r, dialog());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    GuiTest::writeScreenshots(&dialog(), "eject-busy");
}

TEST_F(DeviceSheetScreens, FirstRunWindowWithThreeVolumes)
{
    DetectedVolume root = mounted("Computer", "/", "root-uuid", 512'000'000'000, 200'000'000'000);
    root.kind = DeviceKind::internalDrive;
    root.isInternal = true;
    DetectedVolume backup = stranger("Backup", dir.file("Backup"));
    DetectedVolume card = stranger("EOS_DIGITAL", dir.file("EOS_DIGITAL"), DeviceKind::sdCard);
    // Replaces the 500 GB that stranger() gives to every volume.
    card.capacity = 64'000'000'000;
    // A refused volume makes the window show its access notice besides the rows.
    card.accessIssue = VolumeAccessIssue::denied;
    mount({root, backup, card});
    app().refreshOnlineState();
    new OnboardingView(app(), dialog());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    GuiTest::writeScreenshots(&dialog(), "onboarding");
}

// Volumes the drive monitor finds after the first-run window opened: the
// window grows to hold their rows, and the file-access text keeps every line.
TEST_F(DeviceSheetScreens, TheFirstRunWindowGrowsForVolumesFoundAfterItOpened)
{
    // Opened with no volume mounted, so the rows measured below were all added to a window already
    // on screen.
    new OnboardingView(app(), dialog());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    // Lets the first layout finish, so that what follows is real growth and not part of opening.
    QTest::qWait(20);
    DetectedVolume backup = stranger("Backup", dir.file("Backup"));
    DetectedVolume card = stranger("EOS_DIGITAL", dir.file("EOS_DIGITAL"), DeviceKind::sdCard);
    card.capacity = 64'000'000'000;
    card.accessIssue = VolumeAccessIssue::denied;
    DetectedVolume stick = stranger("Holiday Stick", dir.file("Stick"));
    mount({backup, card, stick});
    app().refreshOnlineState();
    QTest::qWait(50);
    auto* text = dialog().findChild<QLabel*>("fileAccessText");
    ASSERT_NE(text, nullptr);
    // heightForWidth() is the height the wrapped text needs at its present width; a label lower
    // than that would cut off lines.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    const QList<QCheckBox*> rows = dialog().findChildren<QCheckBox*>("volumeCheck");
    // The card with refused access gets a check box like the other two.
    ASSERT_EQ(rows.size(), 3);
    // The rows are added to this list, so text, notice, button and every volume row pass through
    // the same two checks.
    QList<QWidget*> shown{text, dialog().findChild<QWidget*>("accessIssue"), dialog().findChild<QWidget*>("addAndScan")};
    for (QCheckBox* row : rows)
        shown << row;
    for (QWidget* w : shown) {
        ASSERT_NE(w, nullptr);
        // A widget's own geometry is relative to its parent, so its corner is mapped to the dialog
        // before asking whether the whole rectangle lies inside.
        EXPECT_TRUE(dialog().rect().contains(QRect(w->mapTo(&dialog(), QPoint(0, 0)), w->size())))
            << w->objectName().toStdString();
        // Being inside the dialog is not enough, since a squeezed widget would pass too; it must
        // also keep its minimum height.
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
    GuiTest::writeScreenshots(&dialog(), "onboarding-volumes-found");
}

// More volumes than the screen has room for, connected before the first-run
// window opened or found after: the window stays within the screen's height
// and the volume rows scroll, the texts above them whole and the buttons in
// view.
TEST_F(DeviceSheetScreens, TheFirstRunWindowStaysWithinTheScreenWithManyVolumes)
{
    // The same checks run for both orders, and the trace text tells which round a failure belongs
    // to.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "connected before it opened" : "found after it opened");
        QList<DetectedVolume> many;
        for (int i = 0; i < 40; ++i) {
            DetectedVolume v = stranger(QString("Archive %1").arg(i + 1), dir.file(QString("Archive%1").arg(i)));
            // Volumes 0, 5, 10 and so on up to 35 are refused, 8 of the 40, so the access notice
            // takes up room as well.
            if (i % 5 == 0)
                v.accessIssue = VolumeAccessIssue::denied;
            many << v;
        }
        if (before) {
            mount(many);
            app().refreshOnlineState();
        }
        new OnboardingView(app(), dialog());
        dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
        QTest::qWait(20);
        if (!before) {
            mount(many);
            app().refreshOnlineState();
        }
        // On a loaded machine the rows found and the window's new layout come later.
        auto* rows = dialog().findChild<QScrollArea*>("volumeRows");
        ASSERT_NE(rows, nullptr);
        // Waits for the state itself and not for a fixed time. The row count and the scroll bar
        // are checked again below, where a failure is reported.
        qm::test::waitUntil([&] {
            return dialog().findChildren<QCheckBox*>("volumeCheck").size() == 40
                   && rows->verticalScrollBar()->isVisible();
        });
        // The available geometry leaves out panels and docks, and the frame geometry includes the
        // title bar, so the whole decorated window is compared with the space it may really use.
        const QRect screen = dialog().screen()->availableGeometry();
        EXPECT_LE(dialog().frameGeometry().height(), screen.height());
        EXPECT_TRUE(screen.contains(dialog().frameGeometry())) << dialog().frameGeometry().y();
        ASSERT_EQ(dialog().findChildren<QCheckBox*>("volumeCheck").size(), 40);
        EXPECT_TRUE(rows->verticalScrollBar()->isVisible());
        // A maximum above zero means that there is something to scroll to, which a visible bar
        // alone does not prove.
        EXPECT_GT(rows->verticalScrollBar()->maximum(), 0);
        auto* text = dialog().findChild<QLabel*>("fileAccessText");
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // These stand outside the scrolled rows and must stay whole while the rows give way.
        for (const char* name : {"fileAccessText", "skip", "addAndScan"}) {
            QWidget* w = dialog().findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(dialog().rect().contains(QRect(w->mapTo(&dialog(), QPoint(0, 0)), w->size()))) << name;
        }
        // The last volume scrolls into view.
        QCheckBox* last = dialog().findChildren<QCheckBox*>("volumeCheck").last();
        // The scrolling moves the row within the viewport, so events are processed before its
        // position is read.
        rows->ensureWidgetVisible(last);
        QApplication::processEvents();
        // Mapped to the viewport and not to the dialog, because the viewport is what clips the
        // rows.
        const QRect lastInView(last->mapTo(rows->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(rows->viewport()->rect().contains(lastInView));
        if (!before)
            GuiTest::writeScreenshots(&dialog(), "onboarding-many-volumes");
        // The window goes first, which makes the next dialog() call build a new one. Then the
        // volumes are cleared, so the second round really opens with nothing mounted.
        sheet.reset();
        mount({});
        app().refreshOnlineState();
        QApplication::processEvents();
    }
}

// File > Add Folder to Catalog on a volume the catalog does not know: the
// window's sheet asks to add this volume, naming no new drive.
TEST_F(DeviceSheetScreens, AFolderOnAnUnknownVolumeOpensTheAddThisVolumeSheet)
{
    const QString stick = QFileInfo(dir.file("Stick")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(stick + "/Photos/2019"));
    // Taken after the folders are made, because canonicalFilePath() returns an empty string for a
    // path that does not exist.
    const QString canonical = QFileInfo(stick).canonicalFilePath();
    AppState::Options o = options();
    // The stick is an ordinary folder, so this table declares it a mount point. Folders below it
    // then belong to the stranger mounted there. The path is captured by value and stays valid for
    // as long as the options are kept.
    o.tools.mountTable = [canonical] {
        MountEntry e;
        e.mountPoint = canonical;
        e.root = "/";
        e.fsType = "vfat";
        return QList<MountEntry>{e};
    };
    // The options are handed over at construction, so the state is replaced before anything is
    // mounted and before the presenter takes hold of it.
    state = std::make_unique<AppState>(o);
    mount({stranger("STICK", canonical)});
    app().refreshOnlineState();
    QWidget window;
    window.resize(900, 600);
    SheetPresenter presenter(app(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The folder lies two levels below the mount point, and the part after the mount point,
    // "Photos/2019", is what has to be remembered until the volume is added.
    app().catalogFolder(canonical + "/Photos/2019");
    // An assertion, since the dialog used next is only there if the presenter opened the expected
    // sheet.
    ASSERT_EQ(presenter.shownTrigger(), std::optional(SheetPresenter::Trigger::newVolumePrompt));
    QDialog* sheet = presenter.shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QStringList texts;
    for (const QLabel* l : sheet->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Add this volume to the catalog?")) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("New drive found - add to catalog?"));
    EXPECT_EQ(app().pendingFolderSubpath(), QString("Photos/2019"));
    // Closes the sheet while the presenter and the window it belongs to still exist.
    sheet->reject();
}

// At the first start the window can come into view before the drive
// monitor has named any volume: the volumes it finds then start ticked, so
// "Add and Scan Selected" can be pressed.
TEST_F(DeviceSheetScreens, FirstRunVolumesFoundAfterTheWindowOpenedStartTicked)
{
    new OnboardingView(app(), dialog());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    auto* add = dialog().findChild<QPushButton*>("addAndScan");
    ASSERT_NE(add, nullptr);
    // With no volume there is nothing ticked, and the button must not be usable yet.
    EXPECT_FALSE(add->isEnabled());
    DetectedVolume root = mounted("Computer", "/", "root-uuid", 512'000'000'000, 200'000'000'000);
    root.kind = DeviceKind::internalDrive;
    root.isInternal = true;
    mount({root, stranger("Backup", dir.file("Backup")), stranger("EOS_DIGITAL", dir.file("EOS"), DeviceKind::sdCard)});
    app().refreshOnlineState();
    QApplication::processEvents();
    QStringList ticked;
    for (const QCheckBox* box : dialog().findChildren<QCheckBox*>("volumeCheck"))
        if (box->isChecked())
            ticked << box->text();
    // The internal drive was mounted in the same step but must not be among the ticked ones. The
    // texts join name, the capacity set by stranger() and the kind.
    EXPECT_EQ(ticked, QStringList({"Backup (500 GB, External HDD)", "EOS_DIGITAL (500 GB, SD Card)"}));
    EXPECT_TRUE(add->isEnabled());
}

} // namespace
} // namespace qm::test
