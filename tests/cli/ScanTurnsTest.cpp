// Two scans into one catalog never run at once: the second waits for the
// first, says which process it waits for, and gives up on Ctrl+C. The first
// is held in a pause for disk space (a reserve no disk has), which also
// shows that a pause is printed the moment it happens when the output is
// not a terminal.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace qm::test {
namespace {

class ScanTurnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(tree.path()).mkpath("a/b"));
        for (const char* name : {"a/one.txt", "a/b/two.txt", "three.txt"}) {
            QFile f(tree.file(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    QString waitingLine(qint64 pid) const
    {
        return QStringLiteral("Waiting for the scan in process %1 to finish\u2026\n").arg(pid);
    }

    TempDir home;
    TempDir tree;
};

TEST_F(ScanTurnsTest, SecondScanWaitsForTheFirstThenRuns)
{
    auto first = startQuillmarsh(home.path(), {"-minFreeSpaceMB", "999999999999", "scan", tree.path(),
                                               "--profile", "quick"});
    QString firstOut;
    ASSERT_TRUE(waitForOutput(*first, firstOut, "Paused: ")) << firstOut.toStdString();

    auto second = startQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"});
    QString secondOut;
    ASSERT_TRUE(waitForOutput(*second, secondOut, waitingLine(first->processId()))) << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("Scanning ")) << "the second scan started before the first ended";

    first->terminate(); // Ctrl+C of the first: it ends cancelled, with nothing marked removed
    const CommandResult a = finish(*first, firstOut);
    EXPECT_EQ(a.code, 3) << a.out.toStdString() << a.err.toStdString();
    EXPECT_TRUE(a.out.contains("Scan cancelled")) << a.out.toStdString();

    const CommandResult b = finish(*second, secondOut);
    ASSERT_EQ(b.code, 0) << b.out.toStdString() << b.err.toStdString();
    EXPECT_TRUE(b.out.contains("Scan completed: ")) << b.out.toStdString();

    // The catalog holds the whole tree, and a rescan finds it unchanged.
    const CommandResult rescan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"});
    EXPECT_TRUE(rescan.out.contains("Scan completed: 0 new, 0 changed, 0 removed")) << rescan.out.toStdString();
    const CommandResult found = runQuillmarsh(home.path(), {"search", "txt"});
    EXPECT_TRUE(found.out.endsWith("Total: 3\n")) << found.out.toStdString();
}

TEST_F(ScanTurnsTest, CtrlCWhileWaitingGivesUp)
{
    // Another process's lock, as a running scan leaves it.
    const QString catalog = home.path() + "/.local/share/Quillmarsh";
    ASSERT_TRUE(QDir().mkpath(catalog));
    QLockFile held(catalog + "/Quillmarsh.lock");
    ASSERT_TRUE(held.tryLock(0));

    auto scan = startQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"});
    QString out;
    ASSERT_TRUE(waitForOutput(*scan, out, waitingLine(QCoreApplication::applicationPid()))) << out.toStdString();
    scan->terminate();
    const CommandResult r = finish(*scan, out);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.out.contains("Gave up waiting; nothing was scanned.")) << r.out.toStdString();
    held.unlock();
    const CommandResult info = runQuillmarsh(home.path(), {"info"});
    EXPECT_TRUE(info.out.contains("Items: 0")) << info.out.toStdString();
}

} // namespace
} // namespace qm::test
