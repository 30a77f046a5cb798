#include "CatalogSearch.h"
#include "QueryParser.h"
#include "SearchFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

CatalogRow row(int64_t id, const QString& path)
{
    CatalogRow r;
    r.id = id;
    r.path = path;
    r.name = path.mid(path.lastIndexOf('/') + 1);
    return r;
}

QList<int64_t> ids(const QList<CatalogRow>& rows)
{
    QList<int64_t> out;
    for (const CatalogRow& r : rows)
        out.append(r.id);
    return out;
}

TEST(HybridSort, MergesWordCoverageNameBonusMeaningAndPosition)
{
    // A: the name is the query; B: one word in its folder and the best
    // meaning score; C: nothing but a weaker meaning score.
    const QList<CatalogRow> rows = {row(1, "Photos/sunset beach.jpg"), row(2, "Trips/beach/dunes.jpg"),
                                    row(3, "notes.txt")};
    const CatalogSearch::SemanticScores scores = {{2, 0.6f}, {3, 0.4f}};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(rows, scores, {"sunset beach"})), (QList<int64_t>{1, 2, 3}));
    // The same rows with the meaning scores swapped: C climbs over B,
    // whose folder word no longer outweighs its meaning.
    const CatalogSearch::SemanticScores swapped = {{2, 0.1f}, {3, 0.9f}};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(rows, swapped, {"sunset beach"})), (QList<int64_t>{1, 3, 2}));
}

TEST(HybridSort, EdgeCases)
{
    EXPECT_TRUE(CatalogSearch::hybridSort({}, {{1, 0.5f}}, {"x"}).isEmpty());

    // No meaning scores and no words: the word-search order stays.
    const QList<CatalogRow> plain = {row(5, "a"), row(4, "b"), row(9, "c")};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(plain, {}, {})), (QList<int64_t>{5, 4, 9}));
    EXPECT_EQ(ids(CatalogSearch::hybridSort(plain, {}, {"!!"})), (QList<int64_t>{5, 4, 9}));

    // The name with its extension is the query: bonus; a name that only
    // holds the words is not, however early it stands.
    const QList<CatalogRow> plan = {row(1, "Holiday Plan Draft.pages"), row(2, "Holiday Plan.pages")};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(plan, {}, {"holiday", "plan"})), (QList<int64_t>{2, 1}));

    // A word found only in a folder of the path counts.
    const QList<CatalogRow> folder = {row(1, "x/other.txt"), row(2, "red/thing.txt")};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(folder, {}, {"red"})), (QList<int64_t>{2, 1}));

    // All rows scored equally: the spread's floor keeps it defined, and the
    // order is the word-search order.
    const CatalogSearch::SemanticScores equal = {{5, 0.7f}, {4, 0.7f}, {9, 0.7f}};
    EXPECT_EQ(ids(CatalogSearch::hybridSort(plain, equal, {})), (QList<int64_t>{5, 4, 9}));
}

TEST(HybridSort, ScoresWithinTheToleranceKeepTheWordSearchOrder)
{
    // Two scored rows close enough for the spread's floor (0.05): each
    // meaning value is 16 x (score - mean). With scores 0.5 and 0.515625 the
    // second row's meaning exactly makes up for its later position (both
    // total 0.375); one float step more puts it 0.95e-6 ahead, which still
    // counts as a tie, two steps 1.9e-6 ahead, which does not.
    const QList<CatalogRow> rows = {row(1, "a"), row(2, "b")};
    float s2 = 0.515625f;
    EXPECT_EQ(ids(CatalogSearch::hybridSort(rows, {{1, 0.5f}, {2, s2}}, {})), (QList<int64_t>{1, 2}));
    s2 = std::nextafter(s2, 1.0f);
    EXPECT_EQ(ids(CatalogSearch::hybridSort(rows, {{1, 0.5f}, {2, s2}}, {})), (QList<int64_t>{1, 2}));
    s2 = std::nextafter(s2, 1.0f);
    EXPECT_EQ(ids(CatalogSearch::hybridSort(rows, {{1, 0.5f}, {2, s2}}, {})), (QList<int64_t>{2, 1}));
}

TEST(HybridSort, RepeatedRowsStayAndRankByTheirLastPosition)
{
    const QList<CatalogRow> rows = {row(7, "a"), row(8, "b"), row(7, "a")};
    const QList<CatalogRow> out = CatalogSearch::hybridSort(rows, {}, {});
    EXPECT_EQ(ids(out), (QList<int64_t>{8, 7, 7}));
}

std::string describe(const QueryNode& n)
{
    switch (n.kind()) {
    case QueryNode::Kind::text: {
        std::string s = "'" + n.term().text.toStdString() + "'";
        if (n.term().scope == SearchScope::content)
            s += "[content]";
        if (n.term().semantic)
            s += "[sem]";
        if (n.term().quoted)
            s += "[q]";
        return s;
    }
    case QueryNode::Kind::filter: return "filter";
    case QueryNode::Kind::not_: return "not(" + describe(n.operand()) + ")";
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        std::string s = n.kind() == QueryNode::Kind::and_ ? "and(" : "or(";
        for (size_t k = 0; k < n.children().size(); ++k)
            s += (k ? "," : "") + describe(n.children()[k]);
        return s + ")";
    }
    }
    return "?";
}

TEST(DemoteSemanticTerms, MeaningTermsBecomeTheirWordsAnywhereOrInContents)
{
    struct Case {
        const char* query;
        const char* expected;
    } cases[] = {
        {"meaning:\"red car\"", "or(and('red','car'),and('red'[content],'car'[content]))"},
        {"meaning:\"!!\" kind:image", "and('!!',filter)"},
        {"-meaning:\"red car\" boat", "and(not(or(and('red','car'),and('red'[content],'car'[content]))),'boat')"},
        {"plain \"words\"", "and('plain','words'[q])"},
    };
    for (const auto& c : cases) {
        const SearchQuery q = QueryParser::parse(QString::fromUtf8(c.query), {}, 0, {});
        ASSERT_TRUE(q.root) << c.query;
        EXPECT_EQ(describe(CatalogSearch::demoteSemanticTerms(*q.root)), c.expected) << c.query;
    }
}

} // namespace
} // namespace qm
