#pragma once
// A request to be told of a device's next connect, for the whole device
// (empty volume, path and name) or one item on it. Used up at that connect.
#include "RegistryRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace qm {

struct RegistryTables;
class ConnectionWatch : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::connectionWatch;

    ConnectionWatch(const QUuid& deviceID, const QString& volumeID, const QString& relativePath,
                    const QString& itemName);
    RecordType recordType() const override { return type; }

    const QUuid& deviceID() const { return deviceID_; }
    const QString& volumeID() const { return volumeID_; }
    const QString& relativePath() const { return relativePath_; }
    const QString& itemName() const { return itemName_; }
    const QDateTime& createdAt() const { return createdAt_; }

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    explicit ConnectionWatch(const QUuid& id);

    QUuid deviceID_;
    QString volumeID_;
    QString relativePath_;
    QString itemName_;
    QDateTime createdAt_;
};

} // namespace qm
