/*
 * Checks the two steps of highlighting: a parsed query becomes a list of patterns, and the
 * patterns become ranges of a text. The helpers chain these steps, so a table row needs only a
 * query, its options and the strings expected back. Whole lists are compared, which makes the
 * order and number of results part of each expectation.
 */
#include "QueryParser.h"
#include "SearchFixture.h"
#include "SearchHighlighter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm {
namespace {

using SearchHighlighter::Range;

SearchQuery parse(const QString& text, SearchOptions options = {})
{
    return QueryParser::parse(text, options, 0, {});
}

// The highlighted pieces of `text`, as the reader would see them marked.
QStringList marked(const QString& text, const QString& query, SearchOptions options = {})
{
    // The case option goes in twice, and both steps have to agree. Without it the pattern for
    // "Beach" is the folded "beach", which is found only if ranges() ignores case in the text too.
    const auto patterns = SearchHighlighter::patterns(parse(query, options));
    QStringList out;
    // Ranges are half-open offsets into the original text, not into a folded copy, so end minus
    // start is the length to cut out.
    for (const Range& r : SearchHighlighter::ranges(text, patterns, options.matchCase))
        out.append(text.mid(r.start, r.end - r.start));
    return out;
}

// One inner list per pattern. The "re:" prefix keeps an expression apart from a literal with the
// same characters.
QList<QStringList> literalsOf(const QString& query, SearchOptions options = {})
{
    QList<QStringList> out;
    for (const auto& p : SearchHighlighter::patterns(parse(query, options)))
        out.append(p.regex ? QStringList{QStringLiteral("re:") + p.regexText} : p.literals);
    return out;
}

// A space starts a new pattern, while a wildcard only splits one: "rep*rt?2024" is a single
// pattern of three literals. An escaped star stays in its literal, and a word of nothing but
// wildcards leaves no pattern. Quoted text remains literal even with the regex option on. Excluded
// words and "meaning:" terms give nothing to mark.
TEST(SearchHighlighter, PatternsOfAQuery)
{
    SearchOptions matchCase;
    matchCase.matchCase = true;
    SearchOptions regex;
    regex.regex = true;
    struct Case {
        QString query;
        SearchOptions options;
        QList<QStringList> expected;
    } cases[] = {
        {QString::fromUtf8("Beach Caf\u00e9"), {}, {{"beach"}, {"cafe"}}},
        {QString::fromUtf8("Beach Caf\u00e9"), matchCase, {{"Beach"}, {QString::fromUtf8("Caf\u00e9")}}},
        {"rep*rt?2024", {}, {{"rep", "rt", "2024"}}},
        {"a\\*b", {}, {{"a*b"}}},
        {"*?*", {}, {}},
        {"\"what now?\"", {}, {{"what now"}}},
        {"\"exact (phrase)\"", regex, {{"exact (phrase)"}}},
        {"ab+c", regex, {{"re:ab+c"}}},
        {"re:(unclosed fine", {}, {{"fine"}}},
        {"-skip meaning:thing keep", {}, {{"keep"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(literalsOf(c.query, c.options), c.expected) << c.query.toStdString();
}

// Folding can change the length, so a match has to be mapped back to the original: "strasse" has
// seven units, but the marked "Straße" has six. Results come in text order, not query order, which
// is why "Beach Café" yields "CAFÉ" first.
TEST(SearchHighlighter, RangesCoverWholeCharactersOfTheOriginalText)
{
    SearchOptions matchCase;
    matchCase.matchCase = true;
    struct Case {
        QString text;
        QString query;
        SearchOptions options;
        QStringList expected;
    } cases[] = {
        {QString::fromUtf8("CAF\u00c9 on the beach.jpg"), QString::fromUtf8("Beach Caf\u00e9"), {},
         {QString::fromUtf8("CAF\u00c9"), "beach"}},
        {QString::fromUtf8("CAF\u00c9 on the beach.jpg"), QString::fromUtf8("Beach Caf\u00e9"), matchCase, {}},
        // Decomposed accents in the text: the mark belongs to its letter.
        {QString::fromUtf8("Cafe\u0301 Ole\u0301"), "cafe ole", {},
         {QString::fromUtf8("Cafe\u0301"), QString::fromUtf8("Ole\u0301")}},
        {QString::fromUtf8("\u00c9COLE d'\u00e9t\u00e9"), QString::fromUtf8("\u00e9cole ETE"), {},
         {QString::fromUtf8("\u00c9COLE"), QString::fromUtf8("\u00e9t\u00e9")}},
        // A letter whose fold is two letters: "ß" is "ss".
        {QString::fromUtf8("Stra\u00dfe"), "strasse", {}, {QString::fromUtf8("Stra\u00dfe")}},
        // Case matched: canonical equivalence still holds.
        {QString::fromUtf8("Cafe\u0301"), QString::fromUtf8("Caf\u00e9"), matchCase, {QString::fromUtf8("Cafe\u0301")}},
        // An emoji sequence is never split.
        {QString::fromUtf8("x\U0001F469\u200D\U0001F4BBy ab"), "ab", {}, {"ab"}},
        {"abc", "ab bc", {}, {"abc"}},    // overlapping matches merge
        {"abcd", "ab cd", {}, {"abcd"}},  // touching ones as well
        {"aaaa", "aa", {}, {"aaaa"}},     // two matches of one literal, touching
        {"report-2024.txt", "rep*rt?2024", {}, {"rep", "rt", "2024"}},
        {"no match here", "zzz", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marked(c.text, c.query, c.options), c.expected) << c.text.toStdString();
}

TEST(SearchHighlighter, RegularExpressions)
{
    SearchOptions regex;
    regex.regex = true;
    // The lower-case expression also finds "IMG_1234", since case is ignored for expressions too
    // unless matchCase is set.
    EXPECT_EQ(marked("IMG_1234 and img_99", "re:img_\\d+"), (QStringList{"IMG_1234", "img_99"}));
    // Matches of length zero add nothing.
    EXPECT_EQ(marked("abc", "x*", regex), QStringList());
    // Only the first 4096 UTF-16 units are searched.
    const QString late = QString(5000, 'a') + QStringLiteral("needle");
    // The word starts at unit 5000, beyond the searched part.
    EXPECT_EQ(marked(late, "re:needle"), QStringList());
    const QString early = QString(4000, 'a') + QStringLiteral("needle");
    // Here it ends at unit 4006, still inside the limit.
    EXPECT_EQ(marked(early, "re:needle"), QStringList{"needle"});
    // An invalid expression gives no pattern; the other words still mark.
    EXPECT_EQ(marked("broken but fine", "re:(broken fine"), QStringList{"fine"});
}

// The nested repeats can divide forty letters in 2^39 ways, and the final "!" makes "$" fail for
// each of them.
TEST(SearchHighlighter, AnExpressionThatBacktracksWithoutEndIsCutShort)
{
    const auto patterns = SearchHighlighter::patterns(parse("re:(a+)+$"));
    // Without a pattern the range list would be empty anyway, and the test would prove nothing
    // about cutting the match short.
    ASSERT_EQ(patterns.size(), 1);
    const QString text = QString(40, 'a') + QStringLiteral("!");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SearchHighlighter::ranges(text, patterns, false).isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Each side is parsed separately, so equality has to come from content and not from a shared
// object. "a" and "re:a" mark the same text yet differ, because one is a literal and the other an
// expression.
TEST(SearchHighlighter, PatternsCompareByTheirLiteralsAndExpressionText)
{
    EXPECT_EQ(SearchHighlighter::patterns(parse("re:a+ b")), SearchHighlighter::patterns(parse("re:a+ b")));
    EXPECT_NE(SearchHighlighter::patterns(parse("re:a+")), SearchHighlighter::patterns(parse("re:a*")));
    EXPECT_NE(SearchHighlighter::patterns(parse("a")), SearchHighlighter::patterns(parse("re:a")));
}

} // namespace
} // namespace qm
