#pragma once
// A plain copy of one registry device and its volumes, taken on the main
// thread (the only place registry records may be read) so that the export
// itself can run on any thread. The volumes are already the seven-member
// objects the JSON document carries; a volume's mount path is left out.
#include "JsonText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

class Device;

struct DeviceExportInfo {
    QString id; // upper-case UUID text, as the catalog's items name the device
    QString label;
    QString kind; // the stored kind text, unchanged
    QString vendor;
    QString model;
    QString serial;
    QString filesystem;
    int64_t capacity = 0;
    int64_t usedSpace = 0;
    QString notes;
    QStringList tags;
    QString location;
    QString caseNumber;
    QStringList identityKeys;
    QString serverShare;
    QString discID;
    QList<JsonValue::Object> volumes; // in the order the device lists them

    // Main thread only.
    static DeviceExportInfo from(const Device& device);

    // The device object of the JSON document, without its items.
    JsonValue::Object jsonObject() const;

    bool operator==(const DeviceExportInfo&) const = default;
};

} // namespace qm
