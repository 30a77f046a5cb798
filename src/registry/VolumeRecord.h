#pragma once
// One volume of a device, remembered so that it is recognised when it is
// mounted again. Its idText() is the volume identifier of the catalog.
#include "RegistryRecord.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct RegistryTables;
class Device;

class VolumeRecord : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::volumeRecord;

    explicit VolumeRecord(const QString& name);
    ~VolumeRecord() override;
    RecordType recordType() const override { return type; }

    const QString& name() const { return name_; }
    const QString& volumeUUID() const { return volumeUUID_; }
    const QString& mountPath() const { return mountPath_; }
    const QString& fsType() const { return fsType_; }
    int64_t capacity() const { return capacity_; }
    int64_t free() const { return free_; }
    const QStringList& identityKeys() const { return identityKeys_; }
    Device* device() const { return device_; }

    void setVolumeUUID(const QString& v) { assign(volumeUUID_, v); }
    void setMountPath(const QString& v) { assign(mountPath_, v); }
    void setFsType(const QString& v) { assign(fsType_, v); }
    void setCapacity(int64_t v) { assign(capacity_, v); }
    void setFree(int64_t v) { assign(free_, v); }
    void setIdentityKeys(const QStringList& v) { assign(identityKeys_, v); }
    // The one way to link a volume: it then shows in the device's volumes.
    void setDevice(Device* device);

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    friend class Device;
    explicit VolumeRecord(const QUuid& id);

    QString name_;
    QString volumeUUID_;
    QString mountPath_;
    QString fsType_;
    int64_t capacity_ = 0;
    int64_t free_ = 0;
    QStringList identityKeys_;
    Device* device_ = nullptr;
};

} // namespace qm
