// A regular expression that takes too long on some names, searched as a
// user types it: the search keeps to one time budget, lists what it found,
// says in words how many names it could not test, and exits 1; it never
// calls names it did not test unmatched.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(RegexBudgetCommandTest, APatternThatRunsOutOfTimeSaysSoAndListsWhatMatched)
{
    TempDir home;
    TempDir tree;
    for (int k = 0; k < 5; ++k)
        writeFile(tree.file(QStringLiteral("match-me-%1.txt").arg(k)), QByteArray("m"));
    // Each of these sends the pattern's first branch into a search that
    // only its step limit ends.
    for (int k = 0; k < 300; ++k)
        writeFile(tree.file(QStringLiteral("%1-%2.txt").arg(QString(30, u'x')).arg(k)), QByteArray("x"));
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, alone());
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
    ASSERT_TRUE(waitForSearchIndex(home.path() + "/.local/share/Quillmarsh"));

    QElapsedTimer clock;
    clock.start();
    const CommandResult slow = runQuillmarsh(home.path(), {"search", "re:(x+x+)+y|match-me"}, alone());
    const qint64 took = clock.elapsed();
    EXPECT_EQ(slow.code, 1) << slow.err.toStdString() << slow.out.toStdString();
    static const QRegularExpression words(
        QStringLiteral("The pattern took too long to test against every name; ([0-9,]+) names? (was|were) not tested\\."));
    const QRegularExpressionMatch said = words.match(slow.err);
    ASSERT_TRUE(said.hasMatch()) << slow.err.toStdString();
    const int untested = said.captured(1).remove(u',').toInt();
    EXPECT_GT(untested, 0);
    EXPECT_LE(untested, 306); // the names, and the folder that holds them
    EXPECT_FALSE(slow.err.contains("No items matched")) << slow.err.toStdString();
    // Only names that matched are listed, and the total says as much.
    const QStringList lines = slow.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_TRUE(lines.last().startsWith("Total: ")) << slow.out.toStdString();
    for (qsizetype k = 0; k + 1 < lines.size(); ++k)
        EXPECT_TRUE(lines[k].startsWith("match-me-")) << lines[k].toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Total: %1").arg(lines.size() - 1));
    // One budget of a few seconds for the whole search, not one per name.
    EXPECT_LT(took, 30000);

    // A pattern that is quick on every name is answered whole, exit 0.
    const CommandResult quick = runQuillmarsh(home.path(), {"search", "re:match-me"}, alone());
    EXPECT_EQ(quick.code, 0) << quick.err.toStdString();
    EXPECT_TRUE(quick.out.endsWith("Total: 5\n")) << quick.out.toStdString();
    EXPECT_FALSE(quick.err.contains("too long")) << quick.err.toStdString();
}

} // namespace
} // namespace qm::test
