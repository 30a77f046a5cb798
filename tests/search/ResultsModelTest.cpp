/*
 * Drives the results model through its asynchronous life: runs that wait for a typing pause,
 * answers that arrive late or out of order, failures, further pages and sorting. Most tests use a
 * host that records each request and leaves its future open, so the test decides when and in which
 * order the answers come. Requests are addressed by their position in the host's call list, which
 * makes the order of runs and page loads part of each test. The last tests put the model on a real
 * catalog search, to cover interruption and folder scopes in SQL.
 */
#include "QueryParser.h"
#include "ResultsModel.h"
#include "SQLiteError.h"
#include "SearchFixture.h"
#include "SearchHost.h"
#include "SearchQueryBuilder.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <chrono>
#include <memory>

namespace qm {
namespace {

using namespace qm::test;

// A host whose searches wait until the test answers them.
class FakeHost : public SearchHost {
public:
    struct Call {
        SearchRequest request;
        int limit = 0;
        int offset = 0;
        // Shared because a QPromise can be moved but not copied, while a QList element has to be
        // copyable. Keeping it here also keeps the search pending: a promise destroyed before it
        // is finished cancels its future.
        std::shared_ptr<QPromise<SearchOutcome>> promise;
    };

    SearchOptions options;
    std::optional<SearchFolderScope> folder;
    // In the order of asking; answer() and fail() take an index into this list, and page loads are
    // counted in it along with runs.
    QList<Call> calls;

    SearchOptions searchOptions() const override { return options; }
    SearchContext searchContext() const override { return {}; }
    QString interpretSearchText(const QString& text) override { return text.trimmed(); }
    std::optional<SearchFolderScope> searchFolderScope() const override { return folder; }
    CalendarSettings calendar() const override { return request(QString()).calendar; }
    double now() const override { return 1'710'000'000; }

    QFuture<SearchOutcome> search(const SearchRequest& r, int limit, int offset) override
    {
        auto promise = std::make_shared<QPromise<SearchOutcome>>();
        promise->start();
        calls.append({r, limit, offset, promise});
        return promise->future();
    }

    // Call this once per request. The result has to go in before finish(), since a finished
    // promise takes no more results.
    void answer(int k, const SearchOutcome& o)
    {
        calls[k].promise->addResult(o);
        calls[k].promise->finish();
    }
    // The exception is stored in the future and thrown again where the model reads the result, so
    // the failure takes the same path as one from a real search.
    void fail(int k, const QString& message)
    {
        calls[k].promise->setException(std::make_exception_ptr(SQLiteError(message)));
        calls[k].promise->finish();
    }
};

CatalogRow row(int64_t id)
{
    CatalogRow r;
    r.id = id;
    r.name = QStringLiteral("item %1").arg(id);
    r.path = r.name;
    return r;
}

// Rows first..first+count-1 of a search whose page query found `pageTotal`.
SearchOutcome outcome(int64_t first, int count, int64_t pageTotal, int offset = 0)
{
    SearchOutcome o;
    for (int k = 0; k < count; ++k)
        o.rows.append(row(first + k));
    // Both totals start out equal. A test whose first page also holds rows found by meaning sets
    // total and nextOffset itself, because those rows are not part of the page query's count.
    o.total = pageTotal;
    o.pageTotal = pageTotal;
    o.nextOffset = offset + count;
    o.elapsed = 0.01;
    return o;
}

QList<int64_t> ids(const QList<CatalogRow>& rows)
{
    QList<int64_t> out;
    for (const CatalogRow& r : rows)
        out.append(r.id);
    return out;
}

class ResultsModelTest : public ::testing::Test {
protected:
    ResultsModelTest()
    {
        // Checks the model at each notification, not just at the end of a test, so a state that is
        // inconsistent for a moment while rows are being replaced fails too.
        QObject::connect(&model, &ResultsModel::changed, [this] {
            ++changes;
            EXPECT_TRUE(model.isConsistent());
        });
    }

    // Starts a run at once and waits until it asks the host.
    void runNow(const QString& text, ResultsScope scope = ResultsScope::search,
                const std::optional<QString>& extra = std::nullopt, const QList<SQLValue>& params = {},
                bool useFolder = true)
    {
        // Counted before the run, because the request may be made inside run() or later from the
        // event loop; either way the wait ends when the list has grown. The final false passed to
        // run() skips the typing pause.
        const qsizetype before = host.calls.size();
        model.run(host, text, {}, scope, extra, params, useFolder, false);
        ASSERT_TRUE(waitUntil([&] { return host.calls.size() > before; }));
    }
    // The condition never holds, so this waits its full time. It is used before checking that
    // nothing happened, to give a wrongly accepted answer the chance to show.
    void settle() { waitUntil([] { return false; }, 20); }

    FakeHost host;
    ResultsModel model;
    int changes = 0;
};

TEST_F(ResultsModelTest, QuickTypingSearchesOnlyForTheLastText)
{
    model.run(host, "bea", {}, ResultsScope::search);
    // Shorter than the typing pause, so "bea" is still waiting when "beach" replaces it. The
    // longer wait further down would reveal a request for "bea" that was merely late.
    waitUntil([] { return false; }, 50);
    model.run(host, "beach", {}, ResultsScope::search);
    ASSERT_TRUE(waitUntil([&] { return !host.calls.isEmpty(); }));
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].request.text, "beach");
    EXPECT_EQ(host.calls[0].limit, 1000);
    EXPECT_EQ(host.calls[0].offset, 0);
    // Both runs are numbered, although the first never reached the host.
    EXPECT_EQ(model.generation(), 2u);
}

TEST_F(ResultsModelTest, OnlyTheNewestRunsAnswerIsApplied)
{
    runNow("a");
    runNow("ab");
    EXPECT_TRUE(model.isLoading());
    // The older answer arrives first: dropped, and still loading.
    host.answer(0, outcome(1, 3, 3));
    settle();
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_TRUE(model.isLoading());
    host.answer(1, outcome(10, 2, 2));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(ids(model.rows()), (QList<int64_t>{10, 11}));
    EXPECT_EQ(model.total(), 2);

    // A newer run's answer stands even if an older one fails afterwards.
    runNow("abc");
    runNow("abcd");
    // Calls 0 and 1 were the earlier pair, so 3 is "abcd" and 2 is "abc". The newer run is
    // answered first, then the older one fails.
    host.answer(3, outcome(20, 1, 1));
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 1; }));
    host.fail(2, "disk I/O error");
    settle();
    EXPECT_EQ(ids(model.rows()), QList<int64_t>{20});
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(ResultsModelTest, AnInterruptedSearchShowsNoErrorAndAsksAgainAfterThePause)
{
    runNow("a");
    host.answer(0, outcome(1, 2, 2));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    runNow("ab");
    // This is SQLite's own message for a statement stopped by an interrupt; the model must tell it
    // from a real error, such as the disk error used in other tests.
    host.fail(1, "interrupted");
    settle();
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(ids(model.rows()), (QList<int64_t>{1, 2}));
    // It stays loading until a newer run answers.
    EXPECT_TRUE(model.isLoading());

    // The interruption came from another view's search (no newer run of
    // this model follows): after the pause the run asks again, and its
    // answer is shown instead of loading for ever.
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 3; }));
    EXPECT_EQ(host.calls[2].request.text, "ab");
    host.answer(2, outcome(5, 1, 1));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(ids(model.rows()), QList<int64_t>{5});
    EXPECT_FALSE(model.errorMessage());
}

// Clearing has to cover both stages of a run: one already asked, whose answer must be ignored, and
// one still in its pause, which must never be asked. The call count staying at 1 proves the
// second.
TEST_F(ResultsModelTest, ClearingDropsTheAnswerOnItsWay)
{
    runNow("beach");
    model.clear();
    EXPECT_FALSE(model.isLoading());
    host.answer(0, outcome(1, 3, 3));
    settle();
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_FALSE(model.query());
    // A run waiting for its pause is dropped too.
    model.run(host, "dunes", {}, ResultsScope::search);
    model.clear();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(host.calls.size(), 1);
}

TEST_F(ResultsModelTest, ADatabaseErrorEmptiesTheListAndSaysWhy)
{
    runNow("kind:image beach");
    SearchOutcome ok = outcome(1, 2, 2);
    // outcome() leaves the query unset, and the model takes its query and patterns from the
    // answer. The single pattern expected below comes from "beach" here, not from the text that
    // was run.
    ok.query = QueryParser::parse("beach", {}, 0, {});
    host.answer(0, ok);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.patterns().size(), 1);
    runNow("beach2");
    host.fail(1, "no such table: items");
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("SQLite error: no such table: items"));
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_EQ(model.total(), 0);
    // What the last completed run found out stays.
    EXPECT_EQ(model.patterns().size(), 1);
    EXPECT_TRUE(model.query());
    // The next run clears the error as soon as it searches.
    runNow("beach3");
    // runNow() returns once the host is asked, and nothing has answered yet, so it is the start of
    // the search that removed the error.
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(ResultsModelTest, RecentItemsAndFolderScopeShapeTheRequest)
{
    model.setSort(ResultSort::relevance, true);
    runNow("x", ResultsScope::recents);
    EXPECT_EQ(host.calls.last().request.extraWhere, QStringLiteral("i.is_dir=0"));
    // Recent items replace relevance with the date added, newest first, even though ascending was
    // set to true. A sort chosen by column, as in the next run, is kept with its direction.
    EXPECT_EQ(host.calls.last().request.sort, ResultSort::added);
    EXPECT_FALSE(host.calls.last().request.ascending);

    model.setSort(ResultSort::name, true);
    runNow("x", ResultsScope::recents, QStringLiteral("i.size > ?"), {int64_t(5)});
    EXPECT_EQ(host.calls.last().request.extraWhere, QStringLiteral("i.is_dir=0 AND i.size > ?"));
    EXPECT_EQ(host.calls.last().request.extraParams, (QList<SQLValue>{int64_t(5)}));
    EXPECT_EQ(host.calls.last().request.sort, ResultSort::name);
    EXPECT_TRUE(host.calls.last().request.ascending);

    // The folder's name contains "_" and "%", which are wildcards in a LIKE pattern, so the
    // comparison with folderScope() also covers a path that needs care.
    host.folder = SearchFolderScope{kDevice, "Trips", "Photos/2024_trip%"};
    const Frag::Part scope = SearchQueryBuilder::folderScope(kDevice, "Photos/2024_trip%");
    runNow("x", ResultsScope::search, QStringLiteral("i.size > ?"), {int64_t(5)});
    EXPECT_EQ(host.calls.last().request.extraWhere, QStringLiteral("i.size > ? AND ") + scope.sql);
    // The placeholders are bound by position, so the parameters must follow the order of the
    // conditions: 5 for the size first, then those of the folder.
    EXPECT_EQ(host.calls.last().request.extraParams, QList<SQLValue>{int64_t(5)} + scope.params);

    // The host still has its folder; the false alone keeps it out of the request.
    runNow("x", ResultsScope::search, std::nullopt, {}, false);
    EXPECT_FALSE(host.calls.last().request.extraWhere);
    EXPECT_TRUE(host.calls.last().request.extraParams.isEmpty());
    EXPECT_EQ(model.lastRequest(), host.calls.last().request);
}

TEST_F(ResultsModelTest, FurtherPagesFollowThePageQuery)
{
    runNow("all");
    host.answer(0, outcome(1, 1000, 1000));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    model.loadMore(host);
    EXPECT_EQ(host.calls.size(), 1) << "every page is loaded";

    runNow("more");
    // A first page with 60 rows only meaning search found: the next page
    // still starts after the page query's 1000 rows.
    SearchOutcome first = outcome(1, 1060, 2500);
    // outcome() would have set 1060 here, the number of rows shown, and the next page would then
    // skip 60 rows of the page query. The total is 2500 from that query plus the 60 found by
    // meaning.
    first.nextOffset = 1000;
    first.total = 2560;
    host.answer(1, first);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_TRUE(model.hasMore());
    model.loadMore(host);
    ASSERT_EQ(host.calls.size(), 3);
    EXPECT_EQ(host.calls[2].offset, 1000);
    EXPECT_EQ(host.calls[2].request, *model.lastRequest());
    model.loadMore(host);
    EXPECT_EQ(host.calls.size(), 3) << "one page load at a time";

    // The page repeats ids already shown: only the new ones are added.
    host.answer(2, outcome(1001, 1000, 2500, 1000));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    // The page brings ids 1001 to 2000, of which 1001 to 1060 are already shown: 1060 + 940 =
    // 2000. The total stays at the first page's 2560, although this answer says 2500.
    EXPECT_EQ(model.rows().size(), 2000);
    EXPECT_EQ(model.total(), 2560);
    model.loadMore(host);
    ASSERT_EQ(host.calls.size(), 4);
    EXPECT_EQ(host.calls[3].offset, 2000);

    // An empty page: nothing changes, and the same page is asked again.
    host.answer(3, outcome(0, 0, 2500, 2000));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    model.loadMore(host);
    ASSERT_EQ(host.calls.size(), 5);
    // The empty page ended at 2000 + 0, so the offset has not moved.
    EXPECT_EQ(host.calls[4].offset, 2000);

    // A failing page load keeps the rows and says why.
    host.fail(4, "disk I/O error");
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("SQLite error: disk I/O error"));
    EXPECT_EQ(model.rows().size(), 2000);
}

TEST_F(ResultsModelTest, APageLoadOfAnOlderRunIsDropped)
{
    runNow("first");
    host.answer(0, outcome(1, 1000, 3000));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    model.loadMore(host);
    ASSERT_EQ(host.calls.size(), 2);
    runNow("second");
    host.answer(2, outcome(500, 3, 3));
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 3; }));
    // Call 1 is the page load of "first", overtaken by call 2. Its failure must not put an error
    // over the rows of "second".
    host.fail(1, "disk I/O error");
    settle();
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(ids(model.rows()), (QList<int64_t>{500, 501, 502}));
}

TEST_F(ResultsModelTest, NoPageOfTheOldSearchWhileANewRunWaitsForItsPause)
{
    runNow("first");
    host.answer(0, outcome(1, 1000, 3000));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));

    // The user types, and presses Load More before the pause ends: a page
    // of "first" would otherwise land on the rows of "second".
    model.run(host, "second", {}, ResultsScope::search);
    model.loadMore(host);
    ASSERT_TRUE(waitUntil([&] { return host.calls.last().request.text == "second"; }));
    const qsizetype run = host.calls.size() - 1;
    host.answer(run, outcome(500, 3, 3));
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 3; }));
    // With the page load refused, the run is call 1 and this loop does nothing. Had one been sent,
    // it would be answered here, so that its rows could show up in the checks below.
    for (qsizetype k = 1; k < run; ++k)
        host.answer(k, outcome(1001, 1000, 3000, 1000));
    settle();
    EXPECT_EQ(host.calls.size(), 2) << "no page load while the run waits";
    EXPECT_EQ(ids(model.rows()), (QList<int64_t>{500, 501, 502}));
}

TEST_F(ResultsModelTest, TableSortDescriptorsChooseTheOrdering)
{
    // The cases run in order on one model: the "other" key keeps the sort left by the case before
    // it. With two descriptors the first decides, and an empty list returns to ascending
    // relevance.
    struct Case {
        QList<RowSortDescriptor> descriptors;
        ResultSort sort;
        bool ascending;
    } cases[] = {
        {{{RowSortKey::size, false}}, ResultSort::size, false},
        {{{RowSortKey::name, true}, {RowSortKey::size, false}}, ResultSort::name, true},
        {{{RowSortKey::modifiedDate, true}}, ResultSort::modified, true},
        {{{RowSortKey::path, true}}, ResultSort::path, true},
        {{{RowSortKey::kindName, false}}, ResultSort::kind, false},
        {{{RowSortKey::deviceID, true}}, ResultSort::device, true},
        {{{RowSortKey::volumeID, true}}, ResultSort::online, true},
        {{{RowSortKey::other, false}}, ResultSort::online, false}, // only the direction changes
        {{}, ResultSort::relevance, true},
    };
    for (const auto& c : cases) {
        model.applySort(c.descriptors);
        EXPECT_EQ(model.sort(), c.sort);
        EXPECT_EQ(model.ascending(), c.ascending);
    }
    EXPECT_TRUE(host.calls.isEmpty()) << "sorting alone does not run";
    const int before = changes;
    // The last case already left the model at ascending relevance.
    model.applySort({});
    EXPECT_EQ(changes, before) << "no change, no notification";
}

// The model on the real search: a search still stepping when a newer one
// starts is interrupted, its failure is never shown, and only the newest
// rows appear.
class CatalogHost : public SearchHost {
public:
    explicit CatalogHost(CatalogSearch& search) : search_(search) {}
    SearchOptions searchOptions() const override { return {}; }
    SearchContext searchContext() const override { return {}; }
    QString interpretSearchText(const QString& text) override { return text.trimmed(); }
    std::optional<SearchFolderScope> searchFolderScope() const override { return folder; }
    QFuture<SearchOutcome> search(const SearchRequest& r, int limit, int offset) override
    {
        return search_.searchAsync(r, limit, offset);
    }
    std::optional<SearchFolderScope> folder;

private:
    // Not owned: the search must outlive this host.
    CatalogSearch& search_;
};

class ResultsOnCatalogTest : public ::testing::Test, public SearchFixture {};

TEST_F(ResultsOnCatalogTest, TwoQuickSearchesShowOnlyTheNewest)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 600; ++k)
        records.append(fileRecord(QStringLiteral("Slow/stone %1.txt").arg(k)));
    records.append(fileRecord("Slow/pebble.txt"));
    insert(records);
    CatalogHost host(*search);
    ResultsModel model;
    QObject::connect(&model, &ResultsModel::changed, [&] { EXPECT_TRUE(model.isConsistent()); });
    SlowGate gate(*store);
    gate.arm(2000);
    model.run(host, "stone", {}, ResultsScope::search, SlowGate::condition(), {}, true, false);
    // The first statement has to be running before the second search starts; otherwise it could be
    // replaced without ever being interrupted.
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
    model.run(host, "pebble", {}, ResultsScope::search, std::nullopt, {}, true, true);
    ASSERT_TRUE(waitUntil([&] { return !model.rows().isEmpty(); }));
    EXPECT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.rows().front().name, "pebble.txt");
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.errorMessage());
    // The limit is the number of "stone" files, so a count below it shows that the statement
    // stopped before it had been through them all.
    EXPECT_LT(gate.calls(), 600) << "the older statement ran to its end";
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(model.rows().size(), 1);
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(ResultsOnCatalogTest, AFolderScopeTakesTheFolderAndWhatIsBelowItOnly)
{
    // Three of these are near misses: one shares the folder's name as a prefix without a slash,
    // one would match if "_" stood for any character, and one differs only in case. The parent
    // folder must stay out as well.
    insert({folderRecord("Photos"), folderRecord("Photos/2024_trip%"), fileRecord("Photos/2024_trip%/a.jpg"),
            fileRecord("Photos/2024_trip%/sub/b.jpg"), fileRecord("Photos/2024_trip%x.jpg"),
            fileRecord("Photos/2024xtrip%/c.jpg"), fileRecord("photos/2024_trip%/d.jpg")});
    CatalogHost host(*search);
    host.folder = SearchFolderScope{kDevice, "Drive", "Photos/2024_trip%"};
    ResultsModel model;
    // Sorting by path gives the rows a fixed order, so the lists can be compared directly.
    model.setSort(ResultSort::path, true);
    model.run(host, "", {}, ResultsScope::search, std::nullopt, {}, true, false);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && !model.rows().isEmpty(); }));
    QStringList paths;
    for (const CatalogRow& r : model.rows())
        paths.append(r.path);
    EXPECT_EQ(paths, (QStringList{"Photos/2024_trip%", "Photos/2024_trip%/a.jpg", "Photos/2024_trip%/sub/b.jpg"}));
}

} // namespace
} // namespace qm
