/*
 * Keeps a volume and its device's volume list in step, on relinking and on destruction.
 */
#include "VolumeRecord.h"

#include "Device.h"

namespace qm {

VolumeRecord::VolumeRecord(const QString& name) : RegistryRecord(QUuid::createUuid()), name_(name) {}

VolumeRecord::VolumeRecord(const QUuid& id) : RegistryRecord(id) {}

VolumeRecord::~VolumeRecord()
{
    if (device_)
        device_->volumes_.removeOne(this);
}

void VolumeRecord::setDevice(Device* device)
{
    // Setting the same device again neither adds a second list entry nor calls touch().
    if (device_ == device)
        return;
    if (device_)
        device_->volumes_.removeOne(this);
    device_ = device;
    if (device_)
        device_->volumes_.append(this);
    touch();
}

} // namespace qm
