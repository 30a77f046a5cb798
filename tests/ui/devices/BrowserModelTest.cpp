// The device browser's model against the fixture catalog: levels in the
// catalog's order, expansion spliced in depth first, the generation ticket
// when answers come back out of order, and failing levels; and the outline's
// tree adapter over its rows, checked by QAbstractItemModelTester.
#include "BrowserFixture.h"

#include "BrowserTreeModel.h"
#include "DisplayPrefs.h"

#include <QAbstractItemModelTester>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {
namespace {

using Sort = CatalogStore::BrowseSort;

// Drives the browser model over the fixture catalog, then the tree adapter laid over the model's
// rows. A test sets the volume, sort, expansion or path first and then reloads; the rows are
// looked at once the returned future has finished. Most tests read the real catalog, while two put
// in their own lister to control the order of answers or to make one level fail. The adapter keeps
// no order or expansion of its own: it follows the model's rows and passes requests on.
class BrowserModelTest : public BrowserFixture {
protected:
    // The model is given its volume but not loaded, so that each test can choose its settings
    // before the first reload.
    void SetUp() override
    {
        archive = fixtureDevice();
        model.setVolumeID(volumeOf(archive));
    }
    Device* archive = nullptr;
    BrowserModel model;
};

TEST_F(BrowserModelTest, WithoutAVolumeTheRowsAreEmptyAndNothingLoads)
{
    BrowserModel fresh;
    ASSERT_TRUE(reload(fresh, archive));
    EXPECT_TRUE(fresh.rows().isEmpty());
    EXPECT_FALSE(fresh.isLoading());
    // With no volume set, the reload finishes without taking a generation number.
    EXPECT_EQ(fresh.generation(), 0u);

    // A model that had rows loses them when its volume goes.
    ASSERT_TRUE(reload(model, archive));
    ASSERT_FALSE(model.rows().isEmpty());
    model.setVolumeID(std::nullopt);
    ASSERT_TRUE(reload(model, archive));
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(BrowserModelTest, FoldersComeFirstWhateverTheKeyAndDirection)
{
    // Listed in case-insensitive name order, because the leading rows are sorted that way before
    // the comparison; that checks which rows lead, whatever order the key gave them.
    const QStringList folders{".cache", "docs", "Photos"};
    struct Case {
        Sort sort;
        bool ascending;
        QStringList top; // empty: only the folders-first rule is checked
    } cases[] = {
        {Sort::name, true,
         {".cache", "docs", "Photos", "backup.dmg", "Disk.sparsebundle", "notes.txt", "odd.sparsebundle", "Tool",
          "Zeta.zip"}},
        {Sort::name, false,
         {"Photos", "docs", ".cache", "Zeta.zip", "Tool", "odd.sparsebundle", "notes.txt", "Disk.sparsebundle",
          "backup.dmg"}},
        {Sort::size, true, {}},
        {Sort::size, false, {}},
        {Sort::modified, false, {}},
        {Sort::kind, false, {}},
    };
    for (const Case& c : cases) {
        model.setSort(c.sort);
        model.setAscending(c.ascending);
        ASSERT_TRUE(reload(model, archive));
        const QStringList top = topNames(model);
        // Three folders and six other items. The removed gone.txt is not among them, and nothing
        // is expanded.
        ASSERT_EQ(top.size(), 9);
        QStringList leading = top.mid(0, 3);
        leading.sort(Qt::CaseInsensitive);
        EXPECT_EQ(leading, folders) << int(c.sort) << c.ascending;
        if (!c.top.isEmpty())
            EXPECT_EQ(top, c.top) << int(c.sort) << c.ascending;
    }
}

TEST_F(BrowserModelTest, KindOrderFollowsTheStoredKindTextThenTheName)
{
    model.setSort(Sort::kind);
    ASSERT_TRUE(reload(model, archive));
    // application, archive, diskImage (backup before Disk, case aside),
    // document, text: the raw values' order, not the display names'.
    EXPECT_EQ(topNames(model).mid(3), (QStringList{"Tool", "Zeta.zip", "backup.dmg", "Disk.sparsebundle",
                                                   "odd.sparsebundle", "notes.txt"}));
}

TEST_F(BrowserModelTest, RemovedItemsAreListedOnlyWhenAsked)
{
    ASSERT_TRUE(reload(model, archive));
    EXPECT_FALSE(topNames(model).contains("gone.txt"));
    model.setIncludeRemoved(true);
    ASSERT_TRUE(reload(model, archive));
    ASSERT_TRUE(topNames(model).contains("gone.txt"));
    for (const BrowserRow& r : model.rows())
        EXPECT_EQ(r.row.deleted, r.row.name == "gone.txt");
}

TEST_F(BrowserModelTest, ArchivesAndSparseBundlesOpenOtherItemsDoNot)
{
    // All five paths are marked as expanded, but only an item that can open gets its members
    // listed. The catalog does hold records below backup.dmg and odd.sparsebundle, so their
    // absence comes from the rule and not from missing data.
    model.setExpanded({"Zeta.zip", "Disk.sparsebundle", "backup.dmg", "odd.sparsebundle", "notes.txt"});
    ASSERT_TRUE(reload(model, archive));
    // Each level of depth adds two spaces before the path, so one string checks both the place and
    // the nesting of a row.
    const QStringList rows = paths(model);
    EXPECT_TRUE(rows.contains("  Zeta.zip/Sub"));
    EXPECT_TRUE(rows.contains("  Zeta.zip/inner.txt"));
    EXPECT_TRUE(rows.contains("  Disk.sparsebundle/band.txt"));
    EXPECT_FALSE(rows.join('|').contains("backup.dmg/"));
    EXPECT_FALSE(rows.join('|').contains("odd.sparsebundle/"));
    // An archive sorts among the files although it opens: its members come
    // right after it, the archive's own folder first.
    const qsizetype zip = rows.indexOf("Zeta.zip");
    EXPECT_EQ(rows.mid(zip, 3), (QStringList{"Zeta.zip", "  Zeta.zip/Sub", "  Zeta.zip/inner.txt"}));
}

TEST_F(BrowserModelTest, InnerExpansionsSurviveACollapseOfTheirParent)
{
    ASSERT_TRUE(reload(model, archive));
    // Looks the row up afresh and returns a copy, since every toggle reloads the rows. A missing
    // path is recorded as a failure and gives an empty row, because a lambda that returns a value
    // cannot use a fatal assertion.
    auto rowOf = [&](const QString& path) {
        for (const BrowserRow& r : model.rows())
            if (r.row.path == path)
                return r;
        ADD_FAILURE() << path.toStdString();
        return BrowserRow{};
    };
    const QString id = archive->idText();
    ASSERT_TRUE(waitForFuture(model.toggle(rowOf("Photos"), app(), id)));
    ASSERT_TRUE(waitForFuture(model.toggle(rowOf("Photos/2021"), app(), id)));
    const QStringList open{"Photos", "  Photos/2021", "    Photos/2021/Trip", "    Photos/2021/beach.jpg",
                           "  Photos/market.jpg"};
    // Rows 0 and 1 are .cache and docs, so the Photos subtree starts at row 2.
    EXPECT_EQ(paths(model).mid(2, 5), open);

    ASSERT_TRUE(waitForFuture(model.toggle(rowOf("Photos"), app(), id)));
    EXPECT_FALSE(paths(model).join('|').contains("Photos/"));
    // Collapsing removes just the parent's own path from the set. The inner path stays, without
    // effect while Photos is closed, and that is what brings the same five rows back on the next
    // toggle.
    EXPECT_EQ(model.expanded(), QSet<QString>{"Photos/2021"});

    ASSERT_TRUE(waitForFuture(model.toggle(rowOf("Photos"), app(), id)));
    EXPECT_EQ(paths(model).mid(2, 5), open);
}

// A lister whose answers the test releases in any order.
struct HeldLister {
    // One request for a level. The promise is kept here until the test answers, because a QPromise
    // destroyed before it is finished cancels its future.
    struct Call {
        QString parent;
        std::shared_ptr<QPromise<QList<CatalogRow>>> promise;
    };
    QList<Call> calls;
    BrowseLister lister()
    {
        // Captures this, so the HeldLister must outlive any model that may still call the lister.
        // Calls are stored in the order they arrive, and their index is what answer() takes.
        return [this](const QString&, const QString&, const QString& parent, Sort, bool, bool) {
            auto p = std::make_shared<QPromise<QList<CatalogRow>>>();
            p->start();
            calls.append({parent, p});
            return p->future();
        };
    }
    void answer(int call, const QList<CatalogRow>& rows)
    {
        // The result goes in before finish(), as a finished future accepts no more results.
        calls[call].promise->addResult(rows);
        calls[call].promise->finish();
    }
};

// A minimal row: the name is the last path segment, so "second/b" gives "b", and the remaining
// fields keep their defaults.
CatalogRow file(int64_t id, const QString& path)
{
    CatalogRow r;
    r.id = id;
    r.path = path;
    r.name = path.section('/', -1);
    return r;
}

TEST_F(BrowserModelTest, TheNewestReloadWinsWhicheverAnswersLast)
{
    for (bool newestFirst : {true, false}) {
        // Declared before the model, so it is destroyed after it and the captured pointer stays
        // valid.
        HeldLister held;
        BrowserModel m;
        m.setLister(held.lister());
        m.setVolumeID(QStringLiteral("V"));
        m.setCurrentPath(QStringLiteral("first"));
        QFuture<void> first = m.reload(app(), QStringLiteral("D"));
        m.setCurrentPath(QStringLiteral("second"));
        QFuture<void> second = m.reload(app(), QStringLiteral("D"));
        // Nothing is expanded, so each reload asks for a single level, and does so before
        // returning: call 0 belongs to the first reload and call 1 to the second.
        ASSERT_EQ(held.calls.size(), 2);
        EXPECT_TRUE(m.isLoading());
        if (newestFirst) {
            held.answer(1, {file(2, "second/b")});
            ASSERT_TRUE(waitForFuture(second));
            EXPECT_FALSE(m.isLoading());
            // The overtaken answer arrives after the newer rows are in place. Its future still
            // finishes, but the checks after the branches expect row 2 to remain.
            held.answer(0, {file(1, "first/a")});
            ASSERT_TRUE(waitForFuture(first));
        } else {
            held.answer(0, {file(1, "first/a")});
            ASSERT_TRUE(waitForFuture(first));
            EXPECT_TRUE(m.isLoading()) << "an overtaken reload leaves the loading state to the newer one";
            EXPECT_TRUE(m.rows().isEmpty());
            held.answer(1, {file(2, "second/b")});
            ASSERT_TRUE(waitForFuture(second));
        }
        ASSERT_EQ(m.rows().size(), 1);
        EXPECT_EQ(m.rows().front().row.id, 2);
        EXPECT_FALSE(m.isLoading());
        // Both reloads took a number when they started, so the count is the same whichever
        // answered first.
        EXPECT_EQ(m.generation(), 2u);
    }
}

TEST_F(BrowserModelTest, AFailingLevelIsEmptyAndItsSiblingsStay)
{
    BrowseLister real = catalogLister(app());
    model.setLister([real](const QString& d, const QString& v, const QString& parent, Sort s, bool a, bool r) {
        // Only the level below Photos fails; the top level and docs go on to the real catalog. The
        // error travels inside the future, as one from a database read would, and is not thrown at
        // the caller.
        if (parent == QLatin1String("Photos"))
            return QtFuture::makeExceptionalFuture<QList<CatalogRow>>(
                std::make_exception_ptr(SQLiteError(QStringLiteral("interrupted"))));
        return real(d, v, parent, s, a, r);
    });
    model.setExpanded({"Photos", "docs"});
    ASSERT_TRUE(reload(model, archive));
    // Photos stays in the list as a row without children although it is expanded, and docs still
    // shows its file.
    EXPECT_EQ(paths(model).mid(0, 4), (QStringList{".cache", "docs", "  docs/annual.pdf", "Photos"}));
    EXPECT_EQ(topNames(model).size(), 9);
    EXPECT_FALSE(model.isLoading());
}

TEST_F(BrowserModelTest, TheTreeAdapterNestsRowsAndOpensOnlyThroughTheBrowserModel)
{
    DisplayPrefs& display = app().display();
    display.setShowHidden(false);
    BrowserTreeModel tree(model, display);
    // Attached before the first load, so the tester also watches the rows arrive; in Fatal mode an
    // inconsistent index or signal ends the run at once.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The adapter rebuilds when the model announces new rows, so this must be connected before the
    // reload.
    QObject::connect(&model, &BrowserModel::rowsChanged, &tree, &BrowserTreeModel::refresh);
    // The hidden folder is expanded on purpose: hiding it has to take its loaded child away too,
    // or blob.bin would be left without a parent.
    model.setExpanded({"Photos", "Photos/2021", ".cache"});
    ASSERT_TRUE(reload(model, archive));

    // The hidden folder and what it holds are gone; the rest nests by depth.
    ASSERT_EQ(tree.rowCount(), 8);
    // With .cache filtered out, docs is row 0 and Photos row 1.
    const QModelIndex photos = tree.index(1, 0);
    ASSERT_EQ(tree.data(photos, Qt::DisplayRole).toString(), "Photos");
    ASSERT_EQ(tree.rowCount(photos), 2);
    const QModelIndex y2021 = tree.index(0, 0, photos);
    EXPECT_EQ(tree.rowCount(y2021), 2);
    EXPECT_EQ(tree.parent(tree.index(1, 0, y2021)), y2021);
    EXPECT_EQ(tree.parent(y2021), photos);

    // A collapsed container can fetch more; an open one or a file cannot;
    // fetching opens nothing by itself.
    const QModelIndex trip = tree.index(0, 0, y2021);
    const QModelIndex docs = tree.index(0, 0);
    EXPECT_TRUE(tree.canFetchMore(trip));
    EXPECT_TRUE(tree.canFetchMore(docs));
    EXPECT_FALSE(tree.canFetchMore(photos));
    EXPECT_FALSE(tree.canFetchMore(tree.index(1, 0, y2021)));
    EXPECT_TRUE(tree.hasChildren(trip));
    EXPECT_FALSE(tree.hasChildren(tree.index(1, 0, y2021)));
    tree.fetchMore(trip);
    // Still Photos, Photos/2021 and .cache; Trip was not added.
    EXPECT_EQ(model.expanded().size(), 3);

    // The header asks; nothing is sorted here.
    int asked = -1;
    QObject::connect(&tree, &BrowserTreeModel::sortRequested, [&](int column, Qt::SortOrder) { asked = column; });
    tree.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(tree.data(tree.index(1, 0), Qt::DisplayRole).toString(), "Photos");

    display.setShowHidden(true);
    // Called by hand because the connection above listens to the model's rows, and a changed
    // display setting does not alter those. No reload is needed: the model already holds .cache
    // and its child, so they reappear from the rows it has.
    tree.refresh();
    EXPECT_EQ(tree.rowCount(), 9);
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 1); // .cache/blob.bin
}

} // namespace
} // namespace qm::test
