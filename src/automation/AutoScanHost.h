#pragma once
// What the automatic scan service asks of the application core: the devices
// and which of them are connected where, the one scan queue and the way
// scans are put on it (which prepares access to the volume and applies the
// device's effective options), the connect banner, the clock and the
// preferences. Kept this narrow so that the service can be tested with a
// small fake and without the whole application.
#include "ScanOptions.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qm {

class ActiveScan;
class Defaults;
class Device;
class ScanCoordinator;
class Scheduler;
class VolumeRecord;

class AutoScanHost {
public:
    virtual ~AutoScanHost() = default;

    // Every catalogued device, by label as people sort names.
    virtual QList<Device*> devices() const = 0;
    virtual QSet<QUuid> onlineDeviceIDs() const = 0;
    // Catalogued volume id -> where it is mounted now.
    virtual QMap<QUuid, QString> volumeMounts() const = 0;
    // Null when the device's rules do not allow scanning; `options` absent
    // means the device's effective options.
    virtual ActiveScan* enqueueScan(Device& device, VolumeRecord& volume, const QString& mountPath,
                                    const QString& subpath, const std::optional<ScanOptions>& options,
                                    bool automatic, std::function<void()> cleanup) = 0;
    virtual ScanCoordinator& scans() const = 0;
    // A banner offering a scan of the device.
    virtual void showScanOffer(const QUuid& deviceID, const QString& message) = 0;
    // Under a test host nothing is scanned on its own.
    virtual bool isTesting() const = 0;
    virtual Scheduler& scheduler() const = 0;
    virtual Defaults& defaults() const = 0;
};

} // namespace qm
