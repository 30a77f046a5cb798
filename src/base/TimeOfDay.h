#pragma once
// A time of day in minutes since midnight, as the automatic-scan schedule and
// the per-device rules store it. JSON: {"minutes": n}, the key required.
#include <QJsonObject>

#include <optional>

namespace qm {

struct TimeOfDay {
    int minutes = 0;

    QJsonObject toJson() const;
    // Nothing when "minutes" is missing or not a whole number.
    static std::optional<TimeOfDay> fromJson(const QJsonValue& value);

    bool operator==(const TimeOfDay&) const = default;
};

} // namespace qm
