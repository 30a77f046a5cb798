/*
 * Pure functions on times of day and weekday numbers, with no state: lists and sets come in by
 * value and the changed copy goes back, so a caller must store the result itself.
 */
#include "ScheduleValueRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace qm::ScheduleValueRules {

QList<TimeOfDay> withAddedTime(QList<TimeOfDay> times)
{
    // Starting from hour 1 makes an empty list give 02:00. Minutes are dropped: 08:30 as the
    // latest gives 09:00, and 23:15 gives 23:00.
    int latest = 1;
    if (!times.isEmpty()) {
        latest = times.front().minutes / 60;
        for (const TimeOfDay& t : times)
            latest = std::max(latest, t.minutes / 60);
    }
    times.append(TimeOfDay{std::min(latest + 1, 23) * 60});
    return times;
}

QList<TimeOfDay> withReplacedTime(QList<TimeOfDay> times, qsizetype index, TimeOfDay time)
{
    if (index >= 0 && index < times.size())
        times[index] = time;
    return times;
}

QList<TimeOfDay> sorted(QList<TimeOfDay> times)
{
    std::stable_sort(times.begin(), times.end(),
                     [](const TimeOfDay& a, const TimeOfDay& b) { return a.minutes < b.minutes; });
    return times;
}

QString hourMinuteFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Seconds (with their separator and any fraction) and the zone go.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+([.,]z+)?|\\s*t+"));
    // "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP" becomes "h:mm AP".
    format.remove(seconds);
    return format.trimmed();
}

QTime clockTime(TimeOfDay time)
{
    const int m = std::clamp(time.minutes, 0, 1439);
    return QTime(m / 60, m % 60);
}

TimeOfDay timeOfDay(const QTime& clock)
{
    if (!clock.isValid())
        return TimeOfDay{0};
    return TimeOfDay{std::clamp(clock.hour() * 60 + clock.minute(), 0, 1439)};
}

QList<int> weekdayOrder(Qt::DayOfWeek firstDay)
{
    // Qt counts Monday 1 to Sunday 7. A Monday start gives first = 2 and the order 2, 3, 4, 5, 6,
    // 7, 1.
    const int first = firstDay == Qt::Sunday ? 1 : int(firstDay) + 1;
    QList<int> order;
    for (int i = 0; i < 7; ++i)
        order.append((first + i - 1) % 7 + 1);
    return order;
}

Qt::DayOfWeek qtDay(int weekday)
{
    return weekday == 1 ? Qt::Sunday : Qt::DayOfWeek(weekday - 1);
}

std::set<int> withWeekday(std::set<int> days, int weekday, bool on)
{
    // Switching off the only day left returns the set unchanged.
    if (on)
        days.insert(weekday);
    else if (days.size() >= 2)
        days.erase(weekday);
    return days;
}

} // namespace qm::ScheduleValueRules
