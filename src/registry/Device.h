#pragma once
// One catalogued device: a drive, disc, memory card, network share, disk
// image or backup volume. Its volumes and scan runs belong to it: deleting
// the device deletes them. The catalog names a device only by idText().
#include "DeviceKind.h"
#include "RegistryRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

struct RegistryTables;
class ScanRecord;
class VolumeRecord;
struct DeviceInfoRow;

class Device : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::device;

    // A new device: fresh id, first seen now, everything else empty or 0.
    Device(const QString& label, DeviceKind kind);
    ~Device() override;
    RecordType recordType() const override { return type; }

    const QString& label() const { return label_; }
    const QString& kindRaw() const { return kindRaw_; }
    const QString& vendor() const { return vendor_; }
    const QString& model() const { return model_; }
    const QString& serial() const { return serial_; }
    const QString& filesystem() const { return filesystem_; }
    int64_t capacity() const { return capacity_; }
    int64_t usedSpace() const { return usedSpace_; }
    const QDateTime& firstSeen() const { return firstSeen_; }
    const std::optional<QDateTime>& lastSeen() const { return lastSeen_; }
    const std::optional<QDateTime>& lastScanned() const { return lastScanned_; }
    const std::optional<QDateTime>& lastVerified() const { return lastVerified_; }
    const QString& verifySummary() const { return verifySummary_; }
    const QString& notes() const { return notes_; }
    const QStringList& tags() const { return tags_; }
    const QString& location() const { return location_; }
    const QString& caseNumber() const { return caseNumber_; }
    const std::optional<QByteArray>& photoData() const { return photoData_; }
    const QStringList& identityKeys() const { return identityKeys_; }
    const QString& serverShare() const { return serverShare_; }
    const QString& discID() const { return discID_; }
    int64_t connectCount() const { return connectCount_; }
    int64_t itemCount() const { return itemCount_; }
    int64_t totalBytes() const { return totalBytes_; }
    bool isSample() const { return isSample_; }
    const QString& lastMountPath() const { return lastMountPath_; }
    const QString& rulesJSON() const { return rulesJSON_; }

    // Kept by the other side of each relationship (VolumeRecord::setDevice,
    // ScanRecord::setDevice); the order is not defined.
    const QList<VolumeRecord*>& volumes() const { return volumes_; }
    const QList<ScanRecord*>& scans() const { return scans_; }

    void setLabel(const QString& v) { assign(label_, v); }
    void setKindRaw(const QString& v) { assign(kindRaw_, v); }
    void setVendor(const QString& v) { assign(vendor_, v); }
    void setModel(const QString& v) { assign(model_, v); }
    void setSerial(const QString& v) { assign(serial_, v); }
    void setFilesystem(const QString& v) { assign(filesystem_, v); }
    void setCapacity(int64_t v) { assign(capacity_, v); }
    void setUsedSpace(int64_t v) { assign(usedSpace_, v); }
    void setLastSeen(const std::optional<QDateTime>& v) { assign(lastSeen_, v); }
    void setLastScanned(const std::optional<QDateTime>& v) { assign(lastScanned_, v); }
    void setLastVerified(const std::optional<QDateTime>& v) { assign(lastVerified_, v); }
    void setVerifySummary(const QString& v) { assign(verifySummary_, v); }
    void setNotes(const QString& v) { assign(notes_, v); }
    void setTags(const QStringList& v) { assign(tags_, v); }
    void setLocation(const QString& v) { assign(location_, v); }
    void setCaseNumber(const QString& v) { assign(caseNumber_, v); }
    void setPhotoData(const std::optional<QByteArray>& v) { assign(photoData_, v); }
    void setIdentityKeys(const QStringList& v) { assign(identityKeys_, v); }
    void setServerShare(const QString& v) { assign(serverShare_, v); }
    void setDiscID(const QString& v) { assign(discID_, v); }
    void setConnectCount(int64_t v) { assign(connectCount_, v); }
    void setItemCount(int64_t v) { assign(itemCount_, v); }
    void setTotalBytes(int64_t v) { assign(totalBytes_, v); }
    void setIsSample(bool v) { assign(isSample_, v); }
    void setLastMountPath(const QString& v) { assign(lastMountPath_, v); }
    void setRulesJSON(const QString& v) { assign(rulesJSON_, v); }

    // The kind of kindRaw; `other` for a text that names no kind. The stored
    // text is never corrected.
    DeviceKind kind() const;
    // Where to find the device: the location, then "case " and the case
    // number, joined with ", "; empty without either.
    QString locationDescription() const;
    // The scans, latest start first; equal start times keep their order.
    QList<ScanRecord*> sortedScans() const;
    // The flat copy the catalog's device-info mirror keeps; the kind travels
    // as the stored text, unchanged.
    DeviceInfoRow infoRow() const;

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    friend class VolumeRecord;
    friend class ScanRecord;
    explicit Device(const QUuid& id);

    QString label_;
    QString kindRaw_;
    QString vendor_;
    QString model_;
    QString serial_;
    QString filesystem_;
    int64_t capacity_ = 0;
    int64_t usedSpace_ = 0;
    QDateTime firstSeen_;
    std::optional<QDateTime> lastSeen_;
    std::optional<QDateTime> lastScanned_;
    std::optional<QDateTime> lastVerified_;
    QString verifySummary_;
    QString notes_;
    QStringList tags_;
    QString location_;
    QString caseNumber_;
    std::optional<QByteArray> photoData_;
    QStringList identityKeys_;
    QString serverShare_;
    QString discID_;
    int64_t connectCount_ = 0;
    int64_t itemCount_ = 0;
    int64_t totalBytes_ = 0;
    bool isSample_ = false;
    QString lastMountPath_;
    QString rulesJSON_;
    QList<VolumeRecord*> volumes_;
    QList<ScanRecord*> scans_;
};

} // namespace qm
