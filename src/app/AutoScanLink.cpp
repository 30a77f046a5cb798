/*
 * Joins the automatic scan service to the application core by forwarding calls in both directions.
 * Starts and device connections go from the core to the service, while the service's questions
 * about devices, mounts and scans come back through this object to AppState. The link owns the
 * service and only refers to the AppState, which must outlive it.
 */
#include "AutoScanLink.h"

#include "AppState.h"
#include "ScanSchedule.h"

namespace qm {

std::unique_ptr<AutoScanPort> makeAutoScanService(AppState& app)
{
    return std::make_unique<AutoScanLink>(app);
}

ScheduleLimits loadScanSchedule(Defaults& defaults)
{
    const ScanSchedule schedule = ScanSchedule::load(defaults);
    return ScheduleLimits{schedule.maxConcurrentScans, schedule.lowPriority};
}

// app_ is declared before service_, so it is already set when the service receives this object as
// its host.
AutoScanLink::AutoScanLink(AppState& app, AutoScanService::Options options)
    : app_(app), service_(std::make_unique<AutoScanService>(*this, std::move(options)))
{
}

void AutoScanLink::start()
{
    service_->start();
}

void AutoScanLink::deviceConnected(Device& device)
{
    service_->deviceConnected(device);
}

QList<Device*> AutoScanLink::devices() const
{
    return app_.devices();
}

QSet<QUuid> AutoScanLink::onlineDeviceIDs() const
{
    return app_.onlineDeviceIDs();
}

QMap<QUuid, QString> AutoScanLink::volumeMounts() const
{
    return app_.volumeMounts();
}

ActiveScan* AutoScanLink::enqueueScan(Device& device, VolumeRecord& volume, const QString& mountPath,
                                      const QString& subpath, const std::optional<ScanOptions>& options,
                                      bool automatic, std::function<void()> cleanup)
{
    return app_.enqueueScan(device, volume, mountPath, subpath, options, automatic, std::move(cleanup));
}

ScanCoordinator& AutoScanLink::scans() const
{
    return app_.scans();
}

void AutoScanLink::showScanOffer(const QUuid& deviceID, const QString& message)
{
    // Each banner gets a fresh id, so repeating the same offer for a device still notifies.
    // volumeID stays empty, as the offer names only a device.
    ConnectionBanner banner;
    banner.deviceID = deviceID;
    banner.message = message;
    banner.offersRescan = true;
    app_.setBanner(banner);
}

bool AutoScanLink::isTesting() const
{
    return app_.isTesting();
}

Scheduler& AutoScanLink::scheduler() const
{
    return app_.scheduler();
}

Defaults& AutoScanLink::defaults() const
{
    return app_.defaults();
}

} // namespace qm
