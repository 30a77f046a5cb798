// A folder handed to the running application end to end, on a private bus
// with a notification server of the test's own: the command line registers
// the folder's volume, a later launch with another folder of that volume is
// forwarded to the headless instance, which scans it through the scan
// options it would have offered, tells the notification server, and after
// it ends the folder's files can be found.
#include "FakeNotificationServer.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Reads the process's output while the test's own bus connection is served.
bool serveUntil(QProcess& p, QString& seen, const QString& text, const std::function<bool()>& also = {},
                int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!(seen.contains(text) && (!also || also()))) {
        if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForReadyRead(20);
        seen += QString::fromUtf8(p.readAllStandardOutput());
    }
    return true;
}

TEST(FolderHandoverTest, AFolderForwardedToTheHeadlessInstanceIsScannedAndAnnounced)
{
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection serverBus = bus.connect(QStringLiteral("qm-handover-notify"));
    FakeNotificationServer server(serverBus, {QStringLiteral("body")});
    ASSERT_TRUE(server.registered);
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    TempDir home;
    TempDir tree;
    writeFile(tree.file("A/first.txt"), QByteArray("a"));
    writeFile(tree.file("B/handover-one.txt"), QByteArray("b"));
    writeFile(tree.file("B/deeper/handover-two.txt"), QByteArray("bb"));

    const CommandResult registered = runQuillmarsh(home.path(), {"scan", tree.file("A")}, env);
    ASSERT_EQ(registered.code, 0) << registered.err.toStdString();

    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    QString seen;
    ASSERT_TRUE(serveUntil(*app, seen, QString(), [&] {
        return serverBus.interface()->isServiceRegistered(QStringLiteral("org.quillmarsh.Quillmarsh")).value();
    }, 15000)) << app->readAllStandardError().toStdString();

    const QString folder = tree.file("B");
    auto second = startQuillmarsh(home.path(), {"--headless", folder}, env);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();

    ASSERT_TRUE(serveUntil(*app, seen, "scan end completed: ", [&] { return !server.calls.isEmpty(); }))
        << seen.toStdString() << app->readAllStandardError().toStdString();
    EXPECT_TRUE(seen.contains("received " + folder)) << seen.toStdString();
    // No sheet can be answered headless: the request is logged and started.
    static const QRegularExpression requested(QStringLiteral("scan options request (.+) (\\S+)\\n"));
    const QRegularExpressionMatch request = requested.match(seen);
    ASSERT_TRUE(request.hasMatch()) << seen.toStdString();
    EXPECT_TRUE(folder.endsWith(request.captured(2))) << request.captured(2).toStdString();
    EXPECT_FALSE(request.captured(2).startsWith(QLatin1Char('/')));
    const QString label = request.captured(1);
    EXPECT_TRUE(seen.contains(QStringLiteral("scan end completed: %1, 2 files").arg(label))) << seen.toStdString();
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("Scan finished: ") + label);
    EXPECT_TRUE(server.calls[0].body.startsWith(QStringLiteral("2 files, "))) << server.calls[0].body.toStdString();

    app->terminate();
    const CommandResult ended = finish(*app, seen);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();

    const CommandResult found = runQuillmarsh(home.path(), {"search", "handover"}, env);
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("handover-one.txt")) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains("handover-two.txt")) << found.out.toStdString();
}

} // namespace
} // namespace qm::test
