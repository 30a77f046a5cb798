#pragma once
// AppState on a catalog folder of the test's own with time, the desktop and
// the drive monitor faked, for the suites of what is mounted, connects, item
// actions and device management; plus stand-ins for the automatic scans,
// backups and the importer that record what they were asked.
#include "AppFakes.h"

#include "AppState.h"
#include "Defaults.h"
#include "Device.h"
#include "DriveMonitor.h"
#include "RegistryStore.h"
#include "TempDir.h"
#include "VolumeRecord.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace qm::test {

// Holds plain pointers to the fixture's switch and list, so both must outlive it.
class RecordingAutoScan final : public AutoScanPort {
public:
    explicit RecordingAutoScan(AppState& app, bool* ask, QStringList* connected)
        : app_(app), ask_(ask), connected_(connected)
    {
    }
    void deviceConnected(Device& d) override
    {
        // Recorded before the switch is tested, so a connect shows up in the list even when no
        // banner is raised.
        connected_->append(d.label());
        // Read through the pointer on each connect, so a test may change the switch after the
        // AppState exists.
        if (*ask_) {
            ConnectionBanner b;
            b.deviceID = d.id();
            b.message = d.label() + QStringLiteral(" connected. Scan it now?");
            b.offersRescan = true;
            app_.setBanner(b);
        }
    }

private:
    AppState& app_;
    bool* ask_;
    QStringList* connected_;
};

// Logs the manual flag of each call in order and answers with a finished future, so no backup work
// is ever waited for.
class RecordingBackups final : public BackupPort {
public:
    explicit RecordingBackups(QList<bool>* calls) : calls_(calls) {}
    QFuture<void> backUpNow(bool manual) override
    {
        calls_->append(manual);
        return QtFuture::makeReadyFuture();
    }

private:
    QList<bool>* calls_;
};

class FakeImporter final : public ImportPort {
public:
    QFuture<std::pair<int64_t, int64_t>> importJSON(const QString& path, AppState&) override
    {
        // The path is noted first, so failed imports are recorded too.
        paths << path;
        // With a failure set, the future carries a std::runtime_error with that text, which is
        // thrown when the caller takes the result.
        if (failure)
            return QtFuture::makeExceptionalFuture<std::pair<int64_t, int64_t>>(
                std::make_exception_ptr(std::runtime_error(failure->toStdString())));
        return QtFuture::makeReadyFuture(result);
    }
    // Six sample devices, once.
    QFuture<void> generateSampleData(AppState& app) override
    {
        // Counts calls, not devices made: a second call raises it to 2 but adds nothing while a
        // sample device is still in the container.
        ++generated;
        const QList<Device*> all = app.container().fetch<Device>();
        if (std::none_of(all.cbegin(), all.cend(), [](const Device* d) { return d->isSample(); })) {
            for (int i = 0; i < 6; ++i) {
                auto* d = new Device(QStringLiteral("Sample %1").arg(i), DeviceKind::externalHDD);
                d->setIsSample(true);
                app.container().insert(d);
            }
            app.container().save();
        }
        return QtFuture::makeReadyFuture();
    }

    // What a successful import answers; set it, or `failure`, before the import is called.
    std::pair<int64_t, int64_t> result{0, 0};
    std::optional<QString> failure;
    QStringList paths;
    int generated = 0;
};

// A mounted volume; its keys follow from the fields set (a "uuid:" key from
// `uuid`, a "weak:" key when there is no strong one).
inline DetectedVolume mounted(const QString& name, const QString& mountPath, const QString& uuid = {},
                              int64_t capacity = 1000, int64_t free = 400)
{
    DetectedVolume v;
    v.name = name;
    v.mountPath = mountPath;
    // An empty uuid leaves the field untouched instead of storing an empty string, which is how a
    // test gets a volume with only a weak key.
    if (!uuid.isEmpty())
        v.volumeUUID = uuid;
    v.fsType = QStringLiteral("ext4");
    v.capacity = capacity;
    v.free = free;
    v.kind = DeviceKind::externalHDD;
    return v;
}

class AppCoreFixture : public ::testing::Test {
protected:
    // The scheduler, desktop and importer are shared, so the test drives the same objects the
    // AppState uses. Defaults, the switch and the two lists are passed as raw pointers into the
    // fixture.
    AppState::Options options()
    {
        AppState::Options o;
        o.directory = folder;
        o.testHost = false;
        o.defaults = &defaults;
        o.scheduler = scheduler;
        o.desktop = desktop;
        o.notificationBus = notificationBus;
        o.makeMonitor = [] { return fixedMonitor(); };
        o.neighbours.makeAutoScan = [this](AppState& app) {
            return std::make_unique<RecordingAutoScan>(app, &askOnConnect, &autoScanConnects);
        };
        o.neighbours.makeBackups = [this](AppState&) { return std::make_unique<RecordingBackups>(&backupCalls); };
        o.neighbours.importer = importer;
        return o;
    }
    AppState& app()
    {
        // Options are read only at this point, so replacing a fake such as `desktop` must happen
        // before the first call. Resetting `state` makes the next call open a fresh AppState on
        // the same folder.
        if (!state)
            state = std::make_unique<AppState>(options());
        return *state;
    }
    void mount(const QList<DetectedVolume>& volumes) { app().monitor().setVolumes(volumes); }

    // A device with one volume record holding the given keys.
    std::pair<Device*, VolumeRecord*> catalogued(const QString& label, const QStringList& keys,
                                                 const QString& mountPath = {})
    {
        // Device and record are both inserted before they are linked, and one save covers the two.
        // Unlike addDevice, this leaves the window's device cache as it was. A failed save marks
        // the test as failed but does not stop it.
        auto* d = new Device(label, DeviceKind::externalHDD);
        auto* r = new VolumeRecord(label);
        r->setIdentityKeys(keys);
        r->setMountPath(mountPath);
        app().container().insert(d);
        app().container().insert(r);
        r->setDevice(d);
        EXPECT_TRUE(app().container().save());
        return {d, r};
    }

    // A registry device without volumes, in the window's device cache.
    Device* addDevice(const QString& label, DeviceKind kind = DeviceKind::externalHDD, const QString& location = {})
    {
        auto* d = new Device(label, kind);
        d->setLocation(location);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }

    // Declared first because the folder and settings paths below are built from it; members are
    // initialised in this order.
    TempDir dir;
    QString folder = dir.file(QStringLiteral("Catalog"));
    Defaults defaults{dir.file(QStringLiteral("settings.conf"))};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<Desktop> desktop = std::make_shared<FakeDesktop>();
    // Attaches to a connection name without opening a bus, so with no connection registered under
    // that name it stays disconnected.
    QDBusConnection notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
    std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
    bool askOnConnect = false;
    QStringList autoScanConnects;
    QList<bool> backupCalls;
    // Kept last so that it is destroyed first, while the defaults, switch and lists it points to
    // are still alive.
    std::unique_ptr<AppState> state;
};

} // namespace qm::test
