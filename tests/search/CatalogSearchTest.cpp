#include "SearchFixture.h"

#include "SQLiteError.h"
#include "SearchError.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace qm {
namespace {

using namespace qm::test;
using namespace std::chrono_literals;

QStringList paths(const QList<CatalogRow>& rows)
{
    QStringList out;
    for (const CatalogRow& r : rows)
        out.append(r.path);
    return out;
}

QSet<QString> pathSet(const QList<CatalogRow>& rows)
{
    const QStringList list = paths(rows);
    return QSet<QString>(list.begin(), list.end());
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class CatalogSearchTest : public ::testing::Test, public SearchFixture {
protected:
    SearchOutcome run(const QString& text, SearchOptions options = {}, int limit = 1000, int offset = 0)
    {
        return search->search(request(text, options), limit, offset);
    }

    // Prepared statements alive on the search connection.
    int preparedOnSearchConnection()
    {
        return store->searchQ().sync([](SQLiteConnection& c) {
            int n = 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s))
                ++n;
            return n;
        });
    }
};

TEST_F(CatalogSearchTest, AWordSearchReturnsItsItemsInRelevanceOrder)
{
    insert({folderRecord("Holidays"), fileRecord("Holidays/beach"), fileRecord("Holidays/beach sunset.jpg"),
            fileRecord("Holidays/sunset at the beach.jpg"), folderRecord("Holidays/beach trip"),
            fileRecord("Holidays/beach trip/x.txt"), fileRecord("Holidays/unrelated.txt")});
    const SearchOutcome o = run("beach");
    // The exact name first, then names starting with the word, then names
    // holding it, then a row that has it only in its folder.
    EXPECT_EQ(paths(o.rows), (QStringList{"Holidays/beach", "Holidays/beach trip", "Holidays/beach sunset.jpg",
                                          "Holidays/sunset at the beach.jpg", "Holidays/beach trip/x.txt"}));
    EXPECT_EQ(o.total, 5);
    EXPECT_FALSE(o.usedSubstringFallback);
    EXPECT_EQ(o.semanticMatches, 0);
    EXPECT_EQ(o.nextOffset, 5);
    EXPECT_EQ(o.pageTotal, 5);
    ASSERT_TRUE(o.query.root);
    EXPECT_GT(o.elapsed, 0);
}

TEST_F(CatalogSearchTest, ATypoFindsItsWordThroughTheVocabulary)
{
    insert({fileRecord("Bills/invoice 2023.pdf"), fileRecord("Bills/receipt.pdf")});
    SearchOptions fuzzy;
    fuzzy.fuzzy = true;
    EXPECT_EQ(paths(run("invoise", fuzzy).rows), QStringList{"Bills/invoice 2023.pdf"});
    // One edit below eight characters, two from eight on.
    EXPECT_EQ(paths(run("fuzzy:yes reciept").rows), QStringList{"Bills/receipt.pdf"});
    EXPECT_EQ(paths(run("fuzzy:yes recieptt").rows), QStringList{"Bills/receipt.pdf"});
    EXPECT_EQ(paths(run("fuzzy:yes reciepttt").rows), QStringList());
    // Without typo tolerance the misspelling finds nothing, not even by
    // substring.
    const SearchOutcome plain = run("invoise");
    EXPECT_TRUE(plain.rows.isEmpty());
    EXPECT_FALSE(plain.usedSubstringFallback);
}

TEST_F(CatalogSearchTest, AWordWithoutFullTextHitsFallsBackToSubstringAndSaysSo)
{
    insert({fileRecord("Docs/mybeachhouse.txt"), fileRecord("Docs/beach.txt"), fileRecord("Docs/50%off.txt"),
            fileRecord("Docs/50xoff.txt"), fileRecord("Docs/IMG_12.jpg"), fileRecord("Docs/IMGx12.jpg")});
    const SearchOutcome o = run("achho");
    EXPECT_EQ(paths(o.rows), QStringList{"Docs/mybeachhouse.txt"});
    EXPECT_TRUE(o.usedSubstringFallback);
    EXPECT_EQ(o.total, 1);
    // The page query itself found nothing: there is no further page.
    EXPECT_EQ(o.pageTotal, 0);
    EXPECT_EQ(o.nextOffset, 0);

    // "%" and "_" are the characters themselves, never LIKE wildcards.
    EXPECT_EQ(paths(run("0%o").rows), QStringList{"Docs/50%off.txt"});
    EXPECT_EQ(paths(run("g_1").rows), QStringList{"Docs/IMG_12.jpg"});

    // Rows the page already holds are not repeated; when the fallback finds
    // nothing new, it did not add anything.
    EXPECT_EQ(paths(run("beach").rows), (QStringList{"Docs/beach.txt", "Docs/mybeachhouse.txt"}));
    const SearchOutcome repeats = run("img");
    EXPECT_EQ(repeats.rows.size(), 2);
    EXPECT_FALSE(repeats.usedSubstringFallback);

    // Matching case, accents or typos never falls back.
    SearchOptions matchCase;
    matchCase.matchCase = true;
    EXPECT_FALSE(run("achho", matchCase).usedSubstringFallback);
    EXPECT_FALSE(run("case:yes achho").usedSubstringFallback);
    SearchOptions accents;
    accents.diacriticSensitive = true;
    EXPECT_FALSE(run("achho", accents).usedSubstringFallback);
    SearchOptions fuzzy;
    fuzzy.fuzzy = true;
    EXPECT_FALSE(run("achho", fuzzy).usedSubstringFallback);
}

TEST_F(CatalogSearchTest, TheFallbackRunsOnlyForSmallFirstPages)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 40; ++k)
        records.append(fileRecord(QStringLiteral("Many/moon %1.txt").arg(k)));
    records.append(fileRecord("Many/honeymoon.txt"));
    insert(records);
    // 40 rows on the page: no fallback, so the substring match is not added.
    EXPECT_FALSE(run("moon").usedSubstringFallback);
    exec("DELETE FROM items_fts WHERE rowid = (SELECT id FROM items WHERE name='moon 0.txt')");
    // 39 rows: the fallback adds the honeymoon and the row whose full-text
    // row is gone, in name order.
    const SearchOutcome o = run("moon");
    EXPECT_TRUE(o.usedSubstringFallback);
    EXPECT_EQ(o.rows.size(), 41);
    EXPECT_EQ(paths(o.rows.mid(39)), (QStringList{"Many/honeymoon.txt", "Many/moon 0.txt"}));
    EXPECT_EQ(o.total, 41);
    EXPECT_EQ(o.pageTotal, 39);
}

TEST_F(CatalogSearchTest, AShortLimitBoundsTheFallbackAndTheTotalCountsEachRowOnce)
{
    // "xz" has six word hits, "qv" two; each also sits inside four or three
    // names whose words do not start with it.
    QList<ItemRecord> records;
    for (int k = 1; k <= 6; ++k)
        records.append(fileRecord(QStringLiteral("Pkg/xz %1.txt").arg(k)));
    for (const char* name : {"Pkg/libxz a.so", "Pkg/mxzq.txt", "Pkg/txz.txt", "Pkg/axz.dat"})
        records.append(fileRecord(QString::fromLatin1(name)));
    for (const char* name : {"Pkg/qv.txt", "Pkg/qv-notes.txt", "Pkg/aqvb.txt", "Pkg/lqv.txt", "Pkg/zqv.bin"})
        records.append(fileRecord(QString::fromLatin1(name)));
    insert(records);

    struct Case {
        const char* text;
        int limit;
        qsizetype rows;
        int64_t total;
        bool fallback;
    };
    const Case cases[] = {
        // Few word hits fall back whatever the limit, so the total is the
        // same for every limit: a page the word hits fill has no room for
        // the names, and the total still counts them.
        {"xz", 5, 5, 10, true},
        {"xz", 6, 6, 10, true},
        {"qv", 1, 1, 5, true},
        {"qv", 2, 2, 5, true},
        // A page shorter than the limit is filled up to the limit; the total
        // holds every new name once.
        {"qv", 3, 3, 5, true},
        {"qv", 5, 5, 5, true},
        {"xz", 7, 7, 10, true},
        {"xz", 1000, 10, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " limit " + std::to_string(c.limit));
        const SearchOutcome o = run(QString::fromLatin1(c.text), {}, c.limit);
        EXPECT_EQ(o.rows.size(), c.rows);
        EXPECT_EQ(o.total, c.total);
        EXPECT_EQ(o.usedSubstringFallback, c.fallback);
        EXPECT_EQ(pathSet(o.rows).size(), o.rows.size());
    }
    // The word hits come first, then names in name order.
    EXPECT_EQ(paths(run("qv", {}, 3).rows.mid(2)), QStringList{"Pkg/aqvb.txt"});
}

TEST_F(CatalogSearchTest, OnlyAFullPageOrALaterPageRunsTheCount)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 5; ++k)
        records.append(fileRecord(QStringLiteral("Count/pebble %1.txt").arg(k)));
    insert(records);
    StatementLog log(*store);
    const QString countPrefix = QStringLiteral("SELECT count(*)");

    const SearchOutcome shortPage = run("pebble", {}, 10, 0);
    EXPECT_EQ(shortPage.total, 5);
    EXPECT_EQ(log.countOf(countPrefix), 0) << lines(log.take());
    log.take();

    const SearchOutcome full = run("pebble", {}, 5, 0);
    EXPECT_EQ(full.total, 5);
    EXPECT_EQ(log.countOf(countPrefix), 1);
    log.take();

    const SearchOutcome later = run("pebble", {}, 2, 4);
    EXPECT_EQ(later.rows.size(), 1);
    EXPECT_EQ(later.total, 5);
    EXPECT_EQ(later.nextOffset, 5);
    EXPECT_EQ(log.countOf(countPrefix), 1);
}

// The planner's own lines for `sql` on `queue`'s connection, values unbound.
QStringList queryPlan(DBQueue& queue, const QString& sql)
{
    return queue.sync([&](SQLiteConnection& c) {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
        if (sqlite3_prepare_v2(c.handle(), text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            return QStringList{QStringLiteral("cannot plan: ") + QString::fromUtf8(sqlite3_errmsg(c.handle()))};
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))));
        sqlite3_finalize(stmt);
        return out;
    });
}

// Empty when the full-text match is the outer loop and each of its rows
// looks its item up by id; else what is wrong, with the plan.
QString fullTextDrives(const QStringList& plan)
{
    const auto fts = std::find_if(plan.begin(), plan.end(),
                                  [](const QString& l) { return l.startsWith(QLatin1String("SCAN items_fts")); });
    const auto item = std::find_if(plan.begin(), plan.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("SCAN i ")) || l.startsWith(QLatin1String("SEARCH i "))
            || l == QLatin1String("SCAN i");
    });
    if (fts == plan.end() || item == plan.end())
        return QStringLiteral("no full-text scan or item lookup in:\n") + plan.join(QLatin1Char(10));
    if (item < fts || !item->startsWith(QLatin1String("SEARCH i USING INTEGER PRIMARY KEY")))
        return QStringLiteral("the items drive:\n") + plan.join(QLatin1Char(10));
    return {};
}

// Words with any filter are matched in the full-text index first and every
// hit's item read by id. Left to itself the planner walks the filter's
// index instead (every item of a device, a kind, a date range) and matches
// each item's text one by one: minutes for "report final device:Computer"
// on a large catalog. Held for the page, its count and the match count.
TEST_F(CatalogSearchTest, TheFullTextMatchDrivesEveryStatementWithWordsAndFilters)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 6; ++k) {
        records.append(fileRecord(QStringLiteral("Docs/report final %1.jpg").arg(k), 5000 + k));
        records.append(fileRecord(QStringLiteral("Docs/holiday report %1.txt").arg(k), 20, kOtherDevice));
    }
    insert(records);
    struct Case {
        const char* text;
        std::function<void(SearchRequest&)> adjust;
    };
    const auto none = [](SearchRequest&) {};
    const Case cases[] = {
        {"report final device:Computer", none},
        {"report device:Computer -draft", none},
        {"\"holiday report\" device:Other", none},
        {"report kind:image", none},
        {"report ext:jpg", none},
        {"report size:>1kb", none},
        {"report modified:2023", none},
        {"report tag:work", none},
        {"report singlecopy:yes", none},
        {"report", [](SearchRequest& r) { r.filters.deviceIDs = {kDevice}; }},
        {"report final", [](SearchRequest& r) { r.filters.kinds = {ItemKind::image}; }},
        {"report", [](SearchRequest& r) { r.filters.minSize = 1000; }},
        {"report", [](SearchRequest& r) { r.filters.dateFrom = 1'600'000'000; }},
        {"report", [](SearchRequest& r) { r.filters.excludedDeviceIDs = {kOtherDevice}; }},
        {"report", [](SearchRequest& r) {
             const Frag::Part scope = SearchQueryBuilder::folderScope(kDevice, QStringLiteral("Docs"));
             r.extraWhere = scope.sql;
             r.extraParams = scope.params;
         }},
        {"report", [](SearchRequest& r) { r.sort = ResultSort::name; r.filters.deviceIDs = {kDevice}; }},
    };
    StatementLog pages(*store);
    StatementLog counts(store->browseQ());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SearchRequest r = request(QString::fromUtf8(c.text));
        r.context.devices = {DeviceSearchInfo{kDevice, QStringLiteral("Computer"), QStringLiteral("computer"), {}, {}},
                             DeviceSearchInfo{kOtherDevice, QStringLiteral("Other"), QStringLiteral("other"), {}, {}}};
        c.adjust(r);
        pages.take();
        counts.take();
        // A page of one is full, so its count runs too.
        search->search(r, 1, 0);
        search->countMatches(r);
        QStringList ran = pages.take() + counts.take();
        ran.erase(std::remove_if(ran.begin(), ran.end(),
                                 [](const QString& s) { return !s.contains(QLatin1String("FROM items_fts")); }),
                  ran.end());
        EXPECT_GE(ran.size(), 2) << lines(ran);
        for (const QString& sql : ran) {
            const QString wrong = fullTextDrives(queryPlan(store->searchQ(), sql));
            EXPECT_TRUE(wrong.isEmpty()) << sql.toStdString() << "\n" << wrong.toStdString();
        }
    }
}

TEST_F(CatalogSearchTest, StatementsBuiltFromQueriesStayOutOfTheStatementCache)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 30; ++k)
        records.append(fileRecord(QStringLiteral("Shapes/word%1 common.txt").arg(k), 100 + k));
    insert(records);
    run("common", {}, 1);
    const int before = preparedOnSearchConnection();
    // Full pages, so every one of them counts too, each of another shape.
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(run(QStringLiteral("common size:>%1 word%2*").arg(k).arg(k), {}, 1).rows.size(), 1);
    EXPECT_EQ(preparedOnSearchConnection(), before);
}

TEST_F(CatalogSearchTest, ARegularExpressionCannotHoldAConnection)
{
    // Names on which the pattern backtracks without end: each one alone is
    // cut short, and the search gives the pattern up once its time budget
    // is spent instead of spending that time on every row, and says how
    // many names it did not test.
    QList<ItemRecord> records;
    for (int k = 0; k < 2000; ++k)
        records.append(fileRecord(QStringLiteral("Re/%1!%2.txt").arg(QString(28, 'a')).arg(k)));
    records.append(fileRecord("Re/plain.txt"));
    insert(records);
    const auto start = std::chrono::steady_clock::now();
    const SearchOutcome slow = run("re:^(a+)+$");
    EXPECT_TRUE(slow.rows.isEmpty());
    EXPECT_GT(slow.untestedNames, 0);
    EXPECT_EQ(search->countMatches(request("re:^(a+)+$")), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // A harmless pattern on the same rows still works.
    EXPECT_EQ(paths(run("re:^plain").rows), QStringList{"Re/plain.txt"});
}

TEST_F(CatalogSearchTest, AThousandWordsAreSearchedAsTheFirst64WithAWarning)
{
    insert({fileRecord("Words/w0 w1 w2.txt"), fileRecord("Words/alpha.txt"), fileRecord("Words/other.txt")});
    const QString warning = QStringLiteral("Only the first 64 search terms are used; the rest were left out.");
    QStringList distinct;
    for (int i = 0; i < 1000; ++i)
        distinct.append(QStringLiteral("w%1").arg(i));
    const SearchOutcome many = run(distinct.join(QLatin1Char(' ')));
    EXPECT_TRUE(many.rows.isEmpty());
    // Longer than 4,000 characters, the text was cut too.
    EXPECT_EQ(many.query.diagnostics,
              (QList<QueryDiagnostic>{QueryDiagnostic::info(QStringLiteral("Only the first 4,000 characters of the query "
                                                                           "are searched; the rest was left out.")),
                                      QueryDiagnostic::warning(warning)}));

    // 1,000 copies of one word are that word, with nothing to warn about.
    const SearchOutcome same = run(QStringList(1000, QStringLiteral("a")).join(QLatin1Char(' ')));
    EXPECT_EQ(paths(same.rows), QStringList{"Words/alpha.txt"});
    EXPECT_TRUE(same.query.diagnostics.isEmpty());
}

TEST_F(CatalogSearchTest, AFailingStatementGivesTheSearchsOwnErrorWithoutSQL)
{
    insert({fileRecord("Docs/report.txt")});
    SearchRequest broken = request("report");
    broken.extraWhere = QStringLiteral("no_such_column = 1");
    try {
        search->search(broken, 1000, 0);
        ADD_FAILURE() << "the broken statement ran";
    } catch (const SearchError& e) {
        EXPECT_FALSE(e.isInterrupt());
        for (const char* leak : {"SQLite", "SELECT", "no_such_column", "no such column", "preparing"})
            EXPECT_FALSE(e.message().contains(QLatin1String(leak), Qt::CaseInsensitive)) << e.message().toStdString();
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
}

// ---- Meaning search ----

class MeaningSearchTest : public CatalogSearchTest {
protected:
    void SetUp() override
    {
        insert({fileRecord("M/sunset over water.jpg"), fileRecord("M/dusk.jpg"), fileRecord("M/sunset list.txt"),
                fileRecord("M/tax form.pdf"), fileRecord("M/evening glow.png"),
                fileRecord("Other/sunset copy.jpg", 10, kOtherDevice)});
        exec("UPDATE items SET deleted=1 WHERE name='tax form.pdf'");
    }
};

TEST_F(MeaningSearchTest, MeaningTermsWithHitsAreRankedByMeaningAndPagedInMemory)
{
    semantic->hits = {{idOf("M/dusk.jpg"), 0.9f, 0}, {idOf("M/evening glow.png"), 0.8f, 0},
                      {idOf("M/sunset over water.jpg"), 0.4f, 0}};
    const SearchOutcome all = run("meaning:sunset");
    EXPECT_EQ(semantic->lastText, "sunset");
    EXPECT_EQ(semantic->lastK, 400);
    EXPECT_FLOAT_EQ(semantic->lastMinScore, 0.3f);
    EXPECT_FALSE(semantic->lastDevices.has_value());
    EXPECT_EQ(all.total, all.semanticMatches);
    EXPECT_EQ(all.total, all.rows.size());
    EXPECT_LE(all.total, 400);
    EXPECT_EQ(pathSet(all.rows),
              (QSet<QString>{"M/dusk.jpg", "M/evening glow.png", "M/sunset over water.jpg"}));
    // Holding the word outweighs a weaker meaning score.
    ASSERT_FALSE(all.rows.isEmpty());
    EXPECT_EQ(all.rows.front().path, "M/sunset over water.jpg");

    // Further pages slice the same merged list.
    const SearchOutcome second = run("meaning:sunset", {}, 1, 1);
    ASSERT_EQ(second.rows.size(), 1);
    EXPECT_EQ(second.rows.front().id, all.rows[1].id);
    EXPECT_EQ(second.total, all.total);
    EXPECT_EQ(second.nextOffset, 2);

    // Another ordering: the plain page, and meaning contributes nothing.
    SearchRequest byName = request("meaning:sunset");
    byName.sort = ResultSort::name;
    const SearchOutcome named = search->search(byName, 1000, 0);
    EXPECT_EQ(named.semanticMatches, 0);

    // A device filter narrows the meaning lookup to those devices.
    SearchRequest onDevice = request("meaning:sunset");
    onDevice.filters.deviceIDs = {kDevice};
    search->search(onDevice, 1000, 0);
    EXPECT_EQ(semantic->lastDevices, (std::set<QString>{kDevice}));
}

TEST_F(MeaningSearchTest, MeaningTermsThatFindNothingAreSearchedAsWords)
{
    semantic->hits.clear();
    const SearchOutcome o = run("meaning:sunset");
    EXPECT_EQ(pathSet(o.rows),
              (QSet<QString>{"M/sunset over water.jpg", "M/sunset list.txt", "Other/sunset copy.jpg"}));
    ASSERT_TRUE(o.query.root);
    EXPECT_TRUE(o.query.semanticTerms().isEmpty()) << "the outcome shows the demoted tree";
    EXPECT_EQ(o.semanticMatches, 0);
    // The count of the same request agrees with what the search shows.
    EXPECT_EQ(search->countMatches(request("meaning:sunset")), o.total);
}

TEST_F(MeaningSearchTest, TheMeaningOptionAddsMissingHitsToTheFirstPageOnly)
{
    SearchOptions meaning;
    meaning.semantic = true;
    // Word hits: the three sunsets. Meaning hits: one of them, two that the
    // words miss, and a removed item that the filters keep out.
    semantic->hits = {{idOf("M/dusk.jpg"), 0.95f, 0}, {idOf("M/evening glow.png"), 0.9f, 0},
                      {idOf("M/sunset list.txt"), 0.5f, 0}, {idOf("M/tax form.pdf"), 0.99f, 0}};
    const SearchOutcome first = run("sunset", meaning, 2, 0);
    EXPECT_EQ(semantic->lastK, 200);
    // The merged order of the two page rows and the two rows only meaning
    // found, cut to the limit.
    EXPECT_EQ(first.rows.size(), 2);
    const SearchOutcome all = run("sunset", meaning, 1000, 0);
    EXPECT_EQ(all.rows.size(), 5);
    EXPECT_EQ(all.total, first.total);
    EXPECT_EQ(first.total, 3 + 2);
    EXPECT_EQ(first.semanticMatches, 4);
    EXPECT_FALSE(paths(first.rows).contains("M/tax form.pdf"));
    // The next page starts after the page query's own rows, and there is
    // one, judged against the words' total.
    EXPECT_EQ(first.nextOffset, 2);
    EXPECT_EQ(first.pageTotal, 3);

    const SearchOutcome second = run("sunset", meaning, 2, 2);
    EXPECT_EQ(second.rows.size(), 1);
    EXPECT_EQ(second.semanticMatches, 0);
    EXPECT_EQ(second.nextOffset, 3);

    // Another ordering: meaning search is not even asked.
    const int calls = semantic->calls;
    SearchRequest byName = request("sunset", meaning);
    byName.sort = ResultSort::name;
    EXPECT_EQ(search->search(byName, 1000, 0).rows.size(), 3);
    EXPECT_EQ(semantic->calls, calls);
}

// ---- Interrupts ----

class InterruptTest : public CatalogSearchTest {
protected:
    void SetUp() override
    {
        QList<ItemRecord> records;
        for (int k = 0; k < 600; ++k)
            records.append(fileRecord(QStringLiteral("Slow/stone %1.txt").arg(k)));
        insert(records);
    }

    SearchRequest gated()
    {
        SearchRequest r = request("stone");
        r.extraWhere = SlowGate::condition();
        return r;
    }
};

TEST_F(InterruptTest, ANewerSearchStopsTheStatementOfAnOlderOne)
{
    SlowGate gate(*store);
    gate.arm(2000); // 600 rows: more than a second
    auto older = std::async(std::launch::async, [&] { return search->search(gated(), 1000, 0); });
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    const SearchOutcome newer = run("stone 7", {}, 1000, 0);
    EXPECT_FALSE(newer.rows.isEmpty());
    try {
        older.get();
        ADD_FAILURE() << "the older search was not interrupted";
    } catch (const SearchError& e) {
        EXPECT_EQ(e.message(), "interrupted");
    }
    EXPECT_LT(gate.calls(), 600);
    // Nothing of the interrupt lingers into later statements.
    gate.arm(0);
    EXPECT_EQ(search->search(gated(), 1000, 0).rows.size(), 600);
}

TEST_F(InterruptTest, AnOlderSearchArrivingLateGivesUpAndStopsNothing)
{
    SearchOptions meaning;
    meaning.semantic = true;
    semantic->holdCalls();
    // The older search waits in its meaning lookup, before its page query.
    auto older = std::async(std::launch::async, [&] { return run("stone", meaning); });
    ASSERT_TRUE(waitFor([&] { return semantic->waiting(); }));

    SlowGate gate(*store);
    gate.arm(500);
    auto newer = std::async(std::launch::async, [&] { return search->search(gated(), 1000, 0); });
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    semantic->release();
    try {
        older.get();
        ADD_FAILURE() << "the superseded search ran its page query";
    } catch (const SearchError& e) {
        EXPECT_EQ(e.message(), "interrupted");
    }
    const SearchOutcome o = newer.get();
    EXPECT_EQ(o.rows.size(), 600) << "the newer search was interrupted";
    EXPECT_EQ(gate.calls(), 600);
}

TEST_F(InterruptTest, CountsAndTypoScansNeverInterruptASearch)
{
    SlowGate gate(*store);
    gate.arm(500);
    auto running = std::async(std::launch::async, [&] { return search->search(gated(), 1000, 0); });
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    EXPECT_EQ(search->countMatches(request("stone")), 600);
    EXPECT_NO_THROW(search->fuzzyExpansions({"stonne"}));
    EXPECT_EQ(running.get().rows.size(), 600);
}

} // namespace
} // namespace qm
