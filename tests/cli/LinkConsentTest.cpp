// Links handed to a running Quillmarsh as the desktop hands them (a second
// launch with the link as its argument), beside a headless instance and
// beside the window on a private X server: a link that would scan a drive
// or attach a disk image is asked about in the window and never followed
// without it, while a link that only shows something is followed as before;
// and a link handed to an instance that does not answer is answered at once
// and dropped for good, also once the instance wakes up.
#include "InstanceOwner.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace qm::test {
namespace {

class LinkConsentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        env = alone();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // A desktop session's own runtime folder, as the login gives one:
        // without it, a launch that starts the window's platform warns of it
        // on standard error, beside the answers compared below.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        connection = bus.connect(QStringLiteral("qm-link-consent"));
        writeFile(tree.file("A/alpha-one.txt"), QByteArray("a"));
        writeFile(tree.file("B/bravo-one.txt"), QByteArray("b"));
        writeFile(tree.file("holiday.iso"), QByteArray(64 * 1024, '\0'));
        // The drive the tree lies on, catalogued before any instance runs.
        const CommandResult first = runQuillmarsh(home.path(), {"scan", tree.file("A"), "--profile", "quick"}, env);
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
        label = first.out.section(u'\n', 0, 0).section(QStringLiteral(": "), 1);
        ASSERT_FALSE(label.isEmpty()) << first.out.toStdString();
    }
    void TearDown() override
    {
        if (const std::optional<qint64> pid = owner()) {
            ::kill(pid_t(*pid), SIGCONT);
            ::kill(pid_t(*pid), SIGTERM);
        }
        if (app && app->state() != QProcess::NotRunning && !app->waitForFinished(15000))
            app->kill();
    }
    std::optional<qint64> owner() { return instanceOwner(connection); }
    bool answers()
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.quillmarsh.Quillmarsh"),
                                                           QStringLiteral("/Requests"),
                                                           QStringLiteral("org.quillmarsh.Quillmarsh.Requests"),
                                                           QStringLiteral("Ping"));
        return connection.call(ping, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
    }
    void startHeadless()
    {
        app = startQuillmarsh(home.path(), {"--headless"}, env);
        ASSERT_TRUE(waitUntil([&] { return owner().has_value(); }, 15000)) << app->readAllStandardError().toStdString();
    }
    CommandResult handOver(const QString& link) { return runQuillmarsh(home.path(), {link}, env); }
    // What the catalog holds under this name, asked beside the instance.
    bool catalogued(const QString& name)
    {
        const CommandResult found = runQuillmarsh(home.path(), {"search", name}, env);
        return found.out.contains(name);
    }
    QString debugLog() const
    {
        QFile f(home.file(".cache/Quillmarsh/debug.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The links that would scan, attach or mount, and what each asks.
    struct Link {
        QString url;
        QString asks;
    };
    QList<Link> actingLinks() const
    {
        return {
            {"quillmarsh://scan?device=" + label, "A link asks Quillmarsh to scan \"" + label + "\" ("},
            {"quillmarsh://scan", "A link asks Quillmarsh to scan every connected drive it catalogues."},
            {"quillmarsh://scan?device=none&path=" + tree.file("B"),
             "A link asks Quillmarsh to scan the folder \"" + tree.file("B") + "\"."},
            {"quillmarsh://scan?device=none&path=" + tree.file("holiday.iso"),
             "A link asks Quillmarsh to attach the disk image \"holiday.iso\" (" + tree.file("holiday.iso")
                 + ") read-only, scan it and add it to the catalog."},
        };
    }

    PrivateBus bus;
    QDBusConnection connection{QString()};
    QProcessEnvironment env;
    TempDir home;
    TempDir tree;
    TempDir runtime;
    QString label;
    std::unique_ptr<QProcess> app;
    QString seen;
};

// Headless nobody can be asked: each acting link is refused in one line and
// nothing is scanned, attached or offered; a search link still runs.
TEST_F(LinkConsentTest, AHeadlessInstanceFollowsNoLinkThatScansOrAttaches)
{
    writeFile(tree.file("A/alpha-two.txt"), QByteArray("a2"));
    startHeadless();
    for (const Link& link : actingLinks()) {
        const CommandResult handed = handOver(link.url);
        EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
        EXPECT_TRUE(waitForOutput(*app, seen, "alert Link not followed: " + link.asks)) << seen.toStdString();
    }
    EXPECT_TRUE(waitForOutput(*app, seen, "Nothing was done: only the window can ask you about a link that scans.\n"));
    const CommandResult search = handOver("quillmarsh://search?q=alpha");
    EXPECT_EQ(search.code, 0);
    EXPECT_TRUE(waitForOutput(*app, seen, "search alpha: total 1\n")) << seen.toStdString();
    for (const char* never : {"scan end", "scan options request", "prompt new drive", "Could not catalog disk image"})
        EXPECT_FALSE(seen.contains(QString::fromLatin1(never))) << never << "\n" << seen.toStdString();
    EXPECT_FALSE(catalogued("alpha-two.txt"));
    EXPECT_FALSE(catalogued("bravo-one.txt"));
}

// Beside the window the same links are asked about first: the window shows
// the question and, while nobody answers, nothing is scanned.
TEST_F(LinkConsentTest, TheWindowAsksBeforeALinkScansAndDoesNothingUnanswered)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "no Xvfb";
    writeFile(tree.file("A/alpha-two.txt"), QByteArray("a2"));
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(homeEnvironment(home.path(), env));
    app->start(QStringLiteral(QM_XVFB_RUNNER), {QStringLiteral(QM_APP_BINARY)});
    ASSERT_TRUE(app->waitForStarted(10000));
    // Up: its requests answer from the main thread.
    ASSERT_TRUE(waitUntil([&] { return answers(); }, 30000)) << app->readAllStandardError().toStdString();

    // One question at a time: the first stays open, unanswered.
    const Link link = actingLinks().first();
    const CommandResult handed = handOver(link.url);
    EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains("Asked in the window: " + link.asks); }, 20000))
        << debugLog().toStdString();
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(catalogued("alpha-two.txt"));
    EXPECT_FALSE(debugLog().contains("Not followed")) << debugLog().toStdString();
}

// A stopped instance holds its name but answers nothing: the launch says so
// within seconds, as every command does, and the link is never followed,
// not even once the instance runs again.
TEST_F(LinkConsentTest, ALinkHandedToAStoppedInstanceIsAnsweredAtOnceAndNeverFollowed)
{
    startHeadless();
    const qint64 pid = app->processId();
    ::kill(pid_t(pid), SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const CommandResult handed = handOver("quillmarsh://search?q=alpha");
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(handed.code, 1);
    EXPECT_EQ(handed.err, QStringLiteral("quillmarsh: the running Quillmarsh (process %1) does not answer on the session "
                                         "bus (no answer within 3 seconds); nothing was done.\n")
                              .arg(pid));
    ::kill(pid_t(pid), SIGCONT);
    // Awake, it answers the next hand-over, and only that one.
    const CommandResult next = handOver("quillmarsh://search?q=bravo");
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_TRUE(waitForOutput(*app, seen, "search bravo: total 0\n")) << seen.toStdString();
    waitForOutput(*app, seen, "search alpha", 1000);
    EXPECT_FALSE(seen.contains("alpha")) << seen.toStdString();
}

} // namespace
} // namespace qm::test
