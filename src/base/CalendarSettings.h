#pragma once
// The calendar in which dates typed by the user are read: a time zone, a
// locale and, when the user chose one, the first day of the week. It is a
// plain value so that one search can carry it from the main thread to the
// search queue by copy. ICU calendars are not safe to share between threads,
// so every reader makes its own calendar from the value with makeCalendar()
// and drops it when done; nothing here holds an ICU object.
//
// Points in time across the query language are seconds since 1970 (UTC), the
// same numbers the catalog stores in its date columns.
#include <QString>

#include <unicode/uversion.h>

#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace qm {

struct CalendarSettings {
    // An IANA zone id such as "Europe/Berlin"; empty means the host's zone at
    // the moment a calendar is made.
    QString timeZoneID;
    // An ICU locale id such as "en_US"; empty means ICU's default locale.
    QString locale;
    // 1 = Sunday ... 7 = Saturday; absent means the locale's own first day.
    std::optional<int> firstWeekday;

    bool operator==(const CalendarSettings&) const = default;

    // The host's zone and the user's locale, with the locale's first weekday.
    static CalendarSettings current();

    // A fresh Gregorian calendar for this value, never null. Day starts that
    // fall into a skipped hour resolve to the first valid instant after it,
    // and a repeated wall time resolves to its first occurrence, so the start
    // of a day is always the earliest instant of that day.
    std::unique_ptr<icu::Calendar> makeCalendar() const;

    // The weekday a week starts on in this calendar (1 = Sunday).
    int resolvedFirstWeekday() const;
};

} // namespace qm
