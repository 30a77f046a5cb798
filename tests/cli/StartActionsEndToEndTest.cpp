// The start actions driving the headless program against a real file
// system: an ext4 image mounted through a loop device is added as a drive
// by its label, scanned, and ejected after the scan, and the result file
// says so. Needs root, loop devices and ext4; skips without them.
#include "RunCommand.h"
#include "SystemLock.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace qm::test {
namespace {

bool run(const QString& program, const QStringList& args, QString* error = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = program + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return ok;
}

bool mounted(const QString& path)
{
    QFile table("/proc/self/mounts");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray escaped = QFile::encodeName(path).replace(" ", "\\040");
    for (const QByteArray& line : table.readAll().split('\n'))
        if (line.split(' ').value(1) == escaped)
            return true;
    return false;
}

TEST(StartActionsEndToEnd, AddDriveThenEjectAfterScanEjectsTheLoopMountedVolume)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "loop mounts need root";
    SystemLock loopLock("loop");
    TempDir dir;
    const QString image = dir.file("disk.img");
    const QString mountPoint = dir.file("QMSTART");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(32 * 1024 * 1024));
    }
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    QString error;
    if (!run("mkfs.ext4", {"-q", "-F", "-L", "QMSTART", image}, &error))
        GTEST_SKIP() << "cannot make the test file system: " << error.toStdString();
    if (!run("mount", {"-o", "loop", image, mountPoint}, &error))
        GTEST_SKIP() << "cannot mount (no loop device or ext4?): " << error.toStdString();
    struct Unmount {
        QString path;
        ~Unmount()
        {
            if (mounted(path))
                run("umount", {path});
        }
    } unmount{mountPoint};
    writeFile(mountPoint + "/notes/a.txt", QByteArray("alpha"));
    writeFile(mountPoint + "/b.txt", QByteArray("beta"));

    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QProcessEnvironment env;
    if (daemon.waitForStarted(5000)) {
        for (int i = 0; i < 50 && !daemon.canReadLine(); ++i)
            daemon.waitForReadyRead(100);
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(daemon.readLine()).trimmed());
    }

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
    EXPECT_FALSE(mounted(mountPoint)) << seen.toStdString();

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    EXPECT_EQ(app->exitCode(), 0) << app->readAllStandardError().toStdString();
    daemon.kill();
    daemon.waitForFinished(5000);
}

} // namespace
} // namespace qm::test
