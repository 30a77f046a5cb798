/*
 * Runs real programs and short shell scripts through the process runner and checks what comes
 * back: nothing when no program could be started, otherwise a status, the raw output and the error
 * text. Small tools written to a temporary folder, with or without the execute bit, serve the
 * tests of starting and finding programs. The time-out tests measure real time and leave some
 * slack, so a heavily loaded machine can make them fail. Scripts that leave a process behind print
 * its pid, and the test ends it afterwards.
 */
#include "ProcessRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace qm;
using qm::test::TempDir;

namespace {

const QString sh = QStringLiteral("/bin/sh");

// Runs a shell snippet through the runner. The runner never uses a shell
// itself; here the shell is simply the tool under test.
std::optional<ProcessRunner::Output> script(const QString& code, double timeout = 20,
                                            const std::optional<QByteArray>& input = std::nullopt)
{
    return ProcessRunner::runProcess(sh, {"-c", code}, input, timeout);
}

// Sets the mode with chmod because the mode of a newly created file depends on the umask. The file
// is closed first, since Linux refuses to run a file that is open for writing. A failed ASSERT
// leaves only this helper, not the calling test.
void writeTool(const QString& path, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho tool\n");
    f.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Ends a leftover process whose pid a test script printed.
void killPrinted(const QByteArray& pidText)
{
    const pid_t pid = pid_t(pidText.trimmed().toLongLong());
    // Text that is no number converts to 0, and kill() takes 0 as the caller's own process group
    // and -1 as every process it may signal. The test keeps those and pid 1 out.
    if (pid > 1)
        ::kill(pid, SIGKILL);
}

} // namespace

TEST(ProcessRunner, NothingStartsForWhatIsNotAnExecutableFile)
{
    TempDir dir;
    writeTool(dir.file("plain"), 0644);
    EXPECT_EQ(ProcessRunner::runProcess(dir.file("missing"), {}, std::nullopt, 5), std::nullopt);
    EXPECT_EQ(ProcessRunner::runProcess(dir.file("plain"), {}, std::nullopt, 5), std::nullopt);
    // A folder usually has its execute bits set, so looking at the mode alone would not rule it
    // out.
    EXPECT_EQ(ProcessRunner::runProcess(dir.path(), {}, std::nullopt, 5), std::nullopt);
    EXPECT_EQ(ProcessRunner::runProcess("", {}, std::nullopt, 5), std::nullopt);
    // The same content with the execute bit does run, so the refusal of the plain file came from
    // its mode.
    writeTool(dir.file("runnable"), 0755);
    const auto out = ProcessRunner::runProcess(dir.file("runnable"), {}, std::nullopt, 5);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout, "tool\n");
}

TEST(ProcessRunner, ArgumentsReachTheToolUnchanged)
{
    // printf repeats its format for each argument, so the bars show where one ends, and the empty
    // argument appears as two bars in a row. A shell in between would have expanded $HOME and the
    // star and split off the rm.
    const auto out = ProcessRunner::runProcess("/usr/bin/printf", {"%s|", "a b", "$HOME", "*", "", "; rm -rf x"},
                                               std::nullopt, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 0);
    EXPECT_EQ(out->stdout, "a b|$HOME|*||; rm -rf x|");
    EXPECT_EQ(out->stderr, "");
}

TEST(ProcessRunner, InputIsNullDevicePipeOrEmpty)
{
    // No input and empty input both give the tool end of input at once.
    for (const auto& input : {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
        const auto out = ProcessRunner::runProcess("/bin/cat", {}, input, 10);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->status, 0);
        EXPECT_TRUE(out->stdout.isEmpty());
    }
    // More input than a pipe holds, echoed back while it is still written.
    QByteArray big(3 * 1024 * 1024, 'q');
    big[12345] = '\n';
    const auto out = ProcessRunner::runProcess("/bin/cat", {}, big, 20);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 0);
    EXPECT_EQ(out->stdout, big);
    // A tool that never reads its input does not stall or kill us.
    const auto ignored = script("exit 0", 10, QByteArray(4 * 1024 * 1024, 'x'));
    // The shell exits with most of the 4 MiB unwritten. Writing to a pipe without a reader raises
    // SIGPIPE, which by default would end the test program itself.
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->status, 0);
}

// A tool ended by a signal reports the bare signal number, not the 128 plus number that shells
// use. The status alone therefore does not tell a signal from an exit code of the same value.
TEST(ProcessRunner, StatusIsExitCodeOrSignalNumber)
{
    const struct {
        const char* code;
        int32_t status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -USR1 $$", SIGUSR1}};
    for (const auto& c : cases) {
        const auto out = script(c.code);
        ASSERT_TRUE(out) << c.code;
        EXPECT_EQ(out->status, c.status) << c.code;
    }
}

TEST(ProcessRunner, ErrorTextIsStrictUtf8AndOutputIsRaw)
{
    const auto out = script("printf 'a\\377b'; printf 'bad \\377' >&2");
    ASSERT_TRUE(out);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(out->stdout, QByteArray("a\xff" "b"));
    // One invalid byte empties the whole error text, including the readable part before it, while
    // the same byte in the output is kept.
    EXPECT_EQ(out->stderr, "");
    const auto good = script("printf 'gr\\303\\274n' >&2");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->stderr, QString::fromUtf8("grün"));
}

// The script writes ten million bytes to its error pipe before anything reaches its output.
// Reading the output to its end first would leave the script stuck on a full error pipe, so both
// have to be drained together.
TEST(ProcessRunner, LargeErrorOutputWhileOutputIsIdleDoesNotStall)
{
    const auto out = script("head -c 10000000 /dev/zero | tr '\\000' e >&2; echo end", 60);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 0);
    EXPECT_EQ(out->stderr.size(), 10'000'000);
    EXPECT_EQ(out->stdout, "end\n");
}

TEST(ProcessRunner, TimeOutEndsTheTool)
{
    QElapsedTimer timer;
    timer.start();
    const auto out = script("echo started; sleep 30", 1);
    ASSERT_TRUE(out);
    // The lower bound shows that the tool got its second, with 100 ms of slack; the upper one
    // shows that the call did not wait for the 30-second sleep. What was written before the
    // time-out is kept.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(out->status, SIGTERM);
    EXPECT_EQ(out->stdout, "started\n");
}

TEST(ProcessRunner, TimeOutKillsAToolThatIgnoresTermination)
{
    QElapsedTimer timer;
    timer.start();
    // An ignored signal stays ignored in the programs a shell starts, so the sleep survives
    // SIGTERM as well. Only the SIGKILL after the grace period ends them, which is why the
    // expected time is one second plus the grace.
    const auto out = script("trap '' TERM; echo started; sleep 30", 1);
    ASSERT_TRUE(out);
    const double expected = 1000 + ProcessRunner::terminationGraceSeconds * 1000;
    EXPECT_GE(timer.elapsed(), expected - 100);
    EXPECT_LT(timer.elapsed(), expected + 1500);
    EXPECT_EQ(out->status, SIGKILL);
    EXPECT_EQ(out->stdout, "started\n");
}

TEST(ProcessRunner, DescendantHoldingThePipeDoesNotHoldTheCall)
{
    // The tool ends at once but leaves a child on its output: the call stops
    // waiting at the time-out and does not kill what the tool left running.
    {
        QElapsedTimer timer;
        timer.start();
        const auto out = script("sleep 30 & echo $!", 1);
        ASSERT_TRUE(out);
        EXPECT_LT(timer.elapsed(), 2500);
        // The shell had already exited by itself, so its own status is reported although the call
        // ran into the time-out.
        EXPECT_EQ(out->status, 0);
        killPrinted(out->stdout);
    }
    // The tool is still running and its child left the process group, so the
    // group signals cannot reach it: reading still stops after the grace.
    {
        QElapsedTimer timer;
        timer.start();
        // setsid moves the sleep into a session and process group of its own. The trap is set only
        // afterwards, so it affects the shell and the second sleep.
        const auto out = script("setsid sleep 30 & echo $!; trap '' TERM; sleep 30", 1);
        ASSERT_TRUE(out);
        EXPECT_LT(timer.elapsed(), 1000 + ProcessRunner::terminationGraceSeconds * 1000 + 1500);
        EXPECT_EQ(out->status, SIGKILL);
        killPrinted(out->stdout);
    }
}

TEST(ProcessRunner, ParallelCallsKeepTheirOwnOutput)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own element and no lock is
    // needed. The results are read after all threads have been joined.
    std::vector<QByteArray> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &results] {
            const auto out = ProcessRunner::runProcess("/usr/bin/printf", {"%s", QString::number(i)},
                                                       std::nullopt, 10);
            // A call that returned nothing leaves a word no thread prints, so it fails the
            // comparison below instead of passing as empty output.
            results[size_t(i)] = out ? out->stdout : "none";
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(results[size_t(i)], QByteArray::number(i));
}

TEST(ProcessRunner, WhichTriesNamesBeforeFolders)
{
    TempDir dir;
    const QString first = dir.file("first"), second = dir.file("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    writeTool(first + "/both", 0755);
    writeTool(second + "/both", 0755);
    writeTool(second + "/later", 0755);
    writeTool(first + "/later", 0644); // not executable: skipped
    writeTool(first + "/other", 0755);
    const QStringList folders = {first, second};
    EXPECT_EQ(ProcessRunner::which({"both"}, folders), first + "/both");
    EXPECT_EQ(ProcessRunner::which({"later"}, folders), second + "/later");
    // The second folder wins although the first holds a runnable "other": a name is tried in all
    // folders before the next name gets its turn.
    EXPECT_EQ(ProcessRunner::which({"later", "other"}, folders), second + "/later");
    EXPECT_EQ(ProcessRunner::which({"missing", "other"}, folders), first + "/other");
    EXPECT_EQ(ProcessRunner::which({}, folders), std::nullopt);
    // The path would lead from the second folder to an existing tool, but a name containing a path
    // is not looked up.
    EXPECT_EQ(ProcessRunner::which({"../first/both"}, {second}), std::nullopt);

    EXPECT_EQ(ProcessRunner::searchFolders().first(), "/usr/local/bin");
    const auto found = ProcessRunner::which({"sh"});
    ASSERT_TRUE(found);
    // Which of these is found depends on the system, as many make /bin a link to /usr/bin.
    EXPECT_TRUE(*found == "/usr/bin/sh" || *found == "/bin/sh" || *found == "/usr/local/bin/sh");
}
