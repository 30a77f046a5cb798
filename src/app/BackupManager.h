#pragma once
// The coordinator of catalog backups on the main thread: it keeps the
// settings and the record of the last attempt, checks every 900 s (and once
// 20 s after start) whether an automatic backup is due, writes one off the
// main thread through the engine and records the outcome there, lists the
// backups of the destination, changes the destination, and drives a restore
// (chooser, confirmation, staging, relaunch).
//
// A missing destination is created with its missing parents, unless it
// lies under the mount point of a drive that is not mounted now (the folder
// it was chosen on is not where it was, or a mount point of the system's
// table or a removable drive's folder is empty): then, and when a chosen
// folder is now on another volume than the one it was chosen on, the backup
// fails instead, so that backups never fill the system disk under the empty
// mount point of an unplugged drive.
//
// Its observable fields notify only real changes. Timers run on the
// application's scheduler, dialogs and reveal go through its desktop; the
// application reaches it as a BackupPort. Main thread only.
#include "AppNeighbours.h"
#include "BackupSettings.h"
#include "BackupStatus.h"
#include "BackupValues.h"
#include "Scheduler.h"
#include "VolumeBookmark.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class BackupHost;
class Defaults;
class Desktop;
class StopRequest;

class BackupManager final : public QObject, public BackupPort {
    Q_OBJECT
public:
    static constexpr int64_t checkIntervalMs = 900'000;
    static constexpr int64_t launchCheckDelayMs = 20'000;
    static constexpr int64_t quitDelayMs = 300;
    static constexpr const char* defaultDescription = "Default (next to the catalog)";

    struct Options {
        VolumeBookmark::VolumeKeys volumeKeys;
        // What a successful staging ends with; unset, relaunch() ends the
        // process.
        std::function<void()> relaunch;
        // Whether a missing folder lies on a drive that is not mounted;
        // unset, VolumeBookmark::liesOnAbsentDrive.
        std::function<bool(const QString&)> onAbsentDrive;
    };

    BackupManager(std::unique_ptr<BackupHost> host, Scheduler& scheduler, Desktop& desktop, Defaults& defaults,
                  Options options, QObject* parent = nullptr);
    BackupManager(std::unique_ptr<BackupHost> host, Scheduler& scheduler, Desktop& desktop, Defaults& defaults);
    ~BackupManager() override;

    const BackupSettings& settings() const { return settings_; }
    // Does not store them; whoever changes the settings saves them.
    void setSettings(const BackupSettings& value);
    const BackupStatus& status() const { return status_; }
    bool isRunning() const { return isRunning_; }
    const QStringList& existing() const { return existing_; }

    // The chosen folder, else "Backups" in the catalog folder.
    QString destination() const;
    QString destinationDescription() const;

    void start() override;
    void runIfDue(BackupTrigger trigger) override;
    // A second call while one runs does nothing (and finishes at once).
    QFuture<void> backUpNow(bool manual) override;
    void refreshExisting();
    void chooseDestination();
    void useDefaultDestination();
    void chooseAndRestore() override;
    void restore(const QString& path);
    QFuture<BackupReport> backUpForCommand() override;
    // The backup being written gives up at its next step, or in the middle
    // of a check or a copy, and leaves the destination as it was; nothing
    // is recorded of it. The end of this object asks it too.
    void stop() override;
    std::optional<QString> stageRestoreForCommand(const QString& path) override;

    // Whether an automatic backup is due at `now`, by frequency and trigger.
    static bool isDue(const BackupSettings& settings, const BackupStatus& status, BackupTrigger trigger,
                      const QDateTime& now);

    // Starts this program again with its arguments, to wait for this
    // process's end, and quits 0.3 s later.
    static void relaunch();

signals:
    void settingsChanged();
    void statusChanged();
    void isRunningChanged();
    void existingChanged();

private:
    struct Destination {
        QString path;
        bool create = false; // missing, and to be made with its parents
        bool available = false;
        QString reason; // why it is not available, when more than its path
    };
    Destination openDestination() const;
    QFuture<BackupReport> write(bool manual, bool reveal);
    void setStatus(const BackupStatus& value);
    void setRunning(bool value);
    void setExisting(const QStringList& value);
    void scheduleCheck();

    std::unique_ptr<BackupHost> host_;
    Scheduler& scheduler_;
    Desktop& desktop_;
    Defaults& defaults_;
    Options options_;
    BackupSettings settings_;      // main thread only
    BackupStatus status_;          // main thread only
    bool isRunning_ = false;       // main thread only
    QStringList existing_;         // main thread only
    bool started_ = false;         // main thread only
    // The backup being written, waited for at the end: it reads the
    // catalog store, which ends after this object.
    QFuture<void> writing_; // main thread only
    // The outcome of the backup being written, for a request that meets it.
    QFuture<BackupReport> report_; // main thread only
    // What asks the backup being written to stop; each backup has its own.
    std::shared_ptr<StopRequest> stop_; // main thread only
    Scheduler::TaskID checkTask_ = 0;
    Scheduler::TaskID launchTask_ = 0;
};

} // namespace qm
