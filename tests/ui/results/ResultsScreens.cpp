// The results pane in the real window under Xvfb on a fixture catalog:
// typing into the toolbar field fills the table, a click on the "Size"
// header searches again by size, "Show in Device" from the context menu
// selects the device; each presentation and the search help are written as
// screenshots in both palettes.
#include "ResultsFixture.h"

#include "ContentRouter.h"
#include "ResultsTableModel.h"
#include "RootView.h"
#include "Screenshots.h"
#include "SheetPresenter.h"
#include "SymbolIcons.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class ResultsScreens : public ResultsFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
        fixtureCatalog();
        root = std::make_unique<RootView>(app());
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QTest::qWait(50);
    }
    void TearDown() override
    {
        root.reset();
        QApplication::processEvents();
    }
    ResultsView* results() { return root->findChild<ResultsView*>(); }
    void type(const QString& text)
    {
        root->searchField()->setFocus();
        root->searchField()->selectAll();
        QTest::keyClicks(root->searchField(), text);
    }

    std::unique_ptr<RootView> root;
};

TEST_F(ResultsScreens, TableSortingMenuAndEveryPresentation)
{
    type(QStringLiteral("report"));
    QApplication::processEvents();
    ResultsView* pane = results();
    ASSERT_TRUE(pane) << "typing shows the all-items results";
    ASSERT_TRUE(settle(*pane));
    ASSERT_TRUE(pane->tableView());
    QTreeView* table = pane->tableView();
    EXPECT_EQ(table->model()->rowCount(), 4);

    // A click on the Size header sorts in the catalog, by size.
    QHeaderView* header = table->header();
    const int sizeSection = int(ResultsRules::Column::size);
    const QPoint at(header->sectionViewportPosition(sizeSection) + header->sectionSize(sizeSection) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(settle(*pane));
    ASSERT_TRUE(pane->model().lastRequest());
    EXPECT_EQ(pane->model().lastRequest()->sort, ResultSort::size);
    table = pane->tableView();
    ASSERT_TRUE(table);
    table->setCurrentIndex(table->model()->index(1, 0));
    QApplication::processEvents();
    EXPECT_EQ(pane->selection().size(), 1);
    GuiTest::writeScreenshots(pane, QStringLiteral("results-table"));

    app().display().setGroupBy(GroupBy::folder);
    ASSERT_TRUE(pane->groupedView());
    GuiTest::writeScreenshots(pane, QStringLiteral("results-grouped"));
    app().display().setGroupBy(GroupBy::none);

    app().setSearchText(QStringLiteral("report OR jpg OR txt"));
    ASSERT_TRUE(settle(*pane));
    pane->setViewMode(ResultsViewMode::grid);
    ASSERT_TRUE(pane->gridView());
    QApplication::processEvents();
    GuiTest::writeScreenshots(pane, QStringLiteral("results-grid"));
    pane->setViewMode(ResultsViewMode::gallery);
    QApplication::processEvents();
    GuiTest::writeScreenshots(pane, QStringLiteral("results-gallery"));
    pane->setViewMode(ResultsViewMode::table);

    // The context menu's "Show in Device" selects the row's device.
    table = pane->tableView();
    ASSERT_TRUE(table);
    const QModelIndex first = table->model()->index(0, 0);
    const CatalogRow row = *ResultRowSource::rowOf(first);
    const QPoint p = table->visualRect(first).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, p, table->viewport()->mapToGlobal(p));
    QApplication::sendEvent(table->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    for (int i = 0; i < 50 && !menu; ++i) {
        QApplication::processEvents();
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    ASSERT_TRUE(menu);
    QAction* show = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("Show in Device"))
            show = a;
    ASSERT_TRUE(show);
    show->trigger();
    menu->close();
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(QUuid::fromString(row.deviceID)));
}

TEST_F(ResultsScreens, SearchHelpWithRecentSearches)
{
    app().setSearchHistory({QStringLiteral("report"), QStringLiteral("kind:image size:>1MB"),
                            QStringLiteral("modified:2023"), QStringLiteral("\"annual report\"")});
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    QApplication::processEvents();
    ResultsView* pane = results();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->content(), ResultsView::Content::help);
    GuiTest::writeScreenshots(pane, QStringLiteral("search-help"));
}

} // namespace
} // namespace qm::test
