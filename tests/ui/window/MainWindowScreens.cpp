// The real main window on a small catalog under Xvfb: typing selects the
// all-items results, the inspector column shows the inspected item and its
// "Quick Look" opens the preview window, the syntax and advanced search
// sheets open from their triggers and write them back, a dropped folder
// reaches the core's drop handling, and the window, the banner and the drop
// overlay are written as screenshots.
#include "WindowFixture.h"

#include "AccessibleTree.h"

#include "AdvancedSearchSheet.h"
#include "BannerView.h"
#include "CatalogStore.h"
#include "ContentColumn.h"
#include "ContentRouter.h"
#include "DeviceBrowserView.h"
#include "DuplicatesModel.h"
#include "DuplicatesView.h"
#include "EmptyStateView.h"
#include "FocusRing.h"
#include "InspectorLoader.h"
#include "InspectorView.h"
#include "ItemInspector.h"
#include "MenuCommands.h"
#include "PreviewWindow.h"
#include "ResultsHeader.h"
#include "ResultsRules.h"
#include "ResultsView.h"
#include "ResultsViewMode.h"
#include "RunCommand.h"
#include "SavedSearch.h"
#include "SearchSyntaxView.h"
#include "PrivateBus.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QBuffer>
#include <QCompleter>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>

namespace qm::test {
namespace {

class MainWindowScreens : public WindowFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        auto [d, v] = catalogued("Photos", {"uuid:photos"});
        // The beach photo, catalogued with its thumbnail; the drive is
        // connected at a folder of the test that holds the file.
        QImage beach(320, 200, QImage::Format_RGB32);
        beach.fill(QColor(70, 150, 210));
        QPainter sand(&beach);
        sand.fillRect(0, 140, 320, 60, QColor(230, 200, 140));
        sand.end();
        mountPath = dir.file("mnt");
        ASSERT_TRUE(QDir().mkpath(mountPath + "/2023"));
        ASSERT_TRUE(beach.save(mountPath + "/2023/beach.jpg", "JPEG"));
        const int64_t scanNo = app().store().newScanNo(d->idText());
        QList<ItemRecord> batch;
        for (const char* path : {"2023/beach.jpg", "2023/alps.jpg", "taxes.pdf", "notes.txt"})
            batch << itemRecord(d->idText(), v->idText(), path, ItemKind::image, 1'200'000);
        QByteArray jpeg;
        QBuffer thumbnail(&jpeg);
        thumbnail.open(QIODevice::WriteOnly);
        beach.scaled(160, 100).save(&thumbnail, "JPEG");
        batch[0].thumbnail = jpeg;
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
        device = d;
        app().setOnlineDeviceIDs({d->id()});
        app().setVolumeMounts({{v->id(), mountPath}});
        beachID = app().store().existingChildren(d->idText(), v->idText(), "2023").value("beach.jpg").id;
        ASSERT_GT(beachID, 0);
    }
    void showWindow()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // The sizer acts one turn after the first show.
        QTest::qWait(50);
    }

    // With the menu's shortcuts, in front: types into the search field and
    // waits for `rows` results, the suggestion list closed again. Null when
    // the results pane did not come.
    ResultsView* searchFor(const QString& text, int rows)
    {
        MenuCommands::install(window(), app());
        showWindow();
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
        QLineEdit* field = window().searchField();
        field->setFocus();
        QTest::keyClicks(field, text);
        auto* results = qobject_cast<ResultsView*>(window().router()->currentView());
        if (!results)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return results->visibleRows().size() == rows; }, 10000));
        window().completer()->popup()->hide();
        return results;
    }

    // Inspects the item and waits until its inspector has loaded.
    ItemInspector* inspect(int64_t id)
    {
        auto* column = qobject_cast<InspectorView*>(window().inspectorColumn());
        if (!column)
            return nullptr;
        app().setInspectedItem(*app().store().item(id).result());
        ItemInspector* inspector = column->inspector();
        if (!inspector)
            return nullptr;
        if (inspector->loader().isLoading()) {
            QSignalSpy loaded(&inspector->loader(), &InspectorLoader::loaded);
            EXPECT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 10000));
        }
        QApplication::processEvents();
        return inspector;
    }

    Device* device = nullptr;
    QString mountPath;
    int64_t beachID = 0;
};

TEST_F(MainWindowScreens, TypingShowsAllItemsAndTheWindowIsWritten)
{
    showWindow();
    EXPECT_EQ(window().size(), QSize(1360, 820)); // sized for the 1440 by 900 screen
    window().searchField()->setFocus();
    QTest::keyClicks(window().searchField(), "a");
    EXPECT_EQ(app().searchText(), QString("a"));
    EXPECT_EQ(window().router()->currentRoute().title, QString("All Items"));
    auto* shown = qobject_cast<ResultsView*>(window().router()->currentView());
    ASSERT_NE(shown, nullptr) << "the results pane lists all items";
    EXPECT_EQ(shown->windowTitle(), QString("All Items"));
    EXPECT_FALSE(shown->spec().presetQuery);
    window().completer()->popup()->hide();
    // The search field sits in the toolbar at the right, the content between the columns.
    const QRect field = window().searchField()->geometry();
    EXPECT_GT(window().searchField()->mapTo(&window(), QPoint(0, 0)).x(), window().width() / 2);
    EXPECT_GE(field.width(), 300);
    EXPECT_GE(window().contentColumn()->width(), 1360 - 340 - 480);

    // The inspector column is the real one and shows the inspected photo.
    ItemInspector* inspector = inspect(beachID);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->loader().item().id, beachID);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(qobject_cast<InspectorView*>(window().inspectorColumn())->emptyState()->isHidden());
    EXPECT_GE(window().inspectorColumn()->width(), RootView::inspectorMin);
    // What the content shows, named above it and in the window's title.
    EXPECT_EQ(window().windowTitle(), QString("All Items - Quillmarsh"));
    EXPECT_TRUE(shown->header()->titleLabel()->isVisible());
    EXPECT_EQ(shown->header()->titleLabel()->text(), "All Items");
    // At the default size, with the inspector shown, the header's controls
    // keep their names, none cut.
    ResultsHeader* header = shown->header();
    for (QToolButton* b : {header->refineButton(), header->sortMenu(), header->groupMenu(), header->saveSearchButton(),
                           header->advancedButton(), header->filtersButton()}) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon)
            << b->text().toStdString() << " in a header " << header->width() << " wide";
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    GuiTest::writeScreenshots(&window(), "main-window");
    // A screen reader finds a name on every control of the window, the
    // results, the filter bar and the inspector.
    const QStringList faults = GuiTest::accessibilityFaults(&window());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // Narrower than the names need, the buttons show their symbols, each
    // with its name as tool tip.
    app().setShowInspector(true);
    window().resize(1000, 820);
    QTest::qWait(50);
    for (QToolButton* b : {header->refineButton(), header->sortMenu(), header->groupMenu(), header->saveSearchButton(),
                           header->advancedButton(), header->filtersButton(), header->exportMenu()}) {
        if (b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            EXPECT_FALSE(b->toolTip().isEmpty()) << b->text().toStdString();
    }
    EXPECT_EQ(header->exportMenu()->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(MainWindowScreens, QuickLookInTheInspectorOpensThePreviewWindow)
{
    showWindow();
    PreviewWindow* preview = window().previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->isVisible());
    ItemInspector* inspector = inspect(beachID);
    ASSERT_NE(inspector, nullptr);
    QToolButton* quickLook = inspector->actionButton("Quick Look");
    ASSERT_NE(quickLook, nullptr);
    ASSERT_TRUE(quickLook->isEnabled());
    quickLook->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_EQ(preview->currentPath(), mountPath + "/2023/beach.jpg");
    EXPECT_EQ(preview->content().kind, PreviewContent::Kind::image);
    preview->close();
}

// The keyboard from the search field: Down puts the first result under the
// cursor, Tab reaches the results in one step, Space previews the result
// and Space or Escape close the preview again, which opened centred on the
// screen. Ctrl+, opens the settings window from anywhere in the window.
TEST_F(MainWindowScreens, TheKeyboardReachesTheResultsThePreviewAndTheSettings)
{
    ResultsView* results = searchFor("beach", 1);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->visibleRows().size(), 1);
    QLineEdit* field = window().searchField();

    QTest::keyClick(field, Qt::Key_Down);
    QAbstractItemView* list = results->tableView();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(results->selectedRows().size(), 1);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    // Ctrl+, from the search field opens the settings window.
    field->setFocus();
    ASSERT_EQ(window().presenter()->settingsWindow(), nullptr);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(window().presenter()->settingsWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window().presenter()->settingsWindow()));
    window().presenter()->settingsWindow()->close();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    // Space previews the selected photo; Space and Escape each close it.
    PreviewWindow* preview = window().previewWindow();
    for (Qt::Key closing : {Qt::Key_Space, Qt::Key_Escape}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview)) << closing;
        EXPECT_EQ(preview->currentPath(), mountPath + "/2023/beach.jpg");
        const QRect screen = preview->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(preview->frameGeometry())) << closing;
        EXPECT_LE(std::abs(preview->geometry().center().x() - screen.center().x()), 2);
        QTest::keyClick(preview, closing);
        EXPECT_FALSE(preview->isVisible()) << closing;
    }
}

// Tab and Shift+Tab from the search field visit the same stops in opposite
// orders, on the results and on a device's browser; every stop shows the
// focus ring; Tab from the field reaches the results with the first row
// chosen; Ctrl+F comes back to the field with the query selected.
TEST_F(MainWindowScreens, TabAndShiftTabVisitTheSameStopsInOppositeOrders)
{
    FocusRing::install();
    ResultsView* results = searchFor("jpg", 2);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->visibleRows().size(), 2);
    QLineEdit* field = window().searchField();

    const auto name = [](QWidget* w) {
        return w ? QString("%1#%2").arg(w->metaObject()->className(), w->objectName()).toStdString() : std::string("none");
    };
    // The stops from the field round to it again, one direction.
    const auto walk = [&](bool backwards) {
        QList<QWidget*> stops;
        field->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 120; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from)
                break;
            QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = QApplication::focusWidget();
            if (now == field || now == from)
                break;
            EXPECT_EQ(FocusRing::instance()->target(), now) << "no focus ring on " << name(now);
            stops << now;
        }
        EXPECT_EQ(QApplication::focusWidget(), field) << "the walk does not come back to the field";
        return stops;
    };
    const auto inside = [](QWidget* w, QWidget* area) { return w == area || area->isAncestorOf(w); };

    const QList<QWidget*> forward = walk(false);
    ASSERT_FALSE(forward.isEmpty());
    EXPECT_EQ(forward.first(), results->tableView()) << name(forward.first());
    EXPECT_EQ(results->selection().size(), 1) << "Tab into the table chooses its first row";
    QList<QWidget*> backward = walk(true);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    EXPECT_TRUE(std::any_of(forward.begin(), forward.end(),
                            [&](QWidget* w) { return inside(w, window().splitter()->widget(0)); }))
        << "the source list is a stop";

    // A device's browser: the source list, the header's controls and the
    // crumbs are stops both ways.
    app().setSidebarSelection(SidebarItem::device(device->id()));
    auto* browser = qobject_cast<DeviceBrowserView*>(window().router()->currentView());
    ASSERT_NE(browser, nullptr);
    QTest::qWait(50);
    const QList<QWidget*> browserForward = walk(false);
    QList<QWidget*> browserBackward = walk(true);
    std::reverse(browserBackward.begin(), browserBackward.end());
    EXPECT_EQ(browserBackward, browserForward);
    for (QWidget* needed : {static_cast<QWidget*>(browser->rescanButton()), static_cast<QWidget*>(browser->infoButton())})
        EXPECT_TRUE(browserForward.contains(needed)) << name(needed);
    EXPECT_TRUE(std::any_of(browserForward.begin(), browserForward.end(),
                            [&](QWidget* w) { return inside(w, window().splitter()->widget(0)); }));
    EXPECT_GE(browserForward.size(), 6) << "forward Tab cycles through all of the screen";
    GuiTest::writeScreenshots(&window(), "focus-ring");

    // Ctrl+F selects the query, from the field itself too.
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    field->setFocus();
    field->deselect();
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), field->text());
    browser = nullptr;
}

// A volume that mounts while the user types in the search field: the prompt
// shows in the window, and the keys typed next still reach the field.
TEST_F(MainWindowScreens, TheNewDrivePromptDoesNotTakeTheKeyboard)
{
    showWindow();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QLineEdit* field = window().searchField();
    field->setFocus();
    QTest::keyClicks(field, "tax");
    const DetectedVolume card = mounted("Camera Card", dir.file("card"), "card-1");
    app().monitor().setVolumes({card});
    app().handleConnect(card);
    ASSERT_EQ(window().presenter()->shownTrigger(), std::optional(SheetPresenter::Trigger::newVolumePrompt));
    QDialog* prompt = window().presenter()->shownDialog();
    ASSERT_TRUE(waitUntil([&] { return prompt->isVisible(); }));
    EXPECT_FALSE(prompt->isWindow());
    EXPECT_TRUE(window().isActiveWindow());
    QTest::keyClicks(QApplication::focusWidget(), "es");
    EXPECT_EQ(field->text(), "taxes");
    EXPECT_EQ(app().searchText(), "taxes");
    auto* label = prompt->findChild<QLineEdit*>();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->text().contains("es"));
    // The prompt is in view, below the toolbar, and a click reaches it.
    EXPECT_TRUE(window().rect().contains(QRect(prompt->mapTo(&window(), QPoint(0, 0)), prompt->size())));
    GuiTest::writeScreenshots(&window(), "new-drive-prompt");
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(label->hasFocus());
    QTest::keyClick(label, Qt::Key_Escape);
    EXPECT_FALSE(app().newVolumePrompt());
}

// The prompt in the window leaves room for the other sheets: Device Info
// opens over the window while it is up, and when it closes the prompt is
// still there, a second volume still waiting behind it.
TEST_F(MainWindowScreens, SheetsOpenWhileTheNewDrivePromptIsUp)
{
    showWindow();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    const DetectedVolume card = mounted("Camera Card", dir.file("card"), "card-1");
    const DetectedVolume stick = mounted("Stick", dir.file("stick"), "stick-1");
    app().monitor().setVolumes({card, stick});
    app().handleConnect(card);
    app().handleConnect(stick);
    SheetPresenter* presenter = window().presenter();
    QPointer<QDialog> prompt = presenter->promptDialog();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return prompt->isVisible(); }));

    app().setDeviceInfoID(device->id());
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::deviceInfo));
    QDialog* info = presenter->shownDialog();
    ASSERT_NE(info, prompt.data());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(info));
    EXPECT_TRUE(info->isWindow());
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(app().newVolumePrompt()->mountPath, card.mountPath);
    GuiTest::writeScreenshots(&window(), "sheet-over-prompt");
    GuiTest::writeScreenshots(info, "sheet-over-prompt-sheet");

    info->reject();
    EXPECT_FALSE(app().deviceInfoID());
    ASSERT_FALSE(prompt.isNull());
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(presenter->promptDialog(), prompt.data());
    // Answering the prompt brings the next volume's.
    prompt->reject();
    ASSERT_TRUE(waitUntil([&] { return app().newVolumePrompt() && app().newVolumePrompt()->mountPath == stick.mountPath; }));
    ASSERT_NE(presenter->promptDialog(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return presenter->promptDialog()->isVisible(); }));
}

// The columns keep the widths they have while the content changes: other
// screens, the filter bar, the inspector's item.
TEST_F(MainWindowScreens, TheColumnsKeepTheirWidthsAcrossScreens)
{
    showWindow();
    const QList<int> start = window().splitter()->sizes();
    ASSERT_EQ(start.size(), 3);
    EXPECT_EQ(start[0], RootView::sidebarIdeal);
    using K = SidebarItem::Kind;
    const std::function<void()> steps[] = {
        [&] { app().setSidebarSelection(SidebarItem::of(K::search)); },
        [&] { app().setShowFilterBar(true); },
        [&] { app().setSearchText("beach"); },
        [&] { app().setSidebarSelection(SidebarItem::of(K::duplicates)); },
        [&] { app().setSidebarSelection(SidebarItem::of(K::spaceMap)); },
        [&] { app().setSidebarSelection(SidebarItem::of(K::wanted)); },
        [&] { app().setSidebarSelection(SidebarItem::device(device->id())); },
        [&] { app().setSidebarSelection(SidebarItem::of(K::dashboard)); },
    };
    int n = 0;
    for (const auto& step : steps) {
        step();
        QTest::qWait(100);
        EXPECT_EQ(window().splitter()->sizes(), start) << "step " << n;
        ++n;
    }
}

// Whether the widget shows whole inside `area` (both mapped to the window).
bool within(QWidget* widget, QWidget* area, QWidget* window)
{
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QRect a(area->mapTo(window, QPoint(0, 0)), area->size());
    return a.contains(r);
}

// At the default size, with the inspector shown, the screens fit their
// column: the results table's columns, the browser header's summary (its
// date of the last scan) and controls, a banner over it, and the paths of
// duplicate copies deep in a backup's folders.
TEST_F(MainWindowScreens, AtTheDefaultSizeNothingIsCutOrCovered)
{
    auto [backup, backupVolume] = catalogued("Backup", {"uuid:backup"});
    backup->setLocation("Shelf 2");
    device->setLastScanned(QDateTime(QDate(2026, 12, 20), QTime(9, 30), Qt::UTC));
    ASSERT_TRUE(app().container().save());
    app().refreshDeviceCache();
    const int64_t scanNo = app().store().newScanNo(backup->idText());
    QList<ItemRecord> copies;
    for (const char* path : {"Backups/2019/Family members/Holidays/tower.jpg", "Backups/2020/Family members/Holidays/tower.jpg"}) {
        ItemRecord r = itemRecord(backup->idText(), backupVolume->idText(), path, ItemKind::image, 3'000'000);
        r.hash = "sha256:tower";
        copies << r;
    }
    copies << itemRecord(backup->idText(), backupVolume->idText(), "Backups/IMG_20190614_family_reunion_panorama.jpg",
                         ItemKind::image, 2'000'000);
    app().store().writeBatch(copies, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
    app().monitor().setVolumes({mounted("Photos", mountPath, "photos")});
    app().setShowInspector(true);
    showWindow();
    ASSERT_EQ(window().size(), QSize(1360, 820));
    ContentColumn* column = window().contentColumn();
    using K = SidebarItem::Kind;

    // The results table: every shown column inside the table, none below its minimum.
    app().setSearchText("kind:image");
    app().setSidebarSelection(SidebarItem::of(K::search));
    auto* results = qobject_cast<ResultsView*>(window().router()->currentView());
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(waitUntil([&] { return results->visibleRows().size() >= 4; }, 10000));
    window().completer()->popup()->hide();
    QTest::qWait(50);
    auto* table = qobject_cast<QTreeView*>(results->tableView());
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->header();
    EXPECT_LE(header->length(), table->viewport()->width());
    EXPECT_FALSE(header->isSectionHidden(int(ResultsRules::Column::availability)));
    for (int c = 0; c < header->count(); ++c) {
        if (!header->isSectionHidden(c)) {
            EXPECT_GE(header->sectionSize(c), ResultsRules::columnInfo(ResultsRules::Column(c)).minWidth) << c;
        }
    }
    GuiTest::writeScreenshots(&window(), "results-in-window");
    // The grid: a long file name breaks between its words.
    results->setViewMode(ResultsViewMode::grid);
    QTest::qWait(50);
    GuiTest::writeScreenshots(&window(), "grid-in-window");
    results->setViewMode(ResultsViewMode::table);
    QTest::qWait(50);
    table = qobject_cast<QTreeView*>(results->tableView());
    ASSERT_NE(table, nullptr);
    header = table->header();
    // A width the user gives a column stays when the window changes; the
    // columns the user never sized share what is left of the table, after
    // the resize, after a column moves and as the window narrows.
    const int kind = int(ResultsRules::Column::kind), deviceColumn = int(ResultsRules::Column::device);
    const std::function<void()> steps[] = {
        [&] { header->resizeSection(kind, 150); },
        [&] { window().resize(1500, 820); },
        [&] { window().resize(1360, 820); },
        [&] { header->moveSection(header->visualIndex(deviceColumn), 1); },
        [&] { window().resize(1300, 820); },
    };
    for (int step = 0; step < int(std::size(steps)); ++step) {
        steps[step]();
        QTest::qWait(50);
        EXPECT_EQ(header->sectionSize(kind), 150) << "step " << step;
        EXPECT_LE(header->length(), table->viewport()->width()) << "step " << step;
        for (int c = 0; c < header->count(); ++c) {
            if (!header->isSectionHidden(c)) {
                EXPECT_GE(header->sectionSize(c), ResultsRules::columnInfo(ResultsRules::Column(c)).minWidth) << c;
            }
        }
    }
    GuiTest::writeScreenshots(&window(), "results-user-column-width");
    window().resize(1360, 820);
    QTest::qWait(50);

    // The device's browser: the summary whole, every control whole and in view.
    app().setSidebarSelection(SidebarItem::device(device->id()));
    auto* browser = qobject_cast<DeviceBrowserView*>(window().router()->currentView());
    ASSERT_NE(browser, nullptr);
    QTest::qWait(50);
    ASSERT_TRUE(browser->ejectButton()->isVisible());
    QList<QWidget*> controls{browser->rescanButton(), browser->ejectButton(), browser->infoButton(),
                             browser->removedSwitch()};
    for (QWidget* w : controls) {
        EXPECT_TRUE(within(w, column, &window())) << w->metaObject()->className();
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className();
    }
    QLabel* summary = nullptr;
    for (QLabel* l : browser->findChildren<QLabel*>())
        if (QString(l->text()).replace(QChar(0xA0), ' ').contains("last scanned"))
            summary = l;
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(browser->headerSummary().endsWith("last scanned Dec 20, 2026")) << browser->headerSummary().toStdString();
    EXPECT_TRUE(within(summary, column, &window()));
    const QFontMetrics fm(summary->font());
    for (const QString& part : browser->headerSummary().split(" - "))
        EXPECT_LE(fm.horizontalAdvance(part), summary->width()) << part.toStdString();
    if (summary->wordWrap())
        EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));
    else
        EXPECT_LE(fm.horizontalAdvance(summary->text()), summary->width());
    GuiTest::writeScreenshots(&window(), "browser-in-window");

    // The banner after an eject leaves the header's controls uncovered.
    ConnectionBanner ejected;
    ejected.deviceID = device->id();
    ejected.message = "\"Photos\" was ejected. You can disconnect it now.";
    app().setBanner(ejected);
    QTest::qWait(50);
    BannerView* banner = window().banner();
    ASSERT_TRUE(banner->isVisible());
    const QRect bannerRect(banner->mapTo(&window(), QPoint(0, 0)), banner->size());
    for (QWidget* w : controls << summary) {
        if (!w->isVisible())
            continue;
        const QRect r(w->mapTo(&window(), QPoint(0, 0)), w->size());
        EXPECT_FALSE(bannerRect.intersects(r)) << w->metaObject()->className();
        EXPECT_TRUE(within(w, column, &window())) << w->metaObject()->className();
    }
    GuiTest::writeScreenshots(&window(), "browser-ejected-banner");
    app().setBanner(std::nullopt);

    // The duplicates: each copy's path whole beside its availability.
    app().setSidebarSelection(SidebarItem::of(K::duplicates));
    auto* duplicates = qobject_cast<DuplicatesView*>(window().router()->currentView());
    ASSERT_NE(duplicates, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !duplicates->model().loading() && duplicates->model().rowCount() == 1; }, 10000));
    const QModelIndex group = duplicates->model().index(0, 0);
    const QRect groupRow = duplicates->tree()->visualRect(group);
    QTest::mouseClick(duplicates->tree()->viewport(), Qt::LeftButton, {},
                      QPoint(groupRow.left() - duplicates->tree()->indentation() / 2, groupRow.center().y()));
    ASSERT_TRUE(waitUntil([&] { return duplicates->model().rowCount(group) == 2; }, 10000));
    QTest::qWait(50);
    // The inspector closed and opened again: the rows follow the width.
    app().setShowInspector(false);
    QTest::qWait(50);
    app().setShowInspector(true);
    QTest::qWait(50);
    for (int r = 0; r < 2; ++r) {
        QWidget* member = duplicates->tree()->indexWidget(duplicates->model().index(r, 0, group));
        ASSERT_NE(member, nullptr);
        QLabel* path = nullptr;
        for (QLabel* l : member->findChildren<QLabel*>())
            if (l->toolTip().startsWith("/Backups/"))
                path = l;
        ASSERT_NE(path, nullptr) << r;
        EXPECT_EQ(path->text(), path->toolTip()) << r;
        EXPECT_TRUE(within(member, duplicates->tree()->viewport(), &window())) << r;
    }
    GuiTest::writeScreenshots(&window(), "duplicates-in-window");
}

// A saved column layout, as this build writes it and as builds before the
// columns shared the table wrote it (every column's width, most of them the
// table's own): the user's width, the order and the hidden columns come
// back, and the other columns share the rest of the table.
TEST_F(MainWindowScreens, ASavedColumnLayoutComesBackAndTheOtherColumnsShareTheTable)
{
    struct Case {
        const char* name;
        QByteArray record;
    } cases[] = {
        {"every column's width",
         R"({"columns":[{"id":"name","width":280,"hidden":false},{"id":"device","width":150,"hidden":false},)"
         R"({"id":"kind","width":150,"hidden":false},{"id":"size","width":80,"hidden":false},)"
         R"({"id":"modified","width":150,"hidden":false},{"id":"path","width":0,"hidden":true},)"
         R"({"id":"availability","width":260,"hidden":false}]})"},
        {"the user's widths",
         R"({"columns":[{"id":"name","hidden":false},{"id":"device","hidden":false},)"
         R"({"id":"kind","width":150,"hidden":false},{"id":"size","hidden":false},{"id":"modified","hidden":false},)"
         R"({"id":"path","hidden":true},{"id":"availability","hidden":false}],"userWidths":true})"},
    };
    using C = ResultsRules::Column;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().defaults().setJsonData(DisplayPrefs::columnCustomizationKey, c.record);
        showWindow();
        ASSERT_EQ(window().size(), QSize(1360, 820));
        app().setSearchText("kind:image");
        app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
        auto* results = qobject_cast<ResultsView*>(window().router()->currentView());
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !results->visibleRows().isEmpty(); }, 10000));
        window().completer()->popup()->hide();
        QTest::qWait(50);
        auto* table = qobject_cast<QTreeView*>(results->tableView());
        ASSERT_NE(table, nullptr);
        QHeaderView* header = table->header();
        EXPECT_EQ(header->visualIndex(int(C::device)), 1);
        EXPECT_EQ(header->visualIndex(int(C::kind)), 2);
        EXPECT_TRUE(header->isSectionHidden(int(C::path)));
        EXPECT_EQ(header->sectionSize(int(C::kind)), 150);
        EXPECT_LE(header->length(), table->viewport()->width());
        EXPECT_LT(header->sectionSize(int(C::availability)), ResultsRules::columnInfo(C::availability).idealWidth);
        // Moving a column keeps the record to the user's width alone.
        header->moveSection(header->visualIndex(int(C::size)), 1);
        QTest::qWait(50);
        const auto stored = ColumnLayout::fromJson(app().defaults().jsonData(DisplayPrefs::columnCustomizationKey).value_or(""));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->userWidths);
        for (const ColumnLayout::Column& column : stored->columns)
            EXPECT_EQ(column.width, column.id == "kind" ? std::optional(150) : std::nullopt) << column.id.toStdString();
        EXPECT_LE(header->length(), table->viewport()->width());
        root.reset();
        QApplication::processEvents();
    }
}

TEST_F(MainWindowScreens, TheSyntaxAndAdvancedSheetsOpenFromTheirTriggersAndCloseThem)
{
    showWindow();
    SheetPresenter* presenter = window().presenter();

    app().setShowSearchSyntax(true);
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::searchSyntax));
    QDialog* sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* syntax = sheet->findChild<SearchSyntaxView*>();
    ASSERT_NE(syntax, nullptr);
    EXPECT_TRUE(syntax->isVisible());
    EXPECT_EQ(sheet->size(), QSize(620, 560));
    QTest::mouseClick(syntax->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(app().showSearchSyntax());
    EXPECT_FALSE(presenter->shownTrigger());

    // The toolbar's button sets the trigger; Escape in the sheet clears it.
    window().findChild<QAction*>("advancedSearchAction")->trigger();
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::advancedSearch));
    sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* advanced = sheet->findChild<AdvancedSearchSheet*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_EQ(sheet->windowTitle(), "Advanced Search");
    EXPECT_EQ(sheet->size(), QSize(780, 560));
    advanced->queryField()->setFocus();
    QTest::keyClick(advanced->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(app().showAdvancedSearch());
    EXPECT_FALSE(presenter->shownTrigger());

    // Editing a smart folder: its query in the sheet; Cancel clears the id.
    auto* saved = new SavedSearch("Big photos", "kind:image size:>10MB");
    app().container().insert(saved);
    ASSERT_TRUE(app().container().save());
    app().setEditingSavedSearchID(saved->id());
    ASSERT_EQ(presenter->shownTrigger(), std::optional(SheetPresenter::Trigger::editSavedSearch));
    sheet = presenter->shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    advanced = sheet->findChild<AdvancedSearchSheet*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Edit Smart Folder");
    EXPECT_EQ(advanced->queryField()->text(), "kind:image size:>10MB");
    QPushButton* cancel = nullptr;
    for (QPushButton* b : advanced->findChildren<QPushButton*>())
        if (b->text() == "Cancel")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(app().editingSavedSearchID());
    EXPECT_FALSE(presenter->shownTrigger());
}

TEST_F(MainWindowScreens, TheBannerSitsOverTheTopOfTheContent)
{
    showWindow();
    ConnectionBanner b;
    b.deviceID = device->id();
    b.message = "Photos connected. Scan it now?";
    b.offersRescan = true;
    app().setBanner(b);
    QTest::qWait(20);
    BannerView* banner = window().banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->rescanButton()->isVisible());
    EXPECT_EQ(banner->y(), 8);
    const int centre = banner->geometry().center().x();
    EXPECT_NEAR(centre, window().contentColumn()->width() / 2, 2);
    GuiTest::writeScreenshots(&window(), "banner");
}

TEST_F(MainWindowScreens, ADroppedFolderReachesTheCoresDropHandling)
{
    showWindow();
    const QString folder = dir.file("Incoming");
    ASSERT_TRUE(QDir().mkpath(folder));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    ContentColumn* column = window().contentColumn();
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &enter);
    ASSERT_TRUE(column->overlay()->isVisible());
    GuiTest::writeScreenshots(&window(), "drop-overlay");

    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The folder's file system is no drive the (empty) drive monitor knows,
    // so the core's folder handling answers with its alert.
    EXPECT_TRUE(waitUntil([&] { return app().alert().has_value(); }, 10000));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Volume not recognised"));
}

// The top-level windows on the X server and their titles.
QList<std::pair<xcb_window_t, QString>> topWindows()
{
    QList<std::pair<xcb_window_t, QString>> windows;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return windows;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            if (name) {
                windows.append({children[i], QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                                               xcb_get_property_value_length(name))});
                free(name);
            }
        }
        free(tree);
    }
    xcb_disconnect(c);
    return windows;
}

// The main window of the program: the largest shown one whose title ends in
// its name (its first-run sheet is another).
std::optional<xcb_window_t> programWindow()
{
    std::optional<xcb_window_t> found;
    int largest = 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return found;
    }
    for (const auto& [id, title] : topWindows()) {
        if (!title.endsWith("Quillmarsh"))
            continue;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        xcb_get_geometry_reply_t* g = shown ? xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr) : nullptr;
        const int area = g ? g->width * g->height : 0;
        free(g);
        if (area > largest) {
            largest = area;
            found = id;
        }
    }
    xcb_disconnect(c);
    return found;
}

// The mean lightness (0 to 255) of what the window shows on the X server,
// or -1 when it cannot be read.
int meanLightness(xcb_window_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int mean = -1;
    if (!xcb_connection_has_error(c)) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (g && g->width > 0 && g->height > 0) {
            xcb_get_image_reply_t* image = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, g->width, g->height, ~0u), nullptr);
            if (image && g->depth >= 24) {
                const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
                const int count = xcb_get_image_data_length(image) / 4;
                qint64 sum = 0;
                for (int i = 0; i < count; ++i)
                    sum += QColor::fromRgb(px[i]).lightness();
                mean = count > 0 ? int(sum / count) : -1;
            }
            free(image);
        }
        free(g);
    }
    xcb_disconnect(c);
    return mean;
}

// The desktop portal's Settings interface as far as the program reads it:
// "color-scheme" of "org.freedesktop.appearance", answered as the portal
// does (Read wraps the value in a second variant) and announced on change.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    explicit FakeSettingsPortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    void setScheme(uint scheme)
    {
        scheme_ = scheme;
        QDBusMessage changed = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                          "org.freedesktop.portal.Settings", "SettingChanged");
        changed << QString("org.freedesktop.appearance") << QString("color-scheme")
                << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(changed);
    }
    int reads = 0;

    QString introspect(const QString&) const override
    {
        return R"(<interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface>)";
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.portal.Settings" || message.member() != "Read")
            return false;
        const QVariantList args = message.arguments();
        ++reads;
        if (args.value(0).toString() != "org.freedesktop.appearance" || args.value(1).toString() != "color-scheme") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
            return true;
        }
        const QDBusVariant inner(QVariant::fromValue(QDBusVariant(scheme_)));
        connection.send(message.createReply(QVariant::fromValue(inner)));
        return true;
    }

private:
    QDBusConnection bus_;
    uint scheme_ = 1;
};

TEST(MainWindowProgram, TheWindowFollowsTheDesktopsLightOrDarkPreference)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    QDBusConnection portalBus = bus.connect("fake-portal");
    ASSERT_TRUE(portalBus.isConnected());
    FakeSettingsPortal portal(portalBus);
    ASSERT_TRUE(portalBus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));

    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    auto p = startQuillmarsh(home.path(), {"-catalogLocation", home.file("Catalog")}, env);
    std::optional<xcb_window_t> window;
    int lightness = -1;
    // The desktop prefers dark: the window turns dark once the answer is in
    // (a window not painted yet is black: the dark palette is not).
    const bool dark = waitUntil(
        [&] {
            window = programWindow();
            lightness = window ? meanLightness(*window) : -1;
            return (portal.reads > 0 && lightness >= 20 && lightness < 100) || p->state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(dark && p->state() == QProcess::Running)
        << "lightness " << lightness << "; " << p->readAllStandardError().toStdString();
    EXPECT_GE(portal.reads, 1);
    // The user switches the desktop to light: the window follows at once.
    if (window) {
        portal.setScheme(2);
        EXPECT_TRUE(waitUntil([&] { return (lightness = meanLightness(*window)) > 170; }, 10000))
            << "lightness " << lightness << "; " << p->readAllStandardError().toStdString();
        portal.setScheme(1);
        EXPECT_TRUE(waitUntil([&] { return (lightness = meanLightness(*window)) >= 20 && lightness < 100; }, 10000))
            << "lightness " << lightness;
    }
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
}

TEST(MainWindowProgram, QuillmarshWithoutACommandOpensItsWindow)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus"));
    auto p = startQuillmarsh(home.path(), {"-catalogLocation", home.file("Catalog")}, env);
    const bool shown = waitUntil([&] { return programWindow().has_value() || p->state() == QProcess::NotRunning; },
                                 20000);
    EXPECT_TRUE(shown && p->state() == QProcess::Running) << p->readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file("Catalog/catalog.sqlite")));
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
