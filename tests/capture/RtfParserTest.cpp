/*
 * Feeds small RTF byte strings to RtfParser::plainText and compares the text that comes back. The
 * first test walks a table in which each row isolates one rule of the format. The second holds the
 * line between input that is no RTF, which gives an empty optional, and RTF that merely yields
 * little text. The last one passes extreme nesting, truncated documents, oversized parameters and
 * random junk; there a normal return is often the whole check.
 */
#include "RtfParser.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm;

TEST(RtfParser, PlainCharactersOfDocuments)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"paragraphs and header tables",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\author Someone}{\\title Hidden}}\\f0\\fs24 Hello\\par World}",
         u"Hello\nWorld"},
        {"code page bytes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80 \\'93q\\'94}", u"caf\u00E9 \u20AC \u201Cq\u201D"},
        {"default code page is Windows-1252", "{\\rtf1 \\'e9\\'9c}", u"\u00E9\u0153"},
        {"Cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", u"\u041F\u0440\u0438"},
        {"Shift-JIS byte pairs", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", u"\u65E5\u672C"},
        {"unicode with fallback", "{\\rtf1 \\u8364?uro \\uc2\\u8364??x}", u"\u20ACuro \u20ACx"},
        {"fallback of zero characters", "{\\rtf1\\uc0 \\u233 a}", u"\u00E9a"},
        {"negative code and surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
        {"fallback written as a hex byte", "{\\rtf1 \\u233\\'e9x}", u"\u00E9x"},
        {"unknown starred destination", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknown secret}b}", u"ab"},
        {"field shows its result only", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", u"link"},
        {"picture skipped", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a}b}", u"ab"},
        {"binary data skipped whole", "{\\rtf1 a{\\*\\blob\\bin6 {}}\\'x}b}", u"ab"},
        {"escapes", "{\\rtf1 \\{x\\} \\\\ a\\~b c\\-d e\\_f}", u"{x} \\ a\u00A0b cd e\u2011f"},
        {"tabs, lines and cells", "{\\rtf1 a\\tab b\\line c\\cell d\\row e}", u"a\tb\nc\td\ne"},
        {"typographic words", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"raw line breaks are not text", "{\\rtf1 one\r\ntwo\\\nthree}", u"onetwo\nthree"},
        {"text after the document ends", "{\\rtf1 inside}outside", u"inside"},
        {"header and footer left out", "{\\rtf1 {\\header page head}body{\\footer foot}}", u"body"},
        {"leading white space before the header", "\n {\\rtf1 ok}", u"ok"},
    };
    for (const Case& c : cases) {
        const auto text = RtfParser::plainText(c.rtf);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, QString::fromUtf16(c.expected)) << c.name;
    }
}

TEST(RtfParser, NotRtfGivesNothing)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("{\\rt"), QByteArray("hello"), QByteArray("{\\pdf1 x}")})
        EXPECT_FALSE(RtfParser::plainText(bytes)) << bytes.constData();
}

TEST(RtfParser, HostileInputNeitherCrashesNorLosesTheShallowText)
{
    // The text after the bomb must come back, so closing braces have to be matched even for groups
    // too deep to be read; only the word "deep" is lost.
    const int depth = 100000;
    const QByteArray bomb = "{\\rtf1 before" + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " after}";
    const auto text = RtfParser::plainText(bomb);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("before after"));

    EXPECT_TRUE(RtfParser::plainText("{\\rtf1 " + QByteArray(depth, '{')));
    // The first closing brace ends the document, and the other 99999 have no group left to close.
    EXPECT_TRUE(RtfParser::plainText("{\\rtf1 x" + QByteArray(depth, '}')));

    // Cut at every position: parameters, hex escapes and \bin running off
    // the end must not read past it.
    const QByteArray doc = "{\\rtf1\\ansi{\\fonttbl{\\f0 T;}}\\uc1\\u8364?\\'e9\\bin4 abcd\\par x\\u-10179?}";
    // The bound is inclusive, so the empty input and the whole document both take part. Results
    // are dropped because cuts within the header rightly give nothing.
    for (qsizetype cut = 0; cut <= doc.size(); ++cut)
        (void)RtfParser::plainText(doc.left(cut));
    EXPECT_TRUE(RtfParser::plainText("{\\rtf1 \\bin999999999999 x}"));
    EXPECT_TRUE(RtfParser::plainText("{\\rtf1 \\uc999999999 \\u65 abc}"));
    EXPECT_TRUE(RtfParser::plainText("{\\rtf1 \\ansicpg999999 \\'e9}"));

    // A fixed seed makes each run produce the same junk, so a failure can be repeated.
    std::mt19937 random(1);
    const QByteArray alphabet = "{}\\'*0123456789abcdefuprtbin -?";
    for (int round = 0; round < 2000; ++round) {
        QByteArray junk = "{\\rtf1 ";
        for (int i = 0; i < 200; ++i)
            junk += alphabet[qsizetype(random() % uint32_t(alphabet.size()))];
        (void)RtfParser::plainText(junk);
    }
}
