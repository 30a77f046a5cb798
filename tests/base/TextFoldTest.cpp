/*
 * Pins two text helpers: folding, which lowers case, drops accents and expands full case foldings
 * but leaves compatibility characters alone, and counting or cutting text by what a reader sees as
 * one character.
 */
#include "TextFold.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(TextFold, FoldsCaseAndAccentsWithoutCompatibilityMappings)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"ÅNGSTRÖM", u"angstrom"},
        {u"Éclair", u"eclair"},
        {u"Cafe\u0301", u"cafe"},      // decomposed accent
        {u"straße", u"strasse"},       // full case folding
        {u"ﬁ", u"fi"},                 // full case folding splits the ligature
        {u"\u2460", u"\u2460"},        // circled digit: a compatibility mapping, kept
        {u"\uFF05", u"\uFF05"},        // full-width percent must never become "%"
        {u"plain ascii", u"plain ascii"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFold::fold(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(TextUtil, PrefixCountsUserPerceivedCharacters)
{
    // Each visible character is a letter plus a combining accent, so six UTF-16 units count as
    // three and a prefix of two is four units long.
    const QString decomposed = QString::fromUtf16(u"e\u0301e\u0301e\u0301");
    EXPECT_EQ(TextUtil::characterCount(decomposed), 3);
    EXPECT_EQ(TextUtil::prefixCharacters(decomposed, 2), QString::fromUtf16(u"e\u0301e\u0301"));
    // Four regional indicators, each a surrogate pair, join two by two; a prefix of one must
    // therefore keep four units.
    const QString flags = QString::fromUtf16(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"); // two flags
    EXPECT_EQ(TextUtil::characterCount(flags), 2);
    EXPECT_EQ(TextUtil::prefixCharacters(flags, 1), QString::fromUtf16(u"\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(TextUtil::prefixCharacters(QStringLiteral("abc"), 10), QStringLiteral("abc"));
    EXPECT_EQ(TextUtil::prefixCharacters(QStringLiteral("abc"), 0), QString());
}
