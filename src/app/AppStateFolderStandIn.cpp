/*
 * Notes scan and catalog requests in one process-wide record, a function-local static built on
 * first use; a request keeps the device's id and only whether a volume was given.
 */
#include "AppStateFolderStandIn.h"

#include "AppState.h"
#include "Device.h"

namespace qm {

ScanStandInCalls& scanStandInCalls()
{
    static ScanStandInCalls calls;
    return calls;
}

void AppState::requestScan(Device& device, VolumeRecord* volume, const QString& subpath, bool askOptions)
{
    scanStandInCalls().requestScan.append({device.id(), volume == nullptr, subpath, askOptions});
}

void AppState::scanConnectedDrives()
{
    ++scanStandInCalls().scanConnectedDrives;
}

void AppState::catalogFolder(const QUrl& folder)
{
    scanStandInCalls().catalogFolder.append(folder);
}

} // namespace qm
