// The results pane offscreen over a fixture catalog: when it searches and
// when it stays idle, what it records and selects on its own, its header per
// scope, sorting, export, the wanted list, the context menu's rules and the
// table's actions. Every item model that changes runs under the model tester.
#include "ResultsFixture.h"

#include "QuickLookController.h"
#include "ResultContextMenu.h"
#include "ResultsHeader.h"
#include "ResultsTableModel.h"
#include "SavedSearch.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace qm::test {
namespace {

class ResultsPaneTest : public ResultsFixture {
protected:
    std::unique_ptr<ResultsView> searched(const QString& text)
    {
        auto v = pane();
        app().setSearchText(text);
        EXPECT_TRUE(settle(*v));
        return v;
    }
    CatalogRow rowNamed(const ResultsView& v, const QString& name)
    {
        for (const CatalogRow& r : v.model().rows())
            if (r.name == name)
                return r;
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    static QStringList texts(const QList<ResultContextMenu::Entry>& entries)
    {
        QStringList out;
        for (const auto& e : entries)
            out << (e.type == ResultContextMenu::Entry::Type::divider ? QStringLiteral("-") : e.text);
        return out;
    }
};

TEST_F(ResultsPaneTest, IdleShowsTheHelpAndAnEmptyCatalogWinsOverTypedText)
{
    {
        auto v = pane();
        EXPECT_EQ(v->content(), ResultsView::Content::emptyCatalog);
        app().setSearchText(QStringLiteral("report"));
        EXPECT_EQ(v->content(), ResultsView::Content::emptyCatalog);
        app().setSearchText(QString());
    }
    fixtureCatalog();
    auto v = pane();
    app().setSearchText(QStringLiteral("   "));
    EXPECT_EQ(v->content(), ResultsView::Content::help);
    EXPECT_EQ(v->summary(), QStringLiteral("Search the catalog"));
    EXPECT_FALSE(v->model().lastRequest()) << "no search runs while idle";
    app().setSearchFolderScope(SearchFolderScope{archive->idText(), archive->label(), QStringLiteral("Photos")});
    EXPECT_TRUE(settle(*v));
    EXPECT_EQ(v->content(), ResultsView::Content::table) << "a folder scope alone lists the folder";
    EXPECT_GE(v->model().total(), 3);
}

TEST_F(ResultsPaneTest, TypingFillsTheTableAndItsModelStaysConsistent)
{
    fixtureCatalog();
    auto v = pane();
    app().setSearchText(QStringLiteral("report"));
    ASSERT_TRUE(settle(*v));
    ASSERT_EQ(v->content(), ResultsView::Content::table);
    QAbstractItemModelTester tester(v->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(v->tableModel()->rowCount(), 4);
    EXPECT_EQ(v->summary().left(7), QStringLiteral("4 items"));
    app().setSearchText(QStringLiteral("harbour"));
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->tableModel()->rowCount(), 1);
    const QModelIndex size = v->tableModel()->index(0, int(ResultsRules::Column::size));
    EXPECT_EQ(size.data().toString(), QStringLiteral("1.8 MB"));
    app().setSearchText(QStringLiteral("nothing-like-this"));
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->content(), ResultsView::Content::noResults);
}

TEST_F(ResultsPaneTest, HistoryRecordsOnlyTheFinalTextThatFoundSomething)
{
    fixtureCatalog();
    auto v = pane();
    for (const char* typed : {"r", "re", "rep", "report"}) {
        app().setSearchText(QString::fromLatin1(typed));
        scheduler->advance(500);
    }
    ASSERT_TRUE(settle(*v));
    scheduler->advance(1299);
    EXPECT_TRUE(app().searchHistory().isEmpty()) << "not before 1.8 s";
    scheduler->advance(1);
    EXPECT_EQ(app().searchHistory(), QStringList{QStringLiteral("report")});
    app().setSearchText(QStringLiteral("zzzqqq"));
    ASSERT_TRUE(settle(*v));
    scheduler->advance(2000);
    EXPECT_EQ(app().searchHistory(), QStringList{QStringLiteral("report")}) << "nothing found, nothing recorded";
}

TEST_F(ResultsPaneTest, AutoSelectFirstSelectsAfterTwoSecondsUnlessTheUserDid)
{
    fixtureCatalog();
    defaults.set(QStringLiteral("AutoSelectFirst"), true);
    {
        auto v = searched(QStringLiteral("report"));
        scheduler->advance(1999);
        EXPECT_TRUE(v->selection().isEmpty());
        scheduler->advance(1);
        ASSERT_EQ(v->selection().size(), 1);
        EXPECT_EQ(*v->selection().begin(), v->model().rows().front().id);
        ASSERT_TRUE(app().inspectedItem());
        EXPECT_EQ(app().inspectedItem()->id, v->model().rows().front().id);
    }
    app().setSearchText(QString());
    auto v = searched(QStringLiteral("jpg"));
    const int64_t chosen = v->model().rows().back().id;
    v->setSelection({chosen});
    scheduler->advance(2000);
    EXPECT_EQ(v->selection(), QSet<int64_t>{chosen});
}

TEST_F(ResultsPaneTest, SmartFolderSearchesOnlineOnlyWithoutTouchingTheFiltersAndIsMarkedViewedOnLeaving)
{
    fixtureCatalog();
    auto* saved = new SavedSearch(QStringLiteral("Reports"), QStringLiteral("report"));
    saved->setOnlineOnly(true);
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    saved->setLastViewedAt(longAgo);
    app().container().insert(saved);
    ASSERT_TRUE(app().container().save());
    ResultsPaneSpec spec;
    spec.presetQuery = saved->query();
    spec.title = saved->name();
    spec.savedSearchID = saved->id();
    spec.presetOnlineOnly = true;
    {
        auto v = pane(spec);
        ASSERT_TRUE(settle(*v));
        ASSERT_TRUE(v->model().lastRequest());
        EXPECT_EQ(v->model().lastRequest()->filters.availability, Availability::onlineOnly);
        EXPECT_EQ(app().filters().availability, Availability::all);
        EXPECT_EQ(v->model().total(), 1) << "only the connected drive's draft";
        EXPECT_EQ(saved->lastViewedAt(), longAgo);
    }
    ASSERT_TRUE(saved->lastViewedAt());
    EXPECT_GT(*saved->lastViewedAt(), longAgo) << "leaving marks it viewed";
}

TEST_F(ResultsPaneTest, HeaderControlsPerScope)
{
    fixtureCatalog();
    ResultsPaneSpec rec;
    rec.scope = ResultsScope::recents;
    ResultsPaneSpec tag;
    tag.presetQuery = QStringLiteral("tag:\"x\"");
    struct Case {
        const char* what;
        ResultsPaneSpec spec;
        QString text;
        QStringList shown;
    } cases[] = {
        {"recents", rec, {}, {"summary", "Filters", "Export", "View"}},
        {"tag", tag, QStringLiteral("x"), {"summary", "Refine", "Sort", "Group", "Advanced", "Syntax", "Filters", "Export", "View"}},
        {"idle all items", {}, {}, {"summary", "Advanced", "Syntax", "Filters", "Export", "View"}},
        {"all items", {}, QStringLiteral("report"),
         {"summary", "Refine", "Sort", "Group", "Save Search", "Advanced", "Syntax", "Filters", "Export", "View"}},
    };
    for (const Case& c : cases) {
        app().setSearchText(c.text);
        auto v = pane(c.spec);
        settle(*v, 1500);
        EXPECT_EQ(v->header()->shownControls(), c.shown) << c.what;
    }
}

TEST_F(ResultsPaneTest, SortingRerunsInTheCatalogNeverInMemory)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    EXPECT_EQ(v->model().sort(), ResultSort::relevance) << "an empty sort order hands relevance";
    EXPECT_TRUE(v->model().ascending());
    v->setSort(ResultSort::modified);
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->model().lastRequest()->sort, ResultSort::modified);
    EXPECT_FALSE(v->model().lastRequest()->ascending) << "Date Modified sorts newest first";
    v->setSort(ResultSort::name);
    ASSERT_TRUE(settle(*v));
    EXPECT_TRUE(v->model().lastRequest()->ascending);
    v->tableModel()->sort(int(ResultsRules::Column::modified), Qt::DescendingOrder);
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->model().lastRequest()->sort, ResultSort::modified);
    EXPECT_FALSE(v->model().lastRequest()->ascending);
    QList<QDateTime> dates;
    for (const CatalogRow& r : v->model().rows())
        if (r.modified)
            dates << *r.modified;
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << "the catalog's order, newest first";
}

TEST_F(ResultsPaneTest, ExportChoosesJsonOnlyForALowerCasedJsonExtension)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    const QString json = dir.file(QStringLiteral("report.JSON")), csv = dir.file(QStringLiteral("report"));
    fakeDesktop().chosen = QStringList{json};
    v->exportRows(v->model().rows());
    ASSERT_EQ(fakeDesktop().choosers.size(), 1);
    EXPECT_EQ(fakeDesktop().choosers.front().suggestedName, QStringLiteral("Quillmarsh Results.csv"));
    QFile j(json);
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    EXPECT_TRUE(j.readAll().trimmed().startsWith('{'));
    fakeDesktop().chosen = QStringList{csv};
    v->exportRows(v->model().rows());
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_TRUE(c.readLine().startsWith("device,device_id"));
    fakeDesktop().chosen = QStringList{dir.file(QStringLiteral("missing/folder/x.csv"))};
    v->exportRows(v->model().rows());
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Export failed"));
}

TEST_F(ResultsPaneTest, AddAllCountsWhatWasReallyAddedAndAsksAboveAHundred)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    auto waitAlert = [&] {
        QSignalSpy spy(&app(), &AppState::alertChanged);
        return spy.wait(5000);
    };
    v->prepareAddAll();
    EXPECT_FALSE(v->addAllQuestion()) << "four results are added without asking";
    ASSERT_TRUE(waitAlert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Added to Wanted List"));
    EXPECT_EQ(app().alert()->message, QStringLiteral("4 items were added."));
    v->prepareAddAll();
    ASSERT_TRUE(waitAlert());
    EXPECT_EQ(app().alert()->message, QStringLiteral("0 items were added.")) << "rows already wanted are not counted";

    QList<ItemRecord> bulk;
    for (int i = 0; i < 101; ++i)
        bulk << item(archive->idText(), RegistryRecord::uuidText(archiveVolume), QStringLiteral("Bulk/bulkfile%1.txt").arg(i),
                     ItemKind::text, 5, QDate(2020, 1, 1));
    write(bulk);
    app().setSearchText(QStringLiteral("bulkfile"));
    ASSERT_TRUE(settle(*v));
    v->prepareAddAll();
    ASSERT_TRUE(v->addAllQuestion());
    EXPECT_EQ(static_cast<QMessageBox*>(v->addAllQuestion())->text(),
              QStringLiteral("Add 101 items to the Wanted list?"));
}

TEST_F(ResultsPaneTest, ContextMenuRules)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report OR backup"));
    EXPECT_TRUE(ResultContextMenu::entries(app(), {}).isEmpty());
    QScopedPointer<QMenu> empty(ResultContextMenu::build(app(), {}));
    EXPECT_TRUE(empty->actions().isEmpty());

    const CatalogRow rootFile = rowNamed(*v, QStringLiteral("report notes.txt"));
    auto entries = ResultContextMenu::entries(app(), {rootFile});
    EXPECT_EQ(texts(entries), (QStringList{"Show in File Manager", "Open", "Quick Look", "-", "Copy Path",
                                           "Add to Wanted List", "Notify Me When \"Archive A\" Connects", "-",
                                           "Show in Device", "Show Info", "-", "Search"}));
    EXPECT_FALSE(entries[0].enabled) << "nothing of an offline drive is local";
    const auto& search = entries.back().children;
    EXPECT_EQ(texts(search), (QStringList{"Search in This Folder", "-", "Exclude \"Archive A\"",
                                          "Exclude Kind \"" + rootFile.kindName() + "\"", "Exclude This Folder"}));
    EXPECT_FALSE(search.back().enabled) << "a file at the volume root has no folder to exclude";

    const CatalogRow image = rowNamed(*v, QStringLiteral("backup.dmg"));
    ResultContextMenu::trigger(app(), {image}, ResultContextMenu::Action::excludeKind);
    EXPECT_TRUE(app().searchText().endsWith(QStringLiteral("-kind:diskImage"))) << app().searchText().toStdString();

    CatalogRow gone = image;
    gone.deviceID = RegistryRecord::uuidText(QUuid::createUuid());
    entries = ResultContextMenu::entries(app(), {gone});
    EXPECT_FALSE(texts(entries).join('|').contains(QStringLiteral("Notify Me")));
    EXPECT_TRUE(texts(entries.back().children).contains(QStringLiteral("Exclude \"This Device\"")));

    const CatalogRow pdf = rowNamed(*v, QStringLiteral("annual report.pdf"));
    EXPECT_TRUE(texts(ResultContextMenu::entries(app(), {pdf}).back().children).contains("Find All Copies by Hash"));
    const CatalogRow draft = rowNamed(*v, QStringLiteral("report draft.txt"));
    entries = ResultContextMenu::entries(app(), {draft, pdf});
    EXPECT_TRUE(entries[0].enabled) << "one local row enables the file actions";
    EXPECT_FALSE(texts(entries).join('|').contains(QStringLiteral("Notify Me"))) << "the first row's drive is here";
    ResultContextMenu::trigger(app(), {pdf}, ResultContextMenu::Action::showInDevice);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(archive->id()));
    ASSERT_TRUE(app().pendingBrowseTarget());
    EXPECT_EQ(app().pendingBrowseTarget()->id, pdf.id);
}

TEST_F(ResultsPaneTest, DoubleClickRevealsWhatIsHereAndInspectsWhatIsNot)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    app().setShowInspector(false);
    const CatalogRow offline = rowNamed(*v, QStringLiteral("annual report.pdf"));
    v->primaryAction({offline.id});
    EXPECT_TRUE(app().showInspector());
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->id, offline.id);
    const CatalogRow here = rowNamed(*v, QStringLiteral("report draft.txt"));
    v->primaryAction({here.id});
    EXPECT_EQ(fakeDesktop().revealed, QStringList{mountFolder + QStringLiteral("/Trips/report draft.txt")});
}

TEST_F(ResultsPaneTest, SpacePreviewsOnlyTheReachableSelectedFiles)
{
    fixtureCatalog();
    ItemRecord member = item(travel->idText(), RegistryRecord::uuidText(travelVolume),
                             QStringLiteral("Trips/route.txt/inner route.txt"), ItemKind::text, 1, QDate(2024, 2, 3));
    member.inArchive = true;
    write({member});
    auto v = searched(QStringLiteral("route OR harbour"));
    QSet<int64_t> ids;
    for (const CatalogRow& r : v->model().rows())
        ids.insert(r.id);
    ASSERT_EQ(ids.size(), 3);
    v->setSelection(ids);
    ASSERT_TRUE(v->tableView());
    QTest::keyClick(v->tableView(), Qt::Key_Space);
    EXPECT_EQ(QuickLookController::shared().urls(), QStringList{mountFolder + QStringLiteral("/Trips/route.txt")});
}

TEST_F(ResultsPaneTest, GroupedListAndGalleryFromTheSameRows)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("jpg OR pdf"));
    app().display().setGroupBy(GroupBy::kind);
    ASSERT_EQ(v->content(), ResultsView::Content::grouped);
    QAbstractItemModelTester tester(v->groupedModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& groups = v->groupedModel()->groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].header(), QStringLiteral("Image (3)"));
    EXPECT_EQ(groups[1].header(), QStringLiteral("PDF (1)"));
    EXPECT_FALSE(v->groupedModel()->fields().contains(ResultsGroupedModel::Field::kind));
    v->setViewMode(ResultsViewMode::gallery);
    ASSERT_EQ(v->content(), ResultsView::Content::grid) << "a grouping has no effect on the gallery";
    EXPECT_EQ(defaults.string(QStringLiteral("resultsViewMode"), {}), QStringLiteral("gallery"));
    EXPECT_EQ(v->gridView()->model()->rowCount(), 4);
    EXPECT_TRUE(v->gridLoadMore()->isHidden()) << "every row is loaded";
    const int cell = v->gridView()->gridSize().width() - ResultsRules::gridSpacing;
    EXPECT_GE(cell, 238);
    EXPECT_LE(cell, 298);
}

} // namespace
} // namespace qm::test
