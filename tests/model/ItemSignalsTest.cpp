/*
 * Checks how the signals derived for an item become searchable text, and when a set of them counts
 * as empty or equal. The text is made of place, labels and ocr, joined by single spaces, and
 * combine hangs it behind a base string with the separator between. When there is no such text the
 * base comes back unchanged, without a separator.
 */
#include "ItemSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm;

TEST(ItemSignals, SeparatorIsSpaceBrokenBarSpaceInUtf8)
{
    // The bytes are a space, U+00A6 as C2 A6, and a space: three characters in four bytes.
    EXPECT_EQ(ItemSignals::separator.toUtf8(), QByteArray("\x20\xC2\xA6\x20", 4));
    ItemSignals s;
    s.labels = "dog, beach";
    // The literal is split before "dog" because a hex escape takes in every hex digit that
    // follows, so the d would become part of \x20.
    EXPECT_EQ(ItemSignals::combine("base", s).toUtf8(), QByteArray("base\x20\xC2\xA6\x20" "dog, beach"));
}

TEST(ItemSignals, SearchTextAndCombineTable)
{
    struct Case {
        const char* what;
        ItemSignals derived;
        QString base;
        QString searchText;
        QString combined;
    };
    ItemSignals positionOnly;
    positionOnly.lat = 48.1;
    positionOnly.lon = 11.5;
    positionOnly.dhash = 0xFFFFFFFFFFFFFFFFull;
    positionOnly.frameHashes = {1, 2};
    positionOnly.transcript = {{0, 1, "spoken words"}};
    ItemSignals emptyPlace;
    emptyPlace.place = "";
    emptyPlace.labels = "cat";
    ItemSignals all;
    all.place = "Munich, Bavaria, DE";
    all.labels = "car";
    all.ocr = "STOP";
    ItemSignals labelsOnly;
    labelsOnly.labels = "tree";
    const QString sep = ItemSignals::separator;
    const Case cases[] = {
        {"position, hashes, transcript give no text", positionOnly, "b", "", "b"},
        {"empty place is skipped without a leading space", emptyPlace, "b", "cat", "b" + sep + "cat"},
        {"place, labels, ocr in order", all, "b", "Munich, Bavaria, DE car STOP", "b" + sep + "Munich, Bavaria, DE car STOP"},
        {"empty base still gets the separator", labelsOnly, "", "tree", sep + "tree"},
        {"nothing derived", ItemSignals{}, "base", "", "base"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.derived.searchText(), c.searchText) << c.what;
        EXPECT_EQ(ItemSignals::combine(c.base, c.derived), c.combined) << c.what;
    }
}

TEST(ItemSignals, OcrIsCutAtWholeCharacters)
{
    ItemSignals s;
    // ASCII needs one unit per character, so the 1500 characters kept are 1500 units here and 3000
    // units in the two cases below.
    s.ocr = QString(4000, QLatin1Char('a'));
    EXPECT_EQ(s.searchText(), QString(1500, QLatin1Char('a')));

    // "é" written decomposed (two units) and an emoji beyond U+FFFF (two
    // units): 1500 characters are kept whole either way.
    QString decomposed;
    QString emoji;
    for (int i = 0; i < 2000; ++i) {
        decomposed += QStringLiteral("e\u0301");
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    s.ocr = decomposed;
    EXPECT_EQ(s.searchText().size(), 3000);
    s.ocr = emoji;
    EXPECT_EQ(s.searchText(), emoji.left(3000));
}

TEST(ItemSignals, EqualityAndEmptiness)
{
    EXPECT_TRUE(ItemSignals{}.isEmpty());
    ItemSignals a;
    // One coordinate without the other is already enough to make the set non-empty.
    a.lon = 3;
    EXPECT_FALSE(a.isEmpty());
    ItemSignals nan;
    nan.lat = std::nan("");
    EXPECT_FALSE(nan == nan);
    ItemSignals t1, t2;
    t1.transcript = {{0, 1, "a"}};
    // Only the 1.5 differs from t1, so equality has to compare the numbers inside each transcript
    // entry and not just the text.
    t2.transcript = {{0, 1.5, "a"}};
    EXPECT_NE(t1, t2);
}
