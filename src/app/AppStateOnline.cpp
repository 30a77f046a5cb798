// Which catalogued devices are connected, scans queued on their behalf, and
// what happens when one connects.
#include "AppState.h"

#include "ActiveScan.h"
#include "Device.h"
#include "DeviceRegistration.h"
#include "DeviceScanRules.h"
#include "DriveMonitor.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "VolumeAccess.h"
#include "VolumeRecord.h"

namespace qm {

void AppState::refreshOnlineState()
{
    QSet<QUuid> online;
    QMap<QUuid, QString> mounts;
    QList<DetectedVolume> unknown;
    for (const DetectedVolume& v : monitor_->volumes()) {
        if (const auto known = findRegistered(*container_, v)) {
            online.insert(known->device->id());
            mounts.insert(known->volume->id(), v.mountPath);
        } else {
            unknown.append(v);
        }
    }
    setOnlineDeviceIDs(online);
    setVolumeMounts(mounts);
    setUnknownVolumes(unknown);
}

void AppState::handleConnect(const DetectedVolume& volume)
{
    refreshOnlineState();
    const auto known = findRegistered(*container_, volume);
    if (!known)
        return;
    if (DeviceScanRules::fromJson(known->device->rulesJSON()).ignored)
        return;
    autoScan().deviceConnected(*known->device);
}

ActiveScan* AppState::enqueueScan(Device& device, VolumeRecord& volume, const QString& mountURL,
                                  const QString& subpath, const std::optional<ScanOptions>& options, bool automatic,
                                  std::function<void()> cleanup)
{
    if (!DeviceScanRules::fromJson(device.rulesJSON()).allowScanning)
        return nullptr;
    const QString prepared = VolumeAccess::shared().prepare(volume.id(), mountURL, device.label(), !automatic);
    std::function<void()> done = std::move(cleanup);
    // The coordinator runs clean-ups on the main thread, where the access
    // counts live.
    if (prepared != mountURL) {
        done = [prepared, done = std::move(done)] {
            VolumeAccess::shared().stopAccessing(prepared);
            if (done)
                done();
        };
    }
    return scans_->enqueue(device, volume, prepared, subpath, options.value_or(effectiveOptions(device)), automatic,
                           std::move(done));
}

} // namespace qm
