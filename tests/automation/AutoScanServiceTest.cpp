// The automatic scan service with a fake host and clock and a real scan
// queue on a temporary catalog. Scans end only when the main thread hears of
// it, so between passes a scan stays in the state the test left it in.
#include "AutoScanService.h"

#include "ActiveScan.h"
#include "CatalogStore.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "ScanProfile.h"
#include "TempDir.h"
#include "VolumeRecord.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>

#include <map>

namespace qm::test {
namespace {

using Case = ActiveScan::State::Case;

// Runs the automatic scan service pass by pass: a test stores a schedule and device rules, builds
// the service with make(), calls tick(), deviceConnected() or start(), and looks at the queue, the
// offers and the status line. FakeHost passes the service's requests on to a real ScanCoordinator
// over stores in temporary folders. Time and power are plain values that a test sets between
// passes. This scheduler keeps the tasks it is given and runs none of them, so no pass happens
// unless a test asks for it.
class SteppedScheduler final : public Scheduler {
public:
    QDateTime now() const override { return now_; }
    // Delay and context object are ignored, because the tasks are only counted.
    TaskID runAfter(int64_t, QObject*, std::function<void()> task) override
    {
        tasks_[next_] = std::move(task);
        // Returns the key just used: the first task is stored under 1, 1 is returned, and next_ is
        // left at 2.
        return next_++;
    }
    void cancel(TaskID id) override { tasks_.erase(id); }
    size_t pending() const { return tasks_.size(); }

    // Tests set this directly; nothing here moves it on.
    QDateTime now_;

private:
    TaskID next_ = 1;
    std::map<TaskID, std::function<void()>> tasks_;
};

// The service shares this object with the fixture, so a value changed after make() is what the
// next pass reads.
class FakePower final : public PowerSource {
public:
    PowerState powerState() override { return state; }
    bool lowPowerMode() override { return lowPower; }
    PowerState state;
    bool lowPower = false;
};

class FakeHost final : public AutoScanHost {
public:
    FakeHost(ScanCoordinator& queue, Defaults& defaults) : queue_(queue), defaults_(defaults) {}
    QList<Device*> devices() const override { return list; }
    QSet<QUuid> onlineDeviceIDs() const override { return online; }
    QMap<QUuid, QString> volumeMounts() const override { return mounts; }
    ActiveScan* enqueueScan(Device& device, VolumeRecord& volume, const QString& mountPath, const QString& subpath,
                            const std::optional<ScanOptions>& options, bool automatic,
                            std::function<void()> cleanup) override
    {
        // A device whose rules forbid scanning gets null instead of a scan, so callers have to
        // expect that.
        if (!DeviceScanRules::fromJson(device.rulesJSON()).allowScanning)
            return nullptr;
        // The quick profile applies only when the service names no options of its own.
        ScanOptions quick;
        quick.apply(ScanProfile::quick);
        return queue_.enqueue(device, volume, mountPath, subpath, options.value_or(quick), automatic,
                              std::move(cleanup));
    }
    ScanCoordinator& scans() const override { return queue_; }
    void showScanOffer(const QUuid& id, const QString& message) override { offers.append({id, message}); }
    bool isTesting() const override { return testing; }
    Scheduler& scheduler() const override { return *clock; }
    Defaults& defaults() const override { return defaults_; }

    QList<Device*> list; // in label order
    QSet<QUuid> online;
    QMap<QUuid, QString> mounts;
    QList<std::pair<QUuid, QString>> offers;
    bool testing = false;
    // Made together with the host, so the time can be set before the service exists.
    std::shared_ptr<SteppedScheduler> clock = std::make_shared<SteppedScheduler>();

private:
    // Both are references, so the queue and the defaults have to be there for as long as the host
    // is used.
    ScanCoordinator& queue_;
    Defaults& defaults_;
};

// Sets only what happens on connecting; the other rules keep their default values.
QString connectRules(DeviceScanRules::ConnectAction action)
{
    DeviceScanRules rules;
    rules.onConnect = action;
    return rules.json();
}

class AutoScanServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(volumeDir.file("a.txt"), QByteArray("x"));
        store = std::make_unique<CatalogStore>(catalogDir.path());
        registry = std::make_unique<RegistryStore>(catalogDir.path());
        queue = std::make_unique<ScanCoordinator>(*store, *registry);
        // Asked again at each call, so a schedule saved later changes the limit without a new
        // queue.
        queue->maxConcurrent = [this] { return ScanSchedule::load(defaults).maxConcurrentScans; };
        host = std::make_unique<FakeHost>(*queue, defaults);
        // Half a minute past 2:00, the time in a default schedule, so the first pass finds a slot
        // that is due once the schedule is enabled.
        host->clock->now_ = QDateTime(QDate(2025, 1, 6), QTime(2, 0, 30), Qt::UTC);
    }
    void TearDown() override
    {
        // Scans at work still use the queue and the stores, so they get up to 20 seconds to end
        // before those go.
        waitUntil([&] { return allEnded(); }, 20000);
        // The service reaches the queue through the host, so it has to go first.
        service.reset();
        queue.reset();
    }
    // A catalogued, connected device with `volumes` mounted volumes.
    Device* addDevice(const QString& label, int volumes = 1, const QString& rules = {})
    {
        auto* d = new Device(label, DeviceKind::externalSSD);
        d->setRulesJSON(rules);
        registry->insert(d);
        // Volumes are named by number, as "Twin0" and "Twin1", and all are mounted at the same
        // folder, so each scan reads the one file a.txt.
        for (int i = 0; i < volumes; ++i) {
            auto* v = new VolumeRecord(label + QString::number(i));
            v->setDevice(d);
            registry->insert(v);
            host->mounts.insert(v->id(), volumeDir.path());
        }
        EXPECT_TRUE(registry->save());
        // Devices are listed in the order of these calls; the host's list is meant to be in label
        // order, so tests add them that way.
        host->list.append(d);
        host->online.insert(d->id());
        return d;
    }
    void useSchedule(const std::function<void(ScanSchedule&)>& change)
    {
        // Starts from a default schedule, not from the stored one, so a second call does not build
        // on the first.
        ScanSchedule s;
        change(s);
        s.save(defaults);
        // A service that already exists is told as well; one made later finds the saved schedule.
        if (service)
            service->setSchedule(s);
    }
    AutoScanService& make()
    {
        AutoScanService::Options o;
        o.power = power;
        // The same zone as the clock, so that times of day mean the same to the service and to
        // at().
        o.zone = QTimeZone("UTC");
        o.locale = QStringLiteral("en_US");
        service = std::make_unique<AutoScanService>(*host, o);
        return *service;
    }
    QList<ActiveScan*> scansOf(const Device* d)
    {
        QList<ActiveScan*> out;
        for (ActiveScan* s : queue->scans())
            if (s->deviceID() == d->id())
                out.append(s);
        return out;
    }
    // True for an empty queue too, so a wait on it returns at once when nothing was started.
    bool allEnded()
    {
        for (ActiveScan* s : queue->scans())
            if (s->state().isLive())
                return false;
        return true;
    }
    // The day is always 6 January, so a later call may also set the clock back.
    void at(int h, int m) { host->clock->now_ = QDateTime(QDate(2025, 1, 6), QTime(h, m), Qt::UTC); }

    TempDir volumeDir;
    TempDir catalogDir;
    TempDir prefsDir;
    Defaults defaults{prefsDir.file("q.conf")};
    std::unique_ptr<CatalogStore> store;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<ScanCoordinator> queue;
    std::unique_ptr<FakeHost> host;
    std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
    std::unique_ptr<AutoScanService> service;
};

TEST_F(AutoScanServiceTest, limitOfOneStartsTheFirstByLabelAndTheSecondInALaterPass)
{
    useSchedule([](ScanSchedule& s) { s.enabled = true; });
    Device* alpha = addDevice("Alpha");
    Device* beta = addDevice("Beta");
    make().tick();
    ASSERT_EQ(scansOf(alpha).size(), 1);
    EXPECT_TRUE(scansOf(alpha).first()->automatic());
    // The default limit is one scan at a time, and Alpha has taken it.
    EXPECT_TRUE(scansOf(beta).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    // An hour past the slot, Beta is still owed its 2:00 scan and gets it now that Alpha's has
    // ended.
    at(3, 0);
    service->tick();
    EXPECT_EQ(scansOf(beta).size(), 1);
    EXPECT_EQ(scansOf(alpha).size(), 1); // its slot was served
}

TEST_F(AutoScanServiceTest, twoMountedVolumesGiveTwoScansAndOneLastRunEntry)
{
    useSchedule([](ScanSchedule& s) {
        s.enabled = true;
        s.maxConcurrentScans = 2;
    });
    Device* d = addDevice("Twin", 2);
    make().tick();
    EXPECT_EQ(scansOf(d).size(), 2);
    // The last run is kept by device, so two volumes scanned in one pass leave a single entry.
    const QJsonObject runs = defaults.json(AutoScanService::lastRunKey)->object();
    ASSERT_EQ(runs.size(), 1);
    const QString key = runs.keys().first();
    EXPECT_EQ(key.size(), 36);
    // The key is the id in capitals without braces, 36 characters with its hyphens; another
    // spelling would not be found again in stored settings.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(runs.value(key).toDouble(), double(host->clock->now_.toSecsSinceEpoch()));
    EXPECT_EQ(service->lastRun(d->id()), host->clock->now_);
}

TEST_F(AutoScanServiceTest, quietHoursHoldOnlyTheAutomaticScansThisServicePaused)
{
    // The schedule itself is not enabled; the scan below starts from the device's own connect
    // rule.
    useSchedule([](ScanSchedule& s) { s.quietHoursEnabled = true; });
    Device* autoDevice = addDevice("Auto", 1, connectRules(DeviceScanRules::ConnectAction::scan));
    Device* manualDevice = addDevice("Manual");
    // One minute before quiet hours, so the scan may still start.
    at(21, 59);
    make().deviceConnected(*autoDevice);
    ASSERT_EQ(scansOf(autoDevice).size(), 1);
    ActiveScan* automatic = scansOf(autoDevice).first();
    // Room for a second scan, or the manual one would wait in the queue and could not show that
    // quiet hours leave it running.
    queue->maxConcurrent = [] { return int64_t(2); };
    ActiveScan* manual = queue->enqueue(*manualDevice, *manualDevice->volumes().first(), volumeDir.path(), {},
                                        ScanOptions(), false);
    ASSERT_EQ(automatic->state().kind, Case::running);

    at(22, 0);
    service->tick();
    EXPECT_EQ(automatic->state().kind, Case::paused);
    EXPECT_EQ(manual->state().kind, Case::running);
    EXPECT_EQ(service->statusMessage(), "Paused: Quiet hours are active.");

    // Letting the scan go on does not free it for the rest of the night: the next pass inside
    // quiet hours pauses it again.
    queue->resume(automatic); // the user lets it go on
    at(23, 0);
    service->tick();
    EXPECT_EQ(automatic->state().kind, Case::paused);

    // Sets the clock back to the morning of the same day. Quiet hours go by the time of day, and
    // at 7:00 they are over, so the service resumes the scan it had paused.
    at(7, 0);
    service->tick();
    EXPECT_EQ(automatic->state().kind, Case::running);
}

TEST_F(AutoScanServiceTest, aScanTheUserPausedStaysPaused)
{
    useSchedule([](ScanSchedule& s) { s.quietHoursEnabled = true; });
    Device* d = addDevice("Auto", 1, connectRules(DeviceScanRules::ConnectAction::scan));
    // Noon is outside quiet hours, when a pass resumes scans the service paused itself; this one
    // was paused through the queue and must not be taken for one of those.
    at(12, 0);
    make().deviceConnected(*d);
    // Gives null when there is no scan, so the check below fails instead of an index running off
    // the list.
    ActiveScan* scan = scansOf(d).value(0);
    ASSERT_NE(scan, nullptr);
    queue->pause(scan);
    service->tick();
    EXPECT_EQ(scan->state().kind, Case::paused);
}

TEST_F(AutoScanServiceTest, startTwiceMakesOnePairOfTimers)
{
    make().start();
    service->start();
    // The clock never runs or drops a task by itself, so a second pair of timers would make this
    // 4.
    EXPECT_EQ(host->clock->pending(), 2u);
}

TEST_F(AutoScanServiceTest, statusLines)
{
    // The rows also fix which line wins: with the schedule off, power saving is not mentioned. The
    // time in the last row holds U+202F, a narrow no-break space, before AM; a plain space would
    // not compare equal.
    struct Row {
        const char* name;
        std::function<void(ScanSchedule&)> schedule;
        bool lowPower;
        QString expected;
    } rows[] = {
        {"schedule off, power saving on", [](ScanSchedule&) {}, true, "Automatic scanning is off."},
        {"no times", [](ScanSchedule& s) { s.enabled = true; s.times = {}; }, false, "No schedule times selected."},
        {"no weekdays", [](ScanSchedule& s) { s.enabled = true; s.weekdays = {}; }, false,
         "No schedule times selected."},
        {"power saving with the schedule on", [](ScanSchedule& s) { s.enabled = true; }, true,
         "Paused: Low Power Mode is on."},
        {"next scan in en_US", [](ScanSchedule& s) { s.enabled = true; }, false,
         QStringLiteral("Next scheduled scan: Jan 5, 2025, 2:00\u202FAM")},
    };
    // Noon on a Saturday, when that day's 2:00 has passed, so the next slot is Sunday the 5th.
    host->clock->now_ = QDateTime(QDate(2025, 1, 4), QTime(12, 0), Qt::UTC);
    make();
    for (const Row& r : rows) {
        // A fresh schedule for each row, so that emptied times do not carry over into the next
        // one.
        ScanSchedule s;
        r.schedule(s);
        service->setSchedule(s);
        power->lowPower = r.lowPower;
        service->tick();
        EXPECT_EQ(service->statusMessage(), r.expected) << r.name;
    }
}

TEST_F(AutoScanServiceTest, propertiesSignalOnlyRealChanges)
{
    make();
    int schedules = 0, statuses = 0;
    QObject::connect(service.get(), &AutoScanService::scheduleChanged, [&] { ++schedules; });
    QObject::connect(service.get(), &AutoScanService::statusMessageChanged, [&] { ++statuses; });
    // Nothing was stored, so the service already has the default schedule and setting an equal one
    // must be silent.
    service->setSchedule(ScanSchedule());
    service->tick();
    service->tick();
    EXPECT_EQ(schedules, 0);
    // The first pass turns the empty line into a message; the second arrives at the same text and
    // stays silent.
    EXPECT_EQ(statuses, 1);
}

TEST_F(AutoScanServiceTest, anAskDeviceGetsTheBannerEvenInQuietHours)
{
    useSchedule([](ScanSchedule& s) { s.quietHoursEnabled = true; });
    Device* d = addDevice("Shelf Disk", 1, connectRules(DeviceScanRules::ConnectAction::ask));
    at(23, 0);
    make().deviceConnected(*d);
    ASSERT_EQ(host->offers.size(), 1);
    EXPECT_EQ(host->offers.first().first, d->id());
    EXPECT_EQ(host->offers.first().second, "Shelf Disk connected. Scan it now?");
    // The offer only asks and starts no scan, so quiet hours have nothing to hold back.
    EXPECT_TRUE(queue->scans().isEmpty());
}

TEST_F(AutoScanServiceTest, underATestHostNoPassDoesAnything)
{
    useSchedule([](ScanSchedule& s) { s.enabled = true; });
    // A device with a slot due at the clock's 2:00:30, so there would be something to scan if a
    // pass went ahead.
    addDevice("Alpha");
    host->testing = true;
    make().start();
    EXPECT_TRUE(queue->scans().isEmpty());
    EXPECT_TRUE(service->statusMessage().isEmpty());
}

} // namespace
} // namespace qm::test
