// The results pane offscreen over a fixture catalog: when it searches and
// when it stays idle, what it records and selects on its own, its header per
// scope, sorting, export, the wanted list, the context menu's rules and the
// table's actions. Every item model that changes runs under the model tester.
#include "ResultsFixture.h"

#include "QuickLookController.h"
#include "ResultContextMenu.h"
#include "ResultsHeader.h"
#include "ResultsTableModel.h"
#include "ResultsPathBar.h"
#include "SavedSearch.h"
#include "SearchHelpView.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QKeyEvent>
#include <QTreeView>

namespace qm::test {
namespace {

// Runs the results pane over the fixture catalog and checks what it shows, records, selects and
// hands on. Most cases start with searched(), which builds a pane, sets the search text and waits
// for the answer; rowNamed() then picks a row to act on, and texts() turns menu entries into a
// list to compare. Search text, grouping and the inspected item live in the application, so they
// reach the pane from there and outlast it within a test. Timed rules are checked by moving a fake
// scheduler in exact steps, while settle() waits in real time for the catalog.
class ResultsPaneTest : public ResultsFixture {
protected:
    std::unique_ptr<ResultsView> searched(const QString& text)
    {
        auto v = pane();
        // Set after the pane exists, so that this change starts the run. settle() has to follow
        // directly, because it accepts an answer only after it has seen the model loading.
        app().setSearchText(text);
        EXPECT_TRUE(settle(*v));
        return v;
    }
    CatalogRow rowNamed(const ResultsView& v, const QString& name)
    {
        for (const CatalogRow& r : v.model().rows())
            if (r.name == name)
                return r;
        // A missing row fails the test but does not stop it; the caller goes on with an empty row.
        // If two rows share a name, the first one is returned.
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    static QStringList texts(const QList<ResultContextMenu::Entry>& entries)
    {
        QStringList out;
        // Dividers become "-", so their places are compared too. Submenus are not followed;
        // callers pass an entry's children separately.
        for (const auto& e : entries)
            out << (e.type == ResultContextMenu::Entry::Type::divider ? QStringLiteral("-") : e.text);
        return out;
    }
};

TEST_F(ResultsPaneTest, IdleShowsTheHelpAndAnEmptyCatalogWinsOverTypedText)
{
    {
        // No catalog has been written yet, so this pane shows the empty-catalog page whatever is
        // typed.
        auto v = pane();
        EXPECT_EQ(v->content(), ResultsView::Content::emptyCatalog);
        app().setSearchText(QStringLiteral("report"));
        EXPECT_EQ(v->content(), ResultsView::Content::emptyCatalog);
        // The text belongs to the application and would otherwise still be there for the next
        // pane.
        app().setSearchText(QString());
    }
    fixtureCatalog();
    auto v = pane();
    // Blanks alone count as no text, so the pane stays idle and its model never gets a request.
    app().setSearchText(QStringLiteral("   "));
    EXPECT_EQ(v->content(), ResultsView::Content::help);
    EXPECT_EQ(v->summary(), QStringLiteral("Search the catalog"));
    EXPECT_FALSE(v->model().lastRequest()) << "no search runs while idle";
    app().setSearchFolderScope(SearchFolderScope{archive->idText(), archive->label(), QStringLiteral("Photos")});
    EXPECT_TRUE(settle(*v));
    EXPECT_EQ(v->content(), ResultsView::Content::table) << "a folder scope alone lists the folder";
    // At least the three pictures in Photos; the bound leaves room for other rows the scope may
    // list.
    EXPECT_GE(v->model().total(), 3);
}

TEST_F(ResultsPaneTest, TypingFillsTheTableAndItsModelStaysConsistent)
{
    fixtureCatalog();
    auto v = pane();
    app().setSearchText(QStringLiteral("report"));
    ASSERT_TRUE(settle(*v));
    ASSERT_EQ(v->content(), ResultsView::Content::table);
    // Attached once the table has rows, so the next searches run under it. Fatal mode aborts the
    // test as soon as the model breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(v->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The four are beach report.jpg, annual report.pdf, report notes.txt and report draft.txt,
    // from both drives.
    EXPECT_EQ(v->tableModel()->rowCount(), 4);
    // "4 items" is seven characters long; whatever the summary adds after the count is left open.
    EXPECT_EQ(v->summary().left(7), QStringLiteral("4 items"));
    app().setSearchText(QStringLiteral("harbour"));
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->tableModel()->rowCount(), 1);
    const QModelIndex size = v->tableModel()->index(0, int(ResultsRules::Column::size));
    // Sizes use decimal units: 1,800,000 bytes is 1.8 MB, where units of 1024 would give 1.7.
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
        // Each text stands for 500 ms before the next replaces it, too short for a prefix to be
        // recorded.
        scheduler->advance(500);
    }
    ASSERT_TRUE(settle(*v));
    // The last text has already stood for 500 ms, so this reaches 1799 ms and the next step
    // exactly 1800. The wait in settle() does not move the scheduler.
    scheduler->advance(1299);
    EXPECT_TRUE(app().searchHistory().isEmpty()) << "not before 1.8 s";
    scheduler->advance(1);
    EXPECT_EQ(app().searchHistory(), QStringList{QStringLiteral("report")});
    app().setSearchText(QStringLiteral("zzzqqq"));
    ASSERT_TRUE(settle(*v));
    // Well past 1.8 s, so the unchanged history comes from the empty result and not from a timer
    // still running.
    scheduler->advance(2000);
    EXPECT_EQ(app().searchHistory(), QStringList{QStringLiteral("report")}) << "nothing found, nothing recorded";
}

TEST_F(ResultsPaneTest, AutoSelectFirstSelectsAfterTwoSecondsUnlessTheUserDid)
{
    fixtureCatalog();
    defaults.set(QStringLiteral("AutoSelectFirst"), true);
    {
        auto v = searched(QStringLiteral("report"));
        // One millisecond short of the two seconds, so that the next step hits the limit exactly.
        scheduler->advance(1999);
        EXPECT_TRUE(v->selection().isEmpty());
        scheduler->advance(1);
        ASSERT_EQ(v->selection().size(), 1);
        EXPECT_EQ(*v->selection().begin(), v->model().rows().front().id);
        ASSERT_TRUE(app().inspectedItem());
        EXPECT_EQ(app().inspectedItem()->id, v->model().rows().front().id);
    }
    // The first pane is gone, but its text is not. Clearing it lets the next pane start idle, so
    // settle() sees the run for "jpg" and not one for "report".
    app().setSearchText(QString());
    auto v = searched(QStringLiteral("jpg"));
    // The last of three pictures, so a later automatic choice of the first row would show up as a
    // different selection.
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
    // A fixed date long past makes a change of the viewed time easy to see.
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
        // The restriction travels with the pane's own request; the filters shared through the
        // application must stay as they were.
        EXPECT_EQ(app().filters().availability, Availability::all);
        EXPECT_EQ(v->model().total(), 1) << "only the connected drive's draft";
        // Searching and showing the folder do not count as viewing it. The date moves when the
        // pane is destroyed at the end of this block.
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
        // The text goes in before the pane is built, so each pane starts with it and the text of
        // the case before does not linger.
        app().setSearchText(c.text);
        auto v = pane(c.spec);
        // The result is not checked, because the idle case starts no run and uses up the whole 1.5
        // s. The shorter limit keeps that wait small.
        settle(*v, 1500);
        // The order counts as well as the set. Save Search shows for typed text over all items,
        // but not for the tag pane although it searches too.
        EXPECT_EQ(v->header()->shownControls(), c.shown) << c.what;
    }
}

TEST_F(ResultsPaneTest, SortingRerunsInTheCatalogNeverInMemory)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    EXPECT_EQ(v->model().sort(), ResultSort::relevance) << "an empty sort order hands relevance";
    EXPECT_TRUE(v->model().ascending());
    // No direction is given here, so the column's own default applies: descending for the date,
    // ascending for the name below.
    v->setSort(ResultSort::modified);
    ASSERT_TRUE(settle(*v));
    // The last request is what proves the point: the new order went to the catalog with a new run.
    EXPECT_EQ(v->model().lastRequest()->sort, ResultSort::modified);
    EXPECT_FALSE(v->model().lastRequest()->ascending) << "Date Modified sorts newest first";
    v->setSort(ResultSort::name);
    ASSERT_TRUE(settle(*v));
    EXPECT_TRUE(v->model().lastRequest()->ascending);
    // This is the way a click on the table's header takes, with an explicit direction; it must end
    // in a new run just like setSort().
    v->tableModel()->sort(int(ResultsRules::Column::modified), Qt::DescendingOrder);
    ASSERT_TRUE(settle(*v));
    EXPECT_EQ(v->model().lastRequest()->sort, ResultSort::modified);
    EXPECT_FALSE(v->model().lastRequest()->ascending);
    QList<QDateTime> dates;
    // Rows without a date are skipped, as report notes.txt has none and could not be compared.
    for (const CatalogRow& r : v->model().rows())
        if (r.modified)
            dates << *r.modified;
    // Reading the list backwards and finding it ascending means that it runs from newest to
    // oldest.
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << "the catalog's order, newest first";
}

TEST_F(ResultsPaneTest, ExportChoosesJsonOnlyForALowerCasedJsonExtension)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    // One name has the extension in capitals and the other has none: the first must give JSON, the
    // second falls back to CSV.
    const QString json = dir.file(QStringLiteral("report.JSON")), csv = dir.file(QStringLiteral("report"));
    // The fake desktop answers the next file chooser with this path, so no dialog opens.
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
    // The folder does not exist, so the file cannot be created and the export has to report it.
    fakeDesktop().chosen = QStringList{dir.file(QStringLiteral("missing/folder/x.csv"))};
    v->exportRows(v->model().rows());
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Export failed"));
}

TEST_F(ResultsPaneTest, AddAllCountsWhatWasReallyAddedAndAsksAboveAHundred)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    // Listening from before the call: the adding may end before the call
    // returns, and its alert with it.
    auto addAllAndWait = [&] {
        QSignalSpy spy(&app(), &AppState::alertChanged);
        v->prepareAddAll();
        // The signal may have come before prepareAddAll() returned. Waiting without looking first
        // would then run the full 5 s and report a failure.
        return !spy.isEmpty() || spy.wait(5000);
    };
    ASSERT_TRUE(addAllAndWait());
    EXPECT_FALSE(v->addAllQuestion()) << "four results are added without asking";
    EXPECT_EQ(app().alert()->title, QStringLiteral("Added to Wanted List"));
    EXPECT_EQ(app().alert()->message, QStringLiteral("4 items were added."));
    // The same four rows again: the action still ends with an alert, but its count is of new
    // entries, here none.
    ASSERT_TRUE(addAllAndWait());
    EXPECT_EQ(app().alert()->message, QStringLiteral("0 items were added.")) << "rows already wanted are not counted";

    QList<ItemRecord> bulk;
    // 101 files is one above the hundred up to which rows are added without asking.
    for (int i = 0; i < 101; ++i)
        bulk << item(archive->idText(), RegistryRecord::uuidText(archiveVolume), QStringLiteral("Bulk/bulkfile%1.txt").arg(i),
                     ItemKind::text, 5, QDate(2020, 1, 1));
    write(bulk);
    app().setSearchText(QStringLiteral("bulkfile"));
    ASSERT_TRUE(settle(*v));
    // No waiting here: the question is up when the call returns and does not block, so the test
    // can read its text. Nothing is added while it is unanswered.
    v->prepareAddAll();
    ASSERT_TRUE(v->addAllQuestion());
    EXPECT_EQ(static_cast<QMessageBox*>(v->addAllQuestion())->text(),
              QStringLiteral("Add 101 items to the Wanted list?"));
}

TEST_F(ResultsPaneTest, ContextMenuRules)
{
    fixtureCatalog();
    // The OR brings the disk image into the same result as the reports, so one search serves all
    // the cases below.
    auto v = searched(QStringLiteral("report OR backup"));
    EXPECT_TRUE(ResultContextMenu::entries(app(), {}).isEmpty());
    // The caller owns the menu that build() returns. No rows must give a menu without actions, not
    // a null pointer.
    QScopedPointer<QMenu> empty(ResultContextMenu::build(app(), {}));
    EXPECT_TRUE(empty->actions().isEmpty());

    const CatalogRow rootFile = rowNamed(*v, QStringLiteral("report notes.txt"));
    auto entries = ResultContextMenu::entries(app(), {rootFile});
    EXPECT_EQ(texts(entries), (QStringList{"Show in File Manager", "Open", "Quick Look", "-", "Copy Path",
                                           "Add to Wanted List", "Notify Me When \"Archive A\" Connects", "-",
                                           "Show in Device", "Show Info", "-", "Search"}));
    EXPECT_FALSE(entries[0].enabled) << "nothing of an offline drive is local";
    // A reference into entries, so it can be read only until entries is assigned again further
    // down.
    const auto& search = entries.back().children;
    EXPECT_EQ(texts(search), (QStringList{"Search in This Folder", "-", "Exclude \"Archive A\"",
                                          "Exclude Kind \"" + rootFile.kindName() + "\"", "Exclude This Folder"}));
    EXPECT_FALSE(search.back().enabled) << "a file at the volume root has no folder to exclude";

    const CatalogRow image = rowNamed(*v, QStringLiteral("backup.dmg"));
    // The exclusion is added at the end of the search text, leaving the typed words in front of
    // it.
    ResultContextMenu::trigger(app(), {image}, ResultContextMenu::Action::excludeKind);
    EXPECT_TRUE(app().searchText().endsWith(QStringLiteral("-kind:diskImage"))) << app().searchText().toStdString();

    CatalogRow gone = image;
    // A random id that no registered device has. There is nothing to watch, so the notify entry
    // goes, and the exclusion falls back to a general name.
    gone.deviceID = RegistryRecord::uuidText(QUuid::createUuid());
    entries = ResultContextMenu::entries(app(), {gone});
    EXPECT_FALSE(texts(entries).join('|').contains(QStringLiteral("Notify Me")));
    EXPECT_TRUE(texts(entries.back().children).contains(QStringLiteral("Exclude \"This Device\"")));

    const CatalogRow pdf = rowNamed(*v, QStringLiteral("annual report.pdf"));
    // This PDF is the one fixture row written with a hash, which the search for copies needs.
    EXPECT_TRUE(texts(ResultContextMenu::entries(app(), {pdf}).back().children).contains("Find All Copies by Hash"));
    const CatalogRow draft = rowNamed(*v, QStringLiteral("report draft.txt"));
    // The connected draft comes first on purpose. A single local row is enough for the file
    // actions, while the notify entry goes by the drive of the first row.
    entries = ResultContextMenu::entries(app(), {draft, pdf});
    EXPECT_TRUE(entries[0].enabled) << "one local row enables the file actions";
    EXPECT_FALSE(texts(entries).join('|').contains(QStringLiteral("Notify Me"))) << "the first row's drive is here";
    ResultContextMenu::trigger(app(), {pdf}, ResultContextMenu::Action::showInDevice);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(archive->id()));
    // Showing the device takes two parts: the sidebar moves to it, and the row is left as a target
    // for the browser to find.
    ASSERT_TRUE(app().pendingBrowseTarget());
    EXPECT_EQ(app().pendingBrowseTarget()->id, pdf.id);
}

TEST_F(ResultsPaneTest, DoubleClickRevealsWhatIsHereAndInspectsWhatIsNot)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    // Hidden beforehand, so that the action on the offline row has to bring the inspector back.
    app().setShowInspector(false);
    const CatalogRow offline = rowNamed(*v, QStringLiteral("annual report.pdf"));
    v->primaryAction({offline.id});
    EXPECT_TRUE(app().showInspector());
    ASSERT_TRUE(app().inspectedItem());
    EXPECT_EQ(app().inspectedItem()->id, offline.id);
    const CatalogRow here = rowNamed(*v, QStringLiteral("report draft.txt"));
    v->primaryAction({here.id});
    // The revealed path is built from the drive's current mount folder and the row's path in the
    // volume.
    EXPECT_EQ(fakeDesktop().revealed, QStringList{mountFolder + QStringLiteral("/Trips/report draft.txt")});
}

TEST_F(ResultsPaneTest, SpacePreviewsOnlyTheReachableSelectedFiles)
{
    fixtureCatalog();
    // An archive member lies below a file's path, as if route.txt were a folder, and has no file
    // of its own on the disk to preview.
    ItemRecord member = item(travel->idText(), RegistryRecord::uuidText(travelVolume),
                             QStringLiteral("Trips/route.txt/inner route.txt"), ItemKind::text, 1, QDate(2024, 2, 3));
    member.inArchive = true;
    write({member});
    auto v = searched(QStringLiteral("route OR harbour"));
    QSet<int64_t> ids;
    for (const CatalogRow& r : v->model().rows())
        ids.insert(r.id);
    // harbour.jpg is on the offline drive, inner route.txt is inside an archive, and route.txt
    // alone is a reachable file.
    ASSERT_EQ(ids.size(), 3);
    v->setSelection(ids);
    ASSERT_TRUE(v->tableView());
    // The key goes to the table, because the rule has to hold where the keyboard focus would be.
    QTest::keyClick(v->tableView(), Qt::Key_Space);
    EXPECT_EQ(QuickLookController::shared().urls(), QStringList{mountFolder + QStringLiteral("/Trips/route.txt")});
}

TEST_F(ResultsPaneTest, GroupedListAndGalleryFromTheSameRows)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("jpg OR pdf"));
    // Grouping comes after the search and without another settle(), so the grouped list has to be
    // ready at once from the rows already loaded.
    app().display().setGroupBy(GroupBy::kind);
    ASSERT_EQ(v->content(), ResultsView::Content::grouped);
    QAbstractItemModelTester tester(v->groupedModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& groups = v->groupedModel()->groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].header(), QStringLiteral("Image (3)"));
    EXPECT_EQ(groups[1].header(), QStringLiteral("PDF (1)"));
    // The group header already names the kind, so the lines beneath it leave that field out.
    EXPECT_FALSE(v->groupedModel()->fields().contains(ResultsGroupedModel::Field::kind));
    v->setViewMode(ResultsViewMode::gallery);
    ASSERT_EQ(v->content(), ResultsView::Content::grid) << "a grouping has no effect on the gallery";
    // The chosen view is stored at once, for later panes to start with.
    EXPECT_EQ(defaults.string(QStringLiteral("resultsViewMode"), {}), QStringLiteral("gallery"));
    EXPECT_EQ(v->gridView()->model()->rowCount(), 4);
    EXPECT_TRUE(v->gridLoadMore()->isHidden()) << "every row is loaded";
    // A grid cell includes the gap to its neighbour; taking it off leaves the width of the tile,
    // which stretches between the two bounds to fill the row.
    const int cell = v->gridView()->gridSize().width() - ResultsRules::gridSpacing;
    EXPECT_GE(cell, 238);
    EXPECT_LE(cell, 298);
}


TEST_F(ResultsPaneTest, EscapeClearsOnlyTheAllItemsText)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the pane, which tells by accepting the event whether it used the key. An
    // unaccepted key is free for others to handle.
    QApplication::sendEvent(v.get(), &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_EQ(app().searchText(), QString());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(v.get(), &again);
    EXPECT_FALSE(again.isAccepted()) << "an empty field passes the key on";
    // Ends the all-items pane, so that it cannot react to the text set below.
    v.reset();
    ResultsPaneSpec tag;
    tag.presetQuery = QStringLiteral("report");
    app().setSearchText(QStringLiteral("x"));
    auto t = pane(tag);
    QKeyEvent inTag(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(t.get(), &inTag);
    EXPECT_FALSE(inTag.isAccepted());
    // The tag pane's search comes from its preset, so the text typed for all items is not its to
    // clear.
    EXPECT_EQ(app().searchText(), QStringLiteral("x"));
}

TEST_F(ResultsPaneTest, OneOfflineSelectionWithTheInspectorHiddenShowsTheCard)
{
    fixtureCatalog();
    auto v = searched(QStringLiteral("report"));
    app().setShowInspector(false);
    const CatalogRow offline = rowNamed(*v, QStringLiteral("annual report.pdf"));
    const CatalogRow here = rowNamed(*v, QStringLiteral("report draft.txt"));
    // All the conditions hold here: one row, an offline drive, a hidden inspector. Each step below
    // changes one of them.
    v->setSelection({offline.id});
    EXPECT_TRUE(v->offlineCard());
    v->setSelection({offline.id, here.id});
    EXPECT_FALSE(v->offlineCard()) << "two rows";
    // Back to the single row, so the inspector is the one thing that changes next.
    v->setSelection({offline.id});
    app().setShowInspector(true);
    EXPECT_FALSE(v->offlineCard()) << "the inspector shows the item";
    app().setShowInspector(false);
    v->setSelection({here.id});
    EXPECT_FALSE(v->offlineCard()) << "a connected drive";
    // The bar goes from the drive's label through the folder to the file. It ends there because
    // this drive has no location; compare "(Shelf B)" in the last test.
    EXPECT_EQ(v->pathBar()->texts(), (QStringList{"Travel SSD", "Trips", "report draft.txt"}));
}

TEST_F(ResultsPaneTest, PagesLoadMoreCountingHiddenRowsAndTheGridSelectsAsClicked)
{
    fixtureCatalog();
    QList<ItemRecord> bulk;
    const QString a = archive->idText(), av = RegistryRecord::uuidText(archiveVolume);
    // Every tenth file, 250 in all, goes into .cache, a folder hidden by its leading dot. They
    // count as loaded rows and in the total, but not among the visible ones.
    for (int i = 0; i < 2500; ++i)
        bulk << item(a, av, QStringLiteral("%1/pagefile%2.txt").arg(i % 10 == 0 ? ".cache" : "Pages").arg(i),
                     ItemKind::text, 5, QDate(2020, 1, 1));
    write(bulk);
    auto v = searched(QStringLiteral("pagefile"));
    ASSERT_EQ(v->model().rows().size(), 1000);
    EXPECT_EQ(v->model().total(), 2500);
    EXPECT_LT(v->visibleRows().size(), 1000) << "hidden rows are loaded but not shown";
    EXPECT_FALSE(v->header()->loadMoreButton()->isHidden());
    QAbstractItemModelTester tester(v->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int before = v->tableModel()->rowCount();
    v->loadMore();
    QSignalSpy spy(&v->model(), &ResultsModel::changed);
    // Up to 100 waits of 50 ms. The condition looks at the rows themselves, so a signal sent
    // before the spy existed costs one short wait and not the test.
    for (int i = 0; i < 100 && v->model().rows().size() < 2000; ++i)
        spy.wait(50);
    ASSERT_EQ(v->model().rows().size(), 2000);
    // Greater than before and not 2000, since the hidden rows of the new page never reach the
    // table.
    EXPECT_GT(v->tableModel()->rowCount(), before) << "the page was appended";

    v->setViewMode(ResultsViewMode::grid);
    // The clicks need real cell positions, so the pane is shown, the grid laid out and pending
    // events handled before visualRect() is used.
    v->show();
    QApplication::processEvents();
    EXPECT_FALSE(v->gridLoadMore()->isHidden()) << "2000 of 2500 loaded";
    QListView* grid = v->gridView();
    grid->doItemsLayout();
    QApplication::processEvents();
    const QModelIndex first = grid->model()->index(0, 0), second = grid->model()->index(1, 0);
    auto click = [&](const QModelIndex& i, Qt::KeyboardModifiers m) {
        // Mouse events of an item view arrive at its viewport, and visualRect() is given in the
        // viewport's coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, m, grid->visualRect(i).center());
    };
    // Taken before the clicks, so that the selections are compared by row id and not by place in
    // the grid.
    const int64_t id1 = ResultRowSource::rowOf(first)->id, id2 = ResultRowSource::rowOf(second)->id;
    click(first, {});
    EXPECT_EQ(v->selection(), QSet<int64_t>{id1});
    click(second, Qt::ControlModifier);
    EXPECT_EQ(v->selection(), (QSet<int64_t>{id1, id2}));
    click(first, Qt::ControlModifier);
    EXPECT_EQ(v->selection(), QSet<int64_t>{id2}) << "Ctrl-click deselects and keeps the rest";
    // A press without release is enough, as the selection has to be right before a menu opens. The
    // selection held the second cell alone, so pressing the first one replaces it.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->visualRect(first).center());
    EXPECT_EQ(v->selection(), QSet<int64_t>{id1}) << "a right-click selects the cell the menu acts on";
    EXPECT_EQ(v->menuRows(id1).size(), 1) << "the menu of that cell acts on it alone";
    // Adds the second cell to the first again, which gives the next right-click a selection of two
    // to land in.
    click(second, Qt::ControlModifier);
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->visualRect(second).center());
    EXPECT_EQ(v->selection(), (QSet<int64_t>{id1, id2})) << "a right-click inside the selection keeps it";
    click(first, Qt::ControlModifier);
    // The drive's state and name must be spoken too, since a screen reader cannot see them in the
    // tile.
    EXPECT_EQ(grid->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              ResultRowSource::rowOf(first)->name + QStringLiteral(", offline, Archive A"));
    // A plain click on a cell that is selected already must keep it; only Ctrl switches a cell
    // off.
    click(second, {});
    EXPECT_EQ(v->selection(), QSet<int64_t>{id2});
}

TEST_F(ResultsPaneTest, RecentSearchesShowTwelveAndClearForgetsThem)
{
    fixtureCatalog();
    QStringList history;
    for (int i = 0; i < 30; ++i)
        history << QStringLiteral("query %1").arg(i);
    app().setSearchHistory(history);
    // The stored list is filled as well, so that its removal by the clear button below can be
    // seen.
    defaults.set(QStringLiteral("searchHistory"), history);
    SearchHelpView help(app());
    ASSERT_EQ(help.recentButtons().size(), 12);
    EXPECT_EQ(help.recentButtons().front()->text(), QStringLiteral("query 0"));
    // Another text comes first, to show that the button replaces it with its own.
    app().setSearchText(QStringLiteral("other"));
    help.recentButtons().at(3)->click();
    EXPECT_EQ(app().searchText(), QStringLiteral("query 3"));
    help.clearButton()->click();
    EXPECT_TRUE(app().searchHistory().isEmpty());
    EXPECT_FALSE(defaults.contains(QStringLiteral("searchHistory")));
    EXPECT_TRUE(help.recentButtons().isEmpty());

    ResultsPathBar bar(app());
    EXPECT_EQ(bar.texts(), QStringList{"Select an item to see where it is"});
    CatalogRow row;
    row.deviceID = archive->idText();
    // The doubled and the trailing slash would give empty parts; the bar skips them and shows the
    // three names.
    row.path = QStringLiteral("Photos//2021/IMG_0001.JPG/");
    bar.setRow(row);
    EXPECT_EQ(bar.texts(), (QStringList{"Archive A", "Photos", "2021", "IMG_0001.JPG", "(Shelf B)"}));
    // With an id that no device has, the bar still shows the path, under a general name.
    row.deviceID = QStringLiteral("gone");
    bar.setRow(row);
    EXPECT_EQ(bar.texts().front(), QStringLiteral("Unknown device"));
}

} // namespace
} // namespace qm::test
