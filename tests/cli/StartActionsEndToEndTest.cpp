// The start actions driving the headless program against a real file
// system: an ext4 image mounted through a loop device is added as a drive
// by its label, scanned, and ejected after the scan, and the result file
// says so. Needs root, loop devices and ext4; skips without them.
#include "LoopMount.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace qm::test {
namespace {

TEST(StartActionsEndToEnd, AddDriveThenEjectAfterScanEjectsTheLoopMountedVolume)
{
    LoopMountedVolume volume;
    volume.mount("disk.img", "QMSTART");
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mountPoint = volume.mountPoint();
    writeFile(mountPoint + "/notes/a.txt", QByteArray("alpha"));
    writeFile(mountPoint + "/b.txt", QByteArray("beta"));

    PrivateBus bus;
    QProcessEnvironment env;
    if (bus.isUp())
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());

    TempDir home;
    const QString result = home.file("eject-result.txt");
    // Launch options come before the command word.
    auto app = startQuillmarsh(home.path(), {"-catalogLocation", home.file("Catalog"), "-StartAction",
                                             "adddrive,ejectafterscan", "-StartVolumeName", "qmstart",
                                             "-EjectResultPath", result, "--headless"},
                               env);
    QString seen;
    EXPECT_TRUE(waitForOutput(*app, seen, "scan end completed: QMSTART", 30000)) << seen.toStdString();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(result); }, 30000)) << seen.toStdString();
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << seen.toStdString();
    EXPECT_EQ(f.readAll(), "ejected");
    EXPECT_FALSE(isMountedAt(mountPoint)) << seen.toStdString();

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    EXPECT_EQ(app->exitCode(), 0) << app->readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
