#pragma once
// The one coordinator of the running application. It opens the registry and
// the catalog, owns the drive monitor, the scan coordinator, the notifier
// and the display settings, makes the automation services on first use, and
// holds every piece of window, selection, search, device and volume state
// that the interface shows. Views observe it through its properties: each
// has its own change signal.
//
// A property whose type has equality notifies only when a new value differs;
// alerts, banners, eject reports, scan-options requests, indexing progress
// and the tag list notify on every assignment (they carry an identity or are
// always fresh), and every mutateX() call notifies whatever it did.
//
// Main thread only, headless: nothing here needs a display. The process
// makes one, publishes it with setShared(), and ends it before the
// application object. The catalog folder's lock is held from before the
// stores open until the object is gone, so no other process writes the
// catalog meanwhile.
#include "ActionHost.h"
#include "AppNeighbours.h"
#include "AppStateTypes.h"
#include "CatalogRow.h"
#include "DetectedVolume.h"
#include "DeviceIdentity.h"
#include "EjectOutcome.h"
#include "ScanOptions.h"
#include "ScanSummary.h"
#include "Scheduler.h"
#include "SearchContext.h"
#include "SearchFilters.h"
#include "SearchFolderScope.h"
#include "SearchHost.h"
#include "SearchOptions.h"
#include "VolumeTools.h"
#include "SearchSyntax.h"

#include <QDBusConnection>
#include <QFuture>
#include <QPromise>
#include <QFutureSynchronizer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace qm {

class ActiveScan;
class CatalogFolderLock;
class CatalogSearch;
class CatalogStore;
class Defaults;
class Desktop;
class Device;
class DriveMonitor;
class NotificationService;
class RegistryStore;
class ScanCoordinator;
class SemanticIndexingController;
class VolumeRecord;
struct NLInterpretation;
struct QueryToken;

// Construction failed; `what()` is the text to show (the two fatal store
// texts, or that another process holds the catalog).
class AppStartError : public std::runtime_error {
public:
    explicit AppStartError(const QString& message, std::optional<qint64> holder = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(message), holder_(holder) {}
    const QString& message() const { return message_; }
    // Set when another process holds the catalog folder's lock.
    std::optional<qint64> holder() const { return holder_; }

private:
    QString message_;
    std::optional<qint64> holder_;
};

template <class T>
struct NotifiesEveryAssignment : std::false_type {};
template <>
struct NotifiesEveryAssignment<QMap<QString, qm::IndexingProgress>> : std::true_type {};
template <>
struct NotifiesEveryAssignment<std::optional<qm::EjectBusyReport>> : std::true_type {};
template <>
struct NotifiesEveryAssignment<std::optional<qm::ConnectionBanner>> : std::true_type {};
template <>
struct NotifiesEveryAssignment<std::optional<qm::AlertInfo>> : std::true_type {};
template <>
struct NotifiesEveryAssignment<std::optional<qm::ScanRequest>> : std::true_type {};
template <>
struct NotifiesEveryAssignment<QList<qm::TagUse>> : std::true_type {};

class AppState : public QObject, public SearchHost, public ActionHost {
    Q_OBJECT
    Q_PROPERTY(std::optional<qm::SidebarItem> sidebarSelection READ sidebarSelection WRITE setSidebarSelection NOTIFY sidebarSelectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(qm::SearchFilters filters READ filters WRITE setFilters NOTIFY filtersChanged)
    Q_PROPERTY(qm::SearchOptions searchOptions READ searchOptions WRITE setSearchOptions NOTIFY searchOptionsChanged)
    Q_PROPERTY(std::optional<qm::SearchFolderScope> searchFolderScope READ searchFolderScope WRITE setSearchFolderScope NOTIFY searchFolderScopeChanged)
    Q_PROPERTY(QStringList searchHistory READ searchHistory WRITE setSearchHistory NOTIFY searchHistoryChanged)
    Q_PROPERTY(bool showSearchSyntax READ showSearchSyntax WRITE setShowSearchSyntax NOTIFY showSearchSyntaxChanged)
    Q_PROPERTY(QMap<QUuid, qint64> smartFolderBadges READ smartFolderBadges WRITE setSmartFolderBadges NOTIFY smartFolderBadgesChanged)
    Q_PROPERTY(std::optional<QUuid> editingSavedSearchID READ editingSavedSearchID WRITE setEditingSavedSearchID NOTIFY editingSavedSearchIDChanged)
    Q_PROPERTY(QMap<QString, qm::IndexingProgress> semanticProgress READ semanticProgress WRITE setSemanticProgress NOTIFY semanticProgressChanged)
    Q_PROPERTY(bool semanticRunning READ semanticRunning WRITE setSemanticRunning NOTIFY semanticRunningChanged)
    Q_PROPERTY(QSet<QUuid> ejectingDevices READ ejectingDevices WRITE setEjectingDevices NOTIFY ejectingDevicesChanged)
    Q_PROPERTY(std::optional<qm::EjectBusyReport> ejectReport READ ejectReport WRITE setEjectReport NOTIFY ejectReportChanged)
    Q_PROPERTY(std::optional<QUuid> ejectDeviceID READ ejectDeviceID WRITE setEjectDeviceID NOTIFY ejectDeviceIDChanged)
    Q_PROPERTY(bool showAdvancedSearch READ showAdvancedSearch WRITE setShowAdvancedSearch NOTIFY showAdvancedSearchChanged)
    Q_PROPERTY(QString advancedSeed READ advancedSeed WRITE setAdvancedSeed NOTIFY advancedSeedChanged)
    Q_PROPERTY(bool showFilterBar READ showFilterBar WRITE setShowFilterBar NOTIFY showFilterBarChanged)
    Q_PROPERTY(bool showInspector READ showInspector WRITE setShowInspector NOTIFY showInspectorChanged)
    Q_PROPERTY(std::optional<qm::CatalogRow> inspectedItem READ inspectedItem WRITE setInspectedItem NOTIFY inspectedItemChanged)
    Q_PROPERTY(bool searchPresented READ searchPresented WRITE setSearchPresented NOTIFY searchPresentedChanged)
    Q_PROPERTY(std::optional<qm::CatalogRow> pendingBrowseTarget READ pendingBrowseTarget WRITE setPendingBrowseTarget NOTIFY pendingBrowseTargetChanged)
    Q_PROPERTY(bool showCommandPalette READ showCommandPalette WRITE setShowCommandPalette NOTIFY showCommandPaletteChanged)
    Q_PROPERTY(QStringList searchReading READ searchReading WRITE setSearchReading NOTIFY searchReadingChanged)
    Q_PROPERTY(QString searchInterpretedQuery READ searchInterpretedQuery WRITE setSearchInterpretedQuery NOTIFY searchInterpretedQueryChanged)
    Q_PROPERTY(QMap<QString, qm::DeviceBrief> deviceBriefs READ deviceBriefs WRITE setDeviceBriefs NOTIFY deviceBriefsChanged)
    Q_PROPERTY(std::optional<QString> pendingFolderSubpath READ pendingFolderSubpath WRITE setPendingFolderSubpath NOTIFY pendingFolderSubpathChanged)
    Q_PROPERTY(QSet<QUuid> onlineDeviceIDs READ onlineDeviceIDs WRITE setOnlineDeviceIDs NOTIFY onlineDeviceIDsChanged)
    Q_PROPERTY(QMap<QUuid, QString> volumeMounts READ volumeMounts WRITE setVolumeMounts NOTIFY volumeMountsChanged)
    Q_PROPERTY(QList<qm::DetectedVolume> unknownVolumes READ unknownVolumes WRITE setUnknownVolumes NOTIFY unknownVolumesChanged)
    Q_PROPERTY(std::optional<qm::DetectedVolume> newVolumePrompt READ newVolumePrompt WRITE setNewVolumePrompt NOTIFY newVolumePromptChanged)
    Q_PROPERTY(std::optional<qm::ConnectionBanner> banner READ banner WRITE setBanner NOTIFY bannerChanged)
    Q_PROPERTY(std::optional<qm::AlertInfo> alert READ alert WRITE setAlert NOTIFY alertChanged)
    Q_PROPERTY(std::optional<QUuid> deviceInfoID READ deviceInfoID WRITE setDeviceInfoID NOTIFY deviceInfoIDChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(std::optional<qm::ScanRequest> scanOptionsRequest READ scanOptionsRequest WRITE setScanOptionsRequest NOTIFY scanOptionsRequestChanged)
    Q_PROPERTY(qint64 settingsRequest READ settingsRequest WRITE setSettingsRequest NOTIFY settingsRequestChanged)
    Q_PROPERTY(QString selectedSettingsTab READ selectedSettingsTab WRITE setSelectedSettingsTab NOTIFY selectedSettingsTabChanged)
    Q_PROPERTY(qint64 catalogRevision READ catalogRevision WRITE setCatalogRevision NOTIFY catalogRevisionChanged)
    Q_PROPERTY(QList<qm::TagUse> tagList READ tagList WRITE setTagList NOTIFY tagListChanged)

public:
    static constexpr const char* testHostVariable = "QUILLMARSH_TEST_HOST";
    static constexpr const char* testHostFolder = "QuillmarshTestHost";
    static constexpr int64_t deviceInfoDelayMs = 1500;
    static constexpr const char* saveFailedTitle = "Could not save changes";
    static constexpr const char* restoreFailedTitle = "The staged restore could not be applied";

    struct Options {
        // Keep the registry in memory only; the catalog still lives in the folder.
        bool inMemory = false;
        // The catalog folder instead of the configured one.
        std::optional<QString> directory;
        // Under a test host; unset: whether the environment has testHostVariable.
        std::optional<bool> testHost;
        // A headless run is never the active application.
        bool headless = false;
        // While another process holds the catalog folder, open both stores
        // read-only beside it instead of failing (for a command that reads).
        bool readOnlyBesideHolder = false;
        // Build the in-memory search accelerator in the background and let
        // searches and counts use it once it is ready: the application's own
        // runs, never a one-shot command, which would end before it is built.
        bool searchAccelerator = false;
        Defaults* defaults = nullptr; // the shared defaults when null
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Desktop> desktop;
        std::optional<QDBusConnection> notificationBus; // the session bus when unset
        std::function<std::unique_ptr<DriveMonitor>()> makeMonitor;
        AppNeighbours neighbours;
        VolumeTools tools = VolumeTools::system();
    };

    // Opens both stores; throws AppStartError.
    explicit AppState(Options options, QObject* parent = nullptr);
    ~AppState() override;

    // The process's instance (set by whoever made it), or null.
    static AppState* shared();
    static void setShared(AppState* state);

    RegistryStore& container() const { return *container_; }
    CatalogStore& store() const { return *store_; }
    CatalogSearch& catalogSearch() const { return *search_; }
    DriveMonitor& monitor() const { return *monitor_; }
    ScanCoordinator& scans() const { return *scans_; }
    NotificationService& notifier() const { return *notifier_; }
    DisplayPrefs& display() const { return *display_; }
    Scheduler& scheduler() const { return *scheduler_; }
    Desktop& desktop() const { return *desktop_; }
    Defaults& defaults() const { return *defaults_; }
    ImportPort& importer() const { return *neighbours_.importer; }
    // Made on first use.
    AutoScanPort& autoScan();
    BackupPort& backups();
    bool hasAutoScan() const { return autoScan_ != nullptr; }
    bool hasBackups() const { return backups_ != nullptr; }

    bool isTesting() const { return isTesting_; }
    const QString& catalogFolder() const { return catalogFolder_; }

    // Starts watching drives, the automation, the background maintenance and
    // the start-up navigation. Runs again at each showing of a main window.
    void start();
    // The registry copied into the catalog's device-info table 1.5 s from
    // now; a later call replaces a pending one.
    void syncDeviceInfo();

    // ---- devices, tags and the search context ----
    // Every device, by label as people sort names.
    QList<Device*> devices() const;
    Device* device(const QUuid& id) const;
    void refreshDeviceCache();
    // Reloads tagList from the catalog (off the main thread) and the devices;
    // the future ends once the list is in place.
    QFuture<void> refreshTags();
    // Where a catalogued path is now, when its volume is mounted.
    std::optional<QString> localURL(const QString& volumeID, const QString& relativePath) const;
    ScanOptions effectiveOptions(const Device& device) const;
    // Queues a scan through the volume's prepared access, with `options` or
    // else the device's effective options; null when the device's rules do
    // not allow scanning.
    ActiveScan* enqueueScan(Device& device, VolumeRecord& volume, const QString& mountURL, const QString& subpath,
                            const std::optional<ScanOptions>& options, bool automatic,
                            std::function<void()> cleanup = {});

    // Opens the settings window on a tab.
    void openSettingsTab(const QString& tab);
    void requestCatalogExport() { emit catalogExportRequested(); }

    // ---- what is mounted ----
    // Recomputes onlineDeviceIDs, volumeMounts and unknownVolumes from the
    // drive monitor's list, and brings the registry in step with what it
    // sees (last seen, mount paths, space, learned keys, volumes of known
    // devices found by serial number). Saves once when anything changed.
    // A system mount (a tmpfs, say) counts only as the volume it was
    // catalogued as: one the registry does not know is never offered.
    void refreshOnlineState();
    // Where catalogued volumes were last mounted: the drive monitor lists
    // system mounts at these paths too.
    QSet<QString> knownMountPaths() const;
    // The volume record the volume is, by its identity keys; every record
    // is fetched when no list is given.
    VolumeRecord* matchVolumeRecord(const DetectedVolume& volume,
                                    const QList<VolumeRecord*>* records = nullptr) const;
    // The device that claims the volume by a "serial:" key, first by label.
    Device* matchDeviceBySerial(const DetectedVolume& volume) const;
    // A new record of the volume, neither inserted nor owned.
    static VolumeRecord* makeVolumeRecord(const DetectedVolume& volume);
    // The first of the device's volumes (in creation order) that is mounted.
    VolumeRecord* pickOnlineVolume(const Device& device) const;
    // The drive monitor's announcements.
    // An unknown volume is offered in the new-drive prompt, one at a time:
    // while another's prompt is up it waits its turn.
    void handleConnect(const DetectedVolume& volume);
    void handleDisconnect(const DetectedVolume& volume);

    // ---- acting on catalogued items ----
    // The item's file on its mounted volume; never for a member of an archive.
    std::optional<QString> localURL(const CatalogRow& row) const;
    // Shows the item in the file manager, or says it is not available.
    void reveal(const CatalogRow& row);
    // Opens the item with its usual program when it is there; silent otherwise.
    void open(const CatalogRow& row);
    // The full path when mounted, else "label/path" ("Unknown device/path").
    void copyPath(const CatalogRow& row);
    // The number of entries made: rows already wanted, or without a valid
    // device, are not added.
    int addToWanted(const QList<CatalogRow>& rows);
    bool isWanted(const CatalogRow& row) const;
    void watchDevice(const Device& device, const CatalogRow* item = nullptr);
    bool isWatching(const QUuid& deviceID) const;
    // Every watch of the device, item watches included.
    void stopWatching(const QUuid& deviceID);

    // ---- which devices the catalog knows ----
    // A new device with its first volume, from a mounted volume; starts no
    // scan and leaves newVolumePrompt to the caller.
    std::pair<Device*, VolumeRecord*> addDevice(const DetectedVolume& volume, const QString& label,
                                                std::optional<DeviceKind> kind, const QString& location,
                                                const QString& caseNumber, const QString& notes);
    // Never offers the volume as a new drive again.
    void ignoreVolume(const DetectedVolume& volume);
    // The registry records go at once; the catalog rows and vector files
    // of the device afterwards on a worker, and the views follow when that
    // has ended. Returns before the catalog is touched.
    void removeDevice(Device* device);
    // The sample devices (once), then the views refreshed.
    QFuture<void> loadSampleData() override;

    // ---- what the catalog actions ask besides (AppStateActionHost.cpp) ----
    bool binaryByteCounts() const override;
    QDateTime currentTime() const override;
    QFuture<std::pair<int64_t, int64_t>> importCatalogFile(const QString& path) override;
    void removeSampleData() override;
    std::optional<std::pair<QString, QString>> mountedVolume(const Device& device) const override;
    QFuture<VerifyReport> verifyVolume(const QString& device, const QString& volume, const QString& root,
                                       const VerifyOptions& options) override;
    QFuture<void> recordVerification(Device& device, const VerifyReport& report) override;
    QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& device) override;
    QFuture<RetrievalPlan> retrievalPlan(const QList<int64_t>& itemIDs,
                                         const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta) override;
    QList<WantedEntry*> wantedEntries() const override;
    void addRowsToWanted(const QList<CatalogRow>& rows) override { addToWanted(rows); }
    void copyToClipboard(const QString& text) override;
    std::optional<QString> scanDevice(Device& device) override;
    // Opened read-only beside the process that holds the catalog.
    bool isReadOnly() const { return lock_ == nullptr; }
    // Asks for a JSON export and imports it; the outcome comes as an alert.
    void importCatalog();
    void backUpCatalogNow();

    // ---- the URL scheme ----
    // Acts on a "quillmarsh" (or alias) URL of a known route; false for
    // anything else, and for a route whose device or path is not there. URL
    // text is only ever compared, looked up or tested for existence.
    bool handleURL(const QUrl& url);
    // By id, else the first device in label order whose id or label equals
    // the reference, or whose label contains it (letter case ignored).
    Device* findDevice(const QString& reference) const;

    // ---- the search field ----
    // The text to search for: trimmed, rewritten by the plain-English rules
    // where they apply; publishes their reading (searchReading and
    // searchInterpretedQuery) either way.
    QString interpretSearchText(const QString& text) override;
    // Keeps the text (two characters or more) at the front of the history,
    // once whatever its letter case, at most 30 entries, and stores it.
    void recordSearch(const QString& text);
    SearchSyntax::SuggestionContext suggestionContext() const;
    // "Search Within Results": leaves room for the next term.
    void refineSearch();
    // Adds a query token after the current text, which an OR at its root
    // would otherwise swallow.
    void appendToSearch(const QString& token);
    void excludeFolder(const CatalogRow& row);
    void excludeDevice(const CatalogRow& row);
    void searchInFolder(const CatalogRow& row);
    // Cuts the token's span (Unicode scalar positions) out of the text.
    void removeSearchToken(const QueryToken& token);
    // Up to `cap` rows of the request, page after page on the search
    // queue; the main thread goes on meanwhile. A failed page ends the
    // collection with what came before it.
    QFuture<QList<CatalogRow>> allSearchResults(const SearchRequest& request, int cap);

    // What a results list asks of the application.
    SearchOptions searchOptions() const override { return searchOptions_; }
    SearchContext searchContext() const override;
    std::optional<SearchFolderScope> searchFolderScope() const override { return searchFolderScope_; }
    QFuture<SearchOutcome> search(const SearchRequest& request, int limit, int offset) override;
    double now() const override;

    // ---- smart-folder badges ----
    // Recounts, one saved search after another, the matches first seen
    // since each was last left; only the newest of overlapping passes
    // assigns smartFolderBadges. The future ends with the pass.
    QFuture<void> refreshSmartFolderBadges();
    // The user left the smart folder: its badge starts again from now.
    void markSmartFolderViewed(const QUuid& savedSearchID);
    // One capped count on the browse queue; the future ends with the count
    // or the count's error.
    virtual QFuture<int64_t> countMatches(const SearchRequest& request);

    // ---- meaning indexing and background maintenance ----
    bool semanticEnabled(const Device& device) const;
    // The numeric backfill on a worker (never two at once) and, 4 s later,
    // meaning indexing.
    void startBackgroundSearchMaintenance();
    // Indexes the taking-part devices one after another in the background;
    // a request while that runs gives one more pass.
    void startSemanticIndexing();
    // Returns at once; the task ends when the indexer notices.
    void stopSemanticIndexing();
    // Stops indexing, waits for its task to end, then deletes every marker
    // row and vector file; the future ends once the revision has moved on.
    QFuture<void> clearSemanticIndex();
    SemanticIndexingController& semanticIndexing() const { return *semanticIndexing_; }

    // ---- launch options, and the window shell's part of a start ----
    // The view and search text the launch options ask for ("StartSelection",
    // "StartDevice", "StartSearch"); nothing without "StartSelection".
    void applyStartNavigation();
    // The "StartAction" list, one action 1.5 s after the other, in a task of
    // its own; returns at once.
    void runStartActions();
    // What the window's shell does when a start installs the hotkeys and
    // when a later launch asks to be shown; a headless run has none.
    struct ShellHooks {
        std::function<void()> installHotkeys;
        std::function<void()> reopen;
    };
    void setShellHooks(ShellHooks hooks) { shellHooks_ = std::move(hooks); }
    void installHotkeys()
    {
        if (shellHooks_.installHotkeys)
            shellHooks_.installHotkeys();
    }
    void reopen()
    {
        if (shellHooks_.reopen)
            shellHooks_.reopen();
    }
    // Whether the window's shell runs: only there can a link that would
    // change something be asked about.
    bool hasWindowShell() const { return bool(shellHooks_.reopen); }

    // ---- scans asked for by hand ----
    // A scan of the device's volume (any mounted one when none is given),
    // or first the scan-options sheet; refusals come as an alert. True when
    // the scan was queued (or joined a queued one) or the sheet was asked for.
    bool requestScan(Device& device, VolumeRecord* volume, const QString& subpath, bool askOptions);
    // One scan per mounted volume of every online device that is idle,
    // allowed and not ignored; else the first unknown volume is offered.
    void scanConnectedDrives() override;
    // The scan the options sheet was opened for, with the options chosen there.
    void startRequestedScan(const ScanRequest& request, const ScanOptions& options);

    // ---- folders, disk images and drops ----
    // Lower-cased file name extensions taken for disk images, in order.
    static const QStringList& diskImageExtensions();
    void chooseFolderToCatalog();
    // Scans the folder as part of the volume that holds it (links resolved
    // first); an unknown volume is offered as a new drive with the folder's
    // subpath pending. A file goes to the disk-image check.
    void catalogFolder(const QString& path);
    void chooseDiskImageToCatalog();
    void catalogDiskImageOrAlert(const QString& path);
    // Starts runDiskImageCatalog and returns at once.
    void catalogDiskImage(const QString& path);
    // Attaches the image, catalogues and scans each of its volumes, and
    // detaches it once the last scan accepted for it has ended (at once when
    // none was). The future ends when every volume has been handed on.
    QFuture<void> runDiskImageCatalog(const QString& path);
    // Files and folders dropped on the window or opened with the
    // application; true when any of them existed and was handled.
    bool handleDrop(const QStringList& paths);

    // ---- eject ----
    // Stops the application's use of the device's mounted volumes, then
    // unmounts them one by one; the outcome comes as a banner, an alert or
    // the busy report.
    void eject(Device& device, bool force) override;
    // One mounted volume, which need not belong to a device.
    void eject(const DetectedVolume& volume, bool force);
    // Cancels the scans of the device or under the mounts and waits for them
    // (at most 100 checks 0.1 s apart), closes the preview of their files and
    // logs this process's own open files there.
    QFuture<void> releaseVolumes(const Device* device, const QStringList& mounts);
    bool canEject(const Device& device) const;

    // ---- observable fields ----
    const std::optional<qm::SidebarItem>& sidebarSelection() const { return sidebarSelection_; }
    void setSidebarSelection(const std::optional<qm::SidebarItem>& value) { assign(sidebarSelection_, value, &AppState::sidebarSelectionChanged); }
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& value) { assign(searchText_, value, &AppState::searchTextChanged); }
    const qm::SearchFilters& filters() const { return filters_; }
    void setFilters(const qm::SearchFilters& value) { assign(filters_, value, &AppState::filtersChanged); }
    template <class F>
    void mutateFilters(F&& change)
    {
        mutate(filters_, std::forward<F>(change), &AppState::filtersChanged);
    }
    void setSearchOptions(const qm::SearchOptions& value) { assign(searchOptions_, value, &AppState::searchOptionsChanged); }
    template <class F>
    void mutateSearchOptions(F&& change)
    {
        mutate(searchOptions_, std::forward<F>(change), &AppState::searchOptionsChanged);
    }
    void setSearchFolderScope(const std::optional<qm::SearchFolderScope>& value) { assign(searchFolderScope_, value, &AppState::searchFolderScopeChanged); }
    const QStringList& searchHistory() const { return searchHistory_; }
    void setSearchHistory(const QStringList& value) { assign(searchHistory_, value, &AppState::searchHistoryChanged); }
    template <class F>
    void mutateSearchHistory(F&& change)
    {
        mutate(searchHistory_, std::forward<F>(change), &AppState::searchHistoryChanged);
    }
    bool showSearchSyntax() const { return showSearchSyntax_; }
    void setShowSearchSyntax(bool value) { assign(showSearchSyntax_, value, &AppState::showSearchSyntaxChanged); }
    const QMap<QUuid, qint64>& smartFolderBadges() const { return smartFolderBadges_; }
    void setSmartFolderBadges(const QMap<QUuid, qint64>& value) { assign(smartFolderBadges_, value, &AppState::smartFolderBadgesChanged); }
    template <class F>
    void mutateSmartFolderBadges(F&& change)
    {
        mutate(smartFolderBadges_, std::forward<F>(change), &AppState::smartFolderBadgesChanged);
    }
    const std::optional<QUuid>& editingSavedSearchID() const { return editingSavedSearchID_; }
    void setEditingSavedSearchID(const std::optional<QUuid>& value) { assign(editingSavedSearchID_, value, &AppState::editingSavedSearchIDChanged); }
    const QMap<QString, qm::IndexingProgress>& semanticProgress() const { return semanticProgress_; }
    void setSemanticProgress(const QMap<QString, qm::IndexingProgress>& value) { assign(semanticProgress_, value, &AppState::semanticProgressChanged); }
    template <class F>
    void mutateSemanticProgress(F&& change)
    {
        mutate(semanticProgress_, std::forward<F>(change), &AppState::semanticProgressChanged);
    }
    bool semanticRunning() const { return semanticRunning_; }
    void setSemanticRunning(bool value) { assign(semanticRunning_, value, &AppState::semanticRunningChanged); }
    const QSet<QUuid>& ejectingDevices() const { return ejectingDevices_; }
    void setEjectingDevices(const QSet<QUuid>& value) { assign(ejectingDevices_, value, &AppState::ejectingDevicesChanged); }
    template <class F>
    void mutateEjectingDevices(F&& change)
    {
        mutate(ejectingDevices_, std::forward<F>(change), &AppState::ejectingDevicesChanged);
    }
    const std::optional<qm::EjectBusyReport>& ejectReport() const { return ejectReport_; }
    void setEjectReport(const std::optional<qm::EjectBusyReport>& value) { assign(ejectReport_, value, &AppState::ejectReportChanged); }
    const std::optional<QUuid>& ejectDeviceID() const { return ejectDeviceID_; }
    void setEjectDeviceID(const std::optional<QUuid>& value) { assign(ejectDeviceID_, value, &AppState::ejectDeviceIDChanged); }
    bool showAdvancedSearch() const { return showAdvancedSearch_; }
    void setShowAdvancedSearch(bool value) { assign(showAdvancedSearch_, value, &AppState::showAdvancedSearchChanged); }
    const QString& advancedSeed() const { return advancedSeed_; }
    void setAdvancedSeed(const QString& value) { assign(advancedSeed_, value, &AppState::advancedSeedChanged); }
    bool showFilterBar() const { return showFilterBar_; }
    void setShowFilterBar(bool value) { assign(showFilterBar_, value, &AppState::showFilterBarChanged); }
    bool showInspector() const { return showInspector_; }
    void setShowInspector(bool value) { assign(showInspector_, value, &AppState::showInspectorChanged); }
    const std::optional<qm::CatalogRow>& inspectedItem() const { return inspectedItem_; }
    void setInspectedItem(const std::optional<qm::CatalogRow>& value) { assign(inspectedItem_, value, &AppState::inspectedItemChanged); }
    bool searchPresented() const { return searchPresented_; }
    void setSearchPresented(bool value) { assign(searchPresented_, value, &AppState::searchPresentedChanged); }
    const std::optional<qm::CatalogRow>& pendingBrowseTarget() const { return pendingBrowseTarget_; }
    void setPendingBrowseTarget(const std::optional<qm::CatalogRow>& value) { assign(pendingBrowseTarget_, value, &AppState::pendingBrowseTargetChanged); }
    bool showCommandPalette() const { return showCommandPalette_; }
    void setShowCommandPalette(bool value) { assign(showCommandPalette_, value, &AppState::showCommandPaletteChanged); }
    const QStringList& searchReading() const { return searchReading_; }
    void setSearchReading(const QStringList& value) { assign(searchReading_, value, &AppState::searchReadingChanged); }
    template <class F>
    void mutateSearchReading(F&& change)
    {
        mutate(searchReading_, std::forward<F>(change), &AppState::searchReadingChanged);
    }
    const QString& searchInterpretedQuery() const { return searchInterpretedQuery_; }
    void setSearchInterpretedQuery(const QString& value) { assign(searchInterpretedQuery_, value, &AppState::searchInterpretedQueryChanged); }
    const QMap<QString, qm::DeviceBrief>& deviceBriefs() const { return deviceBriefs_; }
    void setDeviceBriefs(const QMap<QString, qm::DeviceBrief>& value) { assign(deviceBriefs_, value, &AppState::deviceBriefsChanged); }
    template <class F>
    void mutateDeviceBriefs(F&& change)
    {
        mutate(deviceBriefs_, std::forward<F>(change), &AppState::deviceBriefsChanged);
    }
    const std::optional<QString>& pendingFolderSubpath() const { return pendingFolderSubpath_; }
    void setPendingFolderSubpath(const std::optional<QString>& value) { assign(pendingFolderSubpath_, value, &AppState::pendingFolderSubpathChanged); }
    const QSet<QUuid>& onlineDeviceIDs() const { return onlineDeviceIDs_; }
    void setOnlineDeviceIDs(const QSet<QUuid>& value) { assign(onlineDeviceIDs_, value, &AppState::onlineDeviceIDsChanged); }
    template <class F>
    void mutateOnlineDeviceIDs(F&& change)
    {
        mutate(onlineDeviceIDs_, std::forward<F>(change), &AppState::onlineDeviceIDsChanged);
    }
    const QMap<QUuid, QString>& volumeMounts() const { return volumeMounts_; }
    void setVolumeMounts(const QMap<QUuid, QString>& value) { assign(volumeMounts_, value, &AppState::volumeMountsChanged); }
    template <class F>
    void mutateVolumeMounts(F&& change)
    {
        mutate(volumeMounts_, std::forward<F>(change), &AppState::volumeMountsChanged);
    }
    const QList<qm::DetectedVolume>& unknownVolumes() const { return unknownVolumes_; }
    void setUnknownVolumes(const QList<qm::DetectedVolume>& value) { assign(unknownVolumes_, value, &AppState::unknownVolumesChanged); }
    template <class F>
    void mutateUnknownVolumes(F&& change)
    {
        mutate(unknownVolumes_, std::forward<F>(change), &AppState::unknownVolumesChanged);
    }
    const std::optional<qm::DetectedVolume>& newVolumePrompt() const { return newVolumePrompt_; }
    void setNewVolumePrompt(const std::optional<qm::DetectedVolume>& value) { assign(newVolumePrompt_, value, &AppState::newVolumePromptChanged); }
    const std::optional<qm::ConnectionBanner>& banner() const { return banner_; }
    void setBanner(const std::optional<qm::ConnectionBanner>& value) { assign(banner_, value, &AppState::bannerChanged); }
    const std::optional<qm::AlertInfo>& alert() const { return alert_; }
    void setAlert(const std::optional<qm::AlertInfo>& value) { assign(alert_, value, &AppState::alertChanged); }
    const std::optional<QUuid>& deviceInfoID() const { return deviceInfoID_; }
    void setDeviceInfoID(const std::optional<QUuid>& value) { assign(deviceInfoID_, value, &AppState::deviceInfoIDChanged); }
    bool showOnboarding() const { return showOnboarding_; }
    void setShowOnboarding(bool value) { assign(showOnboarding_, value, &AppState::showOnboardingChanged); }
    const std::optional<qm::ScanRequest>& scanOptionsRequest() const { return scanOptionsRequest_; }
    void setScanOptionsRequest(const std::optional<qm::ScanRequest>& value) { assign(scanOptionsRequest_, value, &AppState::scanOptionsRequestChanged); }
    qint64 settingsRequest() const { return settingsRequest_; }
    void setSettingsRequest(qint64 value) { assign(settingsRequest_, value, &AppState::settingsRequestChanged); }
    template <class F>
    void mutateSettingsRequest(F&& change)
    {
        mutate(settingsRequest_, std::forward<F>(change), &AppState::settingsRequestChanged);
    }
    const QString& selectedSettingsTab() const { return selectedSettingsTab_; }
    // Also writes "lastSettingsTab", even when the tab stays the same.
    void setSelectedSettingsTab(const QString& value);
    qint64 catalogRevision() const { return catalogRevision_; }
    void setCatalogRevision(qint64 value) { assign(catalogRevision_, value, &AppState::catalogRevisionChanged); }
    template <class F>
    void mutateCatalogRevision(F&& change)
    {
        mutate(catalogRevision_, std::forward<F>(change), &AppState::catalogRevisionChanged);
    }
    const QList<qm::TagUse>& tagList() const { return tagList_; }
    void setTagList(const QList<qm::TagUse>& value) { assign(tagList_, value, &AppState::tagListChanged); }
    template <class F>
    void mutateTagList(F&& change)
    {
        mutate(tagList_, std::forward<F>(change), &AppState::tagListChanged);
    }

signals:
    void sidebarSelectionChanged();
    void searchTextChanged();
    void filtersChanged();
    void searchOptionsChanged();
    void searchFolderScopeChanged();
    void searchHistoryChanged();
    void showSearchSyntaxChanged();
    void smartFolderBadgesChanged();
    void editingSavedSearchIDChanged();
    void semanticProgressChanged();
    void semanticRunningChanged();
    void ejectingDevicesChanged();
    void ejectReportChanged();
    void ejectDeviceIDChanged();
    void showAdvancedSearchChanged();
    void advancedSeedChanged();
    void showFilterBarChanged();
    void showInspectorChanged();
    void inspectedItemChanged();
    void searchPresentedChanged();
    void pendingBrowseTargetChanged();
    void showCommandPaletteChanged();
    void searchReadingChanged();
    void searchInterpretedQueryChanged();
    void deviceBriefsChanged();
    void pendingFolderSubpathChanged();
    void onlineDeviceIDsChanged();
    void volumeMountsChanged();
    void unknownVolumesChanged();
    void newVolumePromptChanged();
    void bannerChanged();
    void alertChanged();
    void deviceInfoIDChanged();
    void showOnboardingChanged();
    void scanOptionsRequestChanged();
    void settingsRequestChanged();
    void selectedSettingsTabChanged();
    void catalogRevisionChanged();
    void tagListChanged();
    void catalogExportRequested();
    // The user changed "showMenuBarExtra" or "keepRunningInMenuBar" (the
    // settings window says so after writing them): the tray icon follows.
    void trayPreferencesChanged();
    // After the end of a scan was handled (after scanFinished's own steps).
    void scanEnded(const QString& deviceLabel, const qm::ScanSummary& summary);
    // The drive monitor published its list (the first time and every time after).
    void drivesPublished();

private:
    // The first waiting volume still unknown and mounted, once no prompt is up.
    void offerNextPrompt();
    template <class T>
    void assign(T& field, const T& value, void (AppState::*changed)())
    {
        if constexpr (!NotifiesEveryAssignment<T>::value) {
            if (field == value) {
                field = value;
                return;
            }
        }
        field = value;
        emit(this->*changed)();
    }
    template <class T, class F>
    void mutate(T& field, F&& change, void (AppState::*changed)())
    {
        change(field);
        emit(this->*changed)();
    }

    void scanFinished(ActiveScan* scan, const ScanSummary& summary);
    // One start action after the wait before it; then the next.
    void runStartAction(QStringList remaining);
    void addAndScanVolumeForTesting();
    void ejectForTesting(bool afterScans);
    // The plain-English rewrite of trimmed text, when it applies; publishes nothing.
    std::optional<NLInterpretation> readSearchText(const QString& trimmed) const;
    // The registration of the optional embedding model brought up to date.
    void refreshOptionalMeaningBackend();
    void writeDeviceInfoNow();

    // The device's volume records in the registry's creation order.
    QList<VolumeRecord*> volumesOf(const Device& device) const;
    struct DiskImageRun;
    void catalogImageVolume(const std::shared_ptr<DiskImageRun>& run, int index);
    void imageScanEnded(const std::shared_ptr<DiskImageRun>& run);
    void detachImage(const MountedImage& image);
    bool scanHoldsVolumes(const ActiveScan& scan, const QSet<QUuid>& devices, const QStringList& mounts) const;
    void waitForReleasedScans(QSet<QUuid> devices, QStringList mounts, int waits, std::shared_ptr<QPromise<void>> done);
    void listOwnHolders(QStringList mounts, std::shared_ptr<QPromise<void>> done);
    void ejectTargets(const QUuid& deviceID, QString label, QList<std::pair<QString, QString>> targets, bool force,
                      int next);
    void finishDeviceEject(const QUuid& deviceID, const QString& label, const std::optional<EjectOutcome>& failure);

    // Volume records as the identity matcher takes them, with the way back
    // from a winning id (ids are unique, so this is the first record of it).
    struct RecordCandidates {
        QList<IdentityCandidate> candidates;
        QHash<QString, VolumeRecord*> byID;
    };
    static RecordCandidates recordCandidates(const QList<VolumeRecord*>& records);
    VolumeRecord* matchVolumeRecord(const QStringList& keys, const RecordCandidates& records) const;
    // Every device in label order, as the serial claim offers them.
    QList<IdentityCandidate> deviceCandidates() const;
    Device* matchDeviceBySerial(const QStringList& keys, const QList<IdentityCandidate>& devices) const;

    Options options_;
    AppNeighbours neighbours_;
    Defaults* defaults_ = nullptr;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Desktop> desktop_;
    bool isTesting_ = false;
    QString catalogFolder_;
    // Declared before the stores: released after them.
    std::unique_ptr<CatalogFolderLock> lock_;
    std::unique_ptr<DriveMonitor> monitor_;
    std::unique_ptr<NotificationService> notifier_;
    std::unique_ptr<DisplayPrefs> display_;
    std::unique_ptr<RegistryStore> container_;
    std::unique_ptr<CatalogStore> store_;
    std::unique_ptr<CatalogSearch> search_;
    std::unique_ptr<ScanCoordinator> scans_;
    std::unique_ptr<AutoScanPort> autoScan_;
    std::unique_ptr<BackupPort> backups_;
    Scheduler::TaskID deviceInfoSyncTask_ = 0;    // main thread only
    std::list<std::future<void>> deviceInfoWrites_; // main thread only; waited for at the end
    std::optional<QString> restoreFailure_;          // shown by the first start
    std::list<std::future<void>> deviceDeletions_;  // main thread only; waited for at the end
    // Declared after the stores: ends (and waits for its workers) before them.
    std::unique_ptr<SemanticIndexingController> semanticIndexing_;
    uint64_t badgePass_ = 0;                  // main thread only; the newest pass
    ShellHooks shellHooks_;                   // main thread only

    std::optional<qm::SidebarItem> sidebarSelection_{qm::SidebarItem::dashboard()};
    QString searchText_;
    qm::SearchFilters filters_;
    qm::SearchOptions searchOptions_;
    std::optional<qm::SearchFolderScope> searchFolderScope_;
    QStringList searchHistory_;
    bool showSearchSyntax_{false};
    QMap<QUuid, qint64> smartFolderBadges_;
    std::optional<QUuid> editingSavedSearchID_;
    QMap<QString, qm::IndexingProgress> semanticProgress_;
    bool semanticRunning_{false};
    QSet<QUuid> ejectingDevices_;
    std::optional<qm::EjectBusyReport> ejectReport_;
    std::optional<QUuid> ejectDeviceID_;
    bool showAdvancedSearch_{false};
    QString advancedSeed_;
    bool showFilterBar_{false};
    bool showInspector_{true};
    std::optional<qm::CatalogRow> inspectedItem_;
    bool searchPresented_{false};
    std::optional<qm::CatalogRow> pendingBrowseTarget_;
    bool showCommandPalette_{false};
    QStringList searchReading_;
    QString searchInterpretedQuery_;
    QMap<QString, qm::DeviceBrief> deviceBriefs_;
    std::optional<QString> pendingFolderSubpath_;
    QSet<QUuid> onlineDeviceIDs_;
    QMap<QUuid, QString> volumeMounts_;
    QList<qm::DetectedVolume> unknownVolumes_;
    std::optional<qm::DetectedVolume> newVolumePrompt_;
    // Mount paths of unknown volumes that connected while another one's
    // prompt was up; offered in turn as each prompt closes.
    QStringList promptQueue_;
    std::optional<qm::ConnectionBanner> banner_;
    std::optional<qm::AlertInfo> alert_;
    std::optional<QUuid> deviceInfoID_;
    bool showOnboarding_{false};
    std::optional<qm::ScanRequest> scanOptionsRequest_;
    qint64 settingsRequest_{0};
    QString selectedSettingsTab_;
    qint64 catalogRevision_{0};
    QList<qm::TagUse> tagList_;

    // Detaches of disk images on workers; declared last, so the end of
    // AppState waits for them before anything else goes.
    QFutureSynchronizer<void> imageDetaches_; // main thread only
};

} // namespace qm
