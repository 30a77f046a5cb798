#pragma once
// One catalogued file or folder the user wants to fetch from a device that may
// be on the shelf. Copied from the catalog row when it is added; afterwards
// only `done` changes, and nothing deletes an entry because its item left the
// catalog. The device is named by its UUID, the volume by the catalog's text.
#include "RegistryRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace qm {

struct RegistryTables;
class WantedEntry : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::wantedEntry;

    // A new open entry, added now.
    WantedEntry(int64_t itemID, const QUuid& deviceID, const QString& volumeID, const QString& relativePath,
                const QString& name, int64_t size, bool isDirectory);
    RecordType recordType() const override { return type; }

    int64_t itemID() const { return itemID_; }
    const QUuid& deviceID() const { return deviceID_; }
    const QString& volumeID() const { return volumeID_; }
    const QString& relativePath() const { return relativePath_; }
    const QString& name() const { return name_; }
    int64_t size() const { return size_; }
    bool isDirectory() const { return isDirectory_; }
    const QDateTime& addedAt() const { return addedAt_; }
    const QString& note() const { return note_; }
    bool done() const { return done_; }

    void setNote(const QString& v) { assign(note_, v); }
    void setDone(bool v) { assign(done_, v); }

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    explicit WantedEntry(const QUuid& id);

    int64_t itemID_ = 0;
    QUuid deviceID_;
    QString volumeID_;
    QString relativePath_;
    QString name_;
    int64_t size_ = 0;
    bool isDirectory_ = false;
    QDateTime addedAt_;
    QString note_;
    bool done_ = false;
};

} // namespace qm
