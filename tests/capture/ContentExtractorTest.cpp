/*
 * Builds small files of known content, runs ContentExtractor on them and compares the returned
 * text with what a reader of the document should see. Most tests go through the fixture, which
 * writes the bytes under a given name and passes that name's extension on, so the name alone picks
 * the reader. "No text" is expected as a missing value, not as an empty string. The text helpers
 * (decoding, markup removal, entities, white space, natural order) are also called directly,
 * because their edge cases are hard to tell apart in a whole document.
 */
#include "ContentExtractor.h"
#include "ScanOptions.h"
#include "TempDir.h"
#include "TestPdf.h"
#include "TestZip.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <random>

using namespace qm;
using qm::test::TestZip;

namespace {

// GoogleTest makes a new fixture object for each test, and with it a new directory, so tests may
// reuse file names without seeing each other's files.
class ContentExtractorTest : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT needs a function that returns nothing; a failed write is
    // therefore reported, but the test goes on with the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        EXPECT_TRUE(TestZip::writeBytes(path, bytes));
        return path;
    }
    // The suffix is passed as written, so "Budget.XLSX" arrives as "XLSX" and the extractor has to
    // cope with the case itself. The default budget of 100000 characters is larger than any text
    // expected from these small files; tests about cutting pass their own.
    std::optional<QString> extract(const QString& name, const QByteArray& bytes, int64_t maxChars = 100000)
    {
        const QString path = write(name, bytes);
        ScanOptions options;
        options.contentMaxChars = maxChars;
        return ContentExtractor::extract(path, QFileInfo(name).suffix(), options);
    }

    qm::test::TempDir dir;
};

// The number is the slide's whole text, so the result shows both which slides were read and in
// what order: slideXml(2) must come out as "s2".
QByteArray slideXml(int n)
{
    return "<p:sld><p:cSld><p:spTree><a:p><a:r><a:t>s" + QByteArray::number(n)
        + "</a:t></a:r></a:p></p:spTree></p:cSld></p:sld>";
}

} // namespace

TEST_F(ContentExtractorTest, OfficeAndOpenDocumentFilesGiveTheirText)
{
    // Shared by the text, spreadsheet and presentation cases, which must all give the same result.
    // The escaped ampersand checks that entities are decoded after the tags are gone.
    const QByteArray odfContent = "<office:document-content><office:body><office:text><text:h>Title</text:h>"
                                  "<text:p>first</text:p><text:p>second &amp; last</text:p>"
                                  "</office:text></office:body></office:document-content>";
    // Has a text paragraph of its own, so it would show up in the result if members other than
    // content.xml were read.
    const QByteArray odfStyles = "<office:styles><text:p>STYLE TEXT</text:p></office:styles>";
    struct Case {
        const char* file;
        QByteArray zip;
        const char* expected;
    };
    // Several archives carry decoys: styles, a worksheet cell, a relationship part and speaker
    // notes. None of their text is in the expected strings. The slides are added as 2, 10, 1 and
    // must come back as 1, 2, 10, which neither archive order nor plain alphabetical order would
    // give.
    const Case cases[] = {
        {"report.docx",
         TestZip()
             .add("[Content_Types].xml", "<Types/>")
             .add("word/document.xml",
                  "<w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>World</w:t></w:r>"
                  "</w:p><w:p><w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t>"
                  "</w:r></w:p></w:body></w:document>")
             .add("word/styles.xml", "<w:styles><w:p>STYLE</w:p></w:styles>")
             .bytes(),
         "Hello World a b"},
        {"Budget.XLSX",
         TestZip()
             .add("xl/sharedStrings.xml", "<sst><si><t>Alpha</t></si><si><r><t>Be</t></r><r><t>ta</t></r></si></sst>")
             .add("xl/worksheets/sheet1.xml", "<worksheet><v>12345</v></worksheet>")
             .bytes(),
         "Alpha Be ta"}, // every removed tag leaves a space, also between runs
        {"deck.pptx",
         TestZip()
             .add("ppt/slides/slide2.xml", slideXml(2))
             .add("ppt/slides/slide10.xml", slideXml(10))
             .add("ppt/slides/slide1.xml", slideXml(1))
             .add("ppt/slides/_rels/slide1.xml.rels", "<Relationships>RELS</Relationships>")
             .add("ppt/notesSlides/notesSlide1.xml", "<a:p>NOTES</a:p>")
             .bytes(),
         "s1 s2 s10"},
        {"letter.odt", TestZip().add("content.xml", odfContent).add("styles.xml", odfStyles).bytes(),
         "Title first second & last"},
        {"sheet.ods", TestZip().add("content.xml", odfContent).add("meta.xml", "<meta>META</meta>").bytes(),
         "Title first second & last"},
        {"talk.odp", TestZip().add("content.xml", odfContent).bytes(), "Title first second & last"},
        {"stored.docx", TestZip().add("word/document.xml", "<w:p>kept as is</w:p>", false).bytes(), "kept as is"},
        {"bom.docx", TestZip().add("word/document.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?><w:p>marked</w:p>").bytes(),
         "marked"},
    };
    // Compares the optional itself with the text, so a missing result fails the row instead of
    // being dereferenced.
    for (const Case& c : cases)
        EXPECT_EQ(extract(QString::fromLatin1(c.file), c.zip), QString::fromUtf8(c.expected)) << c.file;
}

// The limit must be applied after sorting. The 80 slides come to 310 characters with their
// separators, far below the default budget, so the slide limit alone ends the text.
TEST_F(ContentExtractorTest, PresentationReadsTheFirstEightySlidesInNumericOrder)
{
    QList<int> order;
    for (int n = 1; n <= 100; ++n)
        order.append(n);
    // Mixes the archive order so that reading members as stored cannot pass by luck; the fixed
    // seed keeps the order repeatable with a given standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    TestZip zip;
    for (int n : order)
        zip.add("ppt/slides/slide" + QByteArray::number(n) + ".xml", slideXml(n));
    // Ends at s80. Sorting names as plain text would put slide100 right after slide10 and so let
    // it into the first eighty.
    QStringList expected;
    for (int n = 1; n <= 80; ++n)
        expected << QStringLiteral("s%1").arg(n);
    EXPECT_EQ(extract(QStringLiteral("big.pptx"), zip.bytes()), expected.join(u' '));
}

TEST_F(ContentExtractorTest, OfficeMemberLimitAndUnreadableMembers)
{
    // The member expands to one byte over the limit: no text, although the
    // compressed member is small.
    QByteArray over = "<w:p>big</w:p>";
    // Pads with spaces after the closing tag, so the size reaches the limit plus one while the
    // visible text stays "big". Spaces also compress well, which keeps the archive small.
    over += QByteArray(ContentExtractor::maxOfficeMemberBytes + 1 - over.size(), ' ');
    EXPECT_FALSE(extract(QStringLiteral("over.docx"), TestZip().add("word/document.xml", over).bytes()));
    // Drops just one trailing space and leaves the markup whole: the limit itself is still
    // accepted, one byte more is not.
    QByteArray exact = over.left(ContentExtractor::maxOfficeMemberBytes);
    EXPECT_EQ(extract(QStringLiteral("exact.docx"), TestZip().add("word/document.xml", exact).bytes()),
              QStringLiteral("big"));

    // A member that is not UTF-8 is skipped, the next one still counts.
    TestZip slides;
    // The byte E9 is "é" in Latin-1. A plain text file would fall back to that encoding, but an
    // archive member has no such fallback and is left out.
    slides.add("ppt/slides/slide1.xml", "<a:p>caf\xE9</a:p>").add("ppt/slides/slide2.xml", slideXml(2));
    EXPECT_EQ(extract(QStringLiteral("mixed.pptx"), slides.bytes()), QStringLiteral("s2"));

    // A readable archive without the expected member and bytes that merely begin like an archive
    // end the same way, with no value.
    EXPECT_FALSE(extract(QStringLiteral("empty.docx"), TestZip().add("other.xml", "<a>x</a>").bytes()));
    EXPECT_FALSE(extract(QStringLiteral("notzip.docx"), "PK but not an archive"));
    const QByteArray good = TestZip().add("word/document.xml", "<w:p>text</w:p>").bytes();
    // Tries every third prefix of a valid archive, starting with an empty file. The result is
    // dropped on purpose: what counts is that the extractor returns from each damaged archive.
    for (qsizetype cut = 0; cut < good.size(); cut += 3)
        (void)extract(QStringLiteral("cut.docx"), good.left(cut));
}

TEST_F(ContentExtractorTest, BudgetIsNeverBelowOneThousandCharacters)
{
    // Each word with its space takes three characters, 12000 in all, so even the largest budget
    // below, 5000, has to cut.
    QByteArray words;
    for (int i = 0; i < 4000; ++i)
        words += "w" + QByteArray::number(i % 10) + " ";
    // Budgets of 0 and 500 are raised to 1000. The 1001 row shows that 1000 is a lower bound and
    // not a step to which budgets are rounded.
    const struct {
        int64_t maxChars;
        int expected;
    } cases[] = {{0, 1000}, {500, 1000}, {1000, 1000}, {1001, 1001}, {5000, 5000}};
    for (const auto& c : cases) {
        const auto text = extract(QStringLiteral("words.txt"), words, c.maxChars);
        ASSERT_TRUE(text);
        EXPECT_EQ(TextUtil::characterCount(*text), c.expected) << c.maxChars;
    }
    // The cut counts user-perceived characters, never splitting one.
    QByteArray accents;
    // An "e" followed by a combining acute accent: three bytes, two UTF-16 units, one character as
    // a user sees it.
    for (int i = 0; i < 1500; ++i)
        accents += "e\xCC\x81";
    const auto text = extract(QStringLiteral("accents.txt"), accents, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(TextUtil::characterCount(*text), 1000);
    // 1000 characters of two units each. Counting units would have kept 1000 of them, and
    // composing the pairs into a single "é" would also give 1000.
    EXPECT_EQ(text->size(), 2000);
}

TEST_F(ContentExtractorTest, PlainTextCases)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    // The zero byte sits at offset 4096, behind a long run of text. There it becomes a space,
    // whereas a zero at offset 2, as in binary.txt, makes the file count as binary. The length is
    // given explicitly because a C string would end at the zero.
    QByteArray lateZero = QByteArray(4096, 'a') + QByteArray("\0b", 2);
    // The encoding is decided for the whole file: in invalid-middle.txt the single FF byte turns
    // the valid "é" at the start into two Latin-1 characters. In page.html the tags go before the
    // entities are decoded, so the "<b>" that comes out of the escaped text survives. Script and
    // style contents vanish, a comment leaves a space, and named or numeric entities outside the
    // small known set stay as they are.
    const Case cases[] = {
        {"spaces.txt", "  a\n\n\tb  ", QStringLiteral("a b")},
        {"blank.txt", " \t\r\n \n", std::nullopt},
        {"empty.txt", "", std::nullopt},
        {"binary.txt", QByteArray("ab\0cd", 5), std::nullopt},
        {"latezero.txt", lateZero, QString(4096, u'a') + QStringLiteral(" b")},
        {"latin1.txt", "caf\xE9", QStringLiteral("caf\u00E9")},
        {"utf8.TXT", "caf\xC3\xA9 \xE2\x82\xAC", QStringLiteral("caf\u00E9 \u20AC")},
        {"bom.txt", "\xEF\xBB\xBFmarked", QStringLiteral("marked")},
        {"invalid-middle.txt", "\xC3\xA9 x \xFF y", QStringLiteral("\u00C3\u00A9 x \u00FF y")},
        // A file that itself ends inside a character was not cut by us: the
        // bytes are not UTF-8, so Latin-1 it is.
        {"truncated-file.txt", "caf\xC3", QStringLiteral("caf\u00C3")},
        {"page.html",
         "<html><head><STYLE>p{}</STYLE><SCRIPT type=x>\nvar a = '<p>';\n</SCRIPT></head>"
         "<body><p>a<!-- <b>x</b> -->b</p><p>&amp;lt;b&amp;gt; &eacute; &#233; &quot;q&quot; &apos;s&#39;&nbsp;t</p></body></html>",
         QStringLiteral("a b <b> &eacute; &#233; \"q\" 's' t")},
        {"feed.xml", "<?xml version=\"1.0\"?><rss><item>one</item><item>two</item></rss>", QStringLiteral("one two")},
        {"page.HTM", "<p>x</p>", QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extract(QString::fromLatin1(c.name), c.bytes), c.expected) << c.name;
}

TEST_F(ContentExtractorTest, UtfEightCutAtTheReadLimitStaysUtfEight)
{
    // The budget of 1000 reads 4000 bytes, which ends inside the last "é".
    QByteArray bytes = "\xC3\xA9" + QByteArray(3997, 'a') + "\xC3\xA9 tail";
    // The bytes are 2 + 3997 = 3999 long before the last "é", so a read of 4000 takes its first
    // byte and misses its second.
    const auto text = extract(QStringLiteral("cut.txt"), bytes, 1000);
    ASSERT_TRUE(text);
    // Looks at the start of the text to judge the end: if the half character counted as an error,
    // the whole text would be read as Latin-1 and the first "é" would come out as two characters.
    EXPECT_TRUE(text->startsWith(QStringLiteral("\u00E9aaa"))) << text->left(10).toStdString();
    // The second argument says whether the reader itself cut the bytes. With true, the two bytes
    // of an unfinished three-byte character are dropped; with false, they prove the text is not
    // UTF-8.
    EXPECT_EQ(ContentExtractor::decodeUtf8OrLatin1("ab\xE2\x82", true), QStringLiteral("ab"));
    EXPECT_EQ(ContentExtractor::decodeUtf8OrLatin1("ab\xE2\x82", false), QStringLiteral("ab\u00E2\u0082"));
    // Only an incomplete final character is forgiven, never a bad one.
    EXPECT_EQ(ContentExtractor::decodeUtf8OrLatin1("\xC3\xA9\xFF\xE2\x82", true), QStringLiteral("\u00C3\u00A9\u00FF\u00E2\u0082"));
    // No third byte can complete ED A0, since UTF-8 excludes surrogates, so this is a bad sequence
    // and not an unfinished one.
    EXPECT_EQ(ContentExtractor::decodeUtf8OrLatin1("ab\xED\xA0", true), QStringLiteral("ab\u00ED\u00A0")); // surrogate lead
}

TEST(ContentExtractorText, MarkupEntitiesAndWhitespace)
{
    using namespace ContentExtractor;
    // The ampersand has to be decoded before the angle brackets: "&amp;lt;" becomes "&lt;" and
    // then "<" within one call.
    EXPECT_EQ(decodeEntities(QStringLiteral("&amp;lt;b&amp;gt;")), QStringLiteral("<b>"));
    EXPECT_EQ(decodeEntities(QStringLiteral("&eacute;&#233;&AMP;")), QStringLiteral("&eacute;&#233;&AMP;"));
    EXPECT_EQ(collapseWhitespace(stripMarkup(QStringLiteral("<p>a<!-- <b>x</b> -->b</p>"))), QStringLiteral("a b"));
    // Without a closing tag the script is not removed as a block; just the tag turns into a space,
    // so a malformed page does not lose the rest of its text.
    EXPECT_EQ(stripMarkup(QStringLiteral("x<script>unclosed")), QStringLiteral("x unclosed"));
    // An empty pair of brackets and a "<" that is never closed are ordinary text.
    EXPECT_EQ(stripMarkup(QStringLiteral("a<>b<c")), QStringLiteral("a<>b<c"));
    // A tag runs from the first "<" to the next ">", so a second "<" in between belongs to it.
    EXPECT_EQ(stripMarkup(QStringLiteral("a<b<c>d")), QStringLiteral("a d"));
    // The closing marker may not share dashes with the opening one: "<!-->" does not end itself,
    // so the second comment runs on to the last "-->" and takes the "y" with it.
    EXPECT_EQ(stripMarkup(QStringLiteral("<!---->x<!-->y-->")), QStringLiteral(" x "));

    // Control characters and the Unicode separators count as white space too. The emoji row checks
    // that surrogate pairs are not torn apart, and a lone space collapses to an empty string.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } spaces[] = {
        {u"  a\n\n\tb  ", u"a b"},
        {u"a\u0085b\u2028c\u2029d\u00A0e\u3000f", u"a b c d e f"},
        {u"a\u0001\u001Fb", u"a b"},
        {u"a\u200Bb", u"a\u200Bb"}, // zero-width space is not white space
        {u"\U0001F600 \U0001F600", u"\U0001F600 \U0001F600"},
        {u" ", u""},
    };
    for (const auto& c : spaces)
        EXPECT_EQ(collapseWhitespace(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

TEST(ContentExtractorText, NaturalOrderOfNames)
{
    using ContentExtractor::compareNatural;
    EXPECT_LT(compareNatural(QStringLiteral("slide2.xml"), QStringLiteral("slide10.xml")), 0);
    EXPECT_GT(compareNatural(QStringLiteral("slide10.xml"), QStringLiteral("slide9.xml")), 0);
    EXPECT_EQ(compareNatural(QStringLiteral("Slide1"), QStringLiteral("slide1")), 0);
    EXPECT_LT(compareNatural(QStringLiteral("slide"), QStringLiteral("slide1")), 0);
    // Both numbers are too large for a signed 64-bit integer, so runs of digits must be compared
    // without converting them to one.
    EXPECT_LT(compareNatural(QStringLiteral("a99999999999999999999"), QStringLiteral("a100000000000000000000")), 0);
}

TEST_F(ContentExtractorTest, RtfFilesGiveTheirCharacters)
{
    EXPECT_EQ(extract(QStringLiteral("note.RTF"),
                      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}"
                      "{\\info{\\title Secret}}\\f0 Caf\\'e9\\par \\u8364?uro}"),
              QStringLiteral("Caf\u00E9 \u20ACuro"));
    // The extension alone is not enough: without the RTF header there is no value, and the bytes
    // are not passed off as plain text.
    EXPECT_FALSE(extract(QStringLiteral("fake.rtf"), "plain text, not RTF"));
    QByteArray longDoc = "{\\rtf1 ";
    longDoc += QByteArray(3000, 'x');
    longDoc += "}";
    const auto text = extract(QStringLiteral("long.rtf"), longDoc, 1000);
    ASSERT_TRUE(text);
    EXPECT_EQ(TextUtil::characterCount(*text), 1000);
}

// Pages are gathered until the text, its white space collapsed as it is
// kept, fills the budget: a document laid out with runs of spaces (columns,
// indented lines) keeps as much as any other.
TEST_F(ContentExtractorTest, PdfTextFillsTheBudgetAfterWhiteSpaceIsCollapsed)
{
    // A line such as "p1l1 value 1 total" has 18 characters once collapsed but 39 as laid out. If
    // the budget were counted before collapsing, 4000 characters would be used up after roughly a
    // hundred of the 240 lines.
    QList<QStringList> pages;
    for (int page = 1; page <= 24; ++page) {
        QStringList lines;
        for (int line = 1; line <= 10; ++line)
            lines << QStringLiteral("p%1l%2        value        %3        total").arg(page).arg(line).arg(page * line);
        pages.append(lines);
    }
    const QByteArray pdf = qm::test::makeTextPdf(pages, 8);
    const auto whole = extract(QStringLiteral("whole.pdf"), pdf);
    ASSERT_TRUE(whole);
    // Guards the test itself: the full text must be longer than 4000 characters, or the cut below
    // would prove nothing.
    ASSERT_GT(TextUtil::characterCount(*whole), 4000);
    const auto cut = extract(QStringLiteral("ledger.pdf"), pdf, 4000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(TextUtil::characterCount(*cut), 4000);
    // Cutting may shorten the text but not alter or reorder what is kept.
    EXPECT_TRUE(whole->startsWith(*cut));
}

TEST_F(ContentExtractorTest, PdfPagesUpToTheLimit)
{
    // Five pages more than are read: the text must include page 120 and stop before page 121.
    QList<QStringList> pages;
    for (int n = 1; n <= 125; ++n)
        pages.append({QStringLiteral("page%1").arg(n)});
    const auto text = extract(QStringLiteral("book.PDF"), qm::test::makeTextPdf(pages));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("page1 page2 page3"))) << text->left(40).toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("page120")));
    EXPECT_FALSE(text->contains(QStringLiteral("page121")));

    EXPECT_FALSE(extract(QStringLiteral("blank.pdf"), qm::test::makeTextPdf({{}})));
    // Encrypted: readable without a password, locked with one.
    const QList<QStringList> secret = {{QStringLiteral("classified words")}};
    EXPECT_EQ(extract(QStringLiteral("open.pdf"), qm::test::makeTextPdf(secret, 24, QByteArray())),
              QStringLiteral("classified words"));
    EXPECT_FALSE(extract(QStringLiteral("locked.pdf"), qm::test::makeTextPdf(secret, 24, QByteArray("secret"))));
    // The header is right but no document follows; a damaged PDF ends with no value, like one
    // without text.
    EXPECT_FALSE(extract(QStringLiteral("broken.pdf"), "%PDF-1.4\nnothing else"));
}
