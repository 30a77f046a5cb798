/*
 * Converts minutes since midnight to and from JSON and reads them off a clock in a given zone;
 * fromJson() takes any whole number that fits an int, while of() stays within one day.
 */
#include "TimeOfDay.h"

#include <QJsonValue>

#include <algorithm>
#include <limits>

namespace qm {

QJsonObject TimeOfDay::toJson() const
{
    return QJsonObject{{QStringLiteral("minutes"), minutes}};
}

std::optional<TimeOfDay> TimeOfDay::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue m = value.toObject().value(QLatin1String("minutes"));
    // toInteger() returns its default for a number that is not whole, so two different defaults
    // expose it: 7.5 gives 0 and 1.
    const qint64 a = m.toInteger(0);
    const qint64 b = m.toInteger(1);
    if (!m.isDouble() || a != b || a < std::numeric_limits<int>::min() || a > std::numeric_limits<int>::max())
        return std::nullopt;
    return TimeOfDay{int(a)};
}

TimeOfDay TimeOfDay::of(const QDateTime& date, const QTimeZone& zone)
{
    const QTime t = date.toTimeZone(zone).time();
    const int m = t.isValid() ? t.hour() * 60 + t.minute() : 0;
    return TimeOfDay{std::clamp(m, 0, 1439)};
}

} // namespace qm
