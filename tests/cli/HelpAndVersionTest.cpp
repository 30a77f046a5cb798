// What the program says about itself: its version, and help and answers that
// tell the user what to do next.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Runs the built program as a child process and compares its exit code, standard output and
// standard error with the promised wording. Runs within one test share one home folder, so a scan
// or an index made by one command is there for the next, while each test starts with an empty
// home.
class HelpAndVersionTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args, alone()); }

    TempDir home;
};

TEST_F(HelpAndVersionTest, VersionIsTheProjectsOwn)
{
    // The expected version is a compile-time string literal, so a new version number needs no edit
    // here.
    const QString version = QStringLiteral(QM_PROJECT_VERSION);
    const CommandResult r = quillmarsh({"--version"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "quillmarsh " + version + "\n");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // A word after --version is a usage error, exit 2, not ignored.
    const CommandResult extra = quillmarsh({"--version", "now"});
    EXPECT_EQ(extra.code, 2);
    EXPECT_TRUE(extra.err.startsWith("quillmarsh --version: unexpected \"now\"")) << extra.err.toStdString();

    EXPECT_TRUE(quillmarsh({"--help"}).out.contains("--version prints its version"));
    const CommandResult info = quillmarsh({"info"});
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
    // The newlines on both sides pin a whole line: a version 1.2 would not pass for 1.2.1.
    EXPECT_TRUE(info.out.contains("\nQuillmarsh version: " + version + "\n")) << info.out.toStdString();
}

TEST_F(HelpAndVersionTest, HelpSaysWhatTheCommandsDo)
{
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        // A declined question ends restore with 3.
        {{"help", "restore"},
         "Exit codes: 0 staged, 1 failed, 2 usage error, 3 not staged (the question was not answered yes).\n"},
        {{"search", "--help"},
         "a scan with the standard profile keeps\nthe first ~4,000 characters of a document's text, one with the "
         "deep profile up to 100,000.\n"},
    };
    // Only a fragment is looked for, but its line breaks count: wrapping the help differently
    // fails the case.
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
    }
}

TEST_F(HelpAndVersionTest, MeaningSearchBeforeAnyIndexSaysHowToIndex)
{
    TempDir tree;
    // Neither the name nor the text holds "payment", so a search by words alone has nothing to
    // match here.
    writeFile(tree.file("letters/harbour-invoice.txt"), QByteArray("the harbour master's invoice"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    const QString note = "Nothing is indexed for meaning search yet, so only words matched: quillmarsh index builds "
                         "the index";

    const CommandResult before = quillmarsh({"search", "--by-meaning", "payment"});
    EXPECT_EQ(before.code, 0) << before.err.toStdString();
    // The note goes to standard error and the search still exits 0.
    EXPECT_TRUE(before.err.contains(note)) << before.err.toStdString();
    EXPECT_FALSE(quillmarsh({"search", "payment"}).err.contains(note)) << "only when meaning search was asked for";

    // Once an index exists the same search must drop the note.
    const CommandResult index = quillmarsh({"index"});
    ASSERT_EQ(index.code, 0) << index.err.toStdString();
    const CommandResult after = quillmarsh({"search", "--by-meaning", "payment"});
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_FALSE(after.err.contains(note)) << after.err.toStdString();
}

} // namespace
} // namespace qm::test
