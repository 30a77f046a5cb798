// Scans somebody asked for: of one device (at once or after the options
// sheet), of every connected drive, and the one the options sheet started.
// Every refusal is an alert; automatic scans do not come through here.
#include "AppState.h"

#include "ActiveScan.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "VolumeRecord.h"

#include <algorithm>

namespace qm {

QList<VolumeRecord*> AppState::volumesOf(const Device& device) const
{
    // The relationship keeps no order; the registry's creation order is stable.
    return container_->fetch<VolumeRecord>([&](const VolumeRecord& r) { return r.device() == &device; });
}

bool AppState::requestScan(Device& device, VolumeRecord* volume, const QString& subpath, bool askOptions)
{
    if (!volume)
        volume = pickOnlineVolume(device);
    const auto mount = volume ? volumeMounts_.constFind(volume->id()) : volumeMounts_.cend();
    if (!volume || mount == volumeMounts_.cend()) {
        setAlert(AlertInfo(QStringLiteral("Device is offline"),
                           QStringLiteral("Connect \"") + device.label() + QStringLiteral("\" to scan it.")));
        return false;
    }
    if (askOptions) {
        // The rules and access are looked at once the user starts the scan.
        ScanRequest request;
        request.deviceID = device.id();
        request.volumeID = volume->id();
        request.subpath = subpath;
        request.mountPath = *mount;
        setScanOptionsRequest(request);
        return true;
    }
    return enqueueScan(device, *volume, *mount, subpath, std::nullopt, false) != nullptr;
}

void AppState::scanConnectedDrives()
{
    int enqueued = 0;
    const QList<ActiveScan*>& live = scans_->scans();
    for (Device* d : devices()) {
        if (!onlineDeviceIDs_.contains(d->id()))
            continue;
        const bool busy = std::any_of(live.cbegin(), live.cend(), [&](const ActiveScan* s) {
            return s->deviceID() == d->id() && s->state().isLive();
        });
        if (busy)
            continue;
        const DeviceScanRules rules = DeviceScanRules::fromJson(d->rulesJSON());
        if (!rules.allowScanning || rules.ignored)
            continue;
        for (VolumeRecord* r : volumesOf(*d)) {
            const auto mount = volumeMounts_.constFind(r->id());
            if (mount == volumeMounts_.cend())
                continue;
            enqueueScan(*d, *r, *mount, QString(), std::nullopt, false);
            ++enqueued;
        }
    }
    if (enqueued > 0)
        return;
    if (!unknownVolumes_.isEmpty()) {
        setNewVolumePrompt(unknownVolumes_.first());
        return;
    }
    setAlert(AlertInfo(QStringLiteral("No connected drives"),
                       QStringLiteral("No cataloged drive is currently connected. Add a drive from the Dashboard "
                                      "or connect one.")));
}

void AppState::startRequestedScan(const ScanRequest& request, const ScanOptions& options)
{
    Device* d = device(request.deviceID);
    if (!d)
        return;
    const QList<VolumeRecord*> volumes = volumesOf(*d);
    const auto volume = std::find_if(volumes.cbegin(), volumes.cend(),
                                     [&](const VolumeRecord* r) { return r->id() == request.volumeID; });
    if (volume == volumes.cend())
        return;
    std::function<void()> cleanup;
    if (request.cleanup && *request.cleanup)
        cleanup = [action = request.cleanup] { (*action)(); };
    // The mount path as it was when the sheet opened; nothing reads it again.
    enqueueScan(*d, **volume, request.mountPath, request.subpath, options, false, std::move(cleanup));
}

} // namespace qm
