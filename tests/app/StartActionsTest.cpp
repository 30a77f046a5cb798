// The launch options given as "-Key value" arguments: which view and search
// text a start opens, and the action list run 1.5 s apart on the fake
// scheduler (names exact, pieces untrimmed, the backup awaited, the named
// volume added and scanned, the named device ejected after the scans).
#include "VolumeToolsFixture.h"

#include <QFutureInterface>

namespace qm {
namespace {

using test::mounted;
using test::waitUntil;
using test::writeFile;

// Drives an AppState through its start options: launchWith puts the pairs into the shared
// Defaults, then a test calls applyStartNavigation, runStartActions or start and looks at what
// changed. Delays pass only when a test advances the fake scheduler, so a check at 1499 ms and
// another at 1500 ms pin a step exactly. Scans and ejects also need the real event loop, which
// waitUntil gives them. Tests about devices call twoDevices first, since the actions look for
// devices and mounts that already exist.
class StartActionsTest : public test::VolumeToolsFixture {
protected:
    void launchWith(QStringList pairs)
    {
        // An argument list begins with the program's name, so the first key stands at index 1.
        pairs.prepend(QStringLiteral("quillmarsh"));
        defaults.setArguments(pairs);
    }
    // Two devices whose label order is not their creation order; "Alpha"
    // is mounted.
    void twoDevices()
    {
        QDir().mkpath(mp("alpha"));
        // The mount folder is a real one with a file in it, so a scan of alpha has something to
        // read.
        writeFile(mp("alpha") + QStringLiteral("/a.txt"), QByteArray("alpha"));
        // Zulu is made first, so a test that expects alpha when no name is given would fail if the
        // choice followed creation.
        zulu = catalogued(QStringLiteral("Zulu Backup"), {QStringLiteral("uuid:ZULU")}).first;
        alpha = catalogued(QStringLiteral("Alpha Photos"), {QStringLiteral("uuid:ALPHA")}).first;
        mount({mounted(QStringLiteral("ALPHA"), mp("alpha"), QStringLiteral("ALPHA"))});
        // Comes after mount(), so that alpha counts as online when an action looks for an online
        // device.
        app().refreshOnlineState();
    }
    QString mp(const char* name) { return dir.file(QStringLiteral("mnt/") + QString::fromUtf8(name)); }
    int liveScans()
    {
        // Ended scans stay in the coordinator's list, so its size would not tell how many are
        // still at work.
        int n = 0;
        for (const ActiveScan* s : app().scans().scans())
            n += s->state().isLive() ? 1 : 0;
        return n;
    }

    // Both are set by twoDevices and stay null in tests that do not call it.
    Device* zulu = nullptr;
    Device* alpha = nullptr;
};

TEST_F(StartActionsTest, NavigationFollowsTheSelectionKey)
{
    struct Case {
        const char* name;
        QStringList arguments;
        // Each row gives a value, which the check below dereferences without asking.
        std::optional<SidebarItem::Kind> selected; // the kind selected, dashboard when unchanged
        // Read only when the kind is device, where false means that zulu is expected.
        bool alphaSelected = false;
        QString searchText = {};
    };
    // The rows also show when the search text is taken: "-StartSearch tax" alone leaves it empty,
    // while the same key beside "-StartSelection dashboard" sets it to "x" although the selection
    // stays.
    const QList<Case> cases = {
        {"search with text", {"-StartSelection", "search", "-StartSearch", "tax 2023"}, SidebarItem::Kind::search, false, "tax 2023"},
        {"wanted", {"-StartSelection", "wanted"}, SidebarItem::Kind::wanted},
        {"recents", {"-StartSelection", "recents"}, SidebarItem::Kind::recents},
        {"duplicates", {"-StartSelection", "duplicates"}, SidebarItem::Kind::duplicates},
        {"text without a selection", {"-StartSearch", "tax"}, SidebarItem::Kind::dashboard},
        {"device without a name: first by label", {"-StartSelection", "device"}, SidebarItem::Kind::device, true},
        {"device by part of its label", {"-StartSelection", "device", "-StartDevice", "BACKUP"}, SidebarItem::Kind::device},
        {"device matching none", {"-StartSelection", "device", "-StartDevice", "nothing"}, SidebarItem::Kind::dashboard},
        {"dashboard changes nothing", {"-StartSelection", "dashboard", "-StartSearch", "x"}, SidebarItem::Kind::dashboard, false, "x"},
        {"spacemap changes nothing", {"-StartSelection", "spacemap"}, SidebarItem::Kind::dashboard},
        {"letter case counts", {"-StartSelection", "Search"}, SidebarItem::Kind::dashboard},
    };
    twoDevices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one AppState, so selection and text go back to their start values;
        // otherwise a row that changes nothing would show the result of the row before it.
        app().setSidebarSelection(SidebarItem::dashboard());
        app().setSearchText(QString());
        launchWith(c.arguments);
        app().applyStartNavigation();
        ASSERT_TRUE(app().sidebarSelection());
        EXPECT_EQ(app().sidebarSelection()->kind, *c.selected);
        if (c.selected == SidebarItem::Kind::device) {
            // "BACKUP" finds "Zulu Backup", so the device name is matched without regard to letter
            // case, unlike the selection key, where "Search" matches nothing.
            EXPECT_EQ(app().sidebarSelection()->id, c.alphaSelected ? alpha->id() : zulu->id());
        }
        EXPECT_EQ(app().searchText(), c.searchText);
    }
}

// With no device to choose, the selection must stay on the dashboard rather than become empty.
TEST_F(StartActionsTest, DeviceSelectionWithoutDevicesLeavesTheDashboard)
{
    launchWith({"-StartSelection", "device"});
    app().applyStartNavigation();
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::dashboard());
}

TEST_F(StartActionsTest, ActionsRunOneAndAHalfSecondsApart)
{
    twoDevices();
    launchWith({"-StartAction", "settings,getinfo"});
    app().runStartActions();
    // The wait comes before the first action too: settings runs at 1500 ms and getinfo at 3000 ms,
    // counted from runStartActions.
    scheduler->advance(1499);
    EXPECT_EQ(app().settingsRequest(), 0);
    scheduler->advance(1);
    EXPECT_EQ(app().settingsRequest(), 1);
    EXPECT_FALSE(app().deviceInfoID());
    scheduler->advance(1499);
    EXPECT_FALSE(app().deviceInfoID());
    scheduler->advance(1);
    EXPECT_EQ(app().deviceInfoID(), alpha->id()); // first in label order
}

TEST_F(StartActionsTest, NamesAreExactAndPiecesUntrimmed)
{
    struct Case {
        const char* name;
        QString actions;
        qint64 settings;
        bool inspector; // after the run; shown at first
    };
    // An empty piece between commas is skipped, so "inspector,,inspector" toggles twice and ends
    // where it began. "inspector, settings" splits into "inspector" and " settings"; the second,
    // with its space, is unknown, so the inspector is hidden and the settings count stays 0.
    const QList<Case> cases = {
        {"commas around one action", ",inspector,", 0, false},
        {"two toggles", "inspector,,inspector", 0, true},
        {"letter case counts", "Settings", 0, true},
        {"a space makes another name", "inspector, settings", 0, false},
        {"unknown names are skipped", "frobnicate,settings", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().setShowInspector(true);
        app().setSettingsRequest(0);
        launchWith({"-StartAction", c.actions});
        app().runStartActions();
        // Longer than any list here can take: three pieces at 1.5 s each would be done by 4500 ms.
        scheduler->advance(10000);
        EXPECT_EQ(app().settingsRequest(), c.settings);
        EXPECT_EQ(app().showInspector(), c.inspector);
        // No timer may be left over, or it would run an action in the middle of the next row.
        EXPECT_EQ(scheduler->pending(), 0u);
    }
}

TEST_F(StartActionsTest, ScanRunsTheFirstOnlineDeviceAndASpacedEjectDoesNothing)
{
    twoDevices();
    defaults.set(QStringLiteral("StartVolumeName"), QStringLiteral("alpha"));
    launchWith({"-StartAction", "scan, eject"});
    app().runStartActions();
    scheduler->advance(1500);
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->deviceID(), alpha->id());
    // Passes the moment at 3000 ms when the second piece, " eject" with its space, would have its
    // turn.
    scheduler->advance(5000);
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
    // Checked after the scan has ended, so a scan still running cannot be what held an eject back.
    EXPECT_TRUE(ejects.isEmpty());
    EXPECT_TRUE(app().ejectingDevices().isEmpty());
}

TEST_F(StartActionsTest, TheNextActionWaitsForTheBackup)
{
    auto pending = std::make_shared<QFutureInterface<void>>();
    // Started but not finished, so the future stays open until the test calls reportFinished.
    pending->reportStarted();
    class SlowBackups final : public BackupPort {
    public:
        explicit SlowBackups(std::shared_ptr<QFutureInterface<void>> p) : p_(std::move(p)) {}
        QFuture<void> backUpNow(bool manual) override
        {
            manualCalls += manual ? 1 : 0;
            ++calls;
            // Every call hands out the same future, so the test ends the backup from outside.
            return p_->future();
        }
        std::shared_ptr<QFutureInterface<void>> p_;
        int calls = 0;
        int manualCalls = 0;
    };
    SlowBackups* backups = nullptr;
    state.reset(); // the fixture's, which holds the catalog folder
    AppState::Options o = options();
    o.neighbours.makeBackups = [&](AppState&) {
        auto b = std::make_unique<SlowBackups>(pending);
        // Kept as a bare pointer because the AppState takes ownership; it is good only while that
        // state lives.
        backups = b.get();
        return b;
    };
    state = std::make_unique<AppState>(o);
    launchWith({"-StartAction", "backup,settings"});
    app().runStartActions();
    scheduler->advance(1500);
    ASSERT_NE(backups, nullptr);
    EXPECT_EQ(backups->calls, 1);
    // A backup from the start list is asked for as an automatic one.
    EXPECT_EQ(backups->manualCalls, 0);
    scheduler->advance(5000);
    EXPECT_EQ(app().settingsRequest(), 0);
    pending->reportFinished();
    // The end of the backup is heard through the event loop, and only then does the next 1.5 s
    // wait begin; without this turn the advance below would come too early.
    QCoreApplication::processEvents();
    scheduler->advance(1499);
    EXPECT_EQ(app().settingsRequest(), 0);
    scheduler->advance(1);
    EXPECT_EQ(app().settingsRequest(), 1);
}

TEST_F(StartActionsTest, AddDriveMakesASecondDeviceForACataloguedVolumeAndScansIt)
{
    twoDevices();
    launchWith({"-StartAction", "adddrive", "-StartVolumeName", "alp"});
    app().runStartActions();
    scheduler->advance(1500);
    const QList<Device*> all = app().devices();
    ASSERT_EQ(all.size(), 3);
    Device* added = nullptr;
    // Whatever is neither alpha nor zulu is the new device; "alp" matched the volume "ALPHA",
    // which alpha already has in the catalog.
    for (Device* d : all)
        if (d != alpha && d != zulu)
            added = d;
    ASSERT_NE(added, nullptr);
    // The label comes from the volume, not from the device "Alpha Photos" that already holds it.
    EXPECT_EQ(added->label(), "ALPHA");
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->deviceID(), added->id());
    EXPECT_EQ(app().scans().scans().first()->options(), ScanOptions());
    EXPECT_TRUE(waitUntil([&] { return scansEnded(); }));
}

// A volume is mounted and could be added, so this shows that a missing name does not stand for the
// first volume found.
TEST_F(StartActionsTest, AddDriveWithoutAVolumeNameDoesNothing)
{
    twoDevices();
    launchWith({"-StartAction", "adddrive"});
    app().runStartActions();
    scheduler->advance(1500);
    EXPECT_EQ(app().devices().size(), 2);
    EXPECT_TRUE(app().scans().scans().isEmpty());
}

TEST_F(StartActionsTest, EjectAfterScanWaitsForTheLastScanToEnd)
{
    twoDevices();
    launchWith({"-StartAction", "scan,ejectafterscan", "-StartVolumeName", "alpha"});
    app().runStartActions();
    scheduler->advance(1500); // the scan starts; its end comes through the event loop
    ASSERT_EQ(liveScans(), 1);
    // Reaches 3900 ms: ejectafterscan has had its turn at 3000 ms and 900 ms more, but no event
    // loop has run, so the scan is still live and nothing may be ejected.
    scheduler->advance(1500 + 900);
    EXPECT_TRUE(app().ejectingDevices().isEmpty());
    EXPECT_TRUE(ejects.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
    scheduler->advance(300);
    // The faked eject answers at once, so it may be under way or already through at this point;
    // either is right.
    EXPECT_TRUE(app().ejectingDevices().contains(alpha->id()) || !ejects.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return app().ejectingDevices().isEmpty(); }));
    ASSERT_EQ(ejects.size(), 1);
    EXPECT_EQ(ejects.first().mountPath, mp("alpha"));
    EXPECT_FALSE(ejects.first().force);
}

TEST_F(StartActionsTest, EveryStartRunsTheListAgain)
{
    launchWith({"-StartAction", "settings"});
    // Calls start() and not runStartActions(), which shows that start itself sets the list going,
    // a second time as well.
    app().start();
    scheduler->advance(1500);
    EXPECT_EQ(app().settingsRequest(), 1);
    app().start();
    scheduler->advance(1500);
    EXPECT_EQ(app().settingsRequest(), 2);
}

} // namespace
} // namespace qm
