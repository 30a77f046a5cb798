/*
 * Finds slots by walking day by day away from the reference, building the sorted slots of each day
 * and returning the first one on the wanted side. Both searches share the slot builder and differ
 * in direction and in whether the reference itself counts.
 */
#include "SchedulePolicy.h"

#include <algorithm>

namespace qm::SchedulePolicy {

namespace {

// Nine days always hold a whole week, whichever day the search starts on.
constexpr int searchedDays = 9;

QList<QDateTime> slotsOfDay(const QDateTime& day, const QList<TimeOfDay>& times, const std::set<int>& weekdays,
                            const QTimeZone& zone)
{
    // The date is taken in the given zone, since one instant can fall on different weekdays in two
    // zones.
    const QDate date = day.toTimeZone(zone).date();
    if (!weekdays.contains(weekdayNumber(date)))
        return {};
    // Asks Qt for the day's first instant, because midnight may not exist on a day when the clock
    // moves.
    const QDateTime start = date.startOfDay(zone);
    if (!start.isValid())
        return {};
    QList<int> minutes;
    for (const TimeOfDay& t : times)
        minutes.append(t.minutes);
    // The callers return the first match, so ascending order is required; the list itself may be
    // in any order.
    std::sort(minutes.begin(), minutes.end());
    QList<QDateTime> found;
    for (int m : minutes) {
        const QDateTime slot = start.addSecs(qint64(m) * 60);
        if (slot.isValid())
            found.append(slot);
    }
    return found;
}

} // namespace

int weekdayNumber(const QDate& date)
{
    // Sunday is 7 in Qt: 7 % 7 + 1 = 1. Monday gives 2 and Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

std::optional<QDateTime> nextSlot(const QDateTime& reference, const QList<TimeOfDay>& times,
                                  const std::set<int>& weekdays, const QTimeZone& zone)
{
    if (times.isEmpty() || weekdays.empty())
        return std::nullopt;
    const QDateTime local = reference.toTimeZone(zone);
    for (int d = 0; d < searchedDays; ++d) {
        const QDateTime day = local.addDays(d);
        if (!day.isValid())
            continue;
        // If today is the only chosen weekday and its slot has passed, the match comes at d = 7.
        for (const QDateTime& slot : slotsOfDay(day, times, weekdays, zone))
            if (slot > reference)
                return slot;
    }
    return std::nullopt;
}

std::optional<QDateTime> lastSlot(const QDateTime& reference, const QList<TimeOfDay>& times,
                                  const std::set<int>& weekdays, const QTimeZone& zone)
{
    if (times.isEmpty() || weekdays.empty())
        return std::nullopt;
    const QDateTime local = reference.toTimeZone(zone);
    for (int d = 0; d < searchedDays; ++d) {
        const QDateTime day = local.addDays(-d);
        if (!day.isValid())
            continue;
        const QList<QDateTime> found = slotsOfDay(day, times, weekdays, zone);
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            if (*it <= reference)
                return *it;
    }
    return std::nullopt;
}

} // namespace qm::SchedulePolicy
