// The desktop entry's actions as the desktop runs them, and the pull
// checklist on the clipboard: the program on a private X server and a
// private bus, the application started by the first command that needs it.
// This process is the other client: it answers notifications and reads the
// clipboard the application owns.
#include "FakeNotificationServer.h"
#include "OtherX11Client.h"
#include "PrivateBus.h"
#include "RunCommand.h"
#include "Screenshots.h"
#include "SessionInstance.h"
#include "TempDir.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qm::test {
namespace {

class DesktopActionsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        if (!bus.isUp())
            GTEST_SKIP() << "no dbus-daemon";
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("LC_ALL", "en_US.UTF-8");
        watcher = bus.connect(QStringLiteral("qm-desktop-program-watch"));
    }
    void TearDown() override
    {
        // The application was started by a command, so it is ended here.
        if (const std::optional<qint64> pid = SessionInstance::ownerProcess(watcher)) {
            ::kill(pid_t(*pid), SIGTERM);
            EXPECT_TRUE(waitUntil([&] { return !SessionInstance::ownerProcess(watcher); }, 20000));
        }
    }
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args, env); }

    PrivateBus bus;
    QDBusConnection watcher{QStringLiteral("qm-none")};
    QProcessEnvironment env;
    TempDir home;
};

TEST_F(DesktopActionsProgram, ListDrivesFromTheDesktopAnswersInANotification)
{
    FakeNotificationServer server(bus.connect(QStringLiteral("qm-desktop-program-notify")), {QStringLiteral("body")});
    ASSERT_TRUE(server.registered);
    const CommandResult r = quillmarsh({"list-drives", "--desktop"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !server.calls.isEmpty(); }, 20000));
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("List Cataloged Drives"));
    EXPECT_EQ(server.calls[0].body, QStringLiteral("No cataloged drives matched that filter."));
    EXPECT_TRUE(SessionInstance::ownerProcess(watcher).has_value());
}

TEST_F(DesktopActionsProgram, AQuestionClosedUnansweredRunsNothingAndTheApplicationStays)
{
    FakeNotificationServer server(bus.connect(QStringLiteral("qm-desktop-program-ask")), {QStringLiteral("body")});
    ASSERT_TRUE(server.registered);
    ASSERT_EQ(quillmarsh({"where-is", "--desktop"}).code, 0);
    OtherClient x;
    const QString title = QStringLiteral("Where Is File in Catalog");
    ASSERT_TRUE(waitUntil([&] { return !x.shownTitled(title).isEmpty(); }, 20000));
    const std::optional<qint64> pid = SessionInstance::ownerProcess(watcher);
    for (xcb_window_t w : x.shownTitled(title))
        x.askToClose(w);
    ASSERT_TRUE(waitUntil([&] { return x.shownTitled(title).isEmpty(); }, 10000));

    // Answers arrive in order: had the closed question run anything, its answer would be first.
    ASSERT_EQ(quillmarsh({"list-drives", "--desktop"}).code, 0);
    ASSERT_TRUE(waitUntil([&] { return !server.calls.isEmpty(); }, 20000));
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("List Cataloged Drives"));
    EXPECT_EQ(SessionInstance::ownerProcess(watcher), pid);
}

TEST_F(DesktopActionsProgram, TheChecklistStaysOnTheClipboardOfTheApplication)
{
    ASSERT_EQ(quillmarsh({"sample-data", "load"}).code, 0);
    // Loading ran here (no application yet); the checklist starts one.
    const CommandResult added = quillmarsh({"add-wanted", "invoice", "--max", "3"});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.out.trimmed(), QStringLiteral("3"));

    const CommandResult copied = quillmarsh({"checklist"});
    ASSERT_EQ(copied.code, 0) << copied.err.toStdString();
    EXPECT_TRUE(copied.out.startsWith(QStringLiteral("Quillmarsh Retrieval Checklist (3 items, "))) << copied.out.toStdString();
    EXPECT_TRUE(copied.err.startsWith(QStringLiteral("Prepared pull checklist for 3 wanted items across ")))
        << copied.err.toStdString();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString checklist = copied.out.chopped(1);
    EXPECT_TRUE(waitUntil([&] { return clipboard->text() == checklist; }, 10000)) << clipboard->text().toStdString();

    clipboard->setText(QStringLiteral("mine"));
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("mine"); }, 5000));
    const CommandResult kept = quillmarsh({"checklist", "--no-clipboard"});
    ASSERT_EQ(kept.code, 0) << kept.err.toStdString();
    EXPECT_EQ(kept.out, copied.out);
    EXPECT_EQ(clipboard->text(), QStringLiteral("mine"));
}

TEST_F(DesktopActionsProgram, ACatalogThatCannotBeOpenedIsSaidInAnAlertWhenTheWindowStarts)
{
    writeFile(home.file("tree/alpha.txt"), QByteArray("a"));
    ASSERT_EQ(quillmarsh({"scan", home.file("tree"), "--profile", "quick"}).code, 0);
    const CommandResult backup = quillmarsh({"backup"});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    {
        QFile catalog(home.file(".local/share/Quillmarsh/catalog.sqlite"));
        ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
        ASSERT_TRUE(catalog.resize(catalog.size() / 2));
    }

    // Started as from the desktop: no command, the window's own start. The
    // alert is the one window it shows.
    auto app = startQuillmarsh(home.path(), {}, env);
    OtherClient x;
    const QString name = QStringLiteral("Quillmarsh");
    ASSERT_TRUE(waitUntil([&] { return !x.shownTitled(name, true).isEmpty(); }, 20000))
        << app->readAllStandardError().toStdString();
    EXPECT_EQ(app->state(), QProcess::Running);
    for (xcb_window_t w : x.shownTitled(name, true))
        x.askToClose(w);
    const CommandResult ended = finish(*app);
    EXPECT_EQ(ended.code, 1);
    EXPECT_TRUE(ended.err.contains("is damaged")) << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains("restore " + backup.out.trimmed())) << ended.err.toStdString();
}

} // namespace
} // namespace qm::test
