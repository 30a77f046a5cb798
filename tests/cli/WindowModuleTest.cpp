// The program on a display, as the desktop starts it in the background: it
// loads the window module from the descriptor it opened at start-up, with Qt
// Widgets, and the module registers the drawings behind the window's icons
// (were the module linked without them, every symbol icon would be blank).
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace qm::test {
namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The descriptor (as /proc/self/fd/N) the process holds open on `fileName`.
QString descriptorOf(qint64 pid, const QString& fileName)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(QFile::symLinkTarget(fds + "/" + fd)).fileName() == fileName)
            return "/proc/self/fd/" + fd;
    return {};
}

TEST(WindowModuleTest, TheBackgroundRunOnADisplayLoadsTheWindowWithItsIcons)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "no Xvfb";
    TempDir home;
    const QString logs = home.file("ld-debug");
    ASSERT_TRUE(QDir().mkpath(logs));
    QProcess run;
    run.setProcessEnvironment(homeEnvironment(home.path(), alone()));
    // Only the program writes the loader's log, not the X server.
    run.start(QStringLiteral(QM_XVFB_RUNNER), {"env", "LD_DEBUG=files,bindings", "LD_DEBUG_OUTPUT=" + logs + "/run",
                                                QStringLiteral(QM_APP_BINARY), "--background"});
    ASSERT_TRUE(run.waitForStarted(10000));

    qint64 pid = 0;
    QString window;
    QString log;
    const auto registered = [&] {
        return !window.isEmpty() && log.contains(QRegularExpression(
                                        "binding file " + QRegularExpression::escape(window) +
                                        " \\[0\\] to \\S+libQt6Core\\.so\\S* \\[0\\]: normal symbol "
                                        "`_Z21qRegisterResourceData"));
    };
    QDeadlineTimer deadline(30000);
    while (!registered() && !deadline.hasExpired() && run.state() == QProcess::Running) {
        QThread::msleep(50);
        const QStringList files = QDir(logs).entryList(QDir::Files);
        if (files.isEmpty())
            continue;
        pid = QFileInfo(files.first()).suffix().toLongLong();
        if (window.isEmpty())
            window = descriptorOf(pid, "libquillmarsh-window.so");
        log = readAll(logs + "/" + files.first());
    }
    ASSERT_TRUE(registered()) << "window module " << window.toStdString() << "\n"
                              << run.readAllStandardError().toStdString();
    // The module is mapped from the file installed beside the program.
    const QString maps = readAll(QStringLiteral("/proc/%1/maps").arg(pid));
    EXPECT_TRUE(maps.contains("/lib/quillmarsh/libquillmarsh-window.so")) << maps.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("file=\\S*libQt6Widgets\\.so\\S* \\[0\\];\\s+needed by " +
                                                QRegularExpression::escape(window))));
    EXPECT_FALSE(run.readAllStandardError().contains("could not be loaded"));

    // Ended once it is up: from then on it catches SIGTERM to end in order.
    const auto catchesTerm = [&] {
        static const QRegularExpression caught("SigCgt:\\s*([0-9a-f]+)");
        const auto m = caught.match(readAll(QStringLiteral("/proc/%1/status").arg(pid)));
        return m.hasMatch() && (m.captured(1).toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1)));
    };
    for (QDeadlineTimer ready(30000); !catchesTerm() && !ready.hasExpired() && run.state() == QProcess::Running;)
        QThread::msleep(50);
    ASSERT_TRUE(catchesTerm()) << run.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

} // namespace
} // namespace qm::test
