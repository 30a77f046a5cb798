// The relaunch of the program for a restore: the new process is told which
// process to wait for, and waits for its end (a zombie counts as ended) for
// a bounded time, then forgets it.
#include "Relaunch.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

TEST(Relaunch, TheNewProcessGetsTheArgumentsAndOurProcessID)
{
    test::TempDir dir;
    const QString out = dir.file("seen");
    ASSERT_TRUE(Relaunch::startAfterThisProcess(
        "/bin/sh", {"-c", "echo \"$QUILLMARSH_RELAUNCH_AFTER $1 $2\" > \"$0\"", out, "--headless", "a b"}));
    ASSERT_TRUE(test::waitUntil([&] { return QFile(out).size() > 0; }, 5000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(),
              QString::number(QCoreApplication::applicationPid()) + " --headless a b");
}

TEST(Relaunch, WaitsForTheOldProcessToEndButNotForever)
{
    EXPECT_FALSE(Relaunch::hasEnded(QCoreApplication::applicationPid()));

    // A child that ends but is not reaped yet has ended all the same.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_TRUE(test::waitUntil([&] { return Relaunch::hasEnded(zombie); }, 5000));
    ::waitpid(zombie, nullptr, 0);
    EXPECT_TRUE(Relaunch::hasEnded(zombie));

    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(400'000);
        ::_exit(0);
    }
    qputenv(Relaunch::waitVariable, QByteArray::number(child));
    QElapsedTimer clock;
    clock.start();
    Relaunch::waitForPreviousInstance(10'000);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 5'000);
    EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::waitVariable));
    ::waitpid(child, nullptr, 0);

    // A process that does not end is waited for only as long as allowed.
    qputenv(Relaunch::waitVariable, QByteArray::number(QCoreApplication::applicationPid()));
    clock.restart();
    Relaunch::waitForPreviousInstance(300);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 3'000);
    EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::waitVariable));
}

} // namespace
} // namespace qm
