// The prepared exclusion patterns must answer exactly as fnmatch with case
// folding does, for every shape of pattern and name, including names whose
// non-ASCII letters fold onto ASCII ones.
#include "ExclusionMatcher.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

using namespace qm;

namespace {

bool reference(const QString& pattern, const QString& name, const QString& path)
{
    const QString& subject = pattern.contains(QLatin1Char('/')) ? path : name;
    return fnmatch(pattern.toUtf8().constData(), subject.toUtf8().constData(), FNM_CASEFOLD) == 0;
}

} // namespace

TEST(ExclusionMatcherTest, AnswersAsFnmatchForEveryShape)
{
    const QStringList patterns = {
        ".DS_Store", ".Trash-*", "*.tmp", "*", "**", "a*", "*a", "lost+found", "node_modules",
        "Cache?", "[Tt]humbs.db", "\\*star", "*.TMP", "build/*", "*/cache/*", "docs/Draft*",
        "Résumé*", "*é", "k*", "*k", "ß", "", "A*", "*A", "Atmp", "*.wmp", "i", "I*",
    };
    const QStringList names = {
        ".DS_Store", ".ds_store", ".DS_Store2", ".Trash-1000", ".trash-", ".Trash", "x.tmp", "X.TmP", ".tmp",
        "tmp", "a", "A", "ab", "ba", "Cache1", "cache", "thumbs.db", "Thumbs.db", "*star", "star", "résumé.pdf",
        "RÉSUMÉ.pdf", "café", "CAFÉ", "\u212Aelvin", "Kelvin", "mar\u212A", "ß", "SS", "ss", "", "名前.tmp",
        "lost+found", "LOST+FOUND", "node_modules",
        // letters whose low byte is an ASCII letter must not pass for it
        "\u0141b", "b\u0141", "\u0161tmp", "x.\u0174MP", "\u0130", "i", "\U0001F600.tmp",
    };
    // "Build" differs from "build" in case alone, so path patterns are tested for case folding
    // too.
    const QStringList parents = {"", "build", "docs", "a/cache", "Build"};
    for (const QString& pattern : patterns) {
        // One matcher per pattern, with the switch off, so that a match can come from this pattern
        // alone.
        const ExclusionMatcher single({pattern}, false);
        for (const QString& parent : parents) {
            for (const QString& name : names) {
                const QString path = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
                // The one deliberate difference from fnmatch, which matches an empty pattern with
                // an empty name; the matcher ignores empty patterns.
                const bool expected = !pattern.isEmpty() && reference(pattern, name, path);
                EXPECT_EQ(single.matches(name, path), expected)
                    << qPrintable(pattern) << " / " << qPrintable(path);
            }
        }
    }
}

TEST(ExclusionMatcherTest, AnyPatternAndTheNodeModulesSwitch)
{
    const ExclusionMatcher none({}, false);
    EXPECT_FALSE(none.matches("node_modules", "node_modules"));
    // The switch works without any pattern and ignores case as well.
    const ExclusionMatcher modules({}, true);
    EXPECT_TRUE(modules.matches("Node_Modules", "src/Node_Modules"));
    const ExclusionMatcher several({"*.bak", "", "cache/*"}, false);
    EXPECT_TRUE(several.matches("x.BAK", "x.BAK"));
    EXPECT_TRUE(several.matches("y", "cache/y"));
    EXPECT_FALSE(several.matches("y", "other/y"));
}
