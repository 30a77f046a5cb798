// The real source list, scan panel, scan report and command palette in the
// main window under Xvfb, on a small catalog with devices of three groups and
// scans the test put in the list: a click selects a device, its menu renames
// it from the keyboard, the palette jumps to the space map, and each is
// written as a screenshot.
#include "SourceListFixture.h"

#include "CatalogStore.h"
#include "CommandPalette.h"
#include "PaletteModel.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "ScreenRegistry.h"
#include "ScanReportSheet.h"
#include "ScanStatusPanel.h"
#include "Screenshots.h"
#include "SidebarModel.h"
#include "SidebarView.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Puts the source list into the real main window and works it with mouse and key events, so it
// skips without a display. SetUp fills the catalog, badges, tags and feed first, then registers a
// factory that gives the window a SidebarView over the test's feed. A test starts with showWindow,
// finds its target through the model's index and the tree's row rectangle, and sends events there.
// What happened is then read from the core, the view or a registry store opened anew on the same
// folder.
class SourceListScreens : public SourceListFixture {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once and the test body is not run, so the device and scan
        // pointers stay null. TearDown still runs after a skip.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        photos = addOnlineDevice("Photos 2023", "externalSSD");
        // It gets no volume, so it is offline, while Photos above has a mounted one. Both fall
        // into the external group.
        archive = addDevice("Archive", "externalHDD", "Shelf B");
        archive->setItemCount(48210);
        nas = addDevice("Family NAS", "networkSMB");
        disc = addDevice("Wedding DVD", "opticalDVD", "Box 3");
        app().container().save();
        // Items through the real writer, so the catalog is what a scan leaves.
        VolumeRecord* v = photos->volumes().first();
        const int64_t scanNo = app().store().newScanNo(photos->idText());
        QList<ItemRecord> batch;
        for (const char* path : {"2023/beach.jpg", "2023/alps.jpg", "taxes.pdf"})
            batch << itemRecord(photos->idText(), v->idText(), path, ItemKind::image, 1'200'000);
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        auto* s = new SavedSearch("Large videos", "kind:video size:>1GB");
        app().container().insert(s);
        app().container().save();
        app().setSmartFolderBadges({{s->id(), 12}});
        app().setTagList({{"holiday", 24}, {"tax", 3}});

        // The scans: one running, one with problems, one that failed.
        running = feed.add(*photos, ActiveScan::State::running(), scheduler->now());
        ScanProgress p = running->progress();
        p.filesFound = 18342;
        p.dirsFound = 1210;
        p.bytes = 48'300'000'000;
        p.phase = "Scanning";
        p.currentPath = "Pictures/2023/Holidays/Alps trip with the whole family/Day_4_glacier_walk";
        running->setProgress(p);
        // Milliseconds: the running scan is now 83 s old, which ScanRowModel words as 1:23. Its
        // rate is (18342 + 1210) / 83, shown as 235 items/s.
        scheduler->advance(83'000);
        ended = feed.add(*archive, ActiveScan::State::finished(ScanStatus::completed));
        ScanSummary sum;
        sum.filesFound = 12345;
        sum.dirsFound = 678;
        sum.bytes = 812'000'000'000;
        sum.newCount = 10;
        sum.changedCount = 2;
        sum.snapshotsScanned = 3;
        for (int i = 0; i < 7; ++i)
            sum.logProblem(QString("Permission denied: Private/folder %1").arg(i + 1));
        // The problem texts and the summary are handed over separately. The seven problems give
        // the "7 issues" link that the report test clicks.
        ended->setErrors(sum.errors);
        ended->setSummary(sum);
        // The order of the adds is the order of the panel's rows: running, finished, failed. The
        // report test depends on the finished one being row 1.
        feed.add(*nas, ActiveScan::State::failed("Device no longer exists"));

        // The window's own registrations first, then this list over the test's scans.
        registerScreens();
        // The factory captures this fixture and hands out its feed, so it must not stay registered
        // once the test is over.
        RootView::registerSourceList([this](AppState& a) { return new SidebarView(a, &feed); });
    }
    void TearDown() override
    {
        SourceListFixture::TearDown();
        // Puts back a factory that captures nothing. Otherwise a window built by a later test in
        // the same process would call into a fixture that is gone.
        RootView::registerSourceList([](AppState& a) { return new SidebarView(a); });
    }
    SidebarView* sidebar() { return window().findChild<SidebarView*>(); }
    // Focus checks need an active window, not just a visible one, so both are awaited before a
    // test sends input. It returns void because the ASSERT macros can be used in void functions
    // only.
    void showWindow()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        QTest::qWait(50);
        ASSERT_NE(sidebar(), nullptr);
    }
    // The point is in the viewport's coordinates, so events using it must go to the tree's
    // viewport and not to the tree or the window.
    QPoint rowCentre(const SidebarItem& item)
    {
        return sidebar()->tree()->visualRect(sidebar()->model()->indexOf(item)).center();
    }

    Device* photos = nullptr;
    Device* archive = nullptr;
    Device* nas = nullptr;
    Device* disc = nullptr;
    ActiveScan* running = nullptr;
    ActiveScan* ended = nullptr;
};

TEST_F(SourceListScreens, AClickSelectsADeviceAndTheListIsWritten)
{
    showWindow();
    SidebarView* view = sidebar();
    EXPECT_TRUE(view->isAnimating()); // Photos is being scanned
    QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, rowCentre(SidebarItem::device(archive->id())));
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(archive->id()));
    // Headers take no selection.
    QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {},
                      sidebar()->tree()->visualRect(view->model()->groupIndex(DeviceGroup::optical)).center() +
                          QPoint(40, 0));
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(archive->id()));
    // Lets the event loop run before the highlight is read. The core's selection and the tree's
    // highlight are separate states, and a click on a header must disturb neither.
    QTest::qWait(10);
    EXPECT_TRUE(view->tree()->selectionModel()->isSelected(view->model()->indexOf(SidebarItem::device(archive->id()))));
    // The panel sits under the list, the list's area ending at its top.
    EXPECT_TRUE(view->scanPanel()->isVisible());
    // QRect::bottom() is the last row inside the rectangle: a tree at 0 with height 300 has bottom
    // 299, and the panel must start at 300. This shows there is neither a gap nor an overlap.
    EXPECT_EQ(view->tree()->geometry().bottom() + 1, view->scanPanel()->geometry().top());
    EXPECT_EQ(view->scanPanel()->rows().size(), 3);
    GuiTest::writeScreenshots(view, "sidebar");
    GuiTest::writeScreenshots(view->scanPanel(), "scan-panel");
    // The current path's underscores show: no ink on the label's last row,
    // where a cut-off underscore would end.
    auto* path = view->scanPanel()->findChild<QWidget*>("scanPath");
    ASSERT_NE(path, nullptr);
    const QImage ink = path->grab().toImage();
    // The top right pixel stands for the background, which holds as long as the text does not
    // reach that corner.
    const QRgb ground = ink.pixel(ink.width() - 1, 0);
    int lowest = -1;
    // A pixel is ink when its grey differs from the background by more than 40 in either
    // direction, so the check works for dark text on light and light on dark. On a background of
    // 240, for example, ink is below 200. Rows are scanned downwards, so the last hit is the
    // lowest ink.
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (qGray(ink.pixel(x, y)) + 40 < qGray(ground) || qGray(ink.pixel(x, y)) > qGray(ground) + 40)
                lowest = y;
    // The start value of -1 means no ink was found, so an empty label fails here instead of
    // passing the next check.
    EXPECT_GT(lowest, 0);
    EXPECT_LT(lowest, ink.height() - 1) << "ink down to the last of " << ink.height() << " rows";
}

TEST_F(SourceListScreens, TheMenuRenamesADeviceFromTheKeyboard)
{
    showWindow();
    SidebarView* view = sidebar();
    const QPoint at = rowCentre(SidebarItem::device(disc->id()));
    // The event carries the same point twice, in viewport and in screen coordinates. sendEvent
    // returns after the event is handled, so the menu has to open without blocking for the test to
    // go on and drive it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->tree()->viewport(), &event);
    QMenu* menu = view->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Goes by the entry's text instead of a fixed number of presses, so it does not matter whether
    // disabled entries take one. The limit of 10 ends the loop if the entry is missing, and the
    // assertions after it then fail.
    for (int i = 0; i < 10 && (!menu->activeAction() || menu->activeAction()->text() != "Rename..."); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    ASSERT_EQ(menu->activeAction()->text(), QString("Rename..."));
    QTest::keyClick(menu, Qt::Key_Return);
    QDialog* dialog = view->renameDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* field = dialog->findChild<QLineEdit*>("renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString("Wedding DVD"));
    EXPECT_EQ(field->placeholderText(), QString("Name"));
    // Selects the old name so that the typed text replaces "Wedding DVD" instead of being added to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "Wedding 2019");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(disc->label(), QString("Wedding 2019"));
    // A second store on the same folder reads what was written to disk. The object in memory would
    // show the new label even if nothing had been saved.
    RegistryStore saved(folder, RegistryStore::OpenMode::readOnly);
    EXPECT_EQ(saved.find<Device>(disc->id())->label(), QString("Wedding 2019"));
    EXPECT_EQ(sidebar()->model()->indexOf(SidebarItem::device(disc->id())).data().toString(), QString("Wedding 2019"));
}

TEST_F(SourceListScreens, TheReportOpensFromTheIssuesLink)
{
    showWindow();
    ScanStatusPanel* panel = sidebar()->scanPanel();
    // Row 1 is the finished Archive scan, the second one SetUp added.
    QAbstractButton* link = panel->rows()[1]->issuesLink();
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), QString("7 issues"));
    QTest::mouseClick(link, Qt::LeftButton);
    ScanReportSheet* sheet = panel->report();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->size(), QSize(560, 400));
    EXPECT_GE(sheet->problems()->height(), 200);
    GuiTest::writeScreenshots(sheet, "scan-report");
    QTest::keyClick(sheet, Qt::Key_Return);
    // The closed sheet is deleted through the event queue. Handling the pending deletions here
    // makes the panel's pointer null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->report(), nullptr);
}

TEST_F(SourceListScreens, ThePaletteJumpsToTheSpaceMap)
{
    showWindow();
    app().setShowCommandPalette(true);
    auto* palette = window().findChild<CommandPalette*>();
    ASSERT_NE(palette, nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(palette->field()->hasFocus());
    GuiTest::writeScreenshots(&window(), "palette");
    // Two rows remain for this text: the search entry at 0 and the space map at 1.
    QTest::keyClicks(palette->field(), "space");
    // The search entry stays first, so the space map is clicked.
    ASSERT_EQ(palette->model()->rowCount(), 2);
    const QRect spaceRow = palette->list()->visualRect(palette->model()->index(1));
    QTest::mouseClick(palette->list()->viewport(), Qt::LeftButton, {}, spaceRow.center());
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::spaceMap));
    EXPECT_FALSE(app().showCommandPalette());
    // Return runs the first entry: a search for what was typed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app().setShowCommandPalette(true);
    palette = window().findChild<CommandPalette*>();
    QTest::qWait(20);
    QTest::keyClicks(palette->field(), "space");
    QTest::keyClick(palette->field(), Qt::Key_Return);
    EXPECT_EQ(app().searchText(), QString("space"));
    EXPECT_FALSE(app().showCommandPalette());
}

} // namespace
} // namespace qm::test
