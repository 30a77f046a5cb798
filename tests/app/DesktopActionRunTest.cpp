// A catalog action started from the desktop entry: what is missing is asked
// for in a dialog (a cancel runs nothing), and the answer reaches the
// notification server on a private bus.
#include "AppCoreFixture.h"
#include "FakeNotificationServer.h"
#include "PrivateBus.h"

#include "CatalogAction.h"
#include "DesktopActionRun.h"
#include "NotificationService.h"

namespace qm {
namespace {

using test::waitUntil;

class DesktopActionRunTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server = std::make_unique<test::FakeNotificationServer>(bus.connect(QStringLiteral("qm-desktop-run-server")),
                                                                 QStringList{QStringLiteral("body")});
        ASSERT_TRUE(server->registered);
        notificationBus = bus.connect(QStringLiteral("qm-desktop-run-app"));
    }
    void TearDown() override { state.reset(); }

    test::FakeDesktop& fake() { return static_cast<test::FakeDesktop&>(*desktop); }
    void run(const char* name, const QVariantMap& arguments = {})
    {
        const CatalogAction* action = CatalogActions::named(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        DesktopActionRun::run(app(), app().desktop(), app().notifier(), *action, arguments);
    }

    test::PrivateBus bus;
    std::unique_ptr<test::FakeNotificationServer> server;
};

TEST_F(DesktopActionRunTest, AMissingParameterIsAskedForAndTheAnswerIsNotified)
{
    fake().textAnswer = QStringLiteral("lease 2021");
    run("where-is");
    ASSERT_EQ(fake().textQuestions.size(), 1);
    EXPECT_EQ(fake().textQuestions[0].title, QStringLiteral("Where Is File in Catalog"));
    EXPECT_TRUE(fake().textQuestions[0].label.startsWith(QStringLiteral("File or Topic\n")));
    ASSERT_TRUE(waitUntil([&] { return !server->calls.isEmpty(); }, 10000));
    EXPECT_EQ(server->calls[0].summary, QStringLiteral("Where Is File in Catalog"));
    EXPECT_EQ(server->calls[0].body, QStringLiteral("No cataloged files matched \"lease 2021\"."));
}

TEST_F(DesktopActionRunTest, ACancelledQuestionRunsNothing)
{
    fake().textAnswer = std::nullopt;
    run("search");
    EXPECT_EQ(fake().textQuestions.size(), 1);
    // Notifications arrive in order: had the search run, its answer would come first.
    addDevice(QStringLiteral("Alpha"));
    run("list-drives");
    EXPECT_EQ(fake().textQuestions.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !server->calls.isEmpty(); }, 10000));
    EXPECT_EQ(server->calls[0].summary, QStringLiteral("List Cataloged Drives"));
    EXPECT_EQ(server->calls[0].body, QStringLiteral("Found 1 drive: Alpha."));
}

TEST_F(DesktopActionRunTest, GivenParametersAreNotAskedAgain)
{
    run("where-is", {{"descriptionText", "plans"}});
    EXPECT_TRUE(fake().textQuestions.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !server->calls.isEmpty(); }, 10000));
    EXPECT_EQ(server->calls[0].body, QStringLiteral("No cataloged files matched \"plans\"."));
}

// With no notification server on the bus (or no bus at all) the answer is
// not dropped: it is shown in a dialog under the action's title. With a
// server, no dialog.
TEST_F(DesktopActionRunTest, WithoutANotificationServerTheAnswerIsShownInADialog)
{
    addDevice(QStringLiteral("Alpha"));
    run("list-drives");
    ASSERT_TRUE(waitUntil([&] { return !server->calls.isEmpty(); }, 10000));
    EXPECT_TRUE(fake().confirmations.isEmpty());

    server.reset();
    for (const QString& busName : {QStringLiteral("qm-desktop-run-silent"), QStringLiteral("qm-no-bus")}) {
        fake().confirmations.clear();
        state.reset();
        notificationBus = busName == QLatin1String("qm-no-bus") ? QDBusConnection(busName) : bus.connect(busName);
        run("list-drives");
        ASSERT_TRUE(waitUntil([&] { return !fake().confirmations.isEmpty(); }, 10000)) << busName.toStdString();
        EXPECT_EQ(fake().confirmations[0].message, QStringLiteral("List Cataloged Drives"));
        EXPECT_EQ(fake().confirmations[0].informativeText, QStringLiteral("Found 1 drive: Alpha."));
        EXPECT_EQ(fake().confirmations[0].buttons, QStringList{QStringLiteral("OK")});
    }
}

} // namespace
} // namespace qm
