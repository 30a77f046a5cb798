#pragma once
// The concrete instants ("slots") at which a list of times of day falls on a
// set of weekdays, near a reference instant, in an explicit time zone. A slot
// is the start of its day plus the time's minutes as elapsed time, so on a
// day on which the clock moves a 02:00 slot may read 03:00 on the wall
// clock; and a stored time past 23:59 still belongs to the day it counts
// from. Weekdays count Sunday as 1, as the schedule stores them.
#include "TimeOfDay.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>
#include <set>

namespace qm::SchedulePolicy {

// The earliest slot strictly after `reference`.
std::optional<QDateTime> nextSlot(const QDateTime& reference, const QList<TimeOfDay>& times,
                                  const std::set<int>& weekdays, const QTimeZone& zone);
// The latest slot at or before `reference`.
std::optional<QDateTime> lastSlot(const QDateTime& reference, const QList<TimeOfDay>& times,
                                  const std::set<int>& weekdays, const QTimeZone& zone);

// Sunday 1 ... Saturday 7 (Qt counts Monday as 1).
int weekdayNumber(const QDate& date);

} // namespace qm::SchedulePolicy
