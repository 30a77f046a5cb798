// Construction, start, the end of a scan and the device-info copy. The
// order of construction matters: the lock before anything touches the
// folder, a staged restore before either store opens, the registry before
// the catalog, and the coordinator only once both are open.
#include "AppState.h"

#include "ActiveScan.h"
#include "CatalogFolderLock.h"
#include "CatalogLocation.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Desktop.h"
#include "Device.h"
#include "DriveMonitor.h"
#include "InterruptedScanTotals.h"
#include "MeaningSearch.h"
#include "NotificationOpener.h"
#include "NotificationService.h"
#include "OpenStores.h"
#include "PlaceNamer.h"
#include "RegistryError.h"
#include "RegistryStore.h"
#include "SQLiteError.h"
#include "ScanCoordinator.h"
#include "SearchAccelerator.h"
#include "SemanticIndexingController.h"
#include "WhileAlive.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QProcessEnvironment>

#include <chrono>
#include <utility>

namespace qm {

namespace {

AppState* sharedState = nullptr;

QString alreadyRunningText(qint64 pid)
{
    return QStringLiteral("Quillmarsh is already running (process %1).").arg(pid);
}

} // namespace

AppState* AppState::shared()
{
    return sharedState;
}

void AppState::setShared(AppState* state)
{
    sharedState = state;
}

AppState::AppState(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), neighbours_(options_.neighbours)
{
    defaults_ = options_.defaults ? options_.defaults : &Defaults::shared();
    scheduler_ = options_.scheduler ? options_.scheduler : std::make_shared<TimerScheduler>();
    desktop_ = options_.desktop ? options_.desktop : std::make_shared<SystemDesktop>(options_.headless);
    // What the desktop could not do out of the caller's sight is said.
    desktop_->failed = [self = QPointer<AppState>(this)](const QString& title, const QString& message) {
        if (self)
            self->setAlert(AlertInfo(title, message));
    };

    // 1. The services that need no store.
    monitor_ = options_.makeMonitor ? options_.makeMonitor() : std::make_unique<DriveMonitor>();
    // Coming back to the window probes again the volumes whose probe timed
    // out or was refused (a permission granted meanwhile, say).
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                monitor_->applicationBecameActive();
        });
    }
    notifier_ = options_.notificationBus ? std::make_unique<NotificationService>(*options_.notificationBus)
                                         : std::make_unique<NotificationService>();
    display_ = std::make_unique<DisplayPrefs>(*defaults_);
    connect(this, &AppState::newVolumePromptChanged, this, [this] {
        if (!newVolumePrompt_)
            offerNextPrompt();
    });

    // 2, 3. Window and search state from the defaults.
    if (const auto history = defaults_->stringList(QStringLiteral("searchHistory")))
        searchHistory_ = *history;
    selectedSettingsTab_ = defaults_->string(QStringLiteral("settingsTab"))
                               .value_or(defaults_->string(QStringLiteral("lastSettingsTab"), QStringLiteral("general")));

    // 4, 5. The test host and the catalog folder.
    isTesting_ = options_.testHost.value_or(
        QProcessEnvironment::systemEnvironment().contains(QString::fromLatin1(testHostVariable)));
    if (options_.directory)
        catalogFolder_ = *options_.directory;
    else if (isTesting_)
        catalogFolder_ = QDir(QDir::tempPath()).filePath(QString::fromLatin1(testHostFolder));
    else
        catalogFolder_ = CatalogLocation::directory(*defaults_);
    QDir().mkpath(catalogFolder_);

    // One writing process per catalog folder, from before a restore swaps
    // its files until this object ends.
    // A folder that cannot be written at all (read-only, full) is only read.
    lock_ = std::make_unique<CatalogFolderLock>(catalogFolder_);
    const auto writability = CatalogFolderLock::writability(catalogFolder_);
    if (writability != CatalogFolderLock::Writability::writable) {
        if (!options_.readOnlyBesideHolder)
            throw AppStartError(CatalogFolderLock::unwritableText(writability, catalogFolder_));
        lock_.reset();
    } else if (!lock_->tryLock()) {
        const auto holder = lock_->holder();
        if (holder && options_.readOnlyBesideHolder)
            lock_.reset();
        else if (holder)
            throw AppStartError(alreadyRunningText(*holder), holder);
        else
            throw AppStartError(QStringLiteral("Could not open the catalog store: could not lock %1").arg(lock_->path()));
    }

    // 6. The gazetteer beside the program.
    PlaceNamer::setDataPath(PlaceNamer::bundledDataPath());

    // 7. A restore staged before the last relaunch goes in before any store opens.
    if (!isTesting_ && !options_.inMemory && lock_)
        restoreFailure_ = neighbours_.applyPendingRestore(catalogFolder_);

    // 8, 9. The stores.
    try {
        container_ = std::make_unique<RegistryStore>(
            catalogFolder_, options_.inMemory ? RegistryStore::OpenMode::inMemory
                            : lock_           ? RegistryStore::OpenMode::readWrite
                                              : RegistryStore::OpenMode::readOnly);
    } catch (const std::exception& e) {
        throw AppStartError(storeOpenFailure(catalogFolder_, e, true));
    }
    try {
        store_ = std::make_unique<CatalogStore>(
            catalogFolder_, lock_ ? CatalogStore::OpenMode::readWrite : CatalogStore::OpenMode::readOnly);
    } catch (const std::exception& e) {
        throw AppStartError(storeOpenFailure(catalogFolder_, e, false));
    }
    if (lock_)
        recountInterruptedDevices(*container_, *store_);
    search_ = std::make_unique<CatalogSearch>(*store_, std::make_shared<MeaningLookup>(*store_));
    if (options_.searchAccelerator) {
        auto accelerator = std::make_shared<SearchAccelerator>(*store_, defaults_);
        accelerator->startBuilding();
        search_->setAccelerator(std::move(accelerator));
    }
    semanticIndexing_ = std::make_unique<SemanticIndexingController>(*this, *store_);
    // A failed save keeps its changes pending; the user must hear of it.
    connect(container_.get(), &RegistryStore::saveFailed, this, [this](const QString& message) {
        setAlert(AlertInfo(QString::fromLatin1(saveFailedTitle), message));
    });

    // 10. The coordinator, its end-of-scan callback and the limit read afresh.
    scans_ = std::make_unique<ScanCoordinator>(*store_, *container_);
    QPointer<AppState> self(this);
    scans_->onFinished = [self](ActiveScan* scan, const ScanSummary& summary) {
        if (self)
            self->scanFinished(scan, summary);
    };
    scans_->maxConcurrent = [self] {
        return self ? self->neighbours_.loadSchedule(*self->defaults_).maxConcurrentScans : int64_t(1);
    };

    // 11. The inspector as the display settings open it.
    setShowInspector(display_->inspectorVisibleByDefault());

    // 12. The notifier needs no registration with the desktop.
    // 13. The device cache, which also schedules the first device-info copy.
    refreshDeviceCache();
}

AppState::~AppState()
{
    if (sharedState == this)
        sharedState = nullptr;
    // A backup being written gives up first: what follows waits for the
    // catalog's writer, which its check or copy may hold for minutes.
    if (backups_)
        backups_->stop();
    // A command's write ends with its process: the copy it asked for is
    // made now rather than lost with the timer. Only the writing process
    // holds the lock; a reader beside another never writes the copy.
    if (deviceInfoSyncTask_ != 0 && lock_ && store_ && !options_.readOnlyBesideHolder)
        writeDeviceInfoNow();
    scheduler_->cancel(deviceInfoSyncTask_);
    // Changes whose save failed get one more try; its failure can no longer
    // be shown.
    if (container_ && container_->hasChanges()) {
        disconnect(container_.get(), nullptr, this, nullptr);
        container_->save();
    }
    for (std::future<void>& write : deviceInfoWrites_)
        write.wait();
    // A removed device's rows are gone before the catalog closes.
    for (std::future<void>& deletion : deviceDeletions_)
        deletion.wait();
    // The scans end before the stores they write to.
    scans_.reset();
}

AutoScanPort& AppState::autoScan()
{
    if (!autoScan_)
        autoScan_ = neighbours_.makeAutoScan(*this);
    return *autoScan_;
}

BackupPort& AppState::backups()
{
    if (!backups_)
        backups_ = neighbours_.makeBackups(*this);
    return *backups_;
}

void AppState::setSelectedSettingsTab(const QString& value)
{
    assign(selectedSettingsTab_, value, &AppState::selectedSettingsTabChanged);
    defaults_->set(QStringLiteral("lastSettingsTab"), value);
}

void AppState::openSettingsTab(const QString& tab)
{
    setSelectedSettingsTab(tab);
    mutateSettingsRequest([](qint64& n) { ++n; });
}

void AppState::start()
{
    if (isTesting_)
        return;
    QPointer<AppState> self(this);
    monitor_->onChange = [self] {
        if (!self)
            return;
        self->refreshOnlineState();
        emit self->drivesPublished();
    };
    monitor_->onConnect = [self](const DetectedVolume& v) {
        if (self)
            self->handleConnect(v);
    };
    monitor_->onDisconnect = [self](const DetectedVolume& v) {
        if (self)
            self->handleDisconnect(v);
    };
    monitor_->knownMountPaths = [self] { return self ? self->knownMountPaths() : QSet<QString>(); };
    monitor_->start();
    if (const std::optional<QString> failure = std::exchange(restoreFailure_, std::nullopt))
        setAlert(AlertInfo(QString::fromLatin1(restoreFailedTitle), *failure));
    if (defaults_->boolean(QStringLiteral("onboardingDone")) != true)
        setShowOnboarding(true);
    notifier_->requestAuthorization();
    refreshTags();
    autoScan().start();
    backups().start();
    syncDeviceInfo();
    startBackgroundSearchMaintenance();
    refreshOptionalMeaningBackend();
    installHotkeys();
    // The navigation may name a sample device, so it waits for them.
    if (defaults_->boolean(QStringLiteral("LoadSampleData")) == true) {
        loadSampleData().then(appContext(), whileAlive(this, [this] {
            applyStartNavigation();
            runStartActions();
        }));
        return;
    }
    applyStartNavigation();
    runStartActions();
}

void AppState::scanFinished(ActiveScan* scan, const ScanSummary& summary)
{
    const QString label = scan ? scan->deviceLabel() : QString();
    mutateCatalogRevision([](qint64& n) { ++n; });
    refreshDeviceCache();
    startSemanticIndexing();
    backups().runIfDue(BackupTrigger::afterScan);
    refreshTags();
    emit scanEnded(label, summary);

    // Only Boolean false turns the notice off; a missing or unreadable
    // value leaves it on.
    if (defaults_->boolean(QStringLiteral("notifyOnScanComplete")) == false)
        return;
    if (desktop_->isApplicationActive())
        return;
    const bool completed = summary.status == ScanStatus::completed;
    const QString title = QStringLiteral("Scan ") + (completed ? QStringLiteral("finished") : QStringLiteral("stopped"))
                          + QStringLiteral(": ") + label;
    const QString body = QLocale().toString(qlonglong(summary.filesFound)) + QStringLiteral(" files, ")
                         + display_->byteCount(summary.bytes);
    const SidebarItem about = scan ? SidebarItem::device(scan->deviceID()) : SidebarItem::dashboard();
    notifier_->post(title, body, notificationOpener(*this, about));
}

void AppState::syncDeviceInfo()
{
    if (isTesting_)
        return;
    scheduler_->cancel(deviceInfoSyncTask_);
    deviceInfoSyncTask_ = scheduler_->runAfter(deviceInfoDelayMs, this, [this] {
        deviceInfoSyncTask_ = 0;
        writeDeviceInfoNow();
    });
}

void AppState::writeDeviceInfoNow()
{
    QList<DeviceInfoRow> rows;
    for (const Device* d : devices())
        rows.append(d->infoRow());
    deviceInfoWrites_.remove_if([](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // Off the main thread: the writer queue may be busy with a scan batch.
    CatalogStore* store = store_.get();
    deviceInfoWrites_.push_back(std::async(std::launch::async, [store, rows] {
        try {
            store->replaceDeviceInfo(rows);
        } catch (const std::exception&) {
            // The previous copy stays until the next one succeeds.
        }
    }));
}

} // namespace qm
