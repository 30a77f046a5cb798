/*
 * Matches a detected volume to the registry by its identity keys, first against known volumes,
 * then against known devices, and creates only the records that are missing. findOrRegister
 * changes the records in the registry but does not save them; registerVolume adds the save and
 * turns its failure into text. findRegistered does the volume match alone and changes nothing.
 */
#include "DeviceRegistration.h"

#include "Device.h"
#include "DeviceIdentity.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"

namespace qm {

RegisteredVolume findOrRegister(RegistryStore& registry, const DetectedVolume& v)
{
    const QStringList keys = v.identityKeys();
    QList<IdentityCandidate> volumes;
    // Volumes without a device are left out, so a match always leads to a device and t.device is
    // not null below.
    for (VolumeRecord* r : registry.fetch<VolumeRecord>())
        if (r->device())
            volumes.append({r->idText(), r->identityKeys()});
    RegisteredVolume t;
    if (const auto id = DeviceIdentity::match(keys, volumes)) {
        for (VolumeRecord* r : registry.fetch<VolumeRecord>())
            if (r->idText() == *id)
                t.volume = r;
        t.device = t.volume->device();
    } else {
        QList<IdentityCandidate> devices;
        for (Device* d : registry.fetch<Device>())
            devices.append({d->idText(), d->identityKeys()});
        // A new volume can belong to a known device, such as a second partition of a registered
        // disk; then only a volume record is added and isNewDevice stays false.
        if (const auto id = DeviceIdentity::matchDevice(keys, devices)) {
            for (Device* d : registry.fetch<Device>())
                if (d->idText() == *id)
                    t.device = d;
        } else {
            t.device = new Device(v.name, v.kind);
            t.device->setIdentityKeys(keys);
            t.device->setVendor(v.vendor);
            t.device->setModel(v.model);
            t.device->setSerial(v.serial);
            t.device->setFilesystem(v.fsType);
            t.device->setCapacity(v.capacity);
            // Used space is derived: a capacity of 500 with 120 free gives 380. It is set only
            // when the device is created here.
            t.device->setUsedSpace(v.capacity - v.free);
            t.device->setServerShare(v.serverShare);
            // Registering is its first connection, as adding a device is.
            t.device->setConnectCount(1);
            registry.insert(t.device);
            t.isNewDevice = true;
        }
        t.volume = new VolumeRecord(v.name);
        t.volume->setVolumeUUID(v.volumeUUID.value_or(QString()));
        t.volume->setIdentityKeys(keys);
        t.volume->setDevice(t.device);
        registry.insert(t.volume);
    }
    // From here on known and new records are treated alike, since the mount path and free space
    // may differ at each detection. The connect count is not touched for a known device.
    t.volume->setMountPath(v.mountPath);
    t.volume->setFsType(v.fsType);
    t.volume->setCapacity(v.capacity);
    t.volume->setFree(v.free);
    t.device->setLastSeen(RegistryRecord::now());
    t.device->setLastMountPath(v.mountPath);
    return t;
}

std::optional<RegisteredVolume> findRegistered(const RegistryStore& registry, const DetectedVolume& v)
{
    QList<IdentityCandidate> volumes;
    for (VolumeRecord* r : registry.fetch<VolumeRecord>())
        if (r->device())
            volumes.append({r->idText(), r->identityKeys()});
    const auto id = DeviceIdentity::match(v.identityKeys(), volumes);
    if (!id)
        return std::nullopt;
    // The match yields only an id, so the record is looked up again by it; the false says that the
    // device was already registered.
    for (VolumeRecord* r : registry.fetch<VolumeRecord>())
        if (r->idText() == *id)
            return RegisteredVolume{r->device(), r, false};
    return std::nullopt;
}

std::optional<RegisteredVolume> registerVolume(RegistryStore& registry, const DetectedVolume& detected,
                                               QString& failure)
{
    // The records are changed before the save, so the pointers are handed out only once the
    // registry has stored them.
    const RegisteredVolume target = findOrRegister(registry, detected);
    if (!registry.save()) {
        failure = QStringLiteral("could not save the device: ") + registry.lastSaveError();
        return std::nullopt;
    }
    return target;
}

} // namespace qm
