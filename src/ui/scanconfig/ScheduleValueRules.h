#pragma once
// What the schedule value editors do to the values they are bound to, apart
// from any widget: adding and changing times of day, the order of the
// weekday buttons, and switching a weekday. Weekdays are numbered as the
// schedule stores them, 1 = Sunday to 7 = Saturday, whatever the locale's
// first day of the week.
#include "TimeOfDay.h"

#include <QList>
#include <QLocale>
#include <QTime>

#include <set>

namespace qm::ScheduleValueRules {

// One hour after the latest hour in the list (02:00 for an empty list), at
// most 23:00, appended without sorting.
QList<TimeOfDay> withAddedTime(QList<TimeOfDay> times);
// The time at `index` replaced; the list unchanged when the index is out of range.
QList<TimeOfDay> withReplacedTime(QList<TimeOfDay> times, qsizetype index, TimeOfDay time);
// Ascending by minutes; equal times stay, nothing is removed.
QList<TimeOfDay> sorted(QList<TimeOfDay> times);

// Clock time and stored minutes, both ways; a stored value outside one day
// is limited to 0 to 1439 first.
QTime clockTime(TimeOfDay time);
TimeOfDay timeOfDay(const QTime& clock);
// The locale's short time format with hours and minutes only: some
// locales' short format (C's, for one) carries seconds, which a schedule
// does not have.
QString hourMinuteFormat(const QLocale& locale);

// The stored weekday numbers in the order of the locale's week.
QList<int> weekdayOrder(Qt::DayOfWeek firstDay);
// Qt's day of the week for a stored weekday number.
Qt::DayOfWeek qtDay(int weekday);
// Switching on inserts the day; switching off removes it unless it is the
// last one left.
std::set<int> withWeekday(std::set<int> days, int weekday, bool on);

} // namespace qm::ScheduleValueRules
