// Habits every command keeps: help, "--" ending the options, one-line usage
// errors with exit code 2, and launch settings read only before the command.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm::test {
namespace {

// Runs the built program in a home folder that GoogleTest makes anew with the fixture for each
// test, so no test sees a catalog another one filled. Commands within one test do share that home,
// so what an earlier command leaves there is visible to the later ones.
class CommandLineTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args); }

    TempDir home;
};

TEST_F(CommandLineTest, HelpIsPrintedAndExitsZero)
{
    struct Case {
        QStringList args;
        // Only the start of stdout is compared with this, so the rest of the usage line can change
        // without touching the table.
        QString usage;
    } cases[] = {
        {{"--help"}, "usage: quillmarsh [-Key value ...] [--verbose] [COMMAND"},
        {{"help"}, "usage: quillmarsh [-Key value ...] [--verbose] [COMMAND"},
        {{"-h"}, "usage: quillmarsh [-Key value ...] [--verbose] [COMMAND"},
        {{"scan", "--help"}, "usage: quillmarsh scan FOLDER"},
        {{"help", "scan"}, "usage: quillmarsh scan FOLDER"},
        {{"search", "--help"}, "usage: quillmarsh search QUERY"},
        {{"search", "holiday", "--help"}, "usage: quillmarsh search QUERY"},
        {{"help", "search"}, "usage: quillmarsh search QUERY"},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(c.usage)) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // Help never opens the catalog.
    EXPECT_FALSE(QDir(home.path() + "/.local/share/Quillmarsh").exists());
}

TEST_F(CommandLineTest, UsageErrorsAreOneLineWithExitTwo)
{
    struct Case {
        QStringList args;
        // A prefix of stderr; the entries that open a "(usage:" bracket stop before its end, which
        // leaves the remaining options unpinned.
        QString text;
    } cases[] = {
        {{"scan", "--profile", "quick"}, "quillmarsh scan: no folder given (usage: quillmarsh scan FOLDER"},
        {{"scan", "/tmp", "/usr"}, "quillmarsh scan: one folder at a time"},
        {{"scan", "/tmp", "--profile"}, "quillmarsh scan: --profile needs a value"},
        {{"scan", "/tmp", "--fast"}, "quillmarsh scan: unknown option \"--fast\""},
        {{"search"}, "quillmarsh search: no query given (usage: quillmarsh search QUERY"},
        {{"search", "x", "--limit", "0"}, "quillmarsh search: the limit must be a whole number above 0"},
        {{"search", "x", "--sort"}, "quillmarsh search: unknown option \"--sort\""},
        {{"frobnicate"}, "quillmarsh: unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.text)) << r.err.toStdString();
        // Exactly one newline means the message stands alone: a help text printed after it would
        // fail here.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(CommandLineTest, WithoutADisplayTheWindowSaysSoAndExitsTwo)
{
    // The empty values are inserted, not removed, because a new QProcessEnvironment has no entries
    // and removing a name from it would record nothing to pass on. QT_QPA_PLATFORM is covered too,
    // since it can select a Qt platform that needs no display.
    QProcessEnvironment noDisplay;
    noDisplay.insert("DISPLAY", "");
    noDisplay.insert("WAYLAND_DISPLAY", "");
    noDisplay.insert("QT_QPA_PLATFORM", "");
    // Neither command line names a command: a launch setting and its value alone must still lead
    // to the window, and so to the same error.
    for (const QStringList& args : {QStringList{}, QStringList{"-catalogLocation", home.file("elsewhere")}}) {
        const CommandResult r = runQuillmarsh(home.path(), args, noDisplay);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("quillmarsh: no display to open the window on")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("quillmarsh info")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
    // Nothing was opened: the catalog folder was never made.
    EXPECT_FALSE(QDir(home.path() + "/.local/share/Quillmarsh").exists());
    // The report is a command of its own.
    const CommandResult info = runQuillmarsh(home.path(), {"info"}, noDisplay);
    // The same environment is used here, which shows that the command the error message suggests
    // works without a display. It runs after the folder check, so nothing it does can affect that
    // check.
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
}

TEST_F(CommandLineTest, WordsAfterTheCommandAreItsOwn)
{
    struct Case {
        QStringList args;
        // The query as the JSON output repeats it, with the words joined by single spaces:
        // "--limit" and "3" come back as "--limit 3".
        QString query;
    } cases[] = {
        // "--" ends the options: what follows is query text, dashes and all.
        {{"search", "--json", "--", "-draft"}, "-draft"},
        {{"search", "--json", "--", "--limit", "3"}, "--limit 3"},
        // A single-dash word after the command is an excluded word, not a
        // setting, and the option after it still counts.
        {{"search", "python3", "-config", "--json"}, "python3 -config"},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        ASSERT_EQ(r.code, 0) << c.args.join(' ').toStdString() << r.err.toStdString();
        // Output that is not JSON gives an empty object, so the query comparison below fails and
        // prints the output. That is also how the last case shows that its trailing --json was
        // obeyed.
        const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(doc.value("query").toString(), c.query) << r.out.toStdString();
        // The default of -1 makes a missing total fail; a plain toInt() would turn it into the
        // expected 0.
        EXPECT_EQ(doc.value("total").toInt(-1), 0);
    }
}

TEST_F(CommandLineTest, LaunchSettingsBeforeTheCommandAreRead)
{
    // Kept apart from the home, so that the default catalog stays empty for the second half of the
    // test.
    TempDir catalog;
    TempDir tree;
    // QFile does not create parent folders, so this has to come before the open.
    ASSERT_TRUE(QDir(tree.path()).mkpath("albums"));
    QFile f(tree.file("albums/lighthouse.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closing flushes the buffered byte before another process scans the file.
    f.close();

    // The test does not create this subfolder; the scan is the first command to be given it.
    const QString folder = catalog.path() + "/cat";
    const CommandResult scan = quillmarsh({"-catalogLocation", folder, "scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    const CommandResult found = quillmarsh({"-catalogLocation", folder, "search", "lighthouse"});
    ASSERT_EQ(found.code, 0) << found.err.toStdString();
    // The matching item is printed before the total, hence endsWith. The count is 1 because only
    // the file's name holds the word, not its folder's.
    EXPECT_TRUE(found.out.endsWith("Total: 1\n")) << found.out.toStdString();

    // Without the setting the default catalog is empty, and its report says
    // how to fill it.
    const CommandResult elsewhere = quillmarsh({"search", "lighthouse"});
    // The whole output is compared, so a hit leaking in from the other catalog would show.
    EXPECT_EQ(elsewhere.out, "Total: 0\n");
    const CommandResult info = quillmarsh({"info"});
    ASSERT_EQ(info.code, 0);
    EXPECT_TRUE(info.out.contains("Items: 0\n")) << info.out.toStdString();
    // Trimming drops the final newline, which would otherwise keep the hint from being the end of
    // the text.
    EXPECT_TRUE(info.out.trimmed().endsWith("quillmarsh scan FOLDER")) << info.out.toStdString();
    // Giving the setting again reaches the filled catalog, so the runs without it have not
    // replaced it.
    const CommandResult filled = quillmarsh({"-catalogLocation", folder, "info"});
    EXPECT_TRUE(filled.out.contains("Catalog folder: " + folder)) << filled.out.toStdString();
    EXPECT_FALSE(filled.out.contains("Nothing is catalogued")) << filled.out.toStdString();
}

} // namespace
} // namespace qm::test
