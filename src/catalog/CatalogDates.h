#pragma once
// Dates in the catalog are REAL seconds since 1970 (UTC); in memory they are
// QDateTime in UTC, to the millisecond. These two conversions are the only
// place where one becomes the other, so every reader and writer rounds the
// same way.
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace qm::CatalogDates {

// Far beyond any real date, but well inside what QDateTime and a 64-bit
// millisecond count can hold; a damaged value is clamped to it.
inline constexpr double maxSeconds = 1.0e14;

inline QDateTime fromSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = seconds > 0 ? maxSeconds : -maxSeconds;
    seconds = std::fmax(-maxSeconds, std::fmin(maxSeconds, seconds));
    // QTimeZone::utc() builds a new zone object on every call, and a page
    // of rows reads several dates per row: the zone is made once and shared.
    static const QTimeZone utc = QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), utc);
}

inline double toSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

inline std::optional<double> toSeconds(const std::optional<QDateTime>& date)
{
    if (!date)
        return std::nullopt;
    return toSeconds(*date);
}

} // namespace qm::CatalogDates
