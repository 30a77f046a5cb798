#pragma once
// Scans catalogued devices without being asked. Once started, a pass runs
// every 60 seconds and every 300 seconds (the second stands in for the
// system's background activity, which may come when the first was held
// back); a pass holds the automatic scans while quiet hours or a power rule
// apply and lets them go afterwards, refreshes the status line and the next
// scheduled time, and starts a timed scan of every connected device whose
// slot is due. A device that connects is scanned, offered in the banner, or
// left alone. Only scans this service paused are resumed by it: a scan the
// user paused stays paused, and manual scans are never touched.
//
// Main thread only. The timers run on the application core's scheduler and
// hold the service by QPointer, so a pass after the service is gone does
// nothing.
#include "AutoScanHost.h"
#include "PowerSource.h"
#include "ScanDecision.h"
#include "ScanSchedule.h"
#include "Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <optional>

namespace qm {

class AutoScanService : public QObject {
    Q_OBJECT
    Q_PROPERTY(qm::ScanSchedule schedule READ schedule WRITE setSchedule NOTIFY scheduleChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(std::optional<QDateTime> nextScheduledRun READ nextScheduledRun NOTIFY nextScheduledRunChanged)

public:
    static inline const QString lastRunKey = QStringLiteral("autoScanLastRun");
    static constexpr int64_t passIntervalMs = 60'000;
    static constexpr int64_t activityIntervalMs = 300'000;

    struct Options {
        std::shared_ptr<PowerSource> power; // the machine's own when null
        std::optional<QTimeZone> zone;      // the system's when unset
        std::optional<QString> locale;      // ICU locale of the status date; the default locale when unset
    };

    AutoScanService(AutoScanHost& host, Options options, QObject* parent = nullptr);
    explicit AutoScanService(AutoScanHost& host, QObject* parent = nullptr)
        : AutoScanService(host, Options{}, parent) {}

    // Starts the two timers and runs a pass; a second call does nothing.
    void start();
    bool isStarted() const { return passTask_ != 0; }
    void tick();
    void deviceConnected(Device& device);

    const ScanSchedule& schedule() const { return schedule_; }
    // Replaces the live copy only: saving and the pass that applies it are
    // the settings pane's.
    void setSchedule(const ScanSchedule& schedule);
    const QString& statusMessage() const { return statusMessage_; }
    const std::optional<QDateTime>& nextScheduledRun() const { return nextScheduledRun_; }

    PowerState powerState() const;
    SchedulerEnvironment environment() const;

    // The last automatic start of a device, from "autoScanLastRun".
    std::optional<QDateTime> lastRun(const QUuid& deviceID) const;

signals:
    void scheduleChanged();
    void statusMessageChanged();
    void nextScheduledRunChanged();

private:
    void armPass();
    void armActivity();
    void startAutomaticScan(Device& device);
    void managePausedScans(const SchedulerEnvironment& env);
    void updateStatus(const SchedulerEnvironment& env);
    void setLastRun(const QUuid& deviceID, const QDateTime& when);
    void setStatusMessage(const QString& message);
    void setNextScheduledRun(const std::optional<QDateTime>& when);
    QString formatted(const QDateTime& when) const;

    AutoScanHost& host_;
    std::shared_ptr<PowerSource> power_;
    QTimeZone zone_;
    QString locale_;
    ScanSchedule schedule_;
    QString statusMessage_;
    std::optional<QDateTime> nextScheduledRun_;
    Scheduler::TaskID passTask_ = 0;     // main thread only
    Scheduler::TaskID activityTask_ = 0; // main thread only
    QSet<QUuid> autoPausedIDs_;          // main thread only
};

} // namespace qm
