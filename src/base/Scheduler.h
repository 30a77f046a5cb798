#pragma once
// Every delay of the application core goes through one scheduler, so that
// tests can step time forward instead of sleeping. A task runs once on the
// main thread when its delay has passed, unless it was cancelled first or
// the context object it was given is gone by then.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class QTimer;

namespace qm {

class Scheduler {
public:
    using TaskID = uint64_t;
    virtual ~Scheduler() = default;

    virtual QDateTime now() const = 0;
    // Runs `task` after `delayMs`; `context` (when given) must still exist
    // then. The id is never 0.
    virtual TaskID runAfter(int64_t delayMs, QObject* context, std::function<void()> task) = 0;
    // Drops a pending task; an unknown or finished id is ignored.
    virtual void cancel(TaskID id) = 0;
};

// Real time: one single-shot timer per task.
class TimerScheduler final : public Scheduler {
public:
    TimerScheduler();
    ~TimerScheduler() override;
    QDateTime now() const override;
    TaskID runAfter(int64_t delayMs, QObject* context, std::function<void()> task) override;
    void cancel(TaskID id) override;

private:
    QObject owner_;                 // parent of the timers; main thread only
    QHash<TaskID, QTimer*> timers_; // main thread only
    TaskID next_ = 1;
};

} // namespace qm
