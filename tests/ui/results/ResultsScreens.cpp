// The results pane in the real window under Xvfb on a fixture catalog:
// typing into the toolbar field fills the table, a click on the "Size"
// header searches again by size, "Show in Device" from the context menu
// selects the device; each presentation and the search help are written as
// screenshots in both palettes.
#include "ResultsFixture.h"

#include "ContentRouter.h"
#include "EmptyStateView.h"
#include "InspectorLoader.h"
#include "InspectorView.h"
#include "ItemInspector.h"
#include "ResultsTableModel.h"
#include "SavedSearch.h"
#include "SourceListActions.h"
#include "VolumeRecord.h"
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
    // The pane the content column shows (one it replaced may linger until
    // its deferred deletion).
    ResultsView* results() { return qobject_cast<ResultsView*>(root->router()->currentView()); }
    void type(const QString& text)
    {
        root->searchField()->setFocus();
        root->searchField()->selectAll();
        QTest::keyClicks(root->searchField(), text);
    }

    // The name of the item the inspector column shows; empty for its
    // "No Selection" state.
    QString inspected()
    {
        QApplication::processEvents();
        auto* column = qobject_cast<InspectorView*>(root->inspectorColumn());
        if (!column || !column->inspector() || column->inspector()->isHidden())
            return {};
        EXPECT_TRUE(column->emptyState()->isHidden());
        return column->inspector()->loader().item().name;
    }
    // A plain click on the row of the presentation that shows `name`.
    void click(QAbstractItemView* view, const QString& name)
    {
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex index = view->model()->index(i, 0);
            const CatalogRow* row = ResultRowSource::rowOf(index);
            if (row && row->name == name) {
                view->scrollTo(index);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return;
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    QAbstractItemView* shown(ResultsView* pane)
    {
        return pane->tableView() ? static_cast<QAbstractItemView*>(pane->tableView())
                                 : static_cast<QAbstractItemView*>(pane->gridView());
    }

    std::unique_ptr<RootView> root;
};

// A click selects exactly its row and the inspector shows it; a new result
// set drops what it does not show, in the table as in the gallery; another
// screen starts with nothing inspected.
TEST_F(ResultsScreens, TheInspectorShowsTheSelectionOfWhatIsOnScreen)
{
    for (const ResultsViewMode mode : {ResultsViewMode::table, ResultsViewMode::gallery}) {
        SCOPED_TRACE(mode == ResultsViewMode::table ? "table" : "gallery");
        type(QStringLiteral("harbour"));
        ResultsView* pane = results();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(settle(*pane));
        pane->setViewMode(mode);
        QApplication::processEvents();
        click(shown(pane), QStringLiteral("harbour.jpg"));
        EXPECT_EQ(inspected(), QStringLiteral("harbour.jpg"));

        type(QStringLiteral("route"));
        ASSERT_TRUE(settle(*pane));
        EXPECT_TRUE(pane->selection().isEmpty()) << "the new results do not show harbour.jpg";
        EXPECT_FALSE(app().inspectedItem());
        EXPECT_EQ(inspected(), QString());
        click(shown(pane), QStringLiteral("route.txt"));
        EXPECT_EQ(pane->selection().size(), 1);
        EXPECT_EQ(inspected(), QStringLiteral("route.txt"));
        ASSERT_TRUE(app().inspectedItem());
        EXPECT_EQ(app().inspectedItem()->name, QStringLiteral("route.txt"));

        // Back to the first search: nothing of it is selected any more.
        type(QStringLiteral("harbour"));
        ASSERT_TRUE(settle(*pane));
        EXPECT_TRUE(pane->selection().isEmpty());
        EXPECT_TRUE(shown(pane)->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_EQ(inspected(), QString());
        pane->setViewMode(ResultsViewMode::table);
    }

    // A row of one device's browser, then another device: nothing inspected.
    auto* shelfVolume = new VolumeRecord(QStringLiteral("Archive A"));
    app().container().insert(shelfVolume);
    shelfVolume->setDevice(archive);
    ASSERT_TRUE(app().container().save());
    write({item(archive->idText(), shelfVolume->idText(), QStringLiteral("Scans"), ItemKind::folder, 0, QDate()),
           item(archive->idText(), shelfVolume->idText(), QStringLiteral("receipt.pdf"), ItemKind::pdf, 10, QDate())});
    ResultsView* pane = results();
    click(pane->tableView(), QStringLiteral("harbour.jpg"));
    ASSERT_EQ(inspected(), QStringLiteral("harbour.jpg"));
    app().setSidebarSelection(SidebarItem::device(archive->id()));
    EXPECT_EQ(inspected(), QString()) << "the browser shows none of the results";
    QTreeView* outline = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        outline = root->router()->currentView()->findChild<QTreeView*>();
        return outline && outline->model()->rowCount() > 0;
    }, 5000));
    const QModelIndex first = outline->model()->index(0, 0);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(first).center());
    ASSERT_TRUE(app().inspectedItem());
    const QString picked = app().inspectedItem()->name;
    EXPECT_EQ(inspected(), picked);
    app().setSidebarSelection(SidebarItem::device(travel->id()));
    EXPECT_FALSE(app().inspectedItem());
    EXPECT_EQ(inspected(), QString()) << "the other device's browser does not show " << picked.toStdString();
}

// From the first key until the search answers, the pane says it is
// searching: no "No results", and no timing of the search before.
TEST_F(ResultsScreens, ASearchUnderWayShowsNoStaleOutcome)
{
    root->searchField()->setFocus();
    QTest::keyClick(root->searchField(), Qt::Key_H);
    ResultsView* pane = results();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->model().isLoading()) << "the pause before the search is part of it";
    EXPECT_NE(pane->content(), ResultsView::Content::noResults);
    EXPECT_NE(pane->summary(), QStringLiteral("No results"));
    ASSERT_TRUE(settle(*pane));
    type(QStringLiteral("harbour"));
    ASSERT_TRUE(settle(*pane));
    ASSERT_TRUE(pane->summary().startsWith(QStringLiteral("1 item in "))) << pane->summary().toStdString();
    type(QStringLiteral("route"));
    EXPECT_TRUE(pane->model().isLoading());
    EXPECT_EQ(pane->summary(), QStringLiteral("1 item")) << "no timing while the next search runs";
    ASSERT_TRUE(settle(*pane));
    EXPECT_TRUE(pane->summary().startsWith(QStringLiteral("1 item in "))) << pane->summary().toStdString();
}

// The smart folder being viewed searches again with its new setting when
// "Only Connected Devices" is toggled in its menu.
TEST_F(ResultsScreens, OnlyConnectedDevicesRerunsTheSmartFolderShown)
{
    auto* folder = new SavedSearch(QStringLiteral("Reports"), QStringLiteral("report"));
    app().container().insert(folder);
    ASSERT_TRUE(app().container().save());
    app().setSidebarSelection(SidebarItem::savedSearch(folder->id()));
    auto settled = [&](int64_t expected) {
        return waitUntil([&] {
            QApplication::processEvents();
            ResultsView* pane = results();
            return pane && !pane->model().isLoading() && pane->model().total() == expected &&
                   pane->content() == ResultsView::Content::table;
        }, 5000);
    };
    ASSERT_TRUE(settled(4)) << "three reports on the shelf, one on the connected drive";
    for (const int64_t expected : {1, 4}) {
        SourceListActions::runSmartFolderAction(app(), *folder, SourceMenuEntry::Action::onlyConnected);
        EXPECT_TRUE(settled(expected)) << "online only: " << folder->onlineOnly() << ", shown: "
                                       << (results() ? results()->summary().toStdString() : std::string("no pane"));
        ResultsView* pane = results();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->spec().presetOnlineOnly, folder->onlineOnly());
        EXPECT_EQ(pane->tableView() ? pane->tableView()->model()->rowCount() : -1, int(expected));
    }
}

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
