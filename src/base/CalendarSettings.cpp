/*
 * Captures the host's zone and locale as plain strings and builds ICU calendars from them on
 * demand. Empty strings are resolved only when a calendar is made, so the result can follow the
 * host.
 */
#include "CalendarSettings.h"

#include "IcuString.h"

#include <QLocale>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace qm {

CalendarSettings CalendarSettings::current()
{
    CalendarSettings settings;
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host)
        host->getID(id);
    settings.timeZoneID = fromIcu(id);
    settings.locale = QLocale::system().name();
    return settings;
}

std::unique_ptr<icu::Calendar> CalendarSettings::makeCalendar() const
{
    // createTimeZone returns a zone even for an unknown id, so the pointer passed on is owned and
    // must be adopted or deleted.
    icu::TimeZone* zone = timeZoneID.isEmpty() ? icu::TimeZone::detectHostTimeZone()
                                               : icu::TimeZone::createTimeZone(toIcu(timeZoneID));
    const icu::Locale loc = locale.isEmpty() ? icu::Locale::getDefault()
                                             : icu::Locale::createCanonical(locale.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone.
    auto cal = std::make_unique<icu::GregorianCalendar>(zone, loc, status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failed status, so it is reset before the GMT and root
        // locale fallback is built.
        status = U_ZERO_ERROR;
        cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(),
                                                       status);
    }
    // A value outside 1 to 7 is ignored and the locale's first day stays.
    if (firstWeekday && *firstWeekday >= 1 && *firstWeekday <= 7)
        cal->setFirstDayOfWeek(UCalendarDaysOfWeek(*firstWeekday));
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return cal;
}

int CalendarSettings::resolvedFirstWeekday() const
{
    UErrorCode status = U_ZERO_ERROR;
    return int(makeCalendar()->getFirstDayOfWeek(status));
}

} // namespace qm
