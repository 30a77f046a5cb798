#pragma once
// The global settings of automatic scanning, stored as one compact JSON text
// under "scanSchedule". Reading is all or nothing: every one of the fourteen
// keys must be there with its exact JSON type (extra keys are ignored), else
// the whole default schedule applies. A half-read schedule could turn
// scanning on with times the user never chose.
#include "Defaults.h"
#include "TimeOfDay.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace qm {

struct ScanSchedule {
    static inline const QString key = QStringLiteral("scanSchedule");

    bool enabled = false;
    QList<TimeOfDay> times = {TimeOfDay{120}};
    std::set<int> weekdays = {1, 2, 3, 4, 5, 6, 7}; // 1 = Sunday ... 7 = Saturday
    bool scanOnConnect = false;
    bool quietHoursEnabled = false;
    TimeOfDay quietStart{1320};
    TimeOfDay quietEnd{420};
    bool onlyOnACPower = false;
    bool pauseOnLowBattery = false;
    int64_t batteryThresholdPercent = 30;
    bool pauseInLowPowerMode = true;
    int64_t maxConcurrentScans = 1; // below 1 counts as 1
    int64_t minRescanDays = 1;      // below 1: no interval
    bool lowPriority = true;

    // Times compare in order, weekdays as a set.
    bool operator==(const ScanSchedule&) const = default;

    QJsonObject toJson() const;
    static std::optional<ScanSchedule> fromJson(const QJsonObject& object);

    // Never fails and never writes: anything unreadable gives the defaults.
    static ScanSchedule load(const Defaults& defaults = Defaults::shared());
    void save(Defaults& defaults = Defaults::shared()) const;
};

} // namespace qm
