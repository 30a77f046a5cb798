/*
 * Runs the Lexer over short texts and checks the lexemes in three ways. A table compares kind,
 * position, sign, field and text through one compact string per input, in normal and raw mode. A
 * second test checks that each word keeps its text as typed, and a third counts how many lexemes
 * claim each scalar, which catches gaps and overlaps in malformed input too.
 */
#include "QueryLexer.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::QueryParser;

namespace {

// Decoding to UTF-32 first makes one position equal one code point, so an emoji counts as 1 and
// not as two UTF-16 units. The scalars sit in a local variable and therefore outlive the run()
// call.
std::vector<Lexeme> lex(const char* text, bool raw = false)
{
    const std::u32string scalars = toScalars(QString::fromUtf8(text));
    return Lexer(scalars, raw, 0).run();
}

struct LexCase {
    const char* text;
    bool raw;
    // Written as kind@start-end with end exclusive, then "-" if negated, the field with ":", the
    // text in quotes, "q" if it was quoted, and the lexemes of a group in parentheses.
    // "word@0-510:'30'" thus means positions 0 to 5, field "10", text "30".
    const char* expected;
};

} // namespace

TEST(QueryLexer, CutsTextIntoLexemesWithScalarPositions)
{
    // Outside raw mode "|" cuts a word anywhere, but "&&" counts only where a word would begin:
    // "a&&b" stays one word, and "&&&" is an operator followed by the word "&". Field names are
    // lowercased while values keep their case. A field group becomes one word with empty text
    // whose inner lexemes keep positions in the whole text; a quoted ")" does not close it, and
    // the end of the text does. Values of re: and regex: run to the next blank, so their
    // parentheses and "|" stay in the pattern.
    const LexCase cases[] = {
        // operators and their symbols
        {"a|b", false, "word@0-1'a' or@1-2 word@2-3'b'"},
        {"a||b", false, "word@0-1'a' or@1-3 word@3-4'b'"},
        {"a&&b", false, "word@0-4'a&&b'"},
        {"a && b", false, "word@0-1'a' and@2-4 word@5-6'b'"},
        {"&&&", false, "and@0-2 word@2-3'&'"},
        {"a AND b", false, "word@0-1'a' and@2-5'AND' word@6-7'b'"},
        {"and Or -NOT", false, "word@0-3'and' word@4-6'Or' word@7-11-'NOT'"},
        {"\\AND", false, "and@0-4'AND'"},
        // signs
        {"-(a b)", false, "not@0-1 lparen@1-2 word@2-3'a' word@4-5'b' rparen@5-6"},
        {"!(a)", false, "not@0-1 lparen@1-2 word@2-3'a' rparen@3-4"},
        {"-a", false, "word@0-2-'a'"},
        {"- a", false, "word@0-1'-' word@2-3'a'"},
        {"a -", false, "word@0-1'a' word@2-3'-'"},
        {"+a", false, "word@0-2'a'"},
        {"+(a)", false, "word@0-1'+' lparen@1-2 word@2-3'a' rparen@3-4"},
        {"(-)", false, "lparen@0-1 word@1-2-'' rparen@2-3"},
        {"-\"a b\"", false, "word@0-6-'a b'q"},
        // fields
        {"Kind:JPG", false, "word@0-8kind:'JPG'"},
        {"a.b:c", false, "word@0-5'a.b:c'"},
        {"_x:y", false, "word@0-4'_x:y'"},
        {"a\\:b", false, "word@0-4'a:b'"},
        {"10:30", false, "word@0-510:'30'"},
        {"a:b:c", false, "word@0-5a:'b:c'"},
        {":x", false, "word@0-2':x'"},
        {"size:", false, "word@0-5size:''"},
        {"-kind:jpg", false, "word@0-9-kind:'jpg'"},
        {"ext:\"my file\"", false, "word@0-13ext:'my file'q"},
        {"ext:(jpg OR png)", false, "word@0-16ext:''(word@5-8'jpg' or@9-11'OR' word@12-15'png')"},
        {"ext:(jpg", false, "word@0-8ext:''(word@5-8'jpg')"},
        {"kind:(a \")\" b) c", false, "word@0-14kind:''(word@6-7'a' word@8-11')'q word@12-13'b') word@15-16'c'"},
        {"x:(a (b c) d) e", false,
         "word@0-13x:''(word@3-4'a' lparen@5-6 word@6-7'b' word@8-9'c' rparen@9-10 word@11-12'd') word@14-15'e'"},
        {"regex:^(a|b)\\d+$ x", false, "word@0-16regex:'^(a|b)\\d+$' word@17-18'x'"},
        {"re:", false, "word@0-3re:''"},
        {"re: x", false, "word@0-3re:'' word@4-5'x'"},
        // escapes and phrases
        {"a\\*b\\?", false, "word@0-6'a\uE000b\uE001'"},
        {"\"a*b\"", false, "word@0-5'a*b'q"},
        {"\"say \\\"hi\\\"\"", false, "word@0-12'say \"hi\"'q"},
        {"\"open phrase", false, "word@0-12'open phrase'q"},
        {"a\\ b", false, "word@0-2'a\\' word@3-4'b'"},
        {"a(b)c", false, "word@0-1'a' lparen@1-2 word@2-3'b' rparen@3-4 word@4-5'c'"},
        // positions count scalars, not UTF-16 units
        {"\xF0\x9F\x98\x80 a", false, "word@0-1'\xF0\x9F\x98\x80' word@2-3'a'"},
        {"x:(\xF0\x9F\x98\x80 b)", false, "word@0-7x:''(word@3-4'\xF0\x9F\x98\x80' word@5-6'b')"},
        // a combining mark is no letter, so it ends any field name
        {"e\xCC\x81:x", false, "word@0-4'e\xCC\x81:x'"},
        // raw mode: only white space separates words
        {"(a|b)", true, "word@0-5'(a|b)'"},
        {"a&&b &&", true, "word@0-4'a&&b' word@5-7'&&'"},
        {"-(x)", true, "word@0-4-'(x)'"},
        {"a OR b", true, "word@0-1'a' or@2-4'OR' word@5-6'b'"},
        {"\"x y\" a\\d", true, "word@0-5'x y'q word@6-9'a\\d'"},
        {"kind:(a b)", true, "word@0-7kind:'(a' word@8-10'b)'"},
    };
    for (const LexCase& c : cases) {
        EXPECT_EQ(test::describe(lex(c.text, c.raw)), c.expected) << c.text << (c.raw ? " (raw)" : "");
    }
}

TEST(QueryLexer, KeepsTheTypedTextOfEveryWord)
{
    const auto ls = lex("-kind:\"a b\" +x  re:\\d(");
    // An ASSERT, because the lines below index three elements and must not run if there are fewer.
    ASSERT_EQ(ls.size(), 3u);
    // Sign, field name and quotes all remain in rawText, although the lexeme holds them as
    // separate parts.
    EXPECT_EQ(ls[0].rawText, QStringLiteral("-kind:\"a b\""));
    EXPECT_EQ(ls[1].rawText, QStringLiteral("+x"));
    EXPECT_EQ(ls[2].rawText, QStringLiteral("re:\\d("));
    // Symbol operators and a sign before "(" carry no text of their own.
    const auto ops = lex("a || -(b)");
    // The lexemes are word, or, not, lparen, word, rparen, so index 1 is "||" and index 2 the
    // sign.
    EXPECT_TRUE(ops[1].rawText.isEmpty());
    EXPECT_TRUE(ops[2].rawText.isEmpty());
}

TEST(QueryLexer, EveryNonBlankScalarLiesInExactlyOneTopLevelLexeme)
{
    // Unclosed groups, stray parentheses, runs of backslashes and runs of operators: no typed
    // character may vanish, however broken the input.
    const char* texts[] = {"a (b OR -c) \"d e\" f:(g h", "x)) ((y -", "\\ \\\\ \\( a|b||c&&&d", "+ ++ -- !! :: ,:"};
    for (const char* text : texts) {
        for (bool raw : {false, true}) {
            const std::u32string s = toScalars(QString::fromUtf8(text));
            // One counter per scalar. A blank is compared with min(count, 1), so 0 and 1 pass and
            // 2 fails; any other scalar must have exactly 1.
            std::vector<int> owners(s.size(), 0);
            // Only the lexemes returned by run() are walked. Counting those inside a group as well
            // would claim its scalars twice.
            for (const Lexeme& l : Lexer(s, raw, 0).run())
                for (int i = l.start; i < l.end; ++i)
                    ++owners[size_t(i)];
            // Blanks inside a phrase or a group belong to it; no scalar is
            // ever claimed twice.
            for (size_t i = 0; i < s.size(); ++i)
                EXPECT_EQ(owners[i], s[i] == U' ' ? std::min(owners[i], 1) : 1)
                    << text << " at " << i << (raw ? " raw" : "");
        }
    }
}
