// Notifications on a private bus with a stand-in notification server: what
// the end of a scan posts, what every post sends, markup escaping, and
// silence without a server. Also the one-instance rule and the launch queue.
#include "AppFakes.h"
#include "FakeNotificationServer.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Defaults.h"
#include "LaunchQueue.h"
#include "NotificationService.h"
#include "ScanCoordinator.h"
#include "SessionInstance.h"
#include "TempDir.h"

#include <QDir>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

// Drives notifications and instance ownership over a real D-Bus daemon private to each test, and
// skips when that daemon cannot start. The fake server records the calls it receives, while the
// service, or a whole AppState built from coreOptions, posts on a second connection. Delivery is
// asynchronous, so tests wait with waitUntil before reading the recorded calls, and use a bounded
// wait to show that nothing came. The launch queue and path tests at the end stand outside the
// fixture and need no bus.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
    }
    // The server and the client on connections of their own, as two processes.
    std::unique_ptr<test::FakeNotificationServer> server(QStringList capabilities)
    {
        // The connection name is fixed, so a test that makes a second server closes this name
        // first.
        return std::make_unique<test::FakeNotificationServer>(bus.connect(QStringLiteral("qm-notify-server")),
                                                              std::move(capabilities));
    }
    QDBusConnection client() { return bus.connect(QStringLiteral("qm-notify-client")); }
    // A core that posts to the stand-in server.
    AppState::Options coreOptions(test::TempDir& dir, Defaults& defaults, std::shared_ptr<test::FakeDesktop> desktop)
    {
        // The options keep a plain pointer to the settings, so callers declare the folder and the
        // Defaults before the AppState, which is then destroyed first.
        AppState::Options o;
        o.directory = dir.file(QStringLiteral("Catalog"));
        o.testHost = false;
        o.defaults = &defaults;
        o.scheduler = std::make_shared<test::ManualScheduler>();
        o.desktop = std::move(desktop);
        o.notificationBus = client();
        o.makeMonitor = [] { return test::fixedMonitor(); };
        return o;
    }

    test::PrivateBus bus;
};

TEST_F(BusTest, TheEndOfAScanIsNotifiedUnlessTurnedOffOrInFront)
{
    const auto fake = server({QStringLiteral("body")});
    ASSERT_TRUE(fake->registered);
    // The expected body has a thousands separator and a size unit, both dependent on the locale.
    // The default is therefore set to US English for the cases and put back after the loop.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    struct Case {
        ScanStatus status;
        std::optional<QString> setting; // "notifyOnScanComplete"
        bool active;
        const char* title; // null: nothing posted
    };
    // The setting is on when absent, and a text that is no boolean, such as "abc", leaves it on.
    // Cancelled and failed scans share one title. The last case has the setting on, so being in
    // front is what silences it.
    const Case cases[] = {
        {ScanStatus::completed, std::nullopt, false, "Scan finished: Photos"},
        {ScanStatus::cancelled, std::nullopt, false, "Scan stopped: Photos"},
        {ScanStatus::failed, std::nullopt, false, "Scan stopped: Photos"},
        {ScanStatus::completed, QStringLiteral("false"), false, nullptr},
        {ScanStatus::completed, QStringLiteral("abc"), false, "Scan finished: Photos"},
        {ScanStatus::completed, std::nullopt, true, nullptr},
    };
    for (const Case& c : cases) {
        // Folder, settings and state are new for each case, so a "false" stored by one case does
        // not silence the next.
        test::TempDir dir;
        Defaults defaults(dir.file(QStringLiteral("settings.conf")));
        if (c.setting)
            defaults.set(QStringLiteral("notifyOnScanComplete"), *c.setting);
        auto desktop = std::make_shared<test::FakeDesktop>();
        desktop->active = c.active;
        AppState state(coreOptions(dir, defaults, desktop));

        // The server outlives the cases, so its record is emptied to make entry 0 the post of this
        // case.
        fake->calls.clear();
        ActiveScan scan(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Photos"), QStringLiteral("/"),
                        QString(), ScanOptions{}, false, {});
        ScanSummary summary;
        summary.status = c.status;
        summary.filesFound = 1234;
        summary.bytes = 2'000'000;
        // The end of the scan is reported by hand and no files are read. The text is built from
        // the summary: 1234 files and 2'000'000 bytes become "1,234 files, 2 MB", with a decimal
        // megabyte.
        state.scans().onFinished(&scan, summary);
        if (c.title) {
            ASSERT_TRUE(test::waitUntil([&] { return !fake->calls.isEmpty(); })) << c.title;
            EXPECT_EQ(fake->calls[0].summary, QString::fromLatin1(c.title));
            EXPECT_EQ(fake->calls[0].body, QStringLiteral("1,234 files, 2 MB"));
        } else {
            // A post would arrive within a few turns of the event loop.
            test::waitUntil([&] { return !fake->calls.isEmpty(); }, 300);
            EXPECT_TRUE(fake->calls.isEmpty()) << fake->calls[0].summary.toStdString();
        }
    }
    QLocale::setDefault(previous);
}

TEST_F(BusTest, EveryPostIsANewNotificationAndBodiesAreEscapedOnlyForMarkup)
{
    // The same texts are posted to a server without and then with "body-markup", so the capability
    // list is the one thing that differs between the rounds.
    for (const bool markup : {false, true}) {
        const auto fake = server(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                        : QStringList{QStringLiteral("body")});
        ASSERT_TRUE(fake->registered);
        NotificationService service(client());
        // The two posts are identical on purpose. Both have to arrive as calls of their own,
        // without the second being merged into the first.
        service.post(QStringLiteral("Disk <b>&"), QStringLiteral("<b>& more"));
        service.post(QStringLiteral("Disk <b>&"), QStringLiteral("<b>& more"));
        ASSERT_TRUE(test::waitUntil([&] { return fake->calls.size() == 2; }));
        for (const auto& call : fake->calls) {
            // In the desktop notification protocol a replaced ID of 0 asks for a new notification,
            // and an expiry of -1 leaves the display time to the server.
            EXPECT_EQ(call.replacesID, 0u);
            EXPECT_EQ(call.expiry, -1);
            EXPECT_EQ(call.app, QStringLiteral("Quillmarsh"));
            // The title goes out unescaped in both rounds, because the markup capability concerns
            // the body alone.
            EXPECT_EQ(call.summary, QStringLiteral("Disk <b>&"));
            EXPECT_EQ(call.body, markup ? QStringLiteral("&lt;b&gt;&amp; more") : QStringLiteral("<b>& more"));
            EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quillmarsh"));
            EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(),
                      QStringLiteral("message-new-instant"));
        }
        // Closing the connection ends this round's server, so the next round can register under
        // the same name with other capabilities.
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-notify-server"));
    }
}

// Each notification carries the program's icon, and a click on it brings
// the window forward showing what it is about.
TEST_F(BusTest, NotificationsCarryTheIconAndAClickOpensWhatTheyAreAbout)
{
    // The server has to announce "actions" along with "body", since this test depends on the post
    // offering something to click.
    const auto fake = server({QStringLiteral("body"), QStringLiteral("actions")});
    ASSERT_TRUE(fake->registered);
    test::TempDir dir;
    Defaults defaults(dir.file(QStringLiteral("settings.conf")));
    auto desktop = std::make_shared<test::FakeDesktop>();
    // The application must not be in front, or the end of the scan would post nothing.
    desktop->active = false;
    AppState state(coreOptions(dir, defaults, desktop));
    int reopened = 0;
    // The second hook stands for bringing the window forward. Here it just counts its calls.
    state.setShellHooks({{}, [&] { ++reopened; }});

    const QUuid device = QUuid::createUuid();
    ActiveScan scan(device, QUuid::createUuid(), QStringLiteral("Photos"), QStringLiteral("/"), QString(),
                    ScanOptions{}, false, {});
    ScanSummary summary;
    summary.status = ScanStatus::completed;
    state.scans().onFinished(&scan, summary);
    ASSERT_TRUE(test::waitUntil([&] { return fake->calls.size() == 1; }));
    EXPECT_EQ(fake->calls[0].icon, QStringLiteral("quillmarsh"));
    // The protocol sends actions as a flat list of key and label pairs, so one action takes two
    // entries. The key "default" is the one a click on the notification itself invokes.
    ASSERT_GE(fake->calls[0].actions.size(), 2);
    EXPECT_EQ(fake->calls[0].actions[0], QStringLiteral("default"));
    // The selection is moved elsewhere first, so finding the device selected afterwards can be put
    // down to the click.
    state.setSidebarSelection(SidebarItem::dashboard());

    fake->click(0);
    ASSERT_TRUE(test::waitUntil([&] { return reopened == 1; }));
    EXPECT_EQ(state.sidebarSelection(), SidebarItem::device(device));
    // Another action, or the same click again, does nothing more.
    fake->click(0, QStringLiteral("other"));
    fake->click(0);
    // The condition is never true, so this just runs the event loop for 200 ms. A second reopening
    // would have time to show up in the count.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(reopened, 1);
}

TEST_F(BusTest, WithoutANotificationServerNothingIsSentAndNothingFails)
{
    // No server has been made yet, so both posts have nowhere to go. The pause lets them play out
    // before a server appears.
    NotificationService service(client());
    service.post(QStringLiteral("Scan finished: Disk"), QStringLiteral("3 files, 1 KB"));
    service.post(QStringLiteral("Scan finished: Disk"), QStringLiteral("3 files, 1 KB"));
    test::waitUntil([] { return false; }, 300);
    // A server that comes later gets the next post.
    const auto fake = server({QStringLiteral("body")});
    ASSERT_TRUE(fake->registered);
    service.post(QStringLiteral("Scan finished: Disk"), QStringLiteral("3 files, 1 KB"));
    ASSERT_TRUE(test::waitUntil([&] { return !fake->calls.isEmpty(); }));
    test::waitUntil([] { return false; }, 200);
    // Three posts were made and one arrived: the two from before the server existed were dropped,
    // not kept for later delivery. The extra pause gives late ones time to show.
    EXPECT_EQ(fake->calls.size(), 1);
}

TEST_F(BusTest, ASecondInstanceHandsItsItemsToTheFirst)
{
    // Two connections to one bus let a single process play both instances. The first claim wins
    // and the second is refused.
    SessionInstance first(bus.connect(QStringLiteral("qm-first")));
    SessionInstance second(bus.connect(QStringLiteral("qm-second")));
    ASSERT_TRUE(first.claim());
    EXPECT_FALSE(second.claim());
    const QDBusConnection other = bus.connect(QStringLiteral("qm-second"));
    // Both instances live in this test process, so the owner reported to the second connection is
    // the test's own process ID.
    EXPECT_EQ(SessionInstance::ownerProcess(other), QCoreApplication::applicationPid());

    // The spy is attached before the helper thread starts, so the signal cannot be emitted
    // unobserved.
    QSignalSpy received(&first, &SessionInstance::received);
    QString failure;
    // Forwarding blocks this thread while the first instance, here the same
    // thread, must answer: so it happens from a helper thread.
    std::thread caller([&] {
        // The helper opens and closes a connection under its own name, and so shares none with the
        // thread it is waiting for.
        QDBusConnection c = QDBusConnection::connectToBus(bus.address(), QStringLiteral("qm-caller"));
        SessionInstance::forward(c, {QStringLiteral("quillmarsh://search?q=a"), QStringLiteral("/tmp/x")}, failure);
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-caller"));
    });
    // Waiting on the spy runs this thread's event loop, which is what lets the first instance
    // answer. Joining earlier would block the very thread the helper needs.
    EXPECT_TRUE(received.wait(5000));
    caller.join();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toStringList(),
              (QStringList{QStringLiteral("quillmarsh://search?q=a"), QStringLiteral("/tmp/x")}));
    // The helper writes this string, so it is read after the join, when no other thread can touch
    // it.
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

TEST(LaunchQueue, ItemsWaitForTheFirstListOfDrivesAndKeepTheirOrder)
{
    test::TempDir dir;
    Defaults defaults(dir.file(QStringLiteral("settings.conf")));
    AppState::Options o;
    o.directory = dir.file(QStringLiteral("Catalog"));
    o.testHost = false;
    o.defaults = &defaults;
    o.scheduler = std::make_shared<test::ManualScheduler>();
    o.desktop = std::make_shared<test::FakeDesktop>();
    // Qt gives a disconnected connection for a name that was not registered, so this test runs
    // without a bus daemon.
    o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
    o.makeMonitor = [] { return test::fixedMonitor(); };
    AppState state(o);

    LaunchQueue queue;
    QStringList routed;
    QObject::connect(&queue, &LaunchQueue::routed, [&](const QString& item) { routed << item; });
    // Items are added both before and after attaching, and neither step routes anything. An empty
    // list counts as one empty item, so three are waiting: two from here and one from the call
    // after attach.
    queue.add({QStringLiteral("quillmarsh://dashboard"), dir.path()});
    queue.attach(state);
    queue.add({});
    EXPECT_TRUE(routed.isEmpty());
    // Starting the state brings the first list of drives, which releases the waiting items in the
    // order they were added.
    state.start();
    ASSERT_TRUE(test::waitUntil([&] { return routed.size() == 3; }));
    EXPECT_EQ(routed, (QStringList{QStringLiteral("quillmarsh://dashboard"), dir.path(), QString()}));
    // Once the queue is open an item is routed inside add() itself, so the count is 4 at once,
    // with no wait.
    queue.add({QStringLiteral("file://") + dir.path()});
    EXPECT_EQ(routed.size(), 4);
}

TEST(SessionInstance, PathsAreMadeAbsoluteAndURLsKept)
{
    const QString here = QDir::currentPath();
    // A relative path is joined to the current folder, so "a/b" gains that prefix. It has to
    // happen in the process where it was typed, since another instance may have a different
    // current folder.
    EXPECT_EQ(SessionInstance::absoluteItems({QStringLiteral("a/b"), QStringLiteral("quillmarsh://x"),
                                              QStringLiteral("/abs"), QStringLiteral("file:///tmp")}),
              (QStringList{here + "/a/b", QStringLiteral("quillmarsh://x"), QStringLiteral("/abs"),
                           QStringLiteral("file:///tmp")}));
}

} // namespace
} // namespace qm
