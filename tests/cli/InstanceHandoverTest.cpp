// Commands beside a running headless Quillmarsh on a private bus, as a user
// runs them: a folder scan is registered, scanned with its options and
// answered; a second request for a busy volume joins or queues and says
// which; backup and restore run in the instance; an instance that does not
// answer, or cannot be reached, is named at once instead of waited for; and
// a link is handed over without a display of the command's own.
#include "InstanceOwner.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace qm::test {
namespace {

class InstanceHandoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        connection = bus.connect(QStringLiteral("qm-instance-handover"));
        writeFile(tree.file("A/alpha-one.txt"), QByteArray("a"));
        writeFile(tree.file("B/bravo-one.txt"), QByteArray("b"));
        writeFile(tree.file("B/deeper/bravo-two.txt"), QByteArray("bb"));
    }
    void TearDown() override
    {
        // A relaunched instance is nobody's child: it goes by its process id.
        if (const std::optional<qint64> pid = owner(); pid && (!app || *pid != app->processId()))
            ::kill(pid_t(*pid), SIGTERM);
        if (app && app->state() != QProcess::NotRunning) {
            ::kill(pid_t(app->processId()), SIGCONT);
            app->terminate();
            app->waitForFinished(10000);
        }
    }
    std::optional<qint64> owner() { return instanceOwner(connection); }
    // The instance, once it owns the name.
    void startInstance(const QStringList& launchSettings = {})
    {
        app = startQuillmarsh(home.path(), launchSettings + QStringList{"--headless"}, env);
        ASSERT_TRUE(waitUntil([&] { return owner().has_value(); }, 15000)) << app->readAllStandardError().toStdString();
    }
    CommandResult command(const QStringList& args, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment e = env;
        for (const QString& key : extra.keys())
            e.insert(key, extra.value(key));
        return runQuillmarsh(home.path(), args, e);
    }
    QString canonical(const QString& rel) const { return QFileInfo(tree.file(rel)).canonicalFilePath(); }

    PrivateBus bus;
    QDBusConnection connection{QString()};
    QProcessEnvironment env;
    TempDir home;
    TempDir tree;
    std::unique_ptr<QProcess> app;
    QString seen;
};

// The folder's volume is unknown to the registry: handed over, the scan
// registers it and scans the folder with the profile asked for, as the same
// command does with no instance, and the command prints what was done.
TEST_F(InstanceHandoverTest, AFolderScanHandedOverRegistersItsVolumeAndKeepsItsOptions)
{
    // What the command says without an instance, in a catalog of its own.
    TempDir alone;
    const CommandResult solo = runQuillmarsh(alone.path(), {"scan", tree.file("A"), "--profile", "deep"}, env);
    ASSERT_EQ(solo.code, 0) << solo.err.toStdString();
    static const QRegularExpression scanning(QStringLiteral("Scanning (.+) \\((.+)\\)\\n"));
    const QRegularExpressionMatch soloLine = scanning.match(solo.out);
    ASSERT_TRUE(soloLine.hasMatch()) << solo.out.toStdString();

    startInstance();
    QElapsedTimer clock;
    clock.start();
    const CommandResult handed = command({"scan", tree.file("B"), "--profile", "deep"});
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_EQ(handed.code, 0) << handed.err.toStdString();
    EXPECT_TRUE(handed.out.startsWith("New device: ")) << handed.out.toStdString();
    EXPECT_TRUE(handed.out.contains(QStringLiteral("Scanning %1 (%2) in the running Quillmarsh (process %3).\n")
                                        .arg(canonical("B"), soloLine.captured(2))
                                        .arg(app->processId())))
        << handed.out.toStdString() << " / " << solo.out.toStdString();

    ASSERT_TRUE(waitForOutput(*app, seen, "scan end completed: ")) << seen.toStdString();
    EXPECT_TRUE(seen.contains(", 2 files\n")) << seen.toStdString();
    EXPECT_FALSE(seen.contains("prompt new drive")) << seen.toStdString();
    const CommandResult found = command({"search", "bravo"});
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("bravo-one.txt")) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains("bravo-two.txt")) << found.out.toStdString();

    // What cannot be scanned is refused with the reason, exit 1.
    const CommandResult missing = command({"scan", tree.file("B/bravo-one.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.startsWith("quillmarsh scan: not a folder: ")) << missing.err.toStdString();
}

// The first scan waits for disk space that never comes (a reserve no disk
// has), so the requests after it meet it live: the identical one joins it,
// any other one for the volume queues behind it, and each says so.
TEST_F(InstanceHandoverTest, RequestsForAVolumeBeingScannedJoinOrQueueAndSaySo)
{
    startInstance({"-minFreeSpaceMB", "999999999999"});
    const CommandResult first = command({"scan", tree.file("A"), "--profile", "quick"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    ASSERT_TRUE(first.out.contains("Scanning " + canonical("A"))) << first.out.toStdString();
    EXPECT_FALSE(first.out.contains("Queued behind")) << first.out.toStdString();
    const QString label = first.out.section(u'\n', 0, 0).section(QStringLiteral(": "), 1);

    const QString ahead = QStringLiteral("Queued behind the scan of %1 at %2.\n").arg(label, canonical("A"));
    struct Row {
        QStringList args;
        QString says;
    } rows[] = {
        {{"scan", tree.file("A"), "--profile", "quick"}, QStringLiteral("Joined the scan of %1 at %2").arg(label, canonical("A"))},
        {{"scan", tree.file("B"), "--profile", "quick"}, ahead},
        {{"scan", tree.file("A"), "--profile", "deep"}, ahead},
        {{"scan", tree.path()}, ahead},
    };
    for (const Row& row : rows) {
        const CommandResult r = command(row.args);
        EXPECT_EQ(r.code, 0) << row.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(row.says)) << row.args.join(' ').toStdString() << "\n" << r.out.toStdString();
    }
    // None of them ran beside the paused one.
    waitForOutput(*app, seen, "scan end", 500);
    EXPECT_FALSE(seen.contains("scan end")) << seen.toStdString();
}

// Backup and restore run in the instance and end with its answer; an
// instance that stops answering is named within seconds.
TEST_F(InstanceHandoverTest, BackupAndRestoreRunInTheInstanceAndNeverHang)
{
    ASSERT_EQ(command({"scan", tree.file("A"), "--profile", "quick"}).code, 0);
    // Copies are made whatever the test machine's disk holds.
    startInstance({"-minFreeSpaceMB", "1"});
    QElapsedTimer clock;
    clock.start();
    const CommandResult backup = command({"backup"});
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    const QString folder = backup.out.trimmed();
    EXPECT_TRUE(QFileInfo(folder + "/catalog.sqlite").isFile()) << backup.out.toStdString();
    EXPECT_TRUE(backup.err.contains(QStringLiteral("Backing up in the running Quillmarsh (process %1)")
                                        .arg(app->processId())))
        << backup.err.toStdString();

    // Stopped, the instance holds its name but answers nothing.
    ::kill(pid_t(app->processId()), SIGSTOP);
    for (const QStringList& args : {QStringList{"backup"}, QStringList{"restore", folder, "--yes"}}) {
        clock.restart();
        const CommandResult hung = command(args);
        EXPECT_LT(clock.elapsed(), 15000) << args.join(' ').toStdString();
        EXPECT_EQ(hung.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(hung.err.contains(QStringLiteral("the running Quillmarsh (process %1) does not answer")
                                          .arg(app->processId())))
            << hung.err.toStdString();
    }
    ::kill(pid_t(app->processId()), SIGCONT);

    // An instance on another bus is named at once, not waited for.
    QProcessEnvironment elsewhere;
    elsewhere.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    clock.restart();
    const CommandResult unreachable = command({"backup"}, elsewhere);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_TRUE(unreachable.err.contains(
        QStringLiteral("Quillmarsh (process %1) holds the catalog, but it cannot be reached on this session bus")
            .arg(app->processId())))
        << unreachable.err.toStdString();

    // The restore is staged, the instance relaunches and applies it.
    const qint64 old = app->processId();
    const CommandResult restore = command({"restore", folder, "--yes"});
    ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.startsWith("Staged " + folder + ". The running Quillmarsh (process "))
        << restore.out.toStdString();
    ASSERT_TRUE(app->waitForFinished(10000));
    ASSERT_TRUE(waitUntil([&] { return owner() && *owner() != old; }, 20000));
    const QString catalog = home.path() + "/.local/share/Quillmarsh";
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(catalog + "/pending-restore.json"); }, 10000));
    const CommandResult found = command({"search", "alpha"});
    EXPECT_TRUE(found.out.contains("alpha-one.txt")) << found.out.toStdString() << found.err.toStdString();
}

// A device whose rules turn scanning off is not scanned by the command,
// with or without an instance: the same refusal, exit 1.
TEST_F(InstanceHandoverTest, ADeviceWhoseRulesSayNeverScanIsRefusedEitherWay)
{
    ASSERT_EQ(command({"scan", tree.file("A"), "--profile", "quick"}).code, 0);
    {
        SQLiteConnection registry(home.path() + "/.local/share/Quillmarsh/Catalog.store");
        registry.exec(QStringLiteral(
            R"(UPDATE "Device" SET rulesJSON = '{"ignored":false,"allowScanning":false,"onConnect":"inherit",)"
            R"("scheduleMode":"inherit","customTimes":[],"customWeekdays":[],"excludePatterns":[]}')"));
    }
    writeFile(tree.file("A/alpha-two.txt"), QByteArray("a2"));
    const CommandResult alone = command({"scan", tree.file("A")});
    EXPECT_EQ(alone.code, 1) << alone.out.toStdString();
    EXPECT_TRUE(alone.err.startsWith("quillmarsh scan: Scanning is turned off for this device (")) << alone.err.toStdString();
    EXPECT_FALSE(alone.out.contains("Scan completed")) << alone.out.toStdString();

    startInstance();
    const CommandResult handed = command({"scan", tree.file("A")});
    EXPECT_EQ(handed.code, 1) << handed.out.toStdString();
    EXPECT_EQ(handed.err, alone.err);
    waitForOutput(*app, seen, "scan end", 300);
    EXPECT_FALSE(seen.contains("scan end")) << seen.toStdString();
    const CommandResult found = command({"search", "alpha-two"});
    EXPECT_TRUE(found.out.endsWith("Total: 0\n")) << found.out.toStdString();
}

// Only a launch that would open the window itself needs a display: a link
// goes to the running instance without one; with none running the command
// still says there is no display.
TEST_F(InstanceHandoverTest, ALinkIsHandedOverWithoutADisplay)
{
    QProcessEnvironment noDisplay;
    noDisplay.insert("DISPLAY", "");
    noDisplay.insert("WAYLAND_DISPLAY", "");
    noDisplay.insert("QT_QPA_PLATFORM", "");
    const QString link = QStringLiteral("quillmarsh://search?q=alpha");
    const CommandResult none = command({link}, noDisplay);
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(none.err.startsWith("quillmarsh: no display to open the window on")) << none.err.toStdString();

    ASSERT_EQ(command({"scan", tree.file("A"), "--profile", "quick"}).code, 0);
    startInstance();
    const CommandResult handed = command({link}, noDisplay);
    EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
    EXPECT_TRUE(handed.err.contains(QStringLiteral("Handed to the running Quillmarsh (process %1)")
                                        .arg(app->processId())))
        << handed.err.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, "search alpha: total 1\n")) << seen.toStdString();
}

} // namespace
} // namespace qm::test
