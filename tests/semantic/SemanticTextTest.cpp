// The composed text and passages of meaning search: names as words, the
// composed text's parts and cut, the letter test, and the passage cutter,
// all counted in user-perceived characters.
#include "SemanticText.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct WordsCase {
    const char* name;
    const char* words;
};

TEST(SemanticTextTest, NamesBecomeWords)
{
    const WordsCase cases[] = {
        {"MyHolidayPhoto_2021.jpg", "My Holiday Photo 2021"},
        {"iPhone-backup.v2.zip", "i Phone backup v2"},
        {"ABCReport.pdf", "ABCReport"},
        {"__init__.py", "  init  "},
        {"archive.tar.gz", "archive tar"},
        {".bashrc", " bashrc"},          // a leading dot is not an extension
        {"a+b", "a b"},
        {"noExtension", "no Extension"},
        {"", ""},
        {"\u00e9t\u00e9\u00c9t\u00e9.txt", "\u00e9t\u00e9 \u00c9t\u00e9"}, // case from Unicode properties
    };
    for (const WordsCase& c : cases)
        EXPECT_EQ(SemanticText::words(QString::fromUtf8(c.name)), QString::fromUtf8(c.words)) << c.name;
}

TEST(SemanticTextTest, ComposeJoinsItsPartsAndCutsAt700Characters)
{
    EXPECT_EQ(SemanticText::compose(QStringLiteral("Budget2024.xlsx"), QStringLiteral("Work/Finance/Q1 Plans/Budget2024.xlsx"),
                                    QStringLiteral("Spreadsheet"), QString(), std::nullopt),
              QStringLiteral("Budget2024. Work, Finance, Q1 Plans. Spreadsheet"));
    // Only the last three folders, and folder names lose their extension too.
    EXPECT_EQ(SemanticText::compose(QStringLiteral("x.txt"), QStringLiteral("/a/b.d/c/d/x.txt"), QStringLiteral("Text"),
                                    QStringLiteral("  \n"), QString()),
              QStringLiteral("x. b, c, d. Text"));
    // An empty kind still takes its place.
    EXPECT_EQ(SemanticText::compose(QStringLiteral("a"), QStringLiteral("a"), QString(), QString(), std::nullopt),
              QStringLiteral("a. "));
    // Metadata is trimmed and cut at 240, content cut at 300 and not trimmed.
    const QString meta = QStringLiteral("  ") + QString(300, u'm') + QStringLiteral("  ");
    const QString content = QStringLiteral(" ") + QString(400, u'c');
    const QString composed =
        SemanticText::compose(QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("K"), meta, content);
    EXPECT_EQ(composed, QStringLiteral("n. K. ") + QString(240, u'm') + QStringLiteral(". ") + QStringLiteral(" ") +
                            QString(299, u'c'));
    // 700 characters at most, counted as characters: each emoji is one.
    const QString emoji = QString::fromUtf8("\U0001F436");
    QString many;
    for (int i = 0; i < 400; ++i)
        many += emoji;
    const QString cut = SemanticText::compose(QString(300, u'a'), QStringLiteral("x"), QStringLiteral("Kind"),
                                              many, many);
    EXPECT_EQ(SemanticText::characterCount(cut), 700);
    EXPECT_TRUE(cut.startsWith(QString(300, u'a') + QStringLiteral(". Kind. ")));
}

TEST(SemanticTextTest, MeaningfulNeedsFourLettersOrMarks)
{
    const std::pair<const char*, bool> cases[] = {
        {"2021 v2", false}, {"abcd", true}, {"\u00f1and\u00fa", true}, {"abc", false}, {"a1b2c3.,!", false},
        {"ab\u0301", false}, // two letters and a combining mark
        {"ab\u0301c", true}, {"", false},
    };
    for (const auto& [text, meaningful] : cases)
        EXPECT_EQ(SemanticText::isMeaningful(QString::fromUtf8(text)), meaningful) << text;
}

TEST(SemanticTextTest, CharactersAreGraphemeClusters)
{
    // A family emoji (joined code points) and e + combining acute count once each.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUtf8("e\u0301");
    EXPECT_EQ(SemanticText::characterCount(family + accented + QStringLiteral("x")), 3);
    EXPECT_EQ(SemanticText::leftCharacters(family + accented + QStringLiteral("x"), 2), family + accented);
}

QString words(int count, const QString& word = QStringLiteral("word"))
{
    QStringList w;
    for (int i = 0; i < count; ++i)
        w << word;
    return w.join(u' ');
}

TEST(SemanticChunkerTest, ShortContentGivesNoPassages)
{
    EXPECT_TRUE(SemanticChunker::chunks(QString(900, u'a')).isEmpty());
    const QList<SemanticChunker::Passage> p = SemanticChunker::chunks(QString(901, u'a'));
    ASSERT_GE(p.size(), 1);
    EXPECT_LE(p.size(), 2);
}

TEST(SemanticChunkerTest, LongContentKeepsTwelvePassagesFromItsStart)
{
    // "word word ..." of 20,000+ characters: every cut lands after a space.
    const QString text = words(4001);
    ASSERT_GT(text.size(), 19999);
    const QList<SemanticChunker::Passage> p = SemanticChunker::chunks(text);
    ASSERT_EQ(p.size(), 12);
    int expectedOffset = 0;
    for (const SemanticChunker::Passage& piece : p) {
        EXPECT_EQ(piece.offset, expectedOffset);
        EXPECT_LE(piece.text.size(), 900);
        EXPECT_GE(piece.text.size(), 719);
        EXPECT_EQ(text.mid(piece.offset, piece.text.size()), piece.text);
        expectedOffset = piece.offset + int(piece.text.size()) + 1; // the trailing space was trimmed
    }
    EXPECT_LE(p.back().offset + p.back().text.size(), 12 * 900);
}

TEST(SemanticChunkerTest, CutsAfterASentenceEndBeforeASpace)
{
    // A full stop at 850 and spaces everywhere: the cut goes after the stop.
    QString text = QString(849, u'a') + QStringLiteral(".") + words(100, QStringLiteral("bbbb"));
    const QList<SemanticChunker::Passage> p = SemanticChunker::chunks(text);
    ASSERT_GE(p.size(), 2);
    EXPECT_EQ(p[0].text, QString(849, u'a') + QStringLiteral("."));
    EXPECT_EQ(p[1].offset, 850);
}

TEST(SemanticChunkerTest, HardCutWithoutSpaceAndSkippedDigitsStillCount)
{
    const QList<SemanticChunker::Passage> hard = SemanticChunker::chunks(QString(2000, u'x'));
    ASSERT_EQ(hard.size(), 3);
    EXPECT_EQ(hard[0].offset, 0);
    EXPECT_EQ(hard[1].offset, 900);
    EXPECT_EQ(hard[2].offset, 1800);
    EXPECT_EQ(hard[2].text.size(), 200);

    // A table of numbers first: skipped, not counted towards the twelve,
    // and its characters are still in the next offset.
    const QString digits = QString(900, u'7');
    const QList<SemanticChunker::Passage> p = SemanticChunker::chunks(digits + QString(900, u'y') + QString(100, u'z'));
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].offset, 900);
    EXPECT_EQ(p[0].text, QString(900, u'y'));
    EXPECT_EQ(p[1].offset, 1800);
}

TEST(SemanticChunkerTest, OffsetsAndSizesCountCharactersNotCodeUnits)
{
    // 1,000 emoji, each two UTF-16 units: a hard cut after 900 of them.
    const QString emoji = QString::fromUtf8("\U0001F436");
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += emoji;
    text += QStringLiteral("abcd");
    const QList<SemanticChunker::Passage> p = SemanticChunker::chunks(text);
    // Emoji are symbols, not letters: only the tail with "abcd" is kept.
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].offset, 900);
    EXPECT_EQ(SemanticText::characterCount(p[0].text), 104);
}

} // namespace
} // namespace qm
