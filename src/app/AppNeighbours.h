#pragma once
// The services the application core calls that are built elsewhere (the
// automation, backups, import and sample data, the display settings). Each
// is a small interface whose default does nothing, so the core runs whole
// today and the real service slots in by being handed to AppState; the
// automatic scans, the backups and the scan schedule already default to the
// real ones.
#include "BackupValues.h"
#include "NaturalLanguageQuery.h"
#include "DisplayPrefs.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qm {

class AppState;
class Defaults;
class Device;

// Automatic scans on a timer and on connect.
class AutoScanPort {
public:
    virtual ~AutoScanPort() = default;
    // A second start does nothing.
    virtual void start() {}
    virtual void deviceConnected(Device&) {}
};

// What a backup asked for from outside the window came to: the new folder,
// or the reason there is none.
struct BackupReport {
    QString folder;
    QString error;
    // Asked to stop before it was complete (the program quits): no backup
    // was made, and `error` says so.
    bool stopped = false;
};

// Catalog backups.
class BackupPort {
public:
    virtual ~BackupPort() = default;
    virtual void start() {}
    virtual void runIfDue(BackupTrigger) {}
    // Finishes once the outcome is recorded.
    virtual QFuture<void> backUpNow(bool /*manual*/) { return QtFuture::makeReadyFuture(); }
    virtual void chooseAndRestore() {}
    // Asks the backup being written, if any, to stop: the program is
    // quitting and should not wait for it. Returns at once.
    virtual void stop() {}
    // A backup the command line asked for: recorded as one made by hand, but
    // nothing is revealed; while one is being written, that one's outcome.
    virtual QFuture<BackupReport> backUpForCommand()
    {
        return QtFuture::makeReadyFuture(BackupReport{{}, QStringLiteral("Backups are not available here")});
    }
    // Stages the backup at `path` without asking (the command line asked)
    // and relaunches; the reason when nothing was staged.
    virtual std::optional<QString> stageRestoreForCommand(const QString& /*path*/)
    {
        return QStringLiteral("Backups are not available here");
    }
};

// The real services (BackupManager.cpp).
std::unique_ptr<BackupPort> makeBackupManager(AppState& state);
// A failure text when a staged restore had to be abandoned.
std::optional<QString> applyStagedRestore(const QString& catalogFolder);

// What the scan schedule tells the core: how many scans may run at once and
// whether scans run at low priority.
struct ScheduleLimits {
    int64_t maxConcurrentScans = 1;
    bool lowPriority = true;
};

// Import of a JSON export and the sample catalog.
class ImportPort {
public:
    virtual ~ImportPort() = default;
    // (devices, items) imported, or the failure (a std::exception whose
    // what() is the text to show). Started on the main thread.
    virtual QFuture<std::pair<int64_t, int64_t>> importJSON(const QString& /*path*/, AppState&)
    {
        return QtFuture::makeReadyFuture(std::pair<int64_t, int64_t>(0, 0));
    }
    // Ends once the sample devices exist; does nothing when they already do.
    virtual QFuture<void> generateSampleData(AppState&) { return QtFuture::makeReadyFuture(); }
    virtual void removeSampleData(AppState&) {}
};

// The real import and sample catalog (InterchangeLink.cpp).
std::shared_ptr<ImportPort> makeInterchangeService();

// The automatic scan service and the scan schedule saved in the preferences.
std::unique_ptr<AutoScanPort> makeAutoScanService(AppState& app);
ScheduleLimits loadScanSchedule(Defaults& defaults);

// How AppState gets hold of its neighbours. Every member has a working
// default; tests and, later, the real services replace them.
struct AppNeighbours {
    std::function<std::unique_ptr<AutoScanPort>(AppState&)> makeAutoScan = makeAutoScanService;
    std::function<std::unique_ptr<BackupPort>(AppState&)> makeBackups = makeBackupManager;
    // Puts a staged restore of the catalog folder in place before either
    // store opens; the reason when one had to be abandoned.
    std::function<std::optional<QString>(const QString& catalogFolder)> applyPendingRestore = applyStagedRestore;
    std::function<ScheduleLimits(Defaults&)> loadSchedule = loadScanSchedule;
    std::shared_ptr<ImportPort> importer = makeInterchangeService();
    // The plain-English rules that the search field's text is read by.
    std::function<std::optional<NLInterpretation>(const QString&, const QList<NLDeviceHint>&, double,
                                                  const CalendarSettings&)>
        interpretText = NaturalLanguageQuery::interpret;
};

} // namespace qm
