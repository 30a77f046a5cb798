// The application as processes on a private session bus: one instance, a
// second launch that hands over its items, commands that read beside the
// running instance or hand it their folder, and the fatal start-up texts.
#include "PrivateBus.h"
#include "RunCommand.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::test {
namespace {

// Runs the program as child processes that share a private bus and a temporary home, and judges
// them by exit codes, output and the files they leave. Each test first lets a short command create
// the catalog in that home. Three of them then keep a headless process running, wait until it can
// be reached, and aim further commands at it. What that process prints gathers in one string
// passed from wait to wait and last to finish, so later checks can still look at earlier output.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs, with the address left
        // empty.
        if (!privateBus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        address = privateBus.address();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole test process, and connectToBus returns an
        // existing one whatever address it is given. Without this, the next test would go on
        // asking this test's bus instead of its own.
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-app-test"));
    }
    bool instanceOnBus()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("qm-app-test"));
        // The interface is null while there is no connection, so an unreachable bus counts as "not
        // there" and a polling caller simply tries again.
        return bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.quillmarsh.Quillmarsh"));
    }

    PrivateBus privateBus;
    QString address;
    QProcessEnvironment env;
    TempDir home;
    TempDir tree;
};

TEST_F(ApplicationTest, ASecondLaunchHandsOverAndCommandsWorkBesideTheRunningInstance)
{
    writeFile(tree.file("docs/needle.txt"), QByteArray("x"));
    // No instance is up yet, so this scan runs in its own process, unlike the later one that is
    // handed over.
    const CommandResult first = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    // Launching again before the name is registered could make the second process the instance
    // instead of the one handing over.
    ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    // "docs" is relative and the second process starts in the tree, so the instance must report
    // the absolute folder, which shows it was resolved against the sender's directory and not the
    // receiver's.
    auto second = startQuillmarsh(home.path(), {"--headless", "https://example.org/a", "docs"}, env, tree.path());
    ASSERT_TRUE(second->waitForFinished(2000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError()).contains("launch options are not forwarded"));

    QString seen;
    const QString folder = QDir(tree.path()).filePath("docs");
    // The folder was the last item given, so once it shows up the link must already be in the
    // text, and the two positions can be compared.
    ASSERT_TRUE(waitForOutput(*app, seen, "received " + folder)) << seen.toStdString();
    const qsizetype url = seen.indexOf("received https://example.org/a\n");
    ASSERT_GE(url, 0) << seen.toStdString();
    EXPECT_LT(url, seen.indexOf("received " + folder));

    // Reading commands open the catalog read-only beside the instance.
    const CommandResult search = runQuillmarsh(home.path(), {"search", "needle"}, env);
    EXPECT_EQ(search.code, 0) << search.err.toStdString();
    EXPECT_TRUE(search.out.contains("needle.txt")) << search.out.toStdString();
    EXPECT_TRUE(search.out.endsWith("Total: 1\n")) << search.out.toStdString();
    const CommandResult info = runQuillmarsh(home.path(), {"info"}, env);
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("Items: ")) << info.out.toStdString();

    // A scan goes to the instance, which scans the folder.
    const CommandResult handed = runQuillmarsh(home.path(), {"scan", tree.path()}, env);
    EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
    // The process number ties the message to the instance started above; the match begins at the
    // closing bracket, leaving what stands before it open.
    EXPECT_TRUE(handed.out.contains(QStringLiteral(") in the running Quillmarsh (process %1).").arg(app->processId())))
        << handed.out.toStdString();
    // The first scan printed to another process's output, so this line can only come from the scan
    // handed over.
    EXPECT_TRUE(waitForOutput(*app, seen, "scan end completed: ")) << seen.toStdString();

    // Another application off this bus finds the catalog taken.
    QProcessEnvironment elsewhere;
    // With no reachable bus the launch cannot find the instance by name. The home is the same,
    // though, so it must be turned away over the catalog and still name the process holding it.
    elsewhere.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    const CommandResult taken = runQuillmarsh(home.path(), {"--headless"}, elsewhere);
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(taken.err.contains(QStringLiteral("Quillmarsh is already running (process %1).").arg(app->processId())))
        << taken.err.toStdString();

    app->terminate();
    const CommandResult ended = finish(*app, seen);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
}

TEST_F(ApplicationTest, ASearchLinkHandedToTheInstanceRunsThatSearchOnTheCatalog)
{
    // Three of the four names contain the search word, so a total of 3 tells a real search from a
    // listing of everything.
    for (const char* name : {"docs/needle one.txt", "docs/needle two.txt", "docs/needle three.txt", "docs/other.txt"})
        writeFile(tree.file(name), QByteArray("x"));
    const CommandResult scanned = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env);
    ASSERT_EQ(scanned.code, 0) << scanned.err.toStdString();
    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();

    // A link opened from elsewhere: no window of its own, the instance searches.
    QProcessEnvironment linked = env;
    // This launch has no --headless, so it needs a platform plugin that works without a display.
    linked.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const CommandResult handed = runQuillmarsh(home.path(), {"quillmarsh://search?q=needle"}, linked);
    EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
    QString seen;
    EXPECT_TRUE(waitForOutput(*app, seen, "search needle: total 3\n")) << seen.toStdString();

    app->terminate();
    const CommandResult ended = finish(*app, seen);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
}

TEST_F(ApplicationTest, ACatalogOfANewerSchemaEndsTheHeadlessRun)
{
    // Run on an empty home, this creates the catalog file that is altered next.
    const CommandResult opened = runQuillmarsh(home.path(), {"info"}, env);
    ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
    {
        // The inner scope closes the connection before the program opens the same file.
        SQLiteConnection db(home.path() + "/.local/share/Quillmarsh/catalog.sqlite");
        db.exec(QStringLiteral("PRAGMA user_version = 99"));
    }
    const CommandResult run = runQuillmarsh(home.path(), {"--headless"}, env);
    EXPECT_EQ(run.code, 1);
    const QStringList lines = run.err.split(u'\n');
    // Other lines may surround the message, but it has to begin a line; the reason after the colon
    // is left open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith("Could not open the catalog store: "); }))
        << run.err.toStdString();
}

TEST_F(ApplicationTest, ARelaunchedInstanceWaitsForTheOldOneBeforeItTakesOverAndRestores)
{
    writeFile(tree.file("alpha.txt"), QByteArray("a"));
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env).code, 0);
    const CommandResult backup = runQuillmarsh(home.path(), {"backup"}, env);
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    const QString folder = backup.out.trimmed();
    // Added after the backup, gamma.txt is the marker: it is found in the current catalog and must
    // be gone once the backup is back, while alpha.txt is in both.
    writeFile(tree.file("gamma.txt"), QByteArray("g"));
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env).code, 0);

    // The item it routes says the instance is wholly up: its restore step,
    // which comes after it claims the bus name, is behind it.
    auto old = startQuillmarsh(home.path(), {"--headless", "https://example.org/started"}, env);
    QString oldSeen;
    ASSERT_TRUE(waitForOutput(*old, oldSeen, "received https://example.org/started"))
        << oldSeen.toStdString() << old->readAllStandardError().toStdString();
    ASSERT_TRUE(instanceOnBus());
    // What the running instance stages before it relaunches.
    const QString catalog = home.file(".local/share/Quillmarsh");
    ASSERT_TRUE(QDir().mkpath(catalog + "/RestoreStaging"));
    for (const char* name : {"catalog.sqlite", "Catalog.store"})
        ASSERT_TRUE(QFile::copy(folder + "/" + name, catalog + "/RestoreStaging/" + name));
    // Written after both copies, so the request never stands beside a half-filled staging folder.
    // The old instance is past its restore step and leaves it alone.
    writeFile(catalog + "/pending-restore.json", QByteArray("{}"));

    QProcessEnvironment relaunched = env;
    // Names the process whose end the new one has to wait for.
    relaunched.insert("QUILLMARSH_RELAUNCH_AFTER", QString::number(old->processId()));
    auto fresh = startQuillmarsh(home.path(), {"--headless"}, relaunched);
    // Without waiting it would hand its launch to the old instance and end.
    EXPECT_FALSE(fresh->waitForFinished(1500));
    // Still present, so nothing was restored while the old instance had the catalog in use.
    EXPECT_TRUE(QFile::exists(catalog + "/pending-restore.json"));
    EXPECT_FALSE(QString::fromUtf8(fresh->readAllStandardError()).contains("Handed to the running"));

    old->terminate();
    ASSERT_TRUE(old->waitForFinished(10000));
    // The request file disappearing is the sign that the new process has dealt with the staged
    // restore.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(catalog + "/pending-restore.json"); }, 15000));
    // The old process has exited by now, so the name can only belong to the new one.
    ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000));
    // The new instance is the one on the bus now, and it runs.
    const CommandResult handed = runQuillmarsh(home.path(), {"--headless", "https://example.org/after"}, env);
    EXPECT_EQ(handed.code, 0);
    QString seen;
    EXPECT_TRUE(waitForOutput(*fresh, seen, "received https://example.org/after")) << seen.toStdString();
    fresh->terminate();
    const CommandResult ended = finish(*fresh, seen);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();

    const CommandResult gamma = runQuillmarsh(home.path(), {"search", "gamma"}, env);
    EXPECT_FALSE(gamma.out.contains("gamma.txt")) << gamma.out.toStdString();
    EXPECT_TRUE(runQuillmarsh(home.path(), {"search", "alpha"}, env).out.contains("alpha.txt"));
    // Exactly one such folder means the replaced catalog was set aside and the restore ran once.
    EXPECT_EQ(QDir(catalog + "/Backups").entryList({"Quillmarsh-PreRestore-*"}, QDir::Dirs).size(), 1);
}

} // namespace
} // namespace qm::test
