#pragma once
// One device's own overrides of how and when it is scanned, stored as JSON
// text in the device record. The empty text means all defaults, and so does
// any text that does not decode completely: a damaged or foreign text never
// yields a half-read mixture of rules.
#include "HashMode.h"
#include "ScanOptions.h"
#include "ScanProfile.h"
#include "TimeOfDay.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace qm {

struct DeviceScanRules {
    enum class ConnectAction { inherit, scan, ask, never };
    enum class ScheduleMode { inherit, disabled, custom };

    bool ignored = false;
    bool allowScanning = true;
    ConnectAction onConnect = ConnectAction::inherit;
    ScheduleMode scheduleMode = ScheduleMode::inherit;
    QList<TimeOfDay> customTimes = {TimeOfDay{180}};
    std::set<int> customWeekdays = {1, 2, 3, 4, 5, 6, 7}; // 1 = Sunday ... 7 = Saturday
    std::optional<int64_t> minRescanDays;
    QStringList excludePatterns;
    std::optional<ScanProfile> profile;
    std::optional<HashMode> hashMode;
    std::optional<bool> extractMetadata;
    std::optional<bool> generateThumbnails;
    std::optional<bool> indexContent;
    std::optional<bool> classifyImages;
    std::optional<bool> semanticSearch;

    // The rules of a stored text; the defaults when it does not decode.
    static DeviceScanRules fromJson(const QString& json);
    // Compact JSON, or "" for the defaults (so a device without own rules
    // stores nothing).
    QString json() const;

    // The options of a scan of this device: the profile and switch overrides
    // laid over `options`, extra patterns appended without duplicates.
    ScanOptions apply(const ScanOptions& options) const;

    bool operator==(const DeviceScanRules&) const = default;
};

namespace ConnectActions {
QList<DeviceScanRules::ConnectAction> allCases();
QString toRaw(DeviceScanRules::ConnectAction a);
std::optional<DeviceScanRules::ConnectAction> fromRaw(const QString& raw);
} // namespace ConnectActions

namespace ScheduleModes {
QList<DeviceScanRules::ScheduleMode> allCases();
QString toRaw(DeviceScanRules::ScheduleMode m);
std::optional<DeviceScanRules::ScheduleMode> fromRaw(const QString& raw);
} // namespace ScheduleModes

} // namespace qm
