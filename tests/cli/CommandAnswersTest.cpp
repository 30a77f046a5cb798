// The answers of the command line to what a new user types: drives that do
// not exist, empty and invalid values, help for every command, search
// limits and totals, and deeply nested queries. One table of command lines
// run as processes, each with the exit code and what its output must (and
// must not) hold, over a catalog with the sample drives and one scanned
// folder.
#include "RunCommand.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// "a OR b (c OR d (...))" with `groups` nested groups whose operators
// alternate; with x as the innermost word every level is absorbed into x.
QString alternating(int groups, const QString& x, const QString& y)
{
    QString text = x;
    for (int i = 0; i < groups; ++i)
        text = x + QStringLiteral(" OR ") + y + QStringLiteral(" (") + text + QLatin1Char(')');
    return text;
}

// An argument's or option's line of a help text: its text in the one column.
QString helpLine(const char* word, const char* text)
{
    return (QStringLiteral("  ") + QString::fromLatin1(word)).leftJustified(21) + QString::fromLatin1(text);
}

struct Case {
    QStringList args;
    int code;
    QStringList says;    // each somewhere in stdout or stderr
    QStringList never;   // none of them anywhere
};

class CommandAnswersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = new TempDir;
        tree_ = new TempDir;
        // Five word hits for "zeta" and four names that merely contain it.
        for (const char* name : {"zeta 1.txt", "zeta 2.txt", "zeta 3.txt", "zeta 4.txt", "zeta 5.txt", "azeta.txt",
                                 "bzeta.txt", "czeta.txt", "dzetax.txt"})
            writeFile(tree_->file(QStringLiteral("docs/") + QString::fromLatin1(name)), QByteArray("z"));
        const CommandResult scan = runQuillmarsh(home_->path(), {"scan", tree_->path(), "--profile", "quick"}, alone());
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
        const CommandResult sample = runQuillmarsh(home_->path(), {"sample-data", "load"}, alone());
        ASSERT_EQ(sample.code, 0) << sample.err.toStdString();
        // Meaning search for --by-meaning.
        const CommandResult index = runQuillmarsh(home_->path(), {"index"}, alone());
        ASSERT_EQ(index.code, 0) << index.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        delete home_;
    }

    void check(const Case& c)
    {
        const CommandResult r = runQuillmarsh(home_->path(), c.args, alone());
        const QString both = r.out + r.err;
        const std::string shown = c.args.join(' ').left(200).toStdString() + "\n--- stdout:\n" + r.out.toStdString()
                                  + "\n--- stderr:\n" + r.err.toStdString();
        EXPECT_EQ(r.code, c.code) << shown;
        for (const QString& s : c.says)
            EXPECT_TRUE(both.contains(s)) << "missing \"" << s.toStdString() << "\" in " << shown;
        for (const QString& s : c.never)
            EXPECT_FALSE(both.contains(s)) << "unexpected \"" << s.toStdString() << "\" in " << shown;
    }

    static TempDir* home_;
    static TempDir* tree_;
};

TempDir* CommandAnswersTest::home_ = nullptr;
TempDir* CommandAnswersTest::tree_ = nullptr;

TEST_F(CommandAnswersTest, ADriveNameThatMatchesNoDriveIsAnErrorNamingIt)
{
    const QString reassuring = QStringLiteral("has 0 unique files at risk");
    const Case cases[] = {
        {{"risk", "NoSuchDrive"}, 1, {"quillmarsh risk: no drive \"NoSuchDrive\" in the catalog\n"}, {reassuring}},
        {{"verify", "NoSuchDrive"}, 1, {"quillmarsh verify: no drive \"NoSuchDrive\" in the catalog"},
         {"not currently connected"}},
        {{"eject", "NoSuchDrive"}, 1, {"quillmarsh eject: no drive \"NoSuchDrive\" in the catalog"}, {}},
        {{"scan", "--drive", "NoSuchDrive"}, 1, {"quillmarsh scan: no drive \"NoSuchDrive\" in the catalog"}, {}},
        // The closest names: a typo, and a part of the name.
        {{"risk", "Sample - Music Backp"}, 1,
         {"no drive \"Sample - Music Backp\" in the catalog; closest: \"Sample - Music Backup\""}, {reassuring}},
        {{"verify", "wedding"}, 1, {"; closest: \"Sample - Wedding DVD\""}, {}},
        {{"export", tree_->file("out.json"), "--drive", "Sample - NAS Medi"}, 1,
         {"no device \"Sample - NAS Medi\" in the catalog; closest: \"Sample - NAS Media\""}, {}},
        // Empty names are no names.
        {{"risk", ""}, 2, {"quillmarsh risk: no drive given"}, {reassuring}},
        {{"eject", " "}, 2, {"no drive given"}, {}},
        {{"scan", "--drive", ""}, 2, {"--drive needs a value"}, {}},
        // Known drives, in any letter case, still answer.
        {{"risk", "sample - music backup"}, 0, {"If \"Sample - Music Backup\" failed today, "}, {"closest"}},
        {{"verify", "Sample - Wedding DVD"}, 0, {"\"Sample - Wedding DVD\" is not currently connected."}, {}},
    };
    for (const Case& c : cases)
        check(c);
}

// Every command that takes a drive knows it by the same names: its label or
// its identifier, in any letter case.
TEST_F(CommandAnswersTest, EveryCommandThatTakesADriveMatchesItsNameOneWay)
{
    const QString unknown = QStringLiteral("in the catalog");
    const Case cases[] = {
        {{"risk", "SAMPLE - NAS MEDIA"}, 0, {"If \"Sample - NAS Media\" failed today, "}, {unknown}},
        {{"verify", "sample - nas media"}, 0, {"\"Sample - NAS Media\" is not currently connected."}, {unknown}},
        {{"export", tree_->file("one.json"), "--drive", "sample - nas media"}, 0, {"of 1 device to"}, {unknown}},
        {{"export", tree_->file("two.csv"), "--drive", "SAMPLE - NAS MEDIA", "--drive", "Sample - Wedding dvd"}, 0,
         {"of 2 devices to"}, {unknown}},
        {{"index", "--device", "sample - nas media", "--stats"}, 0, {"Sample - NAS Media: "}, {"no device named"}},
        {{"index", "--device", "SAMPLE - NAS MEDIA", "--stats"}, 0, {"Sample - NAS Media: "}, {"no device named"}},
        // These two run in the application, which cannot be reached here:
        // the name got past the check that would refuse it.
        {{"eject", "sample - nas media"}, 1, {"session bus"}, {unknown}},
        {{"scan", "--drive", "SAMPLE - NAS MEDIA"}, 1, {"session bus"}, {unknown}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(CommandAnswersTest, EmptyAndInvalidValuesAreUsageErrors)
{
    const Case cases[] = {
        {{"add-wanted", ""}, 2, {"quillmarsh add-wanted: no query or file path given"}, {"Added"}},
        {{"where-is", ""}, 2, {"quillmarsh where-is: no file or topic given"}, {}},
        {{"help", "nosuch"}, 2, {"quillmarsh help: no command \"nosuch\""}, {"Commands:"}},
        {{"info", "extra", "args"}, 2, {"quillmarsh info: unexpected \"extra\""}, {"Catalog"}},
        {{"summary", "--limit", "-5"}, 2, {"quillmarsh summary: --limit takes a whole number above 0"}, {}},
        {{"summary", "--limit", "0"}, 2, {"--limit takes a whole number above 0"}, {}},
        {{"add-wanted", "zeta", "--max", "-1"}, 2, {"--max takes a whole number above 0"}, {"Added"}},
        {{"-minFreeSpaceMB", "abc", "info"}, 2, {"quillmarsh: -minFreeSpaceMB takes a whole number of MiB, not \"abc\""}, {}},
        {{"-minFreeSpaceMB", "0", "info"}, 2, {"-minFreeSpaceMB must be 1 or more", "cannot be turned off"}, {}},
        // The good forms beside them.
        {{"-minFreeSpaceMB", "300", "info"}, 0, {}, {"minFreeSpaceMB"}},
        {{"summary", "zeta", "--limit", "2", "--format", "csv"}, 0, {"Exported 2 matching items."}, {}},
        {{"summary", ""}, 0, {"Exported inventory for 7 cataloged drives."}, {}},
        {{"help"}, 0, {"Commands:"}, {}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(CommandAnswersTest, EveryHelpSaysWhatTheCommandDoesItsArgumentsAndItsExitCodes)
{
    const Case cases[] = {
        {{"info", "--help"}, 0, {"usage: quillmarsh info\n", "how many items it holds", "Exit codes:"}, {"Schema"}},
        {{"help", "info"}, 0, {"usage: quillmarsh info\n"}, {"Commands:"}},
        {{"--help"}, 0, {"Exit codes: 0 done, 1 failed"}, {}},
        {{"checklist", "--help"}, 0,
         {helpLine("--no-clipboard", "The option leaves the clipboard alone; the checklist is printed either way.")},
         {"(default true)"}},
        {{"add-wanted", "--help"}, 0,
         {"usage: quillmarsh add-wanted QUERY [--max N] [--json]",
          helpLine("--max N", "Maximum Items to Add (default 10)")},
         {"\n  Maximum Items to Add\n"}},
        {{"summary", "--help"}, 0, {helpLine("--limit N", "Maximum Rows (default 50)")}, {"\n  Maximum Rows\n"}},
        {{"where-is", "--help"}, 0, {"usage: quillmarsh where-is TEXT [--json]", "Where is TEXT in the catalog?"},
         {"DESCRIPTIONTEXT"}},
        {{"eject", "--help"}, 0, {"usage: quillmarsh eject DRIVE [--json]", "the drive matches no catalogued drive"},
         {"DEVICE"}},
        {{"verify", "--help"}, 0,
         {"usage: quillmarsh verify DRIVE [--max-gb N] [--json]", "the verification found problems"}, {}},
        {{"risk", "--help"}, 0, {helpLine("DRIVE", "Drive"), helpLine("--json", "print {"), "Exit codes:"}, {}},
    };
    for (const Case& c : cases)
        check(c);
    // Every option and argument of an action's help starts its text in one column.
    for (const char* command : {"summary", "verify", "risk", "add-wanted", "checklist", "where-is", "list-drives"}) {
        const CommandResult r = runQuillmarsh(home_->path(), {command, "--help"}, alone());
        for (const QString& line : r.out.split(u'\n')) {
            const qsizetype start = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
            if (start < 0 || start == 0)
                continue;
            // A line that goes on with the text above it, or an argument
            // with its text after a gap.
            qsizetype text = start;
            if (start == 2) {
                const qsizetype gap = line.indexOf(QLatin1String("  "), 2);
                if (gap < 0)
                    continue; // a long argument alone: its text is on the next line
                text = line.indexOf(QRegularExpression(QStringLiteral("\\S")), gap);
            }
            EXPECT_EQ(text, 21) << command << ": \"" << line.toStdString() << "\"";
        }
    }
}

TEST_F(CommandAnswersTest, ThePageHoldsAtMostTheLimitAndTheTotalDoesNotDependOnIt)
{
    const Case cases[] = {
        {{"search", "zeta", "--limit", "3"}, 0, {"Total: 9 (showing 3); names merely containing the words included"},
         {"azeta"}},
        {{"search", "zeta", "--limit", "5"}, 0, {"Total: 9 (showing 5)"}, {"azeta"}},
        {{"search", "zeta", "--limit", "7"}, 0, {"Total: 9 (showing 7)", "azeta"}, {}},
        {{"search", "zeta", "--limit", "100"}, 0, {"Total: 9;", "dzetax"}, {"showing"}},
    };
    for (const Case& c : cases)
        check(c);
    for (int limit : {1, 3, 5, 7, 100}) {
        const CommandResult r = runQuillmarsh(home_->path(), {"search", "zeta", "--limit", QString::number(limit)}, alone());
        EXPECT_EQ(r.out.count(u'\n') - 1, std::min(limit, 9)) << r.out.toStdString();
    }
    // Meaning hits the words miss join the first page by their rank, within the limit.
    QString total;
    for (int limit : {5, 50}) {
        const CommandResult r =
            runQuillmarsh(home_->path(), {"search", "--by-meaning", "invoice", "--limit", QString::number(limit)}, alone());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.count(u'\n') - 1, limit) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral(" (showing %1)").arg(limit))) << r.out.toStdString();
        const QString last = r.out.trimmed().section(u'\n', -1);
        if (total.isEmpty())
            total = last.section(u' ', 1, 1);
        EXPECT_EQ(last.section(u' ', 1, 1), total) << "the total does not depend on the limit";
    }
}

TEST_F(CommandAnswersTest, NestedQueriesKeepTheirMeaningUpToTheNestingLimit)
{
    const QString tooDeep = QStringLiteral("note: Parentheses are nested too deeply; the rest was flattened.");
    const QString repaired = QStringLiteral("Unbalanced parentheses were repaired.");
    const Case cases[] = {
        // Twelve negations cancel; eight groups around a word are the word.
        {{"search", "--", QStringLiteral("NOT ").repeated(12) + "zeta"}, 0, {"Total: 9;"}, {tooDeep}},
        {{"search", "--", QStringLiteral("NOT ").repeated(11) + "zeta", "--limit", "200"}, 0, {}, {"zeta 1.txt", tooDeep}},
        {{"search", "((((((((zeta))))))))"}, 0, {"Total: 9;"}, {repaired, tooDeep}},
        // 48 alternating groups, the most the language nests: absorbed into
        // the innermost word (no names are added to a query with operators).
        {{"search", alternating(48, "zeta", "qzx")}, 0, {"Total: 5\n"}, {tooDeep, "failed"}},
        {{"search", alternating(8, "zeta", "qzx")}, 0, {"Total: 5\n"}, {tooDeep}},
        // One more is flattened, with a warning, and still runs.
        {{"search", alternating(49, "zeta", "qzx")}, 0, {tooDeep, "Total: "}, {"failed"}},
    };
    for (const Case& c : cases)
        check(c);
}

// Runs `script` in /bin/sh with the program as $0 and `folder` as $1, in
// the test's home: printf in the script makes the bytes that are not
// UTF-8, which no QString argument can carry.
CommandResult shell(const QString& home, const QString& script, const QString& folder)
{
    QProcess p;
    p.setProcessEnvironment(homeEnvironment(home, alone()));
    p.start("/bin/sh", {"-c", script, QStringLiteral(QM_APP_BINARY), folder});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(CommandAnswersBytes, PathsThatAreNotUTF8AreTakenAsTheShellGaveThem)
{
    TempDir home;
    TempDir tree;
    const QByteArray folder = QFile::encodeName(tree.path()) + "/latin1_\xe9t\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray note = folder + "/note.txt";
    FILE* f = std::fopen(note.constData(), "w");
    ASSERT_TRUE(f);
    std::fputs("n", f);
    std::fclose(f);
    const QString latin1 = QStringLiteral("\"$1/$(printf 'latin1_\\351t\\351')\"");

    const CommandResult byName = shell(home.path(), "exec \"$0\" scan " + latin1 + " --profile quick", tree.path());
    EXPECT_EQ(byName.code, 0) << byName.err.toStdString() << byName.out.toStdString();
    EXPECT_TRUE(byName.out.contains("Scan completed: 1 new")) << byName.out.toStdString();
    EXPECT_FALSE(byName.err.contains("not a folder")) << byName.err.toStdString();

    const CommandResult here = shell(home.path(), "cd " + latin1 + " && exec \"$0\" scan . --profile quick", tree.path());
    EXPECT_EQ(here.code, 0) << here.err.toStdString() << here.out.toStdString();
    EXPECT_TRUE(here.out.contains("Scan completed: 0 new, 0 changed, 0 removed")) << here.out.toStdString();
    EXPECT_FALSE(here.err.contains("No such file")) << here.err.toStdString();

    const CommandResult search = runQuillmarsh(home.path(), {"search", "note"}, alone());
    EXPECT_TRUE(search.out.contains("latin1_\\xe9t\\xe9/note.txt")) << search.out.toStdString();

    const CommandResult exported =
        shell(home.path(), "cd \"$1\" && exec \"$0\" export \"$(printf '\\377.json')\"", tree.path());
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    struct stat st {};
    EXPECT_EQ(::stat((QFile::encodeName(tree.path()) + "/\xff.json").constData(), &st), 0);
    EXPECT_NE(::stat((QFile::encodeName(tree.path()) + "/\xef\xbf\xbd.json").constData(), &st), 0)
        << "written under U+FFFD";

    // Names Qt cannot spell, so the temporary folder could not remove them.
    ::unlink((QFile::encodeName(tree.path()) + "/\xff.json").constData());
    ::unlink(note.constData());
    ::rmdir(folder.constData());
}

TEST(CommandAnswersOutput, CancellingAPausedScanSaysOnlyThatItWasCancelled)
{
    TempDir home;
    TempDir tree;
    writeFile(tree.file("a/one.txt"), QByteArray("1"));
    // A reserve no disk has: the scan pauses before it writes anything.
    const auto p = startQuillmarsh(home.path(), {"-minFreeSpaceMB", "1000000000", "scan", tree.path()}, alone());
    QString seen;
    ASSERT_TRUE(waitForOutput(*p, seen, "Paused: ")) << seen.toStdString();
    ::kill(pid_t(p->processId()), SIGINT);
    const CommandResult r = finish(*p, seen);
    EXPECT_EQ(r.code, 3) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Scan cancelled")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Resumed")) << r.out.toStdString();
}

} // namespace
} // namespace qm::test
