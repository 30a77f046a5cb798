// Commands that meet the application on a private session bus, as a user
// meets it: one that starts the application itself and asks it about a
// drive before it has looked at the mounts, a second launch handing over
// with and without launch options, and a command that cannot run beside it.
#include "LoopMount.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

#include <gtest/gtest.h>

#include <csignal>

namespace qm::test {
namespace {

constexpr const char* kService = "org.quillmarsh.Quillmarsh";

class InstanceStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateBus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        address = privateBus.address();
        env = alone();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }
    void TearDown() override
    {
        stopInstance();
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-instance-test"));
    }
    QDBusConnectionInterface* bus()
    {
        return QDBusConnection::connectToBus(address, QStringLiteral("qm-instance-test")).interface();
    }
    // The process of the application on the bus, 0 when none runs.
    qint64 instance()
    {
        QDBusConnectionInterface* i = bus();
        if (!i || !i->isServiceRegistered(QString::fromLatin1(kService)))
            return 0;
        return qint64(i->servicePid(QString::fromLatin1(kService)).value());
    }
    // Ends the application a command started in the background.
    void stopInstance()
    {
        const qint64 pid = instance();
        if (pid <= 0)
            return;
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return instance() == 0 && ::kill(pid_t(pid), 0) != 0; }, 20000));
    }

    PrivateBus privateBus;
    QString address;
    QProcessEnvironment env;
    TempDir home;
};

// Started by the command itself, the application answers about the drive
// only once it has looked at the mounts. The boot volume ("Computer") is the
// slowest of them to probe, so the question came before the answer there:
// the connected drive is scanned every time. An offline drive is a refusal.
// Each started application is ended at once (its scan of the boot volume
// with it).
TEST_F(InstanceStartTest, ScanOfADriveThatStartsTheApplicationFindsItConnected)
{
    TempDir tree;
    writeFile(tree.file("a.txt"), QByteArray("alpha"));
    const CommandResult first = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env);
    ASSERT_EQ(first.code, 0) << first.err.toStdString() << first.out.toStdString();
    ASSERT_TRUE(first.out.startsWith("New device: Computer\n")) << first.out.toStdString();

    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(instance(), 0);
        const CommandResult scan = runQuillmarsh(home.path(), {"scan", "--drive", "Computer"}, env);
        EXPECT_EQ(scan.code, 0) << scan.err.toStdString();
        EXPECT_EQ(scan.out, "Started read-only scan of \"Computer\".\n") << scan.err.toStdString();
        stopInstance();
    }

    TempDir out;
    TmpfsVolume volume;
    volume.mount(out.file("QMSTART"), 4);
    if (IsSkipped() || HasFatalFailure())
        return;
    writeFile(volume.mountPoint() + "/a.txt", QByteArray("alpha"));
    const CommandResult other = runQuillmarsh(home.path(), {"scan", volume.mountPoint(), "--profile", "quick"}, env);
    ASSERT_EQ(other.code, 0) << other.err.toStdString() << other.out.toStdString();
    volume.unmount();
    const CommandResult offline = runQuillmarsh(home.path(), {"scan", "--drive", "QMSTART"}, env);
    EXPECT_EQ(offline.code, 1) << offline.err.toStdString();
    EXPECT_EQ(offline.out, "\"QMSTART\" is currently offline.\n");
}

// A second launch names the launch options it could not hand over, and
// only those.
TEST_F(InstanceStartTest, AHandOverNamesTheLaunchOptionsItLeftBehind)
{
    TempDir tree;
    writeFile(tree.file("docs/a.txt"), QByteArray("a"));
    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    ASSERT_TRUE(waitUntil([&] { return instance() != 0; }, 15000)) << app->readAllStandardError().toStdString();
    const QString handed = QStringLiteral("Handed to the running Quillmarsh (process %1)").arg(app->processId());

    const auto launch = [&](const QStringList& args) {
        auto p = startQuillmarsh(home.path(), args, env, tree.path());
        return finish(*p);
    };
    const CommandResult plain = launch({"docs"});
    EXPECT_EQ(plain.code, 0);
    EXPECT_TRUE(plain.err.endsWith(handed + ".\n")) << plain.err.toStdString();
    EXPECT_FALSE(plain.err.contains("not forwarded")) << plain.err.toStdString();
    const CommandResult withOptions = launch({"-StartSearch", "alpha", "-LoadSampleData", "1", "docs"});
    EXPECT_EQ(withOptions.code, 0);
    EXPECT_TRUE(withOptions.err.endsWith(handed + "; launch options are not forwarded: -StartSearch, -LoadSampleData.\n"))
        << withOptions.err.toStdString();
    const CommandResult headless = launch({"--headless", "docs"});
    EXPECT_TRUE(headless.err.endsWith(handed + "; launch options are not forwarded: --headless.\n"))
        << headless.err.toStdString();

    app->terminate();
    EXPECT_TRUE(app->waitForFinished(20000));
}

// index cannot run beside the application that answers on this bus, and
// says so, rather than that the application cannot be reached.
TEST_F(InstanceStartTest, IndexBesideTheRunningApplicationSaysWhyItCannotRun)
{
    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    ASSERT_TRUE(waitUntil([&] { return instance() != 0; }, 15000)) << app->readAllStandardError().toStdString();

    const CommandResult index = runQuillmarsh(home.path(), {"index"}, env);
    EXPECT_EQ(index.code, 1);
    EXPECT_EQ(index.err.toStdString(),
              QStringLiteral("quillmarsh index: the running Quillmarsh (process %1) holds the catalog, and index cannot "
                             "run beside it: only one process writes the catalog at a time. It builds the meaning "
                             "index itself, in the background, for the devices whose meaning search is on. Quit it "
                             "to run index here; nothing was indexed.\n")
                  .arg(app->processId())
                  .toStdString());

    app->terminate();
    EXPECT_TRUE(app->waitForFinished(20000));
}

} // namespace
} // namespace qm::test
