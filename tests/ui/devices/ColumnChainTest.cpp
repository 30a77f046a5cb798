// The column browser's chain of columns and its tree model: listings that
// arrive late are dropped once the chain moved past them (containers and the
// root alike), a cleared selection changes nothing, a repeated one lists
// again, and the browser model's sort leaves the columns alone. The tree
// model follows every change under QAbstractItemModelTester.
#include "BrowserFixture.h"

#include "ColumnChain.h"
#include "ColumnTreeModel.h"
#include "DisplayPrefs.h"

#include <QAbstractItemModelTester>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {
namespace {

using Sort = CatalogStore::BrowseSort;

// Listings the test answers by hand, in any order.
struct HeldListings {
    struct Call {
        QString parent;
        Sort sort;
        bool ascending;
        std::shared_ptr<QPromise<QList<CatalogRow>>> promise;
    };
    QList<Call> calls;
    BrowseLister lister()
    {
        return [this](const QString&, const QString&, const QString& parent, Sort sort, bool ascending, bool) {
            auto p = std::make_shared<QPromise<QList<CatalogRow>>>();
            p->start();
            calls.append({parent, sort, ascending, p});
            return p->future();
        };
    }
    void answer(int call, const QList<CatalogRow>& rows)
    {
        calls[call].promise->addResult(rows);
        calls[call].promise->finish();
        QCoreApplication::processEvents();
    }
};

CatalogRow entry(int64_t id, const QString& path, bool folder = false)
{
    CatalogRow r;
    r.id = id;
    r.path = path;
    r.parent = path.contains('/') ? path.section('/', 0, -2) : QString();
    r.name = path.section('/', -1);
    r.isDir = folder;
    r.kind = folder ? ItemKind::folder : ItemKind::text;
    return r;
}

class ColumnChainTest : public BrowserFixture {
protected:
    void SetUp() override
    {
        model.setVolumeID(QStringLiteral("V"));
        app().display().setShowHidden(false);
    }
    // A chain whose root listing (call 0) has answered with A, B and a file.
    std::unique_ptr<ColumnChain> chain()
    {
        auto c = std::make_unique<ColumnChain>(app(), model, QStringLiteral("D"), held.lister());
        held.answer(0, {entry(1, "A", true), entry(2, "B", true), entry(3, "c.txt"),
                                                 entry(4, ".hidden", true)});
        return c;
    }
    static QStringList parents(const ColumnChain& c)
    {
        QStringList out;
        for (const ColumnChain::Column& col : c.columns())
            out << col.parent + (col.selected ? "*" + QString::number(*col.selected) : QString());
        return out;
    }
    BrowserModel model;
    HeldListings held;
};

TEST_F(ColumnChainTest, AContainerChosenBeforeTheLastOnesListingArrivesWins)
{
    auto c = chain();
    ColumnTreeModel tree(app(), *c, app().display());
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(tree.rowCount(), 3); // the hidden folder is not drawn
    c->select(1, "");
    c->select(2, "");
    ASSERT_EQ(held.calls.size(), 3);
    EXPECT_EQ(held.calls[1].parent, "A");
    EXPECT_EQ(held.calls[2].parent, "B");
    held.answer(2, {entry(20, "B/b.txt"), entry(21, "B/Sub", true)});
    held.answer(1, {entry(10, "A/a.txt")});
    EXPECT_EQ(parents(*c), (QStringList{"*2", "B"}));
    EXPECT_EQ(c->columns()[1].rows.front().id, 20);
    const QModelIndex b = tree.indexOf(0, 2);
    EXPECT_EQ(tree.rowCount(b), 2);
    EXPECT_EQ(tree.rowCount(tree.indexOf(0, 1)), 0);
    EXPECT_EQ(app().inspectedItem()->id, 2);

    // Going back to an earlier column while a deeper listing runs drops it.
    c->select(21, "B");
    EXPECT_EQ(parents(*c), (QStringList{"*2", "B*21"}));
    ASSERT_EQ(held.calls.size(), 4);
    c->select(1, "");
    ASSERT_EQ(held.calls.size(), 5);
    held.answer(3, {entry(30, "B/Sub/late.txt")});
    EXPECT_EQ(parents(*c), (QStringList{"*1"}));
    held.answer(4, {entry(10, "A/a.txt")});
    EXPECT_EQ(parents(*c), (QStringList{"*1", "A"}));
    EXPECT_EQ(tree.rowCount(tree.indexOf(0, 1)), 1);
}

TEST_F(ColumnChainTest, AClearedSelectionKeepsTheColumnsARepeatedOneListsAgain)
{
    auto c = chain();
    ColumnTreeModel tree(app(), *c, app().display());
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    c->select(1, "");
    held.answer(1, {entry(10, "A/Deep", true)});
    c->select(10, "A");
    held.answer(2, {entry(100, "A/Deep/x.txt")});
    ASSERT_EQ(parents(*c), (QStringList{"*1", "A*10", "A/Deep"}));

    c->select(std::nullopt, "A");
    c->select(std::nullopt, "");
    c->select(999, "");           // not a row of that column
    c->select(1, "no such column");
    EXPECT_EQ(parents(*c), (QStringList{"*1", "A*10", "A/Deep"}));
    EXPECT_EQ(held.calls.size(), 3);

    c->select(1, "");
    EXPECT_EQ(parents(*c), (QStringList{"*1"}));
    ASSERT_EQ(held.calls.size(), 4);
    EXPECT_EQ(held.calls[3].parent, "A");
    held.answer(3, {entry(10, "A/Deep", true), entry(11, "A/new.txt")});
    EXPECT_EQ(parents(*c), (QStringList{"*1", "A"}));
    EXPECT_EQ(tree.rowCount(tree.indexOf(0, 1)), 2);

    // A file ends the chain and is inspected.
    c->select(3, "");
    EXPECT_EQ(parents(*c), (QStringList{"*3"}));
    EXPECT_EQ(held.calls.size(), 4);
    EXPECT_EQ(app().inspectedItem()->path, "c.txt");
}

TEST_F(ColumnChainTest, AStaleRootListingIsDropped)
{
    auto c = chain();
    model.setCurrentPath("first");
    model.setCurrentPath("second");
    ASSERT_EQ(held.calls.size(), 3);
    EXPECT_EQ(held.calls[1].parent, "first");
    held.answer(2, {entry(7, "second/s.txt")});
    held.answer(1, {entry(6, "first/f.txt")});
    EXPECT_EQ(parents(*c), QStringList{"second"});
    EXPECT_EQ(c->columns()[0].rows.front().id, 7);

    // The same holds for the removed-items switch and the revision.
    model.setIncludeRemoved(true);
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    ASSERT_EQ(held.calls.size(), 5);
    held.answer(4, {entry(9, "second/new.txt")});
    held.answer(3, {entry(8, "second/old.txt")});
    EXPECT_EQ(c->columns()[0].rows.front().id, 9);

    // Without a volume the columns stay.
    model.setVolumeID(std::nullopt);
    c->loadRoot();
    EXPECT_EQ(held.calls.size(), 5);
    EXPECT_EQ(c->columns().size(), 1);
}

TEST_F(ColumnChainTest, TheBrowserModelsSortLeavesTheColumnsAlone)
{
    auto c = chain();
    c->select(1, "");
    held.answer(1, {entry(10, "A/a.txt")});
    model.setSort(Sort::size);
    model.setAscending(false);
    EXPECT_EQ(held.calls.size(), 2);
    EXPECT_EQ(parents(*c), (QStringList{"*1", "A"}));
    for (const HeldListings::Call& call : held.calls) {
        EXPECT_EQ(call.sort, Sort::name);
        EXPECT_TRUE(call.ascending);
    }
    // And selecting folders never moves the browser's folder.
    EXPECT_EQ(model.currentPath(), QString());
}

} // namespace
} // namespace qm::test
