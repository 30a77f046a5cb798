// Nested query text as a search runs it. The parser lets 48 groups or
// negations nest; every tree it lets through must compile to statements that
// SQLite's parsers (the statement's and FTS5's, each with a stack of about a
// hundred entries) can read, and must find exactly what the tree says, with
// the heaviest filter conditions as well as with plain words. Deeper text is
// flattened with a warning and still runs.
#include "SearchFixture.h"

#include "QueryParser.h"
#include "SearchError.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

namespace qm {
namespace {

using namespace qm::test;

const QString kTooDeep = QStringLiteral("Parentheses are nested too deeply; the rest was flattened.");

// Three-letter words, so that none is the prefix of another.
const QStringList kWords = {"kaa", "kab", "kac", "kad", "kae", "kaf"};

// The words of item `bits`: those whose bit is set.
QStringList wordsOf(int bits)
{
    QStringList name{QStringLiteral("f%1").arg(bits)};
    for (int k = 0; k < kWords.size(); ++k)
        if (bits & (1 << k))
            name << kWords[k];
    return name;
}

QString pathOf(int bits)
{
    return QStringLiteral("N/") + wordsOf(bits).join(u' ') + QStringLiteral(".txt");
}

class NestedQueryTest : public ::testing::Test, public SearchFixture {
protected:
    void SetUp() override
    {
        // One item for every set of the six words.
        QList<ItemRecord> records;
        for (int bits = 0; bits < 64; ++bits)
            records.append(fileRecord(pathOf(bits)));
        insert(records);
    }

    SearchOutcome run(const QString& text) { return search->search(request(text), 1000, 0); }

    static QSet<QString> paths(const QList<CatalogRow>& rows)
    {
        QSet<QString> out;
        for (const CatalogRow& r : rows)
            out.insert(r.path);
        return out;
    }

    // What the tree asks for, worked out on the names themselves.
    QSet<QString> expected(const QueryNode& root)
    {
        QSet<QString> out;
        for (int bits = 0; bits < 64; ++bits) {
            const QStringList name = wordsOf(bits);
            const std::function<bool(const QueryNode&)> holds = [&](const QueryNode& n) -> bool {
                switch (n.kind()) {
                case QueryNode::Kind::text: return name.contains(n.term().text);
                case QueryNode::Kind::filter: return true;
                case QueryNode::Kind::not_: return !holds(n.operand());
                case QueryNode::Kind::and_:
                    return std::all_of(n.children().begin(), n.children().end(), holds);
                case QueryNode::Kind::or_:
                    return std::any_of(n.children().begin(), n.children().end(), holds);
                }
                return false;
            };
            if (holds(root))
                out.insert(pathOf(bits));
        }
        return out;
    }

    static bool warned(const SearchOutcome& o)
    {
        for (const QueryDiagnostic& d : o.query.diagnostics)
            if (d.message == kTooDeep)
                return true;
        return false;
    }
};

// "a OR b (c OR d (...))": every group nests one level deeper, and its
// operator alternates with the one around it, so nothing merges.
QString alternating(int groups, const QStringList& words)
{
    QString text = words[0];
    for (int i = 0; i < groups; ++i)
        text = words[(2 * i + 1) % words.size()] + QStringLiteral(" OR ") + words[(2 * i + 2) % words.size()]
               + QStringLiteral(" (") + text + QLatin1Char(')');
    return text;
}

// "a OR b -(c OR ...)": a negation and a group per step, two levels each.
QString negated(int levels, const QStringList& words)
{
    QString text = words[0];
    for (int i = 0; i < levels / 2; ++i)
        text = words[(3 * i + 1) % words.size()] + QStringLiteral(" OR ") + words[(3 * i + 2) % words.size()]
               + QStringLiteral(" -(") + words[(3 * i + 3) % words.size()] + QStringLiteral(" OR ") + text
               + QLatin1Char(')');
    return text;
}

TEST_F(NestedQueryTest, TheDeepestAcceptedQueriesFindWhatTheyAskFor)
{
    // Groups and negations nest 48 deep: a "(" or NOT is entered up to depth 47.
    const int deepest = 48;
    ASSERT_EQ(QueryParser::nestingLimit + 1, deepest);
    // The copy condition is the deepest single filter condition.
    const QStringList heavy = {"-duplicate:(no no)", "hidden:no", "-duplicate:(no no)"};
    const QStringList mixed = {"kaa", "-duplicate:(no no)", "kab", "size:>1", "kac"};
    struct Case {
        QString text;
        bool compare; // words only, so the names tell what it must find
    };
    const Case cases[] = {
        {alternating(deepest, kWords), true},
        {alternating(deepest - 1, kWords), true},
        {negated(deepest, kWords), true},
        {negated(deepest - 1, {"kad", "-kae", "kaf", "kab"}), true},
        {alternating(deepest, heavy), false},
        {alternating(deepest, mixed), false},
        {negated(deepest, heavy), false},
        {negated(deepest, mixed), false},
        // Groups of one operator merge and double negations cancel.
        {QStringLiteral("NOT ").repeated(12) + "kaa", true},
        {QStringLiteral("NOT (").repeated(23) + "kaa OR kab" + QString(23, u')'), true},
        {QString(48, u'(') + "kab OR kac" + QString(48, u')'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(120).toStdString());
        SearchOutcome o;
        try {
            o = run(c.text);
        } catch (const SearchError& e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        ASSERT_TRUE(o.query.root);
        EXPECT_FALSE(warned(o));
        if (c.compare) {
            EXPECT_EQ(paths(o.rows), expected(*o.query.root));
            EXPECT_EQ(o.total, o.rows.size());
        }
    }
    EXPECT_EQ(paths(run(QStringLiteral("NOT ").repeated(12) + "kaa").rows), paths(run(QStringLiteral("kaa")).rows));
    EXPECT_EQ(paths(run(QStringLiteral("((((((((kaa))))))))")).rows).size(), 32);
    EXPECT_TRUE(run(QStringLiteral("((((((((kaa))))))))")).query.diagnostics.isEmpty());
}

TEST_F(NestedQueryTest, DeeperTextIsFlattenedWithAWarningAndStillRuns)
{
    for (int extra : {1, 2, 10, 200}) {
        SCOPED_TRACE(extra);
        for (const QString& text : {alternating(48 + extra, {"-duplicate:(no no)"}), alternating(48 + extra, kWords),
                                    negated(48 + 2 * extra, kWords)}) {
            try {
                const SearchOutcome o = run(text);
                EXPECT_TRUE(warned(o));
            } catch (const SearchError& e) {
                ADD_FAILURE() << e.message().toStdString();
            }
        }
    }
}

} // namespace
} // namespace qm
