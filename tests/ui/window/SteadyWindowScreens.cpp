// The real main window under Xvfb, watched as the user sees it: rows that
// repaint when a drive goes away, a suggestion list that neither swallows
// the next click nor comes back after Escape, a banner and a new-drive
// prompt that push nothing down and cover no control, and a dashboard that
// keeps its place when a scan ends.
#include "WindowFixture.h"

#include "BannerView.h"
#include "CatalogStore.h"
#include "ContentColumn.h"
#include "DashboardView.h"
#include "InspectorView.h"
#include "ItemInspector.h"
#include "LayoutCheck.h"
#include "ResultsHeader.h"
#include "ResultsRules.h"
#include "ResultsTableModel.h"
#include "ResultsView.h"
#include "ScreenFit.h"
#include "SheetPresenter.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TestItems.h"
#include "WantedEntry.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class SteadyWindowScreens : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        auto [d, v] = catalogued("Loop Volume", {"uuid:loop"});
        device = d;
        volume = v;
        mountPath = dir.file("mnt");
        QDir().mkpath(mountPath);
        const int64_t scanNo = app().store().newScanNo(d->idText());
        QList<ItemRecord> batch;
        for (int i = 0; i < 12; ++i)
            batch << itemRecord(d->idText(), v->idText(), QString("wedding/wedding-%1.jpg").arg(i, 2, 10, QChar('0')),
                                ItemKind::image, 1'000'000 + i);
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        app().setOnlineDeviceIDs({d->id()});
        app().setVolumeMounts({{v->id(), mountPath}});
        app().refreshDeviceCache();
        app().mutateCatalogRevision([](qint64& r) { ++r; });
    }
    void showWindow()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        QTest::qWait(50);
    }
    ResultsView* searchFor(const QString& text, int rows)
    {
        QLineEdit* field = window().searchField();
        field->setFocus();
        QTest::keyClicks(field, text);
        auto* results = qobject_cast<ResultsView*>(window().router()->currentView());
        if (!results)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return results->visibleRows().size() >= rows && !results->model().isLoading(); },
                              10000));
        QTest::qWait(50);
        return results;
    }
    // Two copies of one photo on an offline backup drive, deep in its folders.
    std::pair<Device*, VolumeRecord*> catalogueBackupCopies()
    {
        auto [backup, backupVolume] = catalogued("Backup of the family photos", {"uuid:backup"});
        const int64_t scanNo = app().store().newScanNo(backup->idText());
        QList<ItemRecord> copies;
        for (const char* path : {"Backups/2019/Family members/Holidays/Summer in the mountains/tower.jpg",
                                 "Backups/2020/Family members/Holidays/Summer in the mountains/tower.jpg"}) {
            ItemRecord r = itemRecord(backup->idText(), backupVolume->idText(), path, ItemKind::image, 3'000'000);
            r.hash = "sha256:tower";
            copies << r;
        }
        app().store().writeBatch(copies, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        return {backup, backupVolume};
    }
    // A click as the window system delivers it, through the window (and so
    // through an open popup first), not straight to the widget.
    void clickThroughWindow(QWidget* widget, const QPoint& at)
    {
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window(), at));
        QTest::qWait(50);
    }
    // What the X server shows of a widget's area: the pixels the user sees,
    // not a fresh rendering.
    QImage onScreen(QWidget* widget, const QRect& area)
    {
        QApplication::processEvents();
        QTest::qWait(30);
        const QPoint origin = widget->mapTo(&window(), area.topLeft());
        return window().screen()->grabWindow(window().winId(), origin.x(), origin.y(), area.width(), area.height()).toImage();
    }

    Device* device = nullptr;
    VolumeRecord* volume = nullptr;
    QString mountPath;
};

// A row of a drive that goes away repaints at once, also the selected one
// and the ones the inspector does not show.
TEST_F(SteadyWindowScreens, RowsRepaintWhenTheirDriveGoesAway)
{
    app().setShowInspector(true);
    showWindow();
    ResultsView* results = searchFor("wedding", 12);
    ASSERT_NE(results, nullptr);
    window().completer()->popup()->hide();
    auto* table = qobject_cast<QTreeView*>(results->tableView());
    ASSERT_NE(table, nullptr);
    const int column = int(ResultsRules::Column::availability);
    ASSERT_FALSE(table->header()->isSectionHidden(column));
    const QModelIndex second = table->model()->index(1, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(second).center());
    ASSERT_EQ(results->selection().size(), 1u);
    QTest::qWait(100);
    std::vector<QImage> before;
    const int rows = 4;
    for (int r = 0; r < rows; ++r)
        before.push_back(onScreen(table->viewport(), table->visualRect(table->model()->index(r, column))));
    GuiTest::writeScreenshots(&window(), "rows-online");

    // The drive is unmounted: no click, no scroll, nothing but the online set.
    app().setOnlineDeviceIDs({});
    QTest::qWait(200);
    for (int r = 0; r < rows; ++r) {
        const QImage after = onScreen(table->viewport(), table->visualRect(table->model()->index(r, column)));
        EXPECT_NE(after, before[size_t(r)]) << "row " << r << " still shows the drive as it was";
    }
    EXPECT_EQ(table->model()->index(1, column).data().toString().left(7), "Offline");
    window().screen()->grabWindow(window().winId()).save(GuiTest::screenshotDir() + "/rows-offline-on-screen.png");
}

// A click on the results while the suggestion list is open acts at once:
// on a row it selects the row, on a column header it sorts.
TEST_F(SteadyWindowScreens, AClickOnTheResultsActsWhileSuggestionsAreOpen)
{
    app().setSearchHistory({"wedding photos", "wedding", "wed cake"});
    showWindow();
    ResultsView* results = searchFor("wed", 12);
    ASSERT_NE(results, nullptr);
    QAbstractItemView* popup = window().completer()->popup();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    auto* table = qobject_cast<QTreeView*>(results->tableView());
    ASSERT_NE(table, nullptr);
    GuiTest::writeScreenshots(&window(), "suggestions-open");
    const QModelIndex third = table->model()->index(2, 0);
    clickThroughWindow(table->viewport(), table->visualRect(third).center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(results->selection(), QSet<int64_t>({int64_t(table->model()->index(2, 0).data(ResultsTableModel::RowIdRole).toLongLong())}))
        << "the click only closed the list";

    // Typing again opens the list; a click on the Size header sorts by size.
    window().searchField()->setFocus();
    QTest::keyClick(window().searchField(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !results->model().isLoading(); }, 10000));
    table = qobject_cast<QTreeView*>(results->tableView());
    QHeaderView* header = table->header();
    const int size = int(ResultsRules::Column::size);
    const QPoint atSize(header->sectionViewportPosition(size) + header->sectionSize(size) / 2, header->height() / 2);
    clickThroughWindow(header->viewport(), atSize);
    EXPECT_FALSE(popup->isVisible());
    ASSERT_FALSE(results->sortOrder().isEmpty()) << "the click on the header only closed the list";
    EXPECT_EQ(results->sortOrder().front().key, ResultsRules::columnInfo(ResultsRules::Column::size).key);
}

// Escape closes the list, and it stays closed when the search is recorded
// (after its pause) until the user types again.
TEST_F(SteadyWindowScreens, EscapeKeepsTheSuggestionsClosedUntilTheUserTypes)
{
    app().setSearchHistory({"wedding photos", "wed cake"});
    showWindow();
    ResultsView* results = searchFor("wed", 12);
    ASSERT_NE(results, nullptr);
    QAbstractItemView* popup = window().completer()->popup();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_FALSE(popup->isVisible());
    EXPECT_EQ(app().searchText(), "wed");
    // The pause passes and the search is recorded.
    scheduler->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return app().searchHistory().contains("wed"); }));
    QTest::qWait(100);
    EXPECT_FALSE(popup->isVisible()) << "the list came back when the search was recorded";
    EXPECT_TRUE(window().searchField()->hasFocus());
    QTest::keyClicks(window().searchField(), "d");
    EXPECT_TRUE(waitUntil([&] { return popup->isVisible(); })) << "typing opens the list again";
}

// The connect and eject banner lies over the content at its top edge: the
// screen under it stays where it was, and no control of its header is
// covered, on the results and on a device's browser.
TEST_F(SteadyWindowScreens, TheBannerPushesNothingAndCoversNoControl)
{
    app().setShowInspector(true);
    showWindow();
    ASSERT_NE(searchFor("wedding", 12), nullptr);
    window().completer()->popup()->hide();
    using K = SidebarItem::Kind;
    const std::function<void()> screens[] = {
        [&] { app().setSidebarSelection(SidebarItem::of(K::search)); },
        [&] { app().setSidebarSelection(SidebarItem::device(device->id())); },
        [&] { app().setSidebarSelection(SidebarItem::of(K::dashboard)); },
    };
    const char* names[] = {"results", "browser", "dashboard"};
    for (int i = 0; i < 3; ++i) {
        screens[i]();
        QTest::qWait(100);
        QWidget* view = window().router()->currentView();
        ASSERT_NE(view, nullptr);
        const QPoint before = view->mapTo(&window(), QPoint(0, 0));
        const QSize size = view->size();
        ConnectionBanner b;
        b.deviceID = device->id();
        b.message = "\"Loop Volume\" is connected. Its catalog is up to date.";
        b.offersRescan = true;
        app().setBanner(b);
        QTest::qWait(100);
        BannerView* banner = window().banner();
        ASSERT_TRUE(banner->isVisible()) << names[i];
        EXPECT_EQ(view->mapTo(&window(), QPoint(0, 0)), before) << names[i] << ": the banner pushed the screen down";
        EXPECT_EQ(view->size(), size) << names[i];
        const QRect over(banner->mapTo(&window(), QPoint(0, 0)), banner->size());
        for (const GuiTest::PlacedControl& c : GuiTest::visibleControls(view)) {
            if (banner->isAncestorOf(c.widget))
                continue;
            // What scrolls is content, not the header.
            bool scrolled = false;
            for (QWidget* p = c.widget->parentWidget(); p && p != view; p = p->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(p))
                    scrolled = true;
            if (scrolled)
                continue;
            const QRect r(c.widget->mapTo(&window(), QPoint(0, 0)), c.widget->size());
            EXPECT_FALSE(over.intersects(r)) << names[i] << ": the banner covers " << c.name.toStdString();
        }
        GuiTest::writeScreenshots(&window(), QString("banner-over-%1").arg(names[i]));
        app().setBanner(std::nullopt);
        QTest::qWait(50);
    }
}

// The dashboard keeps its place when a scan ends and its figures come again.
TEST_F(SteadyWindowScreens, TheDashboardKeepsItsPlaceWhenAScanEnds)
{
    for (int i = 0; i < 6; ++i)
        addDevice(QString("Shelf Drive %1").arg(i));
    window().resize(1360, 700);
    showWindow();
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::dashboard));
    QTest::qWait(200);
    auto* dashboard = qobject_cast<DashboardView*>(window().router()->currentView());
    ASSERT_NE(dashboard, nullptr);
    auto* scroll = dashboard->findChild<QScrollArea*>("dashboardScroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(bar->maximum());
    const int place = bar->value();
    QTest::qWait(50);
    // What the end of a scan changes: the device's record, the catalog.
    device->setLastScanned(QDateTime::currentDateTimeUtc());
    device->setItemCount(13);
    ASSERT_TRUE(app().container().save());
    app().refreshDeviceCache();
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    QTest::qWait(300);
    ASSERT_TRUE(waitUntil([&] { return !dashboard->loader().loadingSingle(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(bar->value(), place) << "the dashboard went back to the top";
    GuiTest::writeScreenshots(&window(), "dashboard-after-scan");
}

// Names too long for their cell end in an ellipsis, also with the search's
// matches marked; the folder scope's chip and the table's paths the same.
TEST_F(SteadyWindowScreens, CutTextEndsInAnEllipsis)
{
    const int64_t scanNo = app().store().newScanNo(device->idText());
    QList<ItemRecord> icons;
    for (const char* name : {"network-wireless-signal-ok-symbolic.svg", "network-wireless-signal-good-symbolic.svg",
                             "network-wireless-signal-weak-symbolic.svg"})
        icons << itemRecord(device->idText(), volume->idText(),
                            QString("usr/share/icons/Adwaita/scalable/status/very/deep/folder/of/icons/") + name,
                            ItemKind::image, 2'000);
    app().store().writeBatch(icons, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
    app().setShowInspector(true);
    showWindow();
    SearchFolderScope scope;
    scope.deviceID = device->idText();
    scope.deviceLabel = device->label();
    scope.path = "usr/share/icons/Adwaita/scalable/status/very/deep/folder/of/icons";
    app().setSearchFolderScope(scope);
    ResultsView* results = searchFor("wireless", 3);
    ASSERT_NE(results, nullptr);
    window().completer()->popup()->hide();
    QTest::qWait(100);
    auto* table = qobject_cast<QTreeView*>(results->tableView());
    ASSERT_NE(table, nullptr);
    const QStringList cut = GuiTest::cutTexts(window().contentColumn());
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    GuiTest::writeScreenshots(&window(), "cut-names");

    // The inspector's Other Copies: copies deep in a backup's folders.
    auto [backup, backupVolume] = catalogueBackupCopies();
    app().refreshDeviceCache();
    const int64_t towerID = app().store()
                                .existingChildren(backup->idText(), backupVolume->idText(),
                                                  "Backups/2019/Family members/Holidays/Summer in the mountains")
                                .value("tower.jpg")
                                .id;
    ASSERT_GT(towerID, 0);
    app().setInspectedItem(*app().store().item(towerID).result());
    auto* column = qobject_cast<InspectorView*>(window().inspectorColumn());
    ASSERT_NE(column, nullptr);
    ItemInspector* inspector = column->inspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !inspector->itemLineButtons().isEmpty(); }, 10000));
    QTest::qWait(100);
    for (QPushButton* link : inspector->itemLineButtons()) {
        EXPECT_TRUE(link->text().contains(QChar(0x2026))) << link->text().toStdString();
        EXPECT_TRUE(link->text().endsWith("tower.jpg")) << "cut in the middle: " << link->text().toStdString();
        EXPECT_EQ(link->toolTip(), link->property("fullText").toString());
    }
    const QStringList cutInInspector = GuiTest::cutTexts(column);
    EXPECT_TRUE(cutInInspector.isEmpty()) << cutInInspector.join("\n").toStdString();
    GuiTest::writeScreenshots(&window(), "cut-other-copies");

    // An alert is wide enough for its title whole.
    app().setAlert(AlertInfo("Unsupported file system", "Quillmarsh cannot read this volume's file system."));
    ASSERT_TRUE(waitUntil([&] { return window().presenter()->alertBox() && window().presenter()->alertBox()->isVisible(); }));
    QMessageBox* box = window().presenter()->alertBox();
    QTest::qWait(50);
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + SheetPresenter::titleBarAllowance);
    box->accept();
}

// At the default size with the inspector, and at the window's minimum,
// every screen's controls are whole, inside their column and apart.
TEST_F(SteadyWindowScreens, EveryScreenFitsAtTheDefaultAndTheSmallestSize)
{
    app().setShowInspector(true);
    showWindow();
    using K = SidebarItem::Kind;
    struct Screen {
        const char* name;
        std::function<void()> show;
    };
    const Screen screens[] = {
        {"filters", [&] {
             app().setSidebarSelection(SidebarItem::of(K::search));
             app().setShowFilterBar(true);
         }},
        {"filters-kind", [&] {
             app().mutateFilters([](SearchFilters& f) { f.kinds.insert(ItemKind::image); });
         }},
        {"browser", [&] { app().setSidebarSelection(SidebarItem::device(device->id())); }},
        {"dashboard", [&] { app().setSidebarSelection(SidebarItem::of(K::dashboard)); }},
        {"duplicates", [&] { app().setSidebarSelection(SidebarItem::of(K::duplicates)); }},
        {"wanted", [&] { app().setSidebarSelection(SidebarItem::of(K::wanted)); }},
    };
    // Copies of one photo on a second drive, deep in a backup's folders,
    // and files on the wanted list.
    auto [backup, backupVolume] = catalogueBackupCopies();
    int64_t wantedID = 1;
    for (const char* path : {"wedding/wedding-01.jpg", "wedding/wedding-02.jpg"})
        app().container().insert(new WantedEntry(wantedID++, device->id(), volume->idText(), path,
                                                 QFileInfo(path).fileName(), 1'000'000, false));
    app().container().insert(new WantedEntry(wantedID++, backup->id(), backupVolume->idText(),
                                             "Backups/2019/Family members/Holidays/Summer in the mountains/tower.jpg",
                                             "tower.jpg", 3'000'000, false));
    ASSERT_TRUE(app().container().save());
    app().refreshDeviceCache();
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    ASSERT_NE(searchFor("wedding", 12), nullptr);
    window().completer()->popup()->hide();
    for (const QSize size : {QSize(1360, 820), QSize(980, 600)}) {
        window().resize(size);
        app().setFilters(SearchFilters{});
        for (const Screen& s : screens) {
            s.show();
            QTest::qWait(150);
            EXPECT_EQ(window().size(), size);
            const QStringList faults = GuiTest::layoutFaults(window().contentColumn());
            EXPECT_TRUE(faults.isEmpty()) << s.name << " at " << size.width() << "x" << size.height() << ":\n"
                                          << faults.join("\n").toStdString();
            GuiTest::writeScreenshots(&window(), QString("fit-%1-%2").arg(s.name).arg(size.width()));
        }
    }
}

// On a 1024 by 640 screen (its suite runs on one) the window takes its
// minimum, and Settings, Get Info and Scan Options open no taller than the
// screen's work area, their controls reached by scrolling.
TEST_F(SteadyWindowScreens, SmallScreenSheetsFitTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.height() > 700)
        GTEST_SKIP() << "runs on the small screen";
    showWindow();
    EXPECT_LE(window().frameGeometry().height(), area.height());
    struct Sheet {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    const Sheet sheets[] = {
        {"settings",
         [&]() -> QWidget* {
             app().openSettingsTab("general");
             QTest::qWait(100);
             return window().presenter()->settingsWindow();
         },
         [&] { window().presenter()->settingsWindow()->hide(); }},
        {"get-info",
         [&]() -> QWidget* {
             app().setDeviceInfoID(device->id());
             QTest::qWait(100);
             return window().presenter()->shownDialog();
         },
         [&] { window().presenter()->shownDialog()->reject(); }},
        {"scan-options",
         [&]() -> QWidget* {
             ScanRequest r;
             r.deviceID = device->id();
             r.volumeID = volume->id();
             r.mountPath = mountPath;
             app().setScanOptionsRequest(r);
             QTest::qWait(100);
             return window().presenter()->shownDialog();
         },
         [&] { window().presenter()->shownDialog()->reject(); }},
    };
    for (const Sheet& s : sheets) {
        QWidget* sheet = s.open();
        ASSERT_NE(sheet, nullptr) << s.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet)) << s.name;
        QTest::qWait(100);
        EXPECT_LE(sheet->height() + ScreenFit::frameAllowance, area.height()) << s.name << " is " << sheet->height();
        EXPECT_LE(sheet->minimumHeight() + ScreenFit::frameAllowance, area.height()) << s.name;
        const QStringList faults = GuiTest::layoutFaults(sheet);
        EXPECT_TRUE(faults.isEmpty()) << s.name << ":\n" << faults.join("\n").toStdString();
        GuiTest::writeScreenshots(sheet, QString("small-screen-%1").arg(s.name));
        s.close();
        QTest::qWait(50);
    }
}

// The new-drive prompt hangs from the window's top edge with its title and
// pushes nothing; on another screen it folds into the toolbar's free space,
// covering no control there, and "Show" brings it back.
TEST_F(SteadyWindowScreens, TheNewDrivePromptStepsAsideOnOtherScreens)
{
    showWindow();
    using K = SidebarItem::Kind;
    app().setSidebarSelection(SidebarItem::of(K::dashboard));
    QTest::qWait(100);
    QWidget* view = window().router()->currentView();
    const QPoint viewAt = view->mapTo(&window(), QPoint(0, 0));
    const DetectedVolume card = mounted("Camera Card", dir.file("card"), "card-1");
    app().monitor().setVolumes({card});
    app().handleConnect(card);
    QPointer<QDialog> prompt = window().presenter()->promptDialog();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return prompt->isVisible(); }));
    QTest::qWait(50);
    auto* title = prompt->findChild<QLabel*>("promptTitle");
    ASSERT_NE(title, nullptr) << "the prompt has no title";
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(prompt->y(), window().centralWidget()->y()) << "the prompt hangs from the window's top edge";
    EXPECT_EQ(view->mapTo(&window(), QPoint(0, 0)), viewAt) << "the prompt pushed the screen";
    GuiTest::writeScreenshots(&window(), "new-drive-prompt-open");

    for (const auto& item : {SidebarItem::of(K::duplicates), SidebarItem::of(K::search)}) {
        app().setSidebarSelection(item);
        QTest::qWait(150);
        ASSERT_FALSE(prompt.isNull());
        EXPECT_FALSE(prompt->isVisible()) << "the prompt stays over the screen the user moved to";
        auto* bar = window().findChild<QFrame*>("foldedPrompt");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        const QRect barRect(bar->mapTo(&window(), QPoint(0, 0)), bar->size());
        for (const GuiTest::PlacedControl& c : GuiTest::visibleControls(&window())) {
            if (c.widget == bar || bar->isAncestorOf(c.widget))
                continue;
            EXPECT_FALSE(barRect.intersects(c.rect)) << "the folded prompt covers " << c.name.toStdString();
        }
    }
    GuiTest::writeScreenshots(&window(), "new-drive-prompt-folded");
    auto* bar = window().findChild<QFrame*>("foldedPrompt");
    auto* show = bar->findChild<QPushButton*>();
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return prompt->isVisible(); }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(app().newVolumePrompt()->mountPath, card.mountPath);
}

} // namespace
} // namespace qm::test
