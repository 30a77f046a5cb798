/*
 * Covers the way from lsof's field output to the text a user reads: parse folds the lines into one
 * holder per process, list runs the tool and hands its output on, and summary turns holders into
 * lines. Most tests feed in fixed text or a substituted runner, so they need no lsof. The last one
 * starts a real child and skips when the tool is missing.
 */
#include "OpenFileHolders.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace qm {
namespace {

// Takes the kept names and the total count separately, since the count may be larger than the
// list.
OpenFileHolder holder(int32_t pid, const QString& command, QStringList files, int count, bool self = false)
{
    return OpenFileHolder{pid, command, std::move(files), count, self};
}

struct ParseCase {
    const char* label;
    const char* output;
    int32_t selfPID;
    QList<OpenFileHolder> expected;
};

// Test names show the case's label.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, foldsFieldOutputIntoHolders)
{
    const ParseCase& c = GetParam();
    // The 5 limits how many names are kept per process; the count goes on beyond it.
    EXPECT_EQ(OpenFileHolders::parse(QString::fromUtf8(c.output), c.selfPID, 5), c.expected) << c.label;
}

// Each line starts with a one-letter tag: p opens a process, c gives its command, f a descriptor
// and n a name. In the stray line case the name before the first p belongs to nobody and is
// dropped. "12abc", the number too large for 32 bits and the empty one all become PID 0, yet stay
// separate holders. As selfPID is 0 there, these three count as our own and sort before PID -7,
// the two without a command ahead of "odd".
INSTANTIATE_TEST_SUITE_P(
    Outputs, ParseTest,
    ::testing::Values(
        ParseCase{"seven distinct names keep five and count seven",
                  "p412\ncPreview\nf3\nn/V/1\nf4\nn/V/2\nf5\nn/V/3\nf6\nn/V/4\nf7\nn/V/5\nf8\nn/V/6\nf9\nn/V/7\n", 1,
                  {holder(412, "Preview", {"/V/1", "/V/2", "/V/3", "/V/4", "/V/5"}, 7)}},
        ParseCase{"a repeated name is kept once and counted twice", "p9\ncvim\nf3\nn/V/a\nf4\nn/V/a\n", 1,
                  {holder(9, "vim", {"/V/a"}, 2)}},
        ParseCase{"our own process first, then by command without regard to case",
                  "p30\nczsh\nfcwd\nn/V\np31\ncFinder\nf1\nn/V/x\np32\ncbash\nf2\nn/V/y\np77\ncquillmarsh\nf9\nn/V/z\n",
                  77,
                  {holder(77, "quillmarsh", {"/V/z"}, 1, true), holder(32, "bash", {"/V/y"}, 1),
                   holder(31, "Finder", {"/V/x"}, 1), holder(30, "zsh", {"/V"}, 1)}},
        ParseCase{"equal commands keep the tool's order",
                  "p5\ncBash\nn/V/1\np3\ncbash\nn/V/2\n", 1,
                  {holder(5, "Bash", {"/V/1"}, 1), holder(3, "bash", {"/V/2"}, 1)}},
        ParseCase{"processes without file names are dropped", "p1\ncidle\np2\ncbusy\nf1\nn/V/b\n", 0,
                  {holder(2, "busy", {"/V/b"}, 1)}},
        ParseCase{"stray lines, unknown tags and odd identifiers",
                  "n/V/orphan\ncnobody\nx junk\np12abc\ncodd\nn/V/o\np99999999999\nn/V/big\np-7\nn/V/neg\np\nn/V/e\n", 0,
                  {holder(0, "", {"/V/big"}, 1, true), holder(0, "", {"/V/e"}, 1, true),
                   holder(0, "odd", {"/V/o"}, 1, true), holder(-7, "", {"/V/neg"}, 1)}},
        ParseCase{"a later command line replaces the first", "p4\ncold\ncnew\nn/V/f\n", 1,
                  {holder(4, "new", {"/V/f"}, 1)}},
        ParseCase{"empty output", "", 1, {}}));

TEST(OpenFileHolders, summaryLines)
{
    // The rows cover the special forms: our own process is shown under the application's name
    // whatever its command is, an empty command becomes "process", a trailing slash is ignored
    // when the last path part is taken, and "/" stays as it is. With no names kept, a count of 7
    // still reads "and 6 more".
    const QList<OpenFileHolder> holders = {
        holder(77, "whatever", {"/media/me/Photos/"}, 1, true),
        holder(412, "Preview", {"/Volumes/Photos/trip/a.jpg"}, 3),
        holder(97, "", {"/Volumes/Backup/x.log"}, 1),
        holder(5, "cp", {"/"}, 2),
        holder(6, "du", {}, 7),
    };
    EXPECT_EQ(OpenFileHolders::summary(holders),
              "Quillmarsh (PID 77) - Photos\n"
              "Preview (PID 412) - a.jpg and 2 more\n"
              "process (PID 97) - x.log\n"
              "cp (PID 5) - / and 1 more\n"
              "du (PID 6) and 6 more");
    EXPECT_EQ(OpenFileHolders::summary({}), "");

    // Five of the seven names survive parsing, but the text says 7 - 1 = 6 more. Counting the kept
    // list instead would give 4.
    const QString seven = "p412\ncPreview\nn/V/1\nn/V/2\nn/V/3\nn/V/4\nn/V/5\nn/V/6\nn/V/7\n";
    EXPECT_TRUE(OpenFileHolders::summary(OpenFileHolders::parse(seven, 1, 5)).endsWith(" and 6 more"));
}

TEST(OpenFileHolders, listRunsTheToolWithFixedArgumentsAndRejectsBadOutput)
{
    QStringList seenArgs;
    double seenTimeout = 0;
    // Builds a runner that records what list passes to it. The output and the flag are copied into
    // the inner lambda because it outlives this call, while the two recording variables belong to
    // the test and are shared by reference.
    auto runner = [&](QByteArray output, bool ran) {
        return [&, output, ran](const QStringList& args, double timeout) -> std::optional<QByteArray> {
            seenArgs = args;
            seenTimeout = timeout;
            if (!ran)
                return std::nullopt;
            return output;
        };
    };
    const auto found = OpenFileHolders::list("/media/me/X", 4, runner("p4\ncme\nn/media/me/X/a\n", true));
    // The "--" ends the options, so a path that starts with a dash is still taken as a path.
    EXPECT_EQ(seenArgs, (QStringList{"-w", "-F", "pcfn", "--", "/media/me/X"}));
    EXPECT_EQ(seenTimeout, 25.0);
    ASSERT_EQ(found.size(), 1);
    // The PID 4 in the output equals the one given to list, which is what marks the holder as our
    // own.
    EXPECT_TRUE(found[0].isSelf);

    // The bytes FF FE are not valid UTF-8. The whole output is rejected, including the process and
    // command lines that could be read.
    EXPECT_TRUE(OpenFileHolders::list("/media/me/X", 4, runner("p4\ncme\nn/media/me/X/\xff\xfe\n", true)).isEmpty());
    // A tool that did not run also gives an empty list, so callers cannot tell this from a volume
    // without holders.
    EXPECT_TRUE(OpenFileHolders::list("/media/me/X", 4, runner({}, false)).isEmpty());
}

TEST(OpenFileHolders, liveRunFindsAChildHoldingAFileOpen)
{
    if (OpenFileHolders::lsofPath().isEmpty())
        GTEST_SKIP() << "lsof is not installed";
    test::TempDir dir;
    QFile file(dir.file("held.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closed before the child starts, so that the test process does not hold the file itself.
    file.close();

    // The child sits in the folder with a file of it as its input; lsof on
    // a folder that is no mount point lists what uses the folder itself.
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.setStandardInputFile(file.fileName());
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 childPid = child.processId();

    const QList<OpenFileHolder> holders =
        OpenFileHolders::list(dir.path(), static_cast<int32_t>(QCoreApplication::applicationPid()));
    // Ended before the assertions, so a failing one does not leave the child running.
    child.kill();
    child.waitForFinished();

    const auto it = std::find_if(holders.begin(), holders.end(),
                                 [&](const OpenFileHolder& h) { return h.pid == childPid; });
    ASSERT_NE(it, holders.end()) << OpenFileHolders::summary(holders).toStdString();
    EXPECT_EQ(it->command, "sleep");
    EXPECT_FALSE(it->isSelf);
    // One use is certain, the working directory; whether the input file adds another is left open.
    EXPECT_GE(it->fileCount, 1);
}

} // namespace
} // namespace qm
