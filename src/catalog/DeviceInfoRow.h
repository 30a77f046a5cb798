#pragma once
// One row of the catalog's copy of the device registry (`device_info`), so
// the catalog file describes the devices whose items it holds even without
// the registry store. Written from the registry; nothing reads it back.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

struct DeviceInfoRow {
    QString id; // the registry's identifier text
    QString label;
    QString kind; // raw value of the device kind
    QString vendor;
    QString model;
    QString serial;
    QString filesystem;
    int64_t capacity = 0;
    int64_t used = 0;
    QString location;
    QString caseNumber;
    QString notes;
    QStringList tags; // stored joined with line feeds
    std::optional<QDateTime> firstSeen;
    std::optional<QDateTime> lastSeen;
    std::optional<QDateTime> lastScanned;
    std::optional<QDateTime> lastVerified;
    QString verifySummary;
    int64_t itemCount = 0;
    int64_t totalBytes = 0;
    bool isSample = false;

    bool operator==(const DeviceInfoRow&) const = default;
};

} // namespace qm
