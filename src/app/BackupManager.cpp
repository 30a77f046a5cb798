/*
 * Runs catalog backups and prepares restores for the application. A launch check, a repeating
 * timer and direct requests all lead to one write, which takes copies of the settings, hands the
 * copying to a worker thread, and records the outcome back in the application context. isRunning_
 * admits one backup at a time and also blocks restores. A restore is only staged here: the process
 * relaunches and the staged catalog is applied through applyStagedRestore. Settings and status are
 * kept in Defaults, and their setters only notify, so callers save separately.
 */
#include "BackupManager.h"

#include "AppState.h"
#include "BackupEngine.h"
#include "FreedMemory.h"
#include "BackupError.h"
#include "BackupHost.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Desktop.h"
#include "RegistryStore.h"
#include "Relaunch.h"
#include "SQLiteError.h"
#include "StopRequest.h"
#include "WhileAlive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>

namespace qm {

namespace {

// Turns an exception into text for the user, trying the types with their own wording before
// falling back to what(). A filesystem error becomes its system message and first path, such as
// "Permission denied: /mnt/x".
QString describe(const std::exception& e)
{
    if (const auto* b = dynamic_cast<const BackupError*>(&e))
        return b->text();
    if (const auto* s = dynamic_cast<const SQLiteError*>(&e))
        return s->description();
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        QString text = QString::fromLocal8Bit(f->code().message().c_str());
        if (!f->path1().empty())
            text += QStringLiteral(": ") + QString::fromLocal8Bit(f->path1().c_str());
        return text;
    }
    return QString::fromLocal8Bit(e.what());
}

const char* const backupBeingWrittenText = "A backup is being written. Try again when it has finished.";

// What the backup thread hands back; nothing crosses the thread as an
// exception.
struct Outcome {
    // Set only when the backup and the pruning after it both went through. Otherwise error holds
    // the text, and stopped tells a requested stop from a failure.
    std::optional<BackupResult> result;
    QString error;
    bool stopped = false;
};

// Serves the manager's needs from the live AppState. It keeps a reference, so the AppState must
// outlive the manager that owns this host.
class AppBackupHost final : public BackupHost {
public:
    explicit AppBackupHost(AppState& app) : app_(app) {}
    CatalogStore& store() override { return app_.store(); }
    void saveRegistry() override { app_.container().save(); }
    bool hasAnyDevice() override { return !app_.devices().isEmpty(); }
    void showAlert(const QString& title, const QString& message) override { app_.setAlert(AlertInfo(title, message)); }
    bool isTesting() const override { return app_.isTesting(); }
    QString catalogFolder() const override { return app_.catalogFolder(); }

private:
    AppState& app_;
};

} // namespace

std::unique_ptr<BackupPort> makeBackupManager(AppState& state)
{
    return std::make_unique<BackupManager>(std::make_unique<AppBackupHost>(state), state.scheduler(), state.desktop(),
                                           state.defaults());
}

// Returns the failure text, or nothing when there is no failure to report. It takes the system
// clock directly, since it is given no scheduler.
std::optional<QString> applyStagedRestore(const QString& catalogFolder)
{
    return BackupEngine::applyPendingRestore(catalogFolder, QDateTime::currentDateTime()).failure;
}

// Settings and status are loaded from Defaults while the members are built. Hooks left empty in
// the options then get the real volume and relaunch functions, so later code can call them without
// checking.
BackupManager::BackupManager(std::unique_ptr<BackupHost> host, Scheduler& scheduler, Desktop& desktop,
                             Defaults& defaults, Options options, QObject* parent)
    : QObject(parent), host_(std::move(host)), scheduler_(scheduler), desktop_(desktop), defaults_(defaults),
      options_(std::move(options)), settings_(BackupSettings::load(defaults_)), status_(BackupStatus::load(defaults_))
{
    if (!options_.volumeKeys)
        options_.volumeKeys = VolumeBookmark::keysOfVolumeHolding;
    if (!options_.relaunch)
        options_.relaunch = [] { BackupManager::relaunch(); };
    if (!options_.onAbsentDrive)
        options_.onAbsentDrive = [](const QString& folder) { return VolumeBookmark::liesOnAbsentDrive(folder); };
}

BackupManager::BackupManager(std::unique_ptr<BackupHost> host, Scheduler& scheduler, Desktop& desktop,
                             Defaults& defaults)
    : BackupManager(std::move(host), scheduler, desktop, defaults, Options{})
{
}

// The worker holds plain pointers to the store and the defaults, so destruction asks it to stop
// and blocks until it has ended. It waits on writing_, the worker's own future, because report_
// also depends on a continuation that has to be delivered through appContext().
BackupManager::~BackupManager()
{
    scheduler_.cancel(checkTask_);
    scheduler_.cancel(launchTask_);
    stop();
    writing_.waitForFinished();
}

// Only a request: the worker ends later, and its continuation clears stop_. Without a backup under
// way stop_ is null and nothing happens.
void BackupManager::stop()
{
    if (stop_)
        stop_->request();
}

// Notifies only on a real change and does not write to Defaults; callers that want the value kept
// save settings_ afterwards.
void BackupManager::setSettings(const BackupSettings& value)
{
    if (settings_ == value)
        return;
    settings_ = value;
    emit settingsChanged();
}

void BackupManager::setStatus(const BackupStatus& value)
{
    if (status_ == value)
        return;
    status_ = value;
    emit statusChanged();
}

void BackupManager::setRunning(bool value)
{
    if (isRunning_ == value)
        return;
    isRunning_ = value;
    emit isRunningChanged();
}

void BackupManager::setExisting(const QStringList& value)
{
    if (existing_ == value)
        return;
    existing_ = value;
    emit existingChanged();
}

QString BackupManager::destination() const
{
    if (!settings_.destinationPath.isEmpty())
        return settings_.destinationPath;
    return QDir(host_->catalogFolder()).filePath(QStringLiteral("Backups"));
}

QString BackupManager::destinationDescription() const
{
    return settings_.destinationPath.isEmpty() ? QString::fromLatin1(defaultDescription) : settings_.destinationPath;
}

// Decides where a backup goes, whether the folder must be created and whether it may be used now.
// It creates nothing itself; write acts on the answer in the worker. The default folder is always
// offered for creation, while a chosen one is checked against its drive, so that a backup does not
// land in an empty mount point.
BackupManager::Destination BackupManager::openDestination() const
{
    if (settings_.destinationPath.isEmpty())
        return {destination(), true, true, {}};
    const QString path = settings_.destinationPath;
    std::optional<VolumeBookmark> bookmark;
    if (settings_.destinationBookmark)
        bookmark = VolumeBookmark::fromData(*settings_.destinationBookmark);
    // A bookmark made for another path says nothing about this folder, so it is ignored and the
    // path alone decides.
    if (bookmark && bookmark->path != path)
        bookmark.reset();
    // There: with a bookmark of ours, only on the volume it was chosen on.
    if (QFileInfo(path).isDir())
        return {path, false, !bookmark || bookmark->resolve(options_.volumeKeys).has_value(), {}};
    // Missing: made, unless its drive is not mounted. With a bookmark, the
    // nearest folder that is there must be on the volume it was chosen on.
    const QString absent = QStringLiteral(" (the drive it is on is not mounted)");
    if (options_.onAbsentDrive(path))
        return {path, false, false, absent};
    if (bookmark) {
        // Climbs to the closest existing ancestor. If /mnt/a exists but /mnt/a/b does not, a
        // destination of /mnt/a/b/c starts at /mnt/a/b and ends at /mnt/a. Reaching "/" also ends
        // the loop.
        QString nearest = QFileInfo(path).absolutePath();
        while (!QFileInfo(nearest).isDir() && nearest != QLatin1String("/"))
            nearest = QFileInfo(nearest).absolutePath();
        // One shared identity key is enough to count as the same volume. A folder whose keys
        // cannot be read counts as a different one, so nothing is created there.
        const std::optional<QStringList> keys = options_.volumeKeys(nearest);
        const bool sameVolume =
            keys && std::any_of(keys->cbegin(), keys->cend(), [&](const QString& k) { return bookmark->identityKeys.contains(k); });
        if (!sameVolume)
            return {path, false, false, absent};
    }
    return {path, true, true, {}};
}

// Does nothing in a test host, and a second call is ignored; otherwise two chains of timer checks
// would run side by side.
void BackupManager::start()
{
    if (host_->isTesting() || started_)
        return;
    started_ = true;
    refreshExisting();
    scheduleCheck();
    launchTask_ = scheduler_.runAfter(launchCheckDelayMs, this, [this] {
        launchTask_ = 0;
        runIfDue(BackupTrigger::launch);
    });
}

void BackupManager::scheduleCheck()
{
    checkTask_ = scheduler_.runAfter(checkIntervalMs, this, [this] {
        // The next check is booked before this one runs, so checkTask_ again names a pending task
        // that the destructor can cancel.
        scheduleCheck();
        runIfDue(BackupTrigger::timer);
    });
}

// Decides from its arguments alone. A scan's end counts only with the after-each-scan frequency;
// for the other triggers a missing last date means due at once, and otherwise the elapsed seconds
// decide.
bool BackupManager::isDue(const BackupSettings& settings, const BackupStatus& status, BackupTrigger trigger,
                          const QDateTime& now)
{
    using Frequency = BackupSettings::Frequency;
    if (trigger == BackupTrigger::afterScan)
        return settings.frequency == Frequency::afterEachScan;
    if (!status.lastDate)
        return true;
    const qint64 elapsed = status.lastDate->secsTo(now);
    switch (settings.frequency) {
    case Frequency::daily:
        // One minute short of 24 hours, so a check that comes slightly early still counts. After a
        // backup at 12:00:00, the next is due from 11:59:00 the following day. The weekly limit is
        // likewise 604,800 less 60 seconds.
        return elapsed >= 86'340;
    case Frequency::weekly:
        return elapsed >= 604'740;
    case Frequency::afterEachScan:
        // Launch and timer checks still back up in this mode when more than a full day has passed
        // without a backup; exactly 86,400 seconds is not yet enough.
        return elapsed > 86'400;
    }
    return false;
}

// The cheap checks come first, and the item count arrives later. A backup may have begun by then,
// which backUpNow checks again.
void BackupManager::runIfDue(BackupTrigger trigger)
{
    if (isRunning_ || !settings_.enabled)
        return;
    if (!isDue(settings_, status_, trigger, scheduler_.now()))
        return;
    // An empty catalog with no device is not worth an automatic backup.
    host_->store().totalItemCount().then(appContext(), whileAlive(this, [this](QFuture<int64_t> count) {
        // result() rethrows a failed count. Items then stay at 0, so the backup goes ahead only if
        // a device is registered.
        int64_t items = 0;
        try {
            items = count.result();
        } catch (...) {
        }
        if (items < 1 && !host_->hasAnyDevice())
            return;
        backUpNow(false);
    }));
}

// A manual backup both reveals its folder and alerts on failure; an automatic one does neither.
// While another backup runs, this returns a finished future and starts nothing.
QFuture<void> BackupManager::backUpNow(bool manual)
{
    if (isRunning_)
        return QtFuture::makeReadyFuture();
    return QFuture<void>(write(manual, manual));
}

QFuture<BackupReport> BackupManager::backUpForCommand()
{
    // The backup being written is the one asked for: its folder is the answer.
    if (isRunning_)
        return report_;
    // Counts as manual, so a failure raises an alert, but the finished folder is not revealed.
    return write(true, false);
}

QFuture<BackupReport> BackupManager::write(bool manual, bool reveal)
{
    // Set before anything else, so that a further request made from here on finds a backup
    // running.
    setRunning(true);
    host_->saveRegistry();

    CatalogStore* store = &host_->store();
    // The worker gets copies of the settings, destination and date, so changes made meanwhile
    // affect only the next backup. The later listing uses the same destination.
    const BackupSettings settings = settings_;
    const Destination dest = openDestination();
    const QString catalogFolder = host_->catalogFolder();
    const QDateTime date = scheduler_.now();
    const Defaults* defaults = &defaults_;
    stop_ = std::make_shared<StopRequest>();
    QFuture<Outcome> work = QtConcurrent::run([store, settings, dest, catalogFolder, date, defaults,
                                               stop = stop_]() -> Outcome {
        // The check and the copy read every page of the catalog through the
        // writer's cache; an idle program has no use for them after.
        const auto release = qScopeGuard([store] { store->releaseCachedPages(); });
        try {
            // Thrown inside the try, so an absent drive is recorded and reported like any other
            // failure.
            if (!dest.available)
                throw BackupError(QStringLiteral("Backup destination is not available: ") + dest.path + dest.reason);
            if (dest.create)
                std::filesystem::create_directories(QFile::encodeName(dest.path).toStdString()); // raises
            const QDir folder(catalogFolder);
            const QString thumbnails = folder.filePath(QStringLiteral("Thumbnails"));
            const BackupResult result = BackupEngine::makeBackup(
                *store, dest.path, {folder.filePath(QStringLiteral("Catalog.store"))},
                settings.includeThumbnails ? std::optional<QString>(thumbnails) : std::nullopt,
                folder.filePath(QStringLiteral("Vectors")), settings.compress, date, *defaults, {}, stop.get());
            // Reached only after the new backup is complete; a failed or stopped one leaves the
            // older backups untouched.
            BackupEngine::prune(dest.path, settings.keep);
            return {result, {}};
        } catch (const BackupStopped& e) {
            return {std::nullopt, e.text(), true};
        } catch (const std::exception& e) {
            return {std::nullopt, describe(e)};
        } catch (...) {
            return {std::nullopt, QStringLiteral("Unknown error")};
        }
    });
    writing_ = QFuture<void>(work);
    report_ = work.then(appContext(), whileAlive(this, [this, manual, reveal, dest](const Outcome& outcome) {
        // The copy's and the compressor's buffers are free again.
        FreedMemory::giveBack();
        stop_.reset();
        const BackupReport report{outcome.result ? outcome.result->folder : QString(), outcome.error, outcome.stopped};
        // A stopped backup neither succeeded nor failed: it is due as it was.
        if (outcome.stopped) {
            setRunning(false);
            return report;
        }
        const QDateTime now = scheduler_.now();
        BackupStatus s = status_;
        // A failure leaves lastDate alone, so a backup that was due by time stays due and the next
        // timer check tries again.
        if (outcome.result) {
            s.lastDate = now;
            s.lastPath = outcome.result->folder;
            s.lastError.reset();
        } else {
            s.lastError = outcome.error;
            s.lastErrorDate = now;
        }
        setStatus(s);
        status_.save(defaults_);
        if (outcome.result && reveal)
            desktop_.reveal({outcome.result->folder});
        if (!outcome.result && manual)
            host_->showAlert(QStringLiteral("Backup failed"), outcome.error);
        // Listed again because the new backup was added and pruning may have removed others.
        // Running is cleared last, so observers of that change find status and list already
        // updated.
        setExisting(BackupEngine::listBackups(dest.path));
        setRunning(false);
        return report;
    }));
    return report_;
}

void BackupManager::refreshExisting()
{
    setExisting(BackupEngine::listBackups(openDestination().path));
}

// Cancelling the dialog changes nothing. Otherwise the new path is stored and saved, with a
// bookmark of its volume when one can be made.
void BackupManager::chooseDestination()
{
    FileChooser chooser;
    chooser.prompt = QStringLiteral("Use for Backups");
    chooser.message = QStringLiteral("Choose a folder for catalog backups. A separate drive is best.");
    chooser.startFolder = destination();
    chooser.folders = true;
    chooser.files = false;
    const std::optional<QStringList> chosen = desktop_.choose(chooser);
    if (!chosen || chosen->isEmpty())
        return;
    BackupSettings s = settings_;
    s.destinationPath = chosen->front();
    // Cleared first, so that if no bookmark can be made the new path is not paired with the old
    // one.
    s.destinationBookmark.reset();
    if (const auto bookmark = VolumeBookmark::make(s.destinationPath, options_.volumeKeys))
        s.destinationBookmark = bookmark->toData();
    setSettings(s);
    settings_.save(defaults_);
    refreshExisting();
}

void BackupManager::useDefaultDestination()
{
    // An empty path is what selects the Backups folder inside the catalog folder.
    BackupSettings s = settings_;
    s.destinationPath.clear();
    s.destinationBookmark.reset();
    setSettings(s);
    settings_.save(defaults_);
    refreshExisting();
}

void BackupManager::chooseAndRestore()
{
    FileChooser chooser;
    chooser.prompt = QStringLiteral("Restore");
    chooser.message = QStringLiteral("Choose a backup folder (Quillmarsh-Backup-...) or a catalog.sqlite file.");
    chooser.startFolder = destination();
    chooser.folders = true;
    chooser.files = true;
    chooser.multiple = false;
    const std::optional<QStringList> chosen = desktop_.choose(chooser);
    if (!chosen || chosen->isEmpty())
        return;
    restore(chosen->front());
}

// Stages a restore without asking. Returns nothing on success, or the text of the refusal or
// failure; a staging failure is also shown as an alert.
std::optional<QString> BackupManager::stageRestoreForCommand(const QString& path)
{
    // The relaunch would end the process in the middle of the backup.
    if (isRunning_)
        return QString::fromLatin1(backupBeingWrittenText);
    host_->saveRegistry();
    try {
        BackupEngine::stageRestore(path, host_->catalogFolder(), scheduler_.now(), defaults_);
    } catch (const std::exception& e) {
        host_->showAlert(QStringLiteral("Could not restore"), describe(e));
        return describe(e);
    }
    // Reached only once staging has succeeded; after a failure the program keeps running on its
    // current catalog.
    options_.relaunch();
    return std::nullopt;
}

// The interactive way to restore: it asks first, then stages and relaunches.
void BackupManager::restore(const QString& path)
{
    const auto refuseWhileRunning = [this] {
        if (!isRunning_)
            return false;
        // The relaunch would end the process in the middle of the backup.
        host_->showAlert(QStringLiteral("Could not restore"), QString::fromLatin1(backupBeingWrittenText));
        return true;
    };
    if (refuseWhileRunning())
        return;
    const std::optional<int> answer = desktop_.confirm(Confirmation{
        QStringLiteral("Restore the catalog from this backup?"),
        QStringLiteral("Quillmarsh will quit and relaunch. Your current catalog is kept in the Backups folder as "
                       "\"Quillmarsh-PreRestore-...\"."),
        {QStringLiteral("Restore and Relaunch"), QStringLiteral("Cancel")}});
    // Button 0 is "Restore and Relaunch". Cancel gives 1 and a dialog closed without an answer
    // gives an empty optional; both differ from 0 and end here.
    if (answer != 0)
        return;
    // A backup may have begun while the question was open.
    if (refuseWhileRunning())
        return;
    host_->saveRegistry();
    try {
        BackupEngine::stageRestore(path, host_->catalogFolder(), scheduler_.now(), defaults_);
    } catch (const std::exception& e) {
        host_->showAlert(QStringLiteral("Could not restore"), describe(e));
        return;
    }
    options_.relaunch();
}

// Arranges the successor before quitting, since nothing could start it afterwards. mid(1) drops
// the program name, so the new process gets the same options. The delayed quit is tied to the
// application object and does not need a living manager.
void BackupManager::relaunch()
{
    Relaunch::startAfterThisProcess(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    QTimer::singleShot(quitDelayMs, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

} // namespace qm
