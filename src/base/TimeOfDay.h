#pragma once
// A time of day in minutes since midnight, as the automatic-scan schedule and
// the per-device rules store it. JSON: {"minutes": n}, the key required.
#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <optional>

namespace qm {

struct TimeOfDay {
    int minutes = 0;

    QJsonObject toJson() const;
    // Nothing when "minutes" is missing or not a whole number.
    static std::optional<TimeOfDay> fromJson(const QJsonValue& value);
    // The wall-clock time of `date` in `zone`, in 0 to 1439.
    static TimeOfDay of(const QDateTime& date, const QTimeZone& zone);

    bool operator==(const TimeOfDay&) const = default;
};

} // namespace qm
