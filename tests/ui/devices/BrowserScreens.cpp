// The real device browser under X on the fixture device: QTest clicks a
// chevron and the folder's children appear, double-clicks a folder to enter
// it and clicks the device crumb to go back; then the outline with an open
// folder, a removed item and a snapshot count, and the columns three deep.
// Writes the browser-outline and browser-columns screenshots.
#include "BrowserFixture.h"

#include "BreadcrumbBar.h"
#include "BrowserOutline.h"
#include "BrowserTreeModel.h"
#include "ColumnBrowserView.h"
#include "ColumnChain.h"
#include "ColumnTreeModel.h"
#include "DeviceBrowserView.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SymbolIcons.h"

#include <QAbstractItemModelTester>
#include <QColumnView>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class BrowserScreens : public BrowserFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        registerScreens();
        SymbolIcons::useInstalledTheme();
        archive = fixtureDevice();
        sql(QStringLiteral("UPDATE items SET snap_count=3 WHERE path='Photos/market.jpg'"));
        browser = std::make_unique<DeviceBrowserView>(app(), archive->id());
        browser->resize(960, 560);
        browser->show();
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
        QCoreApplication::processEvents();
        turnUntil([&] { return !browser->model().isLoading(); });
        QCoreApplication::processEvents();
    }
    QModelIndex rowIndex(const QString& path)
    {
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
    QAbstractItemModelTester tester(browser->outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex photos = rowIndex("Photos");
    EXPECT_EQ(browser->outlineModel()->rowCount(photos), 0);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->chevronRect(photos).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 2; }));
    EXPECT_TRUE(browser->model().expanded().contains("Photos"));
    EXPECT_TRUE(outline->isExpanded(rowIndex("Photos")));

    // The chevron again closes it.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->chevronRect(rowIndex("Photos")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 0; }));

    const QRect docs = outline->visualRect(rowIndex("docs"));
    // The tree takes a double-click for a press unless it lands on the row pressed last.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, docs.center());
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath() == "docs" && !browser->model().isLoading(); }));
    settle();
    ASSERT_EQ(browser->outlineModel()->rowCount(), 1);
    ASSERT_EQ(browser->breadcrumb()->crumbButtons().size(), 2);

    QTest::mouseClick(browser->breadcrumb()->crumbButtons().front(), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return browser->model().currentPath().isEmpty() && !browser->model().isLoading(); }));
    settle();
    EXPECT_EQ(browser->outlineModel()->rowCount(), 8);
}

TEST_F(BrowserScreens, OutlineAndColumnsScreenshots)
{
    browser->model().setIncludeRemoved(true);
    settle();
    QTest::mouseClick(browser->outline()->viewport(), Qt::LeftButton, {},
                      browser->outline()->chevronRect(rowIndex("Photos")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos")) == 2; }));
    QTest::mouseClick(browser->outline()->viewport(), Qt::LeftButton, {},
                      browser->outline()->chevronRect(rowIndex("Photos/2021")).center());
    ASSERT_TRUE(turnUntil([&] { return browser->outlineModel()->rowCount(rowIndex("Photos/2021")) == 2; }));
    browser->outline()->selectionModel()->select(rowIndex("Photos/market.jpg"),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->path, "Photos/market.jpg");
    GuiTest::writeScreenshots(browser.get(), "browser-outline");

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
        for (const CatalogRow& r : columns->chain().columns().at(column).rows) {
            if (r.path != path)
                continue;
            const QModelIndex target = tree.indexOf(column, r.id);
            QAbstractItemView* shown = nullptr;
            turnUntil([&] {
                for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>())
                    if (list->rootIndex() == target.parent() && list->isVisible())
                        shown = list;
                return shown != nullptr;
            });
            ASSERT_NE(shown, nullptr) << path.toStdString();
            QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualRect(target).center());
            return;
        }
        ADD_FAILURE() << path.toStdString();
    };
    pick(0, "Photos");
    ASSERT_TRUE(turnUntil([&] { return columns->chain().columns().size() == 2; }));
    pick(1, "Photos/2021");
    ASSERT_TRUE(turnUntil([&] { return columns->chain().columns().size() == 3; }));
    pick(2, "Photos/2021/beach.jpg");
    QApplication::processEvents();
    EXPECT_TRUE(view->selectionModel()->isSelected(tree.indexOf(2, app().inspectedItem()->id)));
    EXPECT_EQ(app().inspectedItem()->path, "Photos/2021/beach.jpg");
    EXPECT_EQ(browser->model().currentPath(), QString());
    GuiTest::writeScreenshots(browser.get(), "browser-columns");
}

} // namespace
} // namespace qm::test
