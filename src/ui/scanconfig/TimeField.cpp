/*
 * Shows a bound time of day in a clock field and writes each change back through the binding.
 */
#include "TimeField.h"

#include "ScheduleValueRules.h"

#include <QSignalBlocker>

namespace qm {

TimeField::TimeField(ValueBinding<TimeOfDay> time, QWidget* parent) : QTimeEdit(parent), time_(std::move(time))
{
    setDisplayFormat(ScheduleValueRules::hourMinuteFormat(locale()));
    refresh();
    connect(this, &QTimeEdit::timeChanged, this,
            [this](const QTime& t) { time_.set(ScheduleValueRules::timeOfDay(t)); });
}

void TimeField::refresh()
{
    const QTime shown = ScheduleValueRules::clockTime(time_.get());
    if (time() == shown)
        return;
    // Without this, showing a stored 1500, limited to 23:59, would write 1439 back.
    const QSignalBlocker quiet(this);
    setTime(shown);
}

} // namespace qm
