#pragma once
// One time of day (the start or the end of quiet hours) as a clock-time
// field; every change is written as it is, with no sorting or limits.
#include "TimeOfDay.h"
#include "ValueBinding.h"

#include <QTimeEdit>

namespace qm {

class TimeField : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(ValueBinding<TimeOfDay> time, QWidget* parent = nullptr);
    void refresh();

private:
    ValueBinding<TimeOfDay> time_;
};

} // namespace qm
