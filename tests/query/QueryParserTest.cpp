#include "QueryParser.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qm;
using test::describe;

namespace {

const CalendarSettings kBerlin{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"), std::nullopt};
// Wednesday 18 June 2025, 14:30 in Berlin (summer time, UTC+2).
const double kNow = test::utc(2025, 6, 18, 12, 30);

SearchQuery parse(const QString& text, SearchOptions options = {})
{
    return QueryParser::parse(text, options, kNow, kBerlin);
}

SearchQuery parse(const char* text, bool regex = false)
{
    SearchOptions o;
    o.regex = regex;
    return parse(QString::fromUtf8(text), o);
}

struct ParseCase {
    const char* text;
    bool regex;
    const char* tree;
    const char* tokens;      // nullptr: not checked in this row
    const char* diagnostics; // "" for none
};

} // namespace

TEST(QueryParser, BuildsTreesTokensAndDiagnostics)
{
    const ParseCase cases[] = {
        {"", false, "none", "", ""},
        {"   ", false, "none", "", ""},
        // precedence: NOT over AND over OR, adjacency is AND
        {"a b OR c", false, "or(and('a', 'b'), 'c')", "word@0-1'a' word@2-3'b' keyword@4-6'OR' word@7-8'c'", ""},
        {"a OR b c", false, "or('a', and('b', 'c'))", nullptr, ""},
        {"a AND b", false, "and('a', 'b')", "word@0-1'a' keyword@2-5'AND' word@6-7'b'", ""},
        {"a && b || c", false, "or(and('a', 'b'), 'c')", "word@0-1'a' keyword@2-4'&&' word@5-6'b' keyword@7-9'||' word@10-11'c'", ""},
        {"NOT a b", false, "and(not('a'), 'b')", "keyword@0-3'NOT' word@4-5'a' word@6-7'b'", ""},
        // negation
        {"-a", false, "not('a')", "word@0-2'-a'-", ""},
        {"NOT a", false, "not('a')", nullptr, ""},
        {"NOT NOT a", false, "'a'", "keyword@0-3'NOT' keyword@4-7'NOT' word@8-9'a'", ""},
        {"-(a OR b)", false, "not(or('a', 'b'))",
         "keyword@0-1'-' paren@1-2'(' word@2-3'a' keyword@4-6'OR' word@7-8'b' paren@8-9')'", ""},
        {"NOT", false, "none", "keyword@0-3'NOT'", ""},
        {"NOT OR a", false, "'a'", nullptr, ""},
        {"\"a b\" -\"c\"", false, "and('a b'[q], not('c'[q]))", "phrase@0-5'\"a b\"' phrase@6-10'-\"c\"'-", ""},
        // grouping and repair
        {"(a (b c))", false, "and('a', 'b', 'c')", nullptr, ""},
        {"((a))", false, "'a'", nullptr, ""},
        {"()", false, "none", "paren@0-1'(' paren@1-2')'", ""},
        {"(a b", false, "and('a', 'b')", nullptr, "info: Unbalanced parentheses were repaired."},
        {"a ) b", false, "and('a', 'b')", "word@0-1'a' word@4-5'b'", "info: Unbalanced parentheses were repaired."},
        {"a) )", false, "'a'", "word@0-1'a'", "info: Unbalanced parentheses were repaired."},
        {"a OR", false, "'a'", "word@0-1'a' keyword@2-4'OR'", ""},
        {"OR", false, "none", "keyword@0-2'OR'", ""},
        {"\"\" -)", false, "none", "", "info: Unbalanced parentheses were repaired."},
        // field words
        {"size:abc", false, "'size:abc'", "word@0-8'size:abc'!#Could not read \"abc\" for size:",
         "warning: Could not read \"abc\" for size:"},
        {"foo:bar", false, "'foo:bar'", "word@0-7'foo:bar'", ""},
        {"Foo:Bar", false, "'foo:Bar'", nullptr, ""},
        {"case:yes", false, "none", "textOperator@0-8'case:yes'#Search option", ""},
        {"-case:yes x", false, "'x'", "textOperator@0-9'-case:yes'-#Search option word@10-11'x'", ""},
        {"kind:(image video)", false, "or(kinds[image], kinds[video])", "filter@0-18'kind:(image video)'", ""},
        {"kind:(image AND video)", false, "and(kinds[image], kinds[video])", nullptr, ""},
        {"tag:a,b,,c", false, "strings.tag[a|b|c]", nullptr, ""},
        {"tag:\"a,b\"", false, "strings.tag[a,b]", nullptr, ""},
        {"-kind:image a", false, "and(not(kinds[image]), 'a')", "filter@0-11'-kind:image'- word@12-13'a'", ""},
        // regular expressions
        {"a(b", true, "'a(b'", "word@0-3'a(b'!", "warning: Invalid regular expression \"a(b\"; it will match nothing."},
        {"\"a(b\"", true, "'a(b'[q]", "phrase@0-5'\"a(b\"'", ""},
        {"re:a( x re:a(", false, "and('a('[re], 'x')", "regex@0-5're:a('! word@6-7'x' regex@8-13're:a('!",
         "warning: Invalid regular expression \"a(\"; it will match nothing."},
        {"re:^IMG_[0-9]+", false, "'^IMG_[0-9]+'[re]", "regex@0-14're:^IMG_[0-9]+'", ""},
        {"a\\*", false, "'a\uE000'", "word@0-3'a\\*'", ""},
        {"a\\*", true, "'a\\*'", "word@0-3'a\\*'", ""},
    };
    for (const ParseCase& c : cases) {
        const SearchQuery q = parse(c.text, c.regex);
        EXPECT_EQ(describe(q.root), c.tree) << c.text;
        if (c.tokens)
            EXPECT_EQ(test::describeTokens(q), c.tokens) << c.text;
        EXPECT_EQ(test::describeDiagnostics(q), c.diagnostics) << c.text;
    }
}

TEST(QueryParser, OptionWordsChangeTheReturnedOptions)
{
    EXPECT_TRUE(parse("case:yes").options.matchCase);
    EXPECT_TRUE(parse("-case:yes").options.matchCase);
    EXPECT_TRUE(parse("accents:on").options.diacriticSensitive);
    EXPECT_TRUE(parse("typo:on x").options.fuzzy);
    SearchOptions fuzzy;
    fuzzy.fuzzy = true;
    EXPECT_FALSE(parse(QStringLiteral("typo:off"), fuzzy).options.fuzzy);
    // A quoted or grouped yes is a fuzzy word, never an option.
    const SearchQuery quoted = parse("fuzzy:\"yes\"");
    EXPECT_FALSE(quoted.options.fuzzy);
    EXPECT_EQ(describe(quoted.root), "'yes'[fuzzy]");
    EXPECT_EQ(describe(parse("fuzzy:(yes)").root), "'yes'[fuzzy]");
    // The last word wins; an unreadable one changes nothing.
    EXPECT_FALSE(parse("case:yes case:no").options.matchCase);
    EXPECT_TRUE(parse("case:yes case:perhaps").options.matchCase);
}

TEST(QueryParser, SimplifiesToTheTreeInvariants)
{
    // No AND directly in AND, no OR in OR, no NOT in NOT, no list below two.
    std::function<void(const QueryNode&)> check = [&](const QueryNode& n) {
        if (n.kind() == QueryNode::Kind::and_ || n.kind() == QueryNode::Kind::or_) {
            EXPECT_GE(n.children().size(), 2u);
            for (const QueryNode& c : n.children()) {
                EXPECT_NE(c.kind(), n.kind());
                check(c);
            }
        } else if (n.kind() == QueryNode::Kind::not_) {
            EXPECT_NE(n.operand().kind(), QueryNode::Kind::not_);
            check(n.operand());
        }
    };
    const char* texts[] = {"(a (b (c d))) OR (e OR (f OR g))", "NOT NOT NOT a", "-(-(-(x)))",
                           "((a OR b) OR (c (d e)))", "kind:(image video) OR kind:(audio OR text)", "() (()) a"};
    for (const char* t : texts) {
        const SearchQuery q = parse(t);
        ASSERT_TRUE(q.root) << t;
        check(*q.root);
    }
    EXPECT_EQ(describe(parse("(a (b (c d))) OR (e OR (f OR g))").root), "or(and('a', 'b', 'c', 'd'), 'e', 'f', 'g')");
    EXPECT_EQ(describe(parse("-(-(-(x)))").root), "not('x')");
}

TEST(QueryParser, FlattensNestingBeyondTheLimitWithAWarning)
{
    const QString warning = QStringLiteral("warning: Parentheses are nested too deeply; the rest was flattened.");
    auto nested = [](int depth, const QString& inner) {
        return QString(depth, QLatin1Char('(')) + inner + QString(depth, QLatin1Char(')'));
    };
    const int allowed = QueryParser::nestingLimit + 1;

    const SearchQuery ok = parse(nested(allowed, QStringLiteral("a")));
    EXPECT_EQ(describe(ok.root), "'a'");
    EXPECT_TRUE(ok.diagnostics.isEmpty());

    // One more level: that group is not entered, its content is read one
    // level up, and its ")" closes the enclosing group instead, which leaves
    // the outermost ")" unbalanced.
    const SearchQuery deep = parse(nested(allowed + 1, QStringLiteral("a b")));
    EXPECT_EQ(describe(deep.root), "and('a', 'b')");
    EXPECT_EQ(test::describeDiagnostics(deep),
              warning.toStdString() + " | info: Unbalanced parentheses were repaired.");

    // The structure above the limit is kept: a OR (b (c OR (...)))
    QString alternating = QStringLiteral("x");
    for (int i = allowed + 2; i >= 0; --i)
        alternating = QStringLiteral("a%1 OR b%1 (%2)").arg(i).arg(alternating);
    const SearchQuery flattened = parse(alternating);
    EXPECT_NE(test::describeDiagnostics(flattened).find("nested too deeply"), std::string::npos);
    EXPECT_EQ(describe(flattened.root).rfind("or('a0', and('b0', or('a1', and('b1', ", 0), 0u);

    // A NOT beyond the limit is dropped as well; it is not dropped silently,
    // because reading its operand as a positive word inverts the query.
    const SearchQuery negation = parse(nested(allowed, QStringLiteral("NOT a")));
    EXPECT_EQ(describe(negation.root), "'a'");
    EXPECT_EQ(test::describeDiagnostics(negation), warning.toStdString());
    // "-(" is a NOT and a group: two levels each.
    QString signs = QStringLiteral("a");
    for (int i = 0; i < allowed / 2; ++i)
        signs = QStringLiteral("-(") + signs + QLatin1Char(')');
    EXPECT_EQ(describe(parse(signs).root), allowed / 2 % 2 ? "not('a')" : "'a'");
    EXPECT_TRUE(parse(signs).diagnostics.isEmpty());
    EXPECT_NE(test::describeDiagnostics(parse(QStringLiteral("-(") + signs + QLatin1Char(')'))).find("nested too deeply"),
              std::string::npos);
}

TEST(QueryParser, ReadsAtMostTheFirst4000UserPerceivedCharacters)
{
    // 1998 decomposed "é" (two scalars each) with blanks, two emoji (two
    // UTF-16 units each), a blank and a word: the cut counts characters, not
    // scalars or UTF-16 units, and token positions count scalars.
    QString text;
    for (int i = 0; i < 1998; ++i)
        text += QStringLiteral("e\u0301 ");
    text += QStringLiteral("\U0001F600\U0001F600 tail");
    const SearchQuery q = parse(text);
    EXPECT_EQ(q.source.size(), 1998 * 3 + 2 * 2 + 1 + 1);
    EXPECT_TRUE(q.source.endsWith(QStringLiteral("\U0001F600\U0001F600 t")));
    ASSERT_GE(q.tokens.size(), 2);
    EXPECT_EQ(describe(q.tokens.last()), "word@5997-5998't'");
    EXPECT_EQ(describe(q.tokens[q.tokens.size() - 2]), "word@5994-5996'\xF0\x9F\x98\x80\xF0\x9F\x98\x80'");

    const QString exact(4000, QLatin1Char('x'));
    EXPECT_EQ(parse(exact).source, exact);
    EXPECT_EQ(parse(exact + QStringLiteral("yz")).source, exact);
}

TEST(QueryParser, TokensAreSortedAndNeverShareAStart)
{
    const SearchQuery q = parse("x:(a b) -(c OR \"d\") NOT e && f | g case:no size:zz re:( )");
    for (qsizetype i = 1; i < q.tokens.size(); ++i)
        EXPECT_LT(q.tokens[i - 1].start, q.tokens[i].start);
    for (const QueryToken& t : q.tokens)
        EXPECT_EQ(t.text, q.source.mid(t.start, t.end - t.start)) << describe(t); // ASCII text: scalars = units
}

TEST(QueryParser, ParsesOnManyThreadsAtOnce)
{
    // Word tables are built on first use and every date reader makes its own
    // calendar, so parallel parses agree with a parse on this thread.
    const QString text = QStringLiteral(
        "kind:image modified:this-week taken:>=2024-03 dow:mon..fri time:9..17 size:>1mb \"a b\" -c OR re:x+");
    const SearchQuery expected = parse(text);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!(parse(text) == expected))
                    ++mismatches;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(QueryParser, EqualSiblingTermsAreKeptOnce)
{
    // Saying a term twice inside one AND or OR list asks nothing more; a
    // term repeated elsewhere in the tree changes its meaning and stays.
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a a a", "'a'"},
        {"a OR a OR a", "'a'"},
        {"a b a b", "and('a', 'b')"},
        {"-a -a b", "and(not('a'), 'b')"},
        {"(a OR b) (b OR a) (a OR b)", "and(or('a', 'b'), or('b', 'a'))"},
        {"a (b OR a)", "and('a', or('b', 'a'))"},
        {"a \"a\" A", "and('a', 'a'[q], 'A')"},
        {"kind:image kind:image x", "and(kinds[image], 'x')"},
    };
    for (const auto& c : cases) {
        const SearchQuery q = parse(c.text);
        EXPECT_EQ(describe(q.root), c.tree) << c.text;
        EXPECT_EQ(test::describeDiagnostics(q), "") << c.text;
    }
    QString copies;
    for (int i = 0; i < 1000; ++i)
        copies += QStringLiteral("a ");
    const SearchQuery many = parse(copies);
    EXPECT_EQ(describe(many.root), "'a'");
    EXPECT_TRUE(many.diagnostics.isEmpty());
}

TEST(QueryParser, KeepsAtMost64DistinctTextTermsWithAWarning)
{
    const std::string warning = "warning: Only the first 64 search terms are used; the rest were left out.";
    auto terms = [](const SearchQuery& q) {
        QStringList out;
        std::function<void(const QueryNode&)> walk = [&](const QueryNode& n) {
            if (n.isText())
                out.append(n.term().text);
            for (const QueryNode& c : n.children())
                walk(c);
        };
        if (q.root)
            walk(*q.root);
        return out;
    };
    auto words = [](int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i)
            out.append(QStringLiteral("w%1").arg(i));
        return out;
    };

    const SearchQuery exact = parse(words(0, QueryParser::termLimit).join(QLatin1Char(' ')));
    EXPECT_EQ(terms(exact), words(0, 64));
    EXPECT_TRUE(exact.diagnostics.isEmpty());

    // 1,000 words: the first 64 stay, in order, and the warning says so;
    // being longer than 4,000 characters, the text was cut first, and a
    // note says that too.
    const SearchQuery many = parse(words(0, 1000).join(QLatin1Char(' ')));
    EXPECT_EQ(terms(many), words(0, 64));
    EXPECT_EQ(test::describeDiagnostics(many),
              "info: Only the first 4,000 characters of the query are searched; the rest was left out. | " + warning);

    // Repeats count once, wherever they stand: 64 distinct terms, each said
    // many times, are all kept.
    QStringList repeated;
    for (int round = 0; round < 5; ++round)
        repeated += words(0, 64);
    const SearchQuery again = parse(QStringLiteral("(") + repeated.join(QStringLiteral(" OR ")) + QStringLiteral(") w0"));
    EXPECT_EQ(describe(again.root).rfind("and(or('w0', 'w1', ", 0), 0u) << describe(again.root);
    EXPECT_TRUE(describe(again.root).ends_with("'w63'), 'w0')")) << describe(again.root);
    EXPECT_EQ(terms(again).size(), 65);
    EXPECT_TRUE(again.diagnostics.isEmpty());

    // Dropping terms never leaves an empty or one-child list behind, and
    // filters are no text terms: they stay.
    const SearchQuery mixed = parse(words(0, 64).join(QLatin1Char(' ')) + QStringLiteral(" (x OR y) -z kind:image"));
    EXPECT_EQ(terms(mixed), words(0, 64));
    EXPECT_TRUE(describe(mixed.root).ends_with("'w63', kinds[image])")) << describe(mixed.root);
    EXPECT_EQ(test::describeDiagnostics(mixed), warning);
}
