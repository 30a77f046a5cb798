// The real device browser under X on the fixture device: QTest clicks a
// chevron and the folder's children appear, double-clicks a folder to enter
// it and clicks the device crumb to go back; then the outline with an open
// folder, a removed item and a snapshot count, and the columns three deep.
// Writes the browser-outline and browser-columns screenshots.
#include "BrowserFixture.h"

#include "ActiveScan.h"
#include "BreadcrumbBar.h"
#include "BrowserOutline.h"
#include "BrowserTreeModel.h"
#include "ColumnBrowserView.h"
#include "ColumnChain.h"
#include "ColumnTreeModel.h"
#include "DeviceBrowserView.h"
#include "DisplayPrefs.h"
#include "ScanCoordinator.h"
#include "RenderedContrast.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SymbolIcons.h"

#include <QAbstractItemModelTester>
#include <QColumnView>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Drives a shown DeviceBrowserView with synthetic mouse and key events and checks the models
// behind it after each step. SetUp builds the fixture catalog first and the view second, and both
// are shared by the helpers and the tests. A step finds a row by its path, clicks the rectangle
// the view reports for it, turns the event loop until the model shows the new state, and then
// settles. Listings arrive asynchronously, so indexes and rectangles are looked up again after a
// change instead of being kept. Tests on other devices move the same view with setDeviceID.
class BrowserScreens : public BrowserFixture {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp before the view exists and the test body does not run.
        // TearDown still does, where resetting the empty pointer does nothing.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        registerScreens();
        SymbolIcons::useInstalledTheme();
        archive = fixtureDevice();
        // Written before the view is built, so its first listing can already carry the count of 3.
        sql(QStringLiteral("UPDATE items SET snap_count=3 WHERE path='Photos/market.jpg'"));
        browser = std::make_unique<DeviceBrowserView>(app(), archive->id());
        browser->resize(960, 560);
        browser->show();
        // Clicks are aimed at rectangles the view computes, so the window must be laid out on
        // screen first. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        settle();
    }
    void TearDown() override
    {
        browser.reset();
        QApplication::processEvents();
    }
    void settle()
    {
        // The first turn lets a posted reload begin; without it isLoading() could still be false
        // and the wait would end at once. The last turn delivers what the finished load posted.
        // The result of the wait is not checked here, so a timeout shows up only in the checks
        // that follow.
        QCoreApplication::processEvents();
        turnUntil([&] { return !browser->model().isLoading(); });
        QCoreApplication::processEvents();
    }
    QModelIndex rowIndex(const QString& path)
    {
        // Searches only the rows the outline currently shows, so a child is found only while its
        // folder is open. A miss marks the test as failed without stopping it, even inside a
        // turnUntil condition, so a path polled there has to stay listed during the wait. The
        // invalid index returned then means the root to a Qt model.
        for (const BrowserRow& r : browser->outlineModel()->visibleRows())
            if (r.row.path == path)
                return browser->outlineModel()->indexOfId(r.row.id);
        ADD_FAILURE() << path.toStdString();
        return {};
    }

    Device* archive = nullptr;
    std::unique_ptr<DeviceBrowserView> browser;
};

TEST_F(BrowserScreens, ChevronOpensAFolderDoubleClickEntersOneTheCrumbGoesBack)
{
    BrowserOutline* outline = browser->outline();
    ASSERT_NE(outline, nullptr);
    // In Fatal mode the tester aborts the program as soon as the model breaks the item model
    // contract, so every insertion and removal below is checked as it happens.
    QAbstractItemModelTester tester(browser->outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex photos = rowIndex("Photos");
    EXPECT_EQ(browser->outlineModel()->rowCount(photos), 0);
    // chevronRect() and visualRect() are in viewport coordinates, so the events go to the viewport
    // and not to the outline itself.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->chevronRect(photos).center());
    // The index is fetched again on each turn, because the one taken before the click may no
    // longer be valid once the model has changed.
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 2; }));
    // The browser model's set of open paths and the tree view's own expansion are separate states,
    // and both have to follow the click.
    EXPECT_TRUE(browser->model().expanded().contains("Photos"));
    EXPECT_TRUE(outline->isExpanded(rowIndex("Photos")));

    // The chevron again closes it.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->chevronRect(rowIndex("Photos")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 0; }));

    // Taken only after Photos has closed again, since opening or closing a folder can move the
    // rows below it.
    const QRect docs = outline->visualRect(rowIndex("docs"));
    // The tree takes a double-click for a press unless it lands on the row pressed last.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    // The path can change while the listing is still on its way, so the wait asks for both the new
    // path and an idle model.
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath() == "docs" && !browser->model().isLoading(); }));
    settle();
    ASSERT_EQ(browser->outlineModel()->rowCount(), 1);
    // One crumb for the device and one for docs.
    ASSERT_EQ(browser->breadcrumb()->crumbButtons().size(), 2);

    QTest::mouseClick(browser->breadcrumb()->crumbButtons().front(), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath().isEmpty() && !browser->model().isLoading(); }));
    settle();
    EXPECT_EQ(browser->outlineModel()->rowCount(), 8);
}

TEST_F(BrowserScreens, OutlineAndColumnsScreenshots)
{
    // Switched on before any folder is opened, and settled, so the chevron clicks land on rows
    // that no longer move because of this reload.
    browser->model().setIncludeRemoved(true);
    settle();
    QTest::mouseClick(browser->outline()->viewport(), Qt::LeftButton, {},
                      browser->outline()->chevronRect(rowIndex("Photos")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 2; }));
    // Photos/2021 becomes a visible row only when Photos is open, so this click has to come after
    // the wait above.
    QTest::mouseClick(browser->outline()->viewport(), Qt::LeftButton, {},
                      browser->outline()->chevronRect(rowIndex("Photos/2021")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos/2021")) == 2; }));
    browser->outline()->selectionModel()->select(rowIndex("Photos/market.jpg"),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->path, "Photos/market.jpg");
    GuiTest::writeScreenshots(browser.get(), "browser-outline");
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(browser.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }

    // The columns are asked for after the mode switch, and their root listing is waited for
    // separately below.
    browser->setMode(BrowserMode::columns);
    ColumnBrowserView* columns = browser->columns();
    ASSERT_NE(columns, nullptr);
    ColumnTreeModel& tree = columns->treeModel();
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(turnUntil([&] { return tree.rowCount() > 0; }));
    auto* view = static_cast<QColumnView*>(columns->columnView());
    // Clicks the row in the column that lists it, as a user would, once
    // the view shows that column.
    auto pick = [&](int column, const QString& path) {
        // at() needs an existing column, which is why the calls below wait for the chain to grow
        // before picking from the next one.
        for (const CatalogRow& r : columns->chain().columns().at(column).rows) {
            if (r.path != path)
                continue;
            const QModelIndex target = tree.indexOf(column, r.id);
            QAbstractItemView* shown = nullptr;
            // QColumnView shows each column in a list view of its own, rooted at the parent of the
            // rows it lists. For Photos/2021 that root is the index of Photos; for a row of column
            // 0 it is the invalid index. The list may appear some turns after the chain has grown,
            // hence the wait.
            turnUntil([&] {
                for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>())
                    if (list->rootIndex() == target.parent() && list->isVisible())
                        shown = list;
                return shown != nullptr;
            });
            // A fatal assertion inside the lambda leaves only the lambda, so the test itself goes
            // on to its next wait.
            ASSERT_NE(shown, nullptr) << path.toStdString();
            QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualRect(target).center());
            return;
        }
        ADD_FAILURE() << path.toStdString();
    };
    // Picking a folder adds a column for its children, so the chain grows from 1 to 2 to 3. The
    // last pick is a file, which is only selected and inspected.
    pick(0, "Photos");
    ASSERT_TRUE(turnUntil([&] { return columns->chain().columns().size() == 2; }));
    pick(1, "Photos/2021");
    ASSERT_TRUE(turnUntil([&] { return columns->chain().columns().size() == 3; }));
    pick(2, "Photos/2021/beach.jpg");
    QApplication::processEvents();
    EXPECT_TRUE(view->selectionModel()->isSelected(tree.indexOf(2, app().inspectedItem()->id)));
    EXPECT_EQ(app().inspectedItem()->path, "Photos/2021/beach.jpg");
    // Three columns are open, yet the browser's folder is still the root: picking in columns moves
    // the chain, not currentPath().
    EXPECT_EQ(browser->model().currentPath(), QString());
    GuiTest::writeScreenshots(browser.get(), "browser-columns");
}

// The bar is on screen with a crumb per level: the device, then each folder.
void expectBar(DeviceBrowserView& browser, const QStringList& folders)
{
    BreadcrumbBar* bar = browser.breadcrumb();
    ASSERT_TRUE(bar->isVisible());
    // A bar can count as visible and still be squeezed flat, so its height is checked too, as is
    // that of each crumb.
    EXPECT_GT(bar->height(), 10);
    const QList<QWidget*> crumbs = bar->crumbButtons();
    // Fatal because the loop indexes folders by crumb. With Projects and 2024 there must be 3
    // crumbs, and crumb 2 is compared with folders[1], which is 2024. The text of crumb 0, the
    // device, is not compared.
    ASSERT_EQ(crumbs.size(), folders.size() + 1);
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        EXPECT_TRUE(crumbs[i]->isVisible()) << i;
        EXPECT_GT(crumbs[i]->height(), 10) << i;
        if (i > 0)
            EXPECT_EQ(static_cast<QToolButton*>(crumbs[i])->text(), folders[i - 1]);
    }
}

// A device catalogued by one folder of it (as Add Folder to Catalog does) is
// browsed from its root down to the files of that folder, the breadcrumb
// bar present at every level; Backspace and Alt+Up go back up, and the bar
// follows every step.
TEST_F(BrowserScreens, AFolderScannedAloneIsBrowsedFromTheRoot)
{
    // Other/skip.txt lies outside the folder that gets scanned, so it must not turn up in the
    // browser later.
    const QString mountPath = dir.file("mnt/work");
    ASSERT_TRUE(QDir().mkpath(mountPath + "/Projects/2024/Report"));
    ASSERT_TRUE(QDir().mkpath(mountPath + "/Other"));
    for (const char* f : {"Projects/2024/Report/summary.txt", "Projects/2024/Report/figures.csv", "Other/skip.txt"}) {
        QFile file(mountPath + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    Device* work = device("Work Drive");
    VolumeRecord* volume = work->volumes().first();
    app().setVolumeMounts({{volume->id(), mountPath}});
    app().setOnlineDeviceIDs({work->id()});
    ASSERT_TRUE(app().requestScan(*work, volume, "Projects/2024/Report", false));
    ASSERT_TRUE(turnUntil([&] {
        const QList<ActiveScan*>& scans = app().scans().scans();
        // all_of is true for an empty list, so without the isEmpty() test the wait could end
        // before the scan is listed. An ended scan may also have failed; the listings below show
        // whether it cataloged the files.
        return !scans.isEmpty() &&
               std::all_of(scans.cbegin(), scans.cend(), [](const ActiveScan* a) { return a->state().isEnded(); });
    }));

    // The view has been on the fixture device since SetUp and moves here only once the scan has
    // ended.
    browser->setDeviceID(work->id());
    settle();
    const QStringList levels{"Projects", "2024", "Report"};
    // Runs 4 times for 3 folders. Depth 0 checks the root and enters Projects, depth 1 enters
    // Projects/2024, depth 2 enters Projects/2024/Report, and depth 3 checks that last level and
    // stops.
    for (qsizetype depth = 0; depth <= levels.size(); ++depth) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(browser->contentState(), DeviceBrowserRules::Content::rows) << "no empty folder on the way";
        ASSERT_NE(browser->outline(), nullptr);
        QApplication::processEvents();
        expectBar(*browser, levels.mid(0, depth));
        GuiTest::writeScreenshots(browser.get(), depth == 0 ? QStringLiteral("browser-subfolder-root")
                                                           : QStringLiteral("browser-subfolder-") + levels[depth - 1]);
        if (depth == levels.size())
            break;
        ASSERT_EQ(browser->outlineModel()->rowCount(), 1) << "only the way to the scanned folder";
        const QString path = levels.mid(0, depth + 1).join('/');
        const QRect at = browser->outline()->visualRect(rowIndex(path));
        QTest::mouseClick(browser->outline()->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(browser->outline()->viewport(), Qt::LeftButton, {}, at.center());
        ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath() == path && !browser->model().isLoading(); }));
        settle();
    }
    QStringList names;
    for (const BrowserRow& r : browser->outlineModel()->visibleRows())
        names << r.row.name;
    // Sorted so that the comparison does not depend on the order of the listing.
    names.sort();
    EXPECT_EQ(names, QStringList({"figures.csv", "summary.txt"}));

    // Up a level from the keyboard, the bar following.
    browser->activateWindow();
    // A widget receives the keyboard focus only while its window is active, so the activation is
    // waited for before setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser.get()));
    browser->outline()->setFocus();
    QTest::keyClick(browser->outline(), Qt::Key_Backspace);
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath() == "Projects/2024" && !browser->model().isLoading(); }));
    settle();
    expectBar(*browser, {"Projects", "2024"});
    QTest::keyClick(browser->outline(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath() == "Projects" && !browser->model().isLoading(); }));
    settle();
    expectBar(*browser, {"Projects"});
    // The display setting hides the bar and brings it back.
    app().display().setShowPathBar(false);
    // Visibility is read after an event turn, and the bar must come back with the crumbs of the
    // current folder.
    QApplication::processEvents();
    EXPECT_FALSE(browser->breadcrumb()->isVisible());
    app().display().setShowPathBar(true);
    QApplication::processEvents();
    expectBar(*browser, {"Projects"});
    // A crumb click, too.
    QTest::mouseClick(browser->breadcrumb()->crumbButtons().front(), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath().isEmpty() && !browser->model().isLoading(); }));
    settle();
    expectBar(*browser, {});
}

// Show in Device on an item far down a long folder scrolls it into view.
TEST_F(BrowserScreens, ABrowseTargetIsScrolledIntoView)
{
    Device* big = device("Big Drive");
    const QString id = big->idText(), v = volumeOf(big);
    // Numbers are padded to three digits, 7 giving "file 007.txt", so sorting by name is also
    // numeric order and file 280 lies far below what a window 560 pixels high can show.
    QList<ItemRecord> many;
    for (int i = 0; i < 300; ++i)
        many << item(id, v, QStringLiteral("file %1.txt").arg(i, 3, 10, QLatin1Char('0')), ItemKind::text);
    write(many);
    const int64_t target = app().store().existingChildren(id, v, QString()).value("file 280.txt").id;
    // value() returns a default record for a name that is not found, so the id is checked before
    // it is used as the target.
    ASSERT_GT(target, 0);
    // Set before the device switch, so the view finds the target waiting when it opens the device.
    // result() blocks until the store has answered.
    app().setPendingBrowseTarget(*app().store().item(target).result());
    browser->setDeviceID(big->id());
    // outline() is tested first because the view may have no table yet while the rows are loading.
    ASSERT_TRUE(turnUntil([&] { return browser->outline() && browser->outlineModel()->rowCount() == 300; }));
    settle();
    QApplication::processEvents();
    EXPECT_EQ(browser->selection(), QSet<int64_t>{target});
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->id, target);
    const QRect row = browser->outline()->visualRect(browser->outlineModel()->indexOfId(target));
    // The middle of the row decides, so a row slightly cut off at the edge still counts as in
    // view.
    EXPECT_TRUE(browser->outline()->viewport()->rect().contains(row.center()))
        << "row at " << row.y() << ", viewport " << browser->outline()->viewport()->height();
}

} // namespace
} // namespace qm::test
