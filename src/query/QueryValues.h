#pragma once
// Readers of field-filter values: comparators, yes/no words, numbers with
// units, byte sizes, durations, bit rates, counts, numeric ranges,
// width-by-height dimensions, dates, clock times and weekdays. Pure functions:
// an absent result means the text does not read, and the caller words the
// diagnostic. Content capture also reads attribute texts with splitNumber,
// parseDuration and parseBitrate, so durations are seconds and bit rates
// kilobits per second wherever they are stored.
//
// Dates are read against one instant and one calendar carried by the parse,
// never the clock, so a whole search sees one consistent "now". Instants are
// seconds since 1970.
#include "CalendarSettings.h"
#include "FilterValue.h"
#include "NumberParsers.h" // splitNumber, parseDuration, parseBitrate, shared with content capture

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace qm::QueryValues {

// --- numbers, sizes and media values ---

// The leading comparator (">=", "<=", ">", "<", "=", with "=>" and "=<"
// normalised) and the rest; ("", text) without one. Nothing is trimmed.
std::pair<QString, QString> splitComparator(const QString& text);
std::optional<bool> parseBool(const QString& text);
std::optional<qint64> parseBytes(const QString& text);
std::optional<double> parseCount(const QString& text);
std::optional<NumRange> parseRange(const QString& text, const std::function<std::optional<double>(const QString&)>& read);
std::optional<NumRange> parseSizeRange(const QString& text);
// Width range, then height range.
std::optional<std::pair<NumRange, NumRange>> parseDimensionRanges(const QString& text);

// --- dates, clock times and weekdays ---

std::optional<DateRange> parseDate(const QString& text, double now, const CalendarSettings& calendar);
// One date term without comparator or range: a period word, a relative
// span up to now, a month and year, or a numeric date.
std::optional<DateRange> period(const QString& term, double now, const CalendarSettings& calendar);
// `now` moved back by a count of units ("3 days ago", "2w", "last 6 months").
std::optional<double> relativeAgo(const QString& term, double now, const CalendarSettings& calendar);
// A numeric date with "-" as its only separator, optionally with a time.
std::optional<DateRange> absolute(const QString& text, const CalendarSettings& calendar);
// (year, month) of a normalised term such as "march2024" or "2024mar".
std::optional<std::pair<int, int>> monthYear(const QString& term);
// Weekday numbers, 1 = Sunday ... 7 = Saturday.
std::optional<std::set<int>> parseWeekdays(const QString& text);
struct Clock {
    int minute = 0;        // minute of the day
    bool hourOnly = false; // only an hour was written
    bool operator==(const Clock&) const = default;
};
std::optional<Clock> parseClock(const QString& text);
std::optional<TimeRange> parseTimeRange(const QString& text);

} // namespace qm::QueryValues
