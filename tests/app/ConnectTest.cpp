// A drive connecting and going away, with a stand-in notification server and
// file manager on a private bus: the count, the banner, the automatic-scan
// decision, watches, wanted items, the every-connect notice, the new-drive
// prompt and its withdrawal.
#include "AppCoreFixture.h"
#include "FakeFileManager.h"
#include "FakeNotificationServer.h"

#include "ConnectionWatch.h"
#include "Desktop.h"
#include "DeviceScanRules.h"
#include "WantedEntry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace qm {
namespace {

using test::mounted;
using test::waitUntil;

// Drives handleConnect and handleDisconnect against fake notification and file manager services on
// a private bus, and checks what the user would see. A test usually catalogues a device, marks its
// volume as mounted, sets up rules, watches or wanted items, and only then announces the connect.
// Notices and file manager calls travel over the bus, so they are waited for, while banners,
// counts and prompts are checked as soon as the call returns. The last test leaves the announcing
// to a real DriveMonitor.
class ConnectTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, but TearDown still runs; state is then reset
        // without having been used.
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server = std::make_unique<test::FakeNotificationServer>(bus.connect(QStringLiteral("qm-connect-notify")),
                                                                 QStringList{QStringLiteral("body")});
        files = std::make_unique<test::FakeFileManager>(bus.connect(QStringLiteral("qm-connect-files")));
        ASSERT_TRUE(server->registered && files->registered);
        // The application, the desktop and both fakes each talk over a connection with its own
        // name, so calls between them really cross the bus.
        notificationBus = bus.connect(QStringLiteral("qm-connect-app"));
        desktop = std::make_shared<SystemDesktop>(true, bus.connect(QStringLiteral("qm-connect-desktop")));
        QDir().mkpath(QDir(volumePath).filePath(QStringLiteral("docs")));
        QFile f(QDir(volumePath).filePath(QStringLiteral("docs/plan.txt")));
        // Opening for writing is enough to create the file, which stays empty. The item watch for
        // docs/plan.txt needs it to exist; docs/gone.txt is never made.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The application goes before the bus it talks on.
    void TearDown() override { state.reset(); }
    // Photos, catalogued, now mounted.
    void connectPhotos()
    {
        // The catalogued key "uuid:U1" and the mounted volume's UUID "U1" are what tie the two
        // together. Despite the method's name nothing is announced here: the test calls
        // handleConnect itself, after its own setup.
        std::tie(photos, record) = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:U1")});
        volume = mounted(QStringLiteral("Photos"), volumePath, QStringLiteral("U1"));
        mount({volume});
    }
    QList<std::pair<QString, QString>> notices()
    {
        QList<std::pair<QString, QString>> out;
        for (const auto& c : server->calls)
            out.append({c.summary, c.body});
        return out;
    }
    void watch(const QString& path, const QString& name)
    {
        CatalogRow row;
        row.volumeID = record->idText();
        row.path = path;
        row.name = name;
        // An empty path passes no row and watches the device as a whole; otherwise the row names
        // the single item to wait for.
        app().watchDevice(*photos, path.isEmpty() ? nullptr : &row);
    }
    void want(bool done)
    {
        auto* e = new WantedEntry(1, photos->id(), record->idText(), QStringLiteral("docs/plan.txt"),
                                  QStringLiteral("plan.txt"), 10, false);
        e->setDone(done);
        app().container().insert(e);
        ASSERT_TRUE(app().container().save());
    }

    // state is inherited, so it would outlive these members if TearDown did not reset it first.
    // The two fakes are declared after the bus and therefore go before it.
    test::PrivateBus bus;
    std::unique_ptr<test::FakeNotificationServer> server;
    std::unique_ptr<test::FakeFileManager> files;
    QString volumePath = dir.file(QStringLiteral("Photos"));
    Device* photos = nullptr;
    VolumeRecord* record = nullptr;
    DetectedVolume volume;
};

TEST_F(ConnectTest, AnIgnoredDeviceIsOnlyCounted)
{
    connectPhotos();
    DeviceScanRules rules;
    rules.ignored = true;
    photos->setRulesJSON(rules.json());
    watch({}, {});
    want(false);

    // An ignored device still gets its count and last-seen time, and both are saved. The watch set
    // above stays unused, and neither it nor the wanted item leads to a notice.
    app().handleConnect(volume);
    EXPECT_EQ(photos->connectCount(), 1);
    EXPECT_EQ(photos->lastSeen(), scheduler->now());
    EXPECT_FALSE(app().container().hasChanges());
    EXPECT_FALSE(app().banner());
    EXPECT_TRUE(autoScanConnects.isEmpty());
    EXPECT_TRUE(app().isWatching(photos->id()));
    // Gives a notice sent by mistake the chance to arrive before the list is checked for being
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->calls.isEmpty());
}

TEST_F(ConnectTest, TheBannerComesBeforeTheAutomaticScansDecide)
{
    for (const bool ask : {false, true}) {
        // The old application goes first; the folder and the ask setting are in place before
        // connectPhotos needs a new one. Each round so has its own catalog and a first connect.
        state.reset();
        folder = dir.file(ask ? QStringLiteral("Asked") : QStringLiteral("Plain"));
        askOnConnect = ask;
        connectPhotos();
        app().handleConnect(volume);
        ASSERT_TRUE(app().banner());
        EXPECT_EQ(app().banner()->message, ask ? QStringLiteral("Photos connected. Scan it now?")
                                               : QStringLiteral("Photos connected."));
        // The plain banner names the connected volume record; the one that asks carries no volume.
        // Both offer a rescan.
        EXPECT_EQ(app().banner()->volumeID, ask ? std::nullopt : std::optional<QUuid>(record->id()));
        EXPECT_TRUE(app().banner()->offersRescan);
    }
    // The list lasts over both rounds, so two entries mean one report to the automatic scans per
    // connect, whether or not the banner asked.
    EXPECT_EQ(autoScanConnects, (QStringList{QStringLiteral("Photos"), QStringLiteral("Photos")}));
}

TEST_F(ConnectTest, WatchesWantedItemsAndTheEveryConnectNotice)
{
    const QString connected = QStringLiteral("Photos is connected");
    const QString waiting = QStringLiteral("The device you were waiting for is online.");
    struct Case {
        const char* what;
        std::function<void()> setup;
        QList<std::pair<QString, QString>> notices;
        // The file manager is called only for an item watch whose file is on the volume. If the
        // file is gone, the notice falls back to the general waiting text.
        int shown;            // ShowItems calls
        bool wantedSelected;  // the wanted list selected afterwards
    };
    const Case cases[] = {
        {"two device watches", [this] { watch({}, {}); watch({}, {}); },
         {{connected, waiting}, {connected, waiting}}, 0, false},
        {"an item watch whose file is there", [this] { watch(QStringLiteral("docs/plan.txt"), QStringLiteral("plan.txt")); },
         {{connected, QStringLiteral("\"plan.txt\" is available now.")}}, 1, false},
        {"an item watch whose file is gone", [this] { watch(QStringLiteral("docs/gone.txt"), QStringLiteral("gone.txt")); },
         {{connected, waiting}}, 0, false},
        {"one wanted item", [this] { want(false); want(true); },
         {{connected, QStringLiteral("1 wanted item can be retrieved now.")}}, 0, true},
        {"two wanted items", [this] { want(false); want(false); },
         {{connected, QStringLiteral("2 wanted items can be retrieved now.")}}, 0, true},
        {"wanted notices off, every connect on", [this] {
             want(false);
             defaults.set(QStringLiteral("notifyWantedOnConnect"), false);
             defaults.set(QStringLiteral("notifyEveryConnect"), true);
         },
         {{QStringLiteral("Photos connected"), QStringLiteral("Catalogued device is online.")}}, 0, false},
        {"wanted notices not a Boolean count as on", [this] {
             want(false);
             defaults.set(QStringLiteral("notifyWantedOnConnect"), QStringLiteral("maybe"));
             defaults.set(QStringLiteral("notifyEveryConnect"), true);
         },
         {{connected, QStringLiteral("1 wanted item can be retrieved now.")}}, 0, true},
        {"nothing asked for", [] {}, {}, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        state.reset();
        // The settings outlive the application, so a value set by one case would otherwise change
        // the next.
        defaults.remove(QStringLiteral("notifyWantedOnConnect"));
        defaults.remove(QStringLiteral("notifyEveryConnect"));
        server->calls.clear();
        files->shown.clear();
        // A new catalog for each case keeps earlier wanted items out of the count. In "one wanted
        // item" two entries are stored but one is done, so the notice says 1.
        folder = dir.file(QStringLiteral("Catalog-%1").arg(n++));
        connectPhotos();
        // Runs after connectPhotos because watch and want use the device and record it sets.
        c.setup();

        app().handleConnect(volume);
        // This waits only for at least the expected number, and returns at once when none is
        // expected. The event processing after it lets surplus calls arrive, so that the exact
        // comparisons below can catch them.
        waitUntil([&] { return server->calls.size() >= c.notices.size() && files->shown.size() >= c.shown; });
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(notices(), c.notices) << c.what;
        EXPECT_EQ(files->shown.size(), c.shown) << c.what;
        if (c.shown == 1)
            EXPECT_EQ(files->shown.front(),
                      QStringList{QUrl::fromLocalFile(QDir(volumePath).filePath(QStringLiteral("docs/plan.txt"))).toString()});
        EXPECT_FALSE(app().isWatching(photos->id())) << c.what << ": every watch used once";
        EXPECT_EQ(app().sidebarSelection() == SidebarItem::of(SidebarItem::Kind::wanted), c.wantedSelected) << c.what;
    }
}

TEST_F(ConnectTest, ANewVolumeIsPromptedAndADisconnectWithdrawsOnlyItsPrompt)
{
    const DetectedVolume fresh = mounted(QStringLiteral("Fresh"), QStringLiteral("/media/fresh"), QStringLiteral("F1"));
    const DetectedVolume other = mounted(QStringLiteral("Other"), QStringLiteral("/media/other"), QStringLiteral("O1"));
    mount({fresh, other});
    app().handleConnect(fresh);
    EXPECT_EQ(app().newVolumePrompt(), fresh);
    EXPECT_FALSE(app().banner());

    mount({fresh});
    // Other was mounted but never announced, so the prompt belongs to Fresh and must survive this.
    app().handleDisconnect(other);
    EXPECT_EQ(app().newVolumePrompt(), fresh);
    mount({});
    app().handleDisconnect(fresh);
    EXPECT_FALSE(app().newVolumePrompt());
}

// Volumes that mount while a prompt is up wait their turn instead of
// replacing it under the user's hands; one gone meanwhile is skipped.
TEST_F(ConnectTest, UnknownVolumesArePromptedOneAtATimeInTheOrderTheyCame)
{
    const DetectedVolume first = mounted(QStringLiteral("First"), QStringLiteral("/media/first"), QStringLiteral("F1"));
    const DetectedVolume second = mounted(QStringLiteral("Second"), QStringLiteral("/media/second"), QStringLiteral("S1"));
    const DetectedVolume third = mounted(QStringLiteral("Third"), QStringLiteral("/media/third"), QStringLiteral("T1"));
    // The mounted list is updated before each announcement, so it agrees with what the application
    // is told.
    mount({first});
    app().handleConnect(first);
    ASSERT_EQ(app().newVolumePrompt(), first);
    mount({first, second});
    app().handleConnect(second);
    mount({first, second, third});
    app().handleConnect(third);
    app().handleConnect(second); // announced twice, waits once
    EXPECT_EQ(app().newVolumePrompt(), first);

    // "Not Now" on the first: the second comes up.
    app().setNewVolumePrompt(std::nullopt);
    EXPECT_EQ(app().newVolumePrompt(), second);
    // The third is unplugged before its turn: nothing is left to offer.
    mount({first, second});
    app().handleDisconnect(third);
    // Dismissing a prompt brings up the next one waiting. If the second had been queued twice, or
    // the third kept after its disconnect, one of them would appear here.
    app().setNewVolumePrompt(std::nullopt);
    EXPECT_FALSE(app().newVolumePrompt());
}

TEST_F(ConnectTest, StartWiresTheMonitorsAnnouncements)
{
    // Shared between the test and the monitor's reader, so a change made here is seen at the next
    // reading. It starts empty.
    auto volumes = std::make_shared<QList<DetectedVolume>>();
    AppState::Options o = options();
    o.makeMonitor = [volumes] {
        return std::make_unique<DriveMonitor>(std::make_unique<test::QuietMountEvents>(),
                                              [volumes](double, const QSet<QString>&) { return *volumes; });
    };
    state = std::make_unique<AppState>(o);
    std::tie(photos, record) = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:U1")});
    QSignalSpy published(state.get(), &AppState::drivesPublished);
    state->start();
    // The first, empty reading must be over before the drive is added, so that Photos appears as a
    // change and not as something present from the start.
    ASSERT_TRUE(waitUntil([&] { return published.count() >= 1; }));

    volume = mounted(QStringLiteral("Photos"), volumePath, QStringLiteral("U1"));
    *volumes = {volume};
    state->monitor().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return state->banner().has_value(); }));
    EXPECT_EQ(state->banner()->message, QStringLiteral("Photos connected."));
    // The test never calls handleConnect itself, so a count of 1 shows that the monitor's
    // announcement reached it exactly once.
    EXPECT_EQ(photos->connectCount(), 1);
    EXPECT_EQ(state->onlineDeviceIDs(), QSet<QUuid>{photos->id()});
}

} // namespace
} // namespace qm
