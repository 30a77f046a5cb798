/*
 * Gives each task its own single-shot QTimer, parented to owner_ and listed in timers_ under its
 * id until it fires or is cancelled. Both ways out take the entry from timers_ first, so a later
 * cancel() of that id finds nothing.
 */
#include "Scheduler.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace qm {

TimerScheduler::TimerScheduler() = default;

TimerScheduler::~TimerScheduler() = default; // the timers die with owner_

QDateTime TimerScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Scheduler::TaskID TimerScheduler::runAfter(int64_t delayMs, QObject* context, std::function<void()> task)
{
    const TaskID id = next_++;
    auto* timer = new QTimer(&owner_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, &owner_, [this, id, timer, guard, hasContext, task = std::move(task)] {
        timers_.remove(id);
        // Deleted later, not here, because the timer is still emitting the signal that runs this
        // lambda.
        timer->deleteLater();
        if (!hasContext || guard)
            task();
    });
    timers_.insert(id, timer);
    // QTimer takes an int: a negative delay becomes 0 and fires on a coming pass of the event
    // loop.
    timer->start(int(std::clamp<int64_t>(delayMs, 0, INT32_MAX)));
    return id;
}

void TimerScheduler::cancel(TaskID id)
{
    if (QTimer* timer = timers_.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace qm
