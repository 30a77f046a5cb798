// Scan Connected Drives and Eject Cataloged Drive as a user runs them, on a
// bus of the test's own: an ext4 image mounted through a loop device is
// catalogued by a folder scan, then `scan` starts its scan in the headless
// application, which completes it, and `eject` unmounts it once a program
// that kept it busy (and that the log named) has ended. With no
// application running, `scan` starts one. Needs root, loop devices and
// ext4; skips without them.
#include "LoopMount.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace qm::test {
namespace {

TEST(ScanEjectEndToEnd, ScanThenEjectALoopMountedDriveInTheApplication)
{
    LoopMountedVolume volume;
    volume.mount("disk.img", "QMSCANEJ");
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mountPoint = volume.mountPoint();
    writeFile(mountPoint + "/notes/a.txt", QByteArray("alpha"));
    writeFile(mountPoint + "/b.txt", QByteArray("beta"));

    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon could not be started";
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QDBusConnection watcher = bus.connect("qm-scaneject-test");
    const QString name = "org.quillmarsh.Quillmarsh";
    const auto onBus = [&] { return watcher.interface()->isServiceRegistered(name).value(); };

    // Catalogued by a scan of its folder, with no application running.
    TempDir home;
    const CommandResult catalogued = runQuillmarsh(home.path(), {"scan", mountPoint}, env);
    ASSERT_EQ(catalogued.code, 0) << catalogued.err.toStdString();
    ASSERT_TRUE(catalogued.out.contains("New device: QMSCANEJ")) << catalogued.out.toStdString();
    writeFile(mountPoint + "/c.txt", QByteArray("gamma"));

    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    ASSERT_TRUE(waitUntil(onBus, 15000)) << app->readAllStandardError().toStdString();
    QString seen;
    const CommandResult scan = runQuillmarsh(home.path(), {"scan"}, env);
    EXPECT_EQ(scan.code, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.out.toStdString(), "Started read-only scan for 1 connected drive: QMSCANEJ.\n") << scan.err.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, "scan end completed: QMSCANEJ", 30000)) << seen.toStdString();

    // A program working in the volume keeps it busy: the log names it.
    QProcess holder;
    holder.setWorkingDirectory(mountPoint + "/notes");
    holder.start("sleep", {"60"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    const CommandResult busy = runQuillmarsh(home.path(), {"eject", "qmscanej"}, env);
    EXPECT_EQ(busy.code, 0) << busy.err.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, "eject busy QMSCANEJ at " + mountPoint + ": in use by ", 30000))
        << seen.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, QStringLiteral("sleep (process %1)").arg(holder.processId()), 5000))
        << seen.toStdString();
    EXPECT_TRUE(isMountedAt(mountPoint));
    holder.kill();
    holder.waitForFinished(5000);

    const CommandResult eject = runQuillmarsh(home.path(), {"eject", "qmscanej"}, env);
    EXPECT_EQ(eject.code, 0) << eject.err.toStdString();
    EXPECT_EQ(eject.out.toStdString(), "Requested safe eject for \"QMSCANEJ\".\n") << eject.err.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, "banner \"QMSCANEJ\" was ejected. You can disconnect it now.", 30000))
        << seen.toStdString();
    EXPECT_FALSE(isMountedAt(mountPoint));
    // The application hears of the unmount from its drive monitor, a moment later.
    CommandResult again;
    EXPECT_TRUE(waitUntil(
        [&] {
            again = runQuillmarsh(home.path(), {"eject", "QMSCANEJ"}, env);
            return again.out == "\"QMSCANEJ\" is already offline.\n";
        },
        15000))
        << again.out.toStdString() << again.err.toStdString();

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    ASSERT_TRUE(waitUntil([&] { return !onBus(); }, 10000));

    // With none running, the command starts the application in the background.
    const CommandResult alone = runQuillmarsh(home.path(), {"scan"}, env);
    EXPECT_EQ(alone.code, 0) << alone.err.toStdString();
    EXPECT_EQ(alone.out.toStdString(), "No cataloged drives are currently connected.\n") << alone.err.toStdString();
    ASSERT_TRUE(onBus());
    const uint started = watcher.interface()->servicePid(name).value();
    ASSERT_GT(started, 0u);
    ::kill(pid_t(started), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !onBus(); }, 20000));
}

} // namespace
} // namespace qm::test
