// The automatic scans inside the application core: a drive the monitor
// reports is online for the next pass, and a connect reaches the service.
#include "AppFakes.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "AutoScanLink.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceRegistration.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "ScanSchedule.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Builds a real AppState around a fake desktop, a manual clock and a monitor that reports one
// fixed volume, then checks that the automatic scan service is wired into it. SetUp saves a
// schedule that is already due and registers the volume as a device. The tests then either start
// the application and advance the clock by one pass, or hand it a connect directly. The clock
// moves only when a test advances it, so no pass comes early.
class AutoScanWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(volumeDir.file(QStringLiteral("a.txt")), QByteArray("x"));
        volume.mountPath = volumeDir.path();
        volume.name = QStringLiteral("Shelf");
        volume.volumeUUID = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
        ScanSchedule s;
        s.enabled = true;
        s.times = {TimeOfDay{11 * 60}}; // the fake clock starts at 12:00
        s.save(defaults);
        AppState::Options o;
        o.directory = dir.file(QStringLiteral("Catalog"));
        o.testHost = false;
        o.headless = true;
        o.defaults = &defaults;
        o.scheduler = scheduler;
        o.desktop = std::make_shared<test::FakeDesktop>();
        o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
        // The factory captures its own copy, so later changes to the fixture's volume do not reach
        // the monitor.
        const DetectedVolume v = volume;
        o.makeMonitor = [v] { return test::fixedMonitor({v}); };
        state = std::make_unique<AppState>(o);
        QString failure;
        const auto registered = registerVolume(state->container(), volume, failure);
        ASSERT_TRUE(registered) << failure.toStdString();
        device = registered->device;
    }
    void TearDown() override
    {
        // A scan started by a test may still be reading volumeDir. It gets up to 20 seconds to end
        // before the application that runs it is destroyed.
        test::waitUntil([&] {
            for (ActiveScan* s : state->scans().scans())
                if (s->state().isLive())
                    return false;
            return true;
        }, 20000);
        state.reset();
    }

    test::TempDir dir;
    test::TempDir volumeDir;
    Defaults defaults{dir.file(QStringLiteral("settings.conf"))};
    std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
    DetectedVolume volume;
    std::unique_ptr<AppState> state;
    Device* device = nullptr;
};

TEST_F(AutoScanWiring, aDueDeviceTheMonitorReportsIsScannedByThePass)
{
    state->start();
    ASSERT_TRUE(test::waitUntil([&] { return state->onlineDeviceIDs().contains(device->id()); }));
    EXPECT_TRUE(state->scans().scans().isEmpty()); // the first pass ran before the drive was known
    // Being online starts nothing by itself; the scan begins when the next pass finds the device
    // both due and online.
    scheduler->advance(AutoScanService::passIntervalMs);
    ASSERT_EQ(state->scans().scans().size(), 1);
    ActiveScan* scan = state->scans().scans().first();
    EXPECT_EQ(scan->deviceID(), device->id());
    EXPECT_TRUE(scan->automatic());
    EXPECT_TRUE(scan->options().lowPriority);
    auto* link = dynamic_cast<AutoScanLink*>(&state->autoScan());
    // Fatal on purpose, since link is dereferenced next. Null would mean that autoScan() is some
    // other implementation.
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->service().isStarted());
    EXPECT_EQ(state->scans().maxConcurrent(), 1);
}

TEST_F(AutoScanWiring, anAskDeviceConnectingShowsTheBanner)
{
    DeviceScanRules rules;
    rules.onConnect = DeviceScanRules::ConnectAction::ask;
    device->setRulesJSON(rules.json());
    // The rule is stored before the connect. The application is not started here, so the banner
    // comes from handleConnect alone.
    ASSERT_TRUE(state->container().save());
    state->handleConnect(volume);
    ASSERT_TRUE(state->banner().has_value());
    EXPECT_EQ(state->banner()->deviceID, device->id());
    EXPECT_EQ(state->banner()->message, QStringLiteral("Shelf connected. Scan it now?"));
    EXPECT_TRUE(state->banner()->offersRescan);
}

} // namespace
} // namespace qm
