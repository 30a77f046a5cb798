// AppState on a catalog folder of the test's own, with time, the desktop and
// the drive monitor faked: what notifies, what construction reads and opens
// in which order, the device cache, tags and search context.
#include "AppFakes.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "CatalogFolderLock.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "RegistryStore.h"
#include "ScanCoordinator.h"
#include "ScanOptions.h"
#include "SearchRequest.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace qm {
namespace {

// Each test runs on its own temporary folder, settings file, manual scheduler and recording
// desktop, so nothing carries over between tests. Within one test, two states made one after the
// other share the folder and the settings, which is how a restart is played out. The first must be
// destroyed before the second is made, because a folder admits one open state at a time.
class AppStateTest : public ::testing::Test {
protected:
    // Reads the fixture's members at the moment of the call, so a test that wants another value
    // sets it before make(), or changes the returned copy and builds its own AppState from that.
    AppState::Options options()
    {
        AppState::Options o;
        o.directory = folder;
        o.testHost = testHost;
        // A plain pointer to the fixture's member: the state doesn't own the settings. States are
        // locals of the test bodies and so are gone before the fixture is.
        o.defaults = &defaults;
        // Shared, so that the test keeps a handle on the very scheduler and desktop the state
        // uses, to move time on and to set answers.
        o.scheduler = scheduler;
        o.desktop = desktop;
        // Qt gives a disconnected connection for a name under which none was opened, so no
        // notification reaches the session bus of the machine running the tests.
        o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
        o.makeMonitor = [] { return test::fixedMonitor(); };
        return o;
    }
    std::unique_ptr<AppState> make() { return std::make_unique<AppState>(options()); }

    // Inserts and saves at once, so the device is in the stored registry and not merely pending.
    // The pointer is for use while the state lives. EXPECT is used because gtest's ASSERT macros
    // need a function that returns void.
    Device* addDevice(AppState& state, const QString& label)
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        state.container().insert(d);
        EXPECT_TRUE(state.container().save());
        return d;
    }

    // Counts over the browse queue and blocks until the answer is there. Callers that expect a
    // copy to arrive poll this with waitUntil, since running the scheduled task doesn't mean the
    // rows are already written.
    int64_t deviceInfoRows(AppState& state)
    {
        return state.store().browseQ().sync(
            [](SQLiteConnection& c) { return c.scalarInt(QStringLiteral("SELECT count(*) FROM device_info")); });
    }

    // Must stay the first member: folder and defaults are initialised from it, and members are
    // destroyed in reverse order, so the directory outlasts them.
    test::TempDir dir;
    QString folder = dir.file(QStringLiteral("Catalog"));
    Defaults defaults{dir.file(QStringLiteral("settings.conf"))};
    std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<test::FakeDesktop> desktop = std::make_shared<test::FakeDesktop>();
    bool testHost = false;
};

// The cases run in order on one state, and the selection cases build on each other: Travel is
// selected, assigned again (0), changed to travel (1), then replaced by the device (1). Reordering
// the table changes the expected counts.
TEST_F(AppStateTest, AssignmentsNotifyByTheRulesOfTheirTypes)
{
    const auto state = make();
    const QUuid id = QUuid::createUuid();
    state->setSidebarSelection(SidebarItem::device(id));
    state->setSidebarSelection(SidebarItem::tagged(QStringLiteral("Travel")));
    state->setAlert(AlertInfo(QStringLiteral("Scan failed"), QStringLiteral("The disk is gone.")));

    // Signals are held as SIGNAL() strings so that one table can name different ones; QSignalSpy
    // has a constructor taking that form.
    struct Case {
        const char* what;
        const char* signal;
        std::function<void()> write;
        int notifications;
    };
    // Two kinds of property show here. Selection, revision, tab and search text stay silent when
    // the value is equal, while alert, tag list and the mutate calls notify even if the content is
    // the same. TagsCountItemsAndDevicesAndSortLetterCaseAside leans on that rule for the tag
    // list.
    const Case cases[] = {
        {"the same tag selection", SIGNAL(sidebarSelectionChanged()),
         [&] { state->setSidebarSelection(SidebarItem::tagged(QStringLiteral("Travel"))); }, 0},
        {"a tag differing only in case", SIGNAL(sidebarSelectionChanged()),
         [&] { state->setSidebarSelection(SidebarItem::tagged(QStringLiteral("travel"))); }, 1},
        {"the same device selection", SIGNAL(sidebarSelectionChanged()),
         [&] {
             // The first assignment leaves the tag selection and notifies, the second is equal and
             // doesn't. A total of 1 therefore covers both the change and the comparison of
             // devices.
             state->setSidebarSelection(SidebarItem::device(id));
             state->setSidebarSelection(SidebarItem::device(id));
         },
         1},
        {"an alert with equal texts", SIGNAL(alertChanged()),
         [&] { state->setAlert(AlertInfo(QStringLiteral("Scan failed"), QStringLiteral("The disk is gone."))); }, 1},
        {"the revision plus one", SIGNAL(catalogRevisionChanged()),
         [&] { state->mutateCatalogRevision([](qint64& n) { ++n; }); }, 1},
        {"the revision its own value", SIGNAL(catalogRevisionChanged()),
         [&] { state->setCatalogRevision(state->catalogRevision()); }, 0},
        {"an unchanged set mutated", SIGNAL(ejectingDevicesChanged()),
         [&] { state->mutateEjectingDevices([](QSet<QUuid>&) {}); }, 1},
        {"the same tab", SIGNAL(selectedSettingsTabChanged()),
         [&] { state->setSelectedSettingsTab(state->selectedSettingsTab()); }, 0},
        {"the same tag list", SIGNAL(tagListChanged()), [&] { state->setTagList(state->tagList()); }, 1},
        {"the same search text", SIGNAL(searchTextChanged()), [&] { state->setSearchText(QString()); }, 0},
    };
    for (const Case& c : cases) {
        // A new spy for each case starts its count at zero, so the notifications of earlier cases
        // and of the setup above aren't included.
        QSignalSpy spy(state.get(), c.signal);
        c.write();
        EXPECT_EQ(spy.count(), c.notifications) << c.what;
    }
    EXPECT_EQ(state->sidebarSelection(), SidebarItem::device(id));
}

TEST_F(AppStateTest, TheSettingsTabIsRememberedOnEveryAssignment)
{
    {
        const auto state = make();
        EXPECT_EQ(state->selectedSettingsTab(), QStringLiteral("general"));
        // With the stored key gone, an assignment of the current value shows that storing and
        // notifying are separate: no signal is sent, yet the key is written again.
        defaults.remove(QStringLiteral("lastSettingsTab"));
        QSignalSpy spy(state.get(), &AppState::selectedSettingsTabChanged);
        state->setSelectedSettingsTab(QStringLiteral("general"));
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(defaults.string(QStringLiteral("lastSettingsTab")), QStringLiteral("general"));

        // openSettingsTab does more than choose the tab: it also raises a request counter, from 0
        // to 1 here, with a signal of its own.
        QSignalSpy requests(state.get(), &AppState::settingsRequestChanged);
        state->openSettingsTab(QStringLiteral("backup"));
        EXPECT_EQ(state->selectedSettingsTab(), QStringLiteral("backup"));
        EXPECT_EQ(state->settingsRequest(), 1);
        EXPECT_EQ(requests.count(), 1);
    }
    // A different key from lastSettingsTab, which already holds a value from the block above. When
    // both are present, a new state takes this one. The block has ended by now, so the folder is
    // free to be opened again.
    defaults.set(QStringLiteral("settingsTab"), QStringLiteral("scanning"));
    EXPECT_EQ(make()->selectedSettingsTab(), QStringLiteral("scanning"));
}

TEST_F(AppStateTest, ASearchHistoryThatIsNotAListOfTextsReadsEmpty)
{
    // One element that isn't text discards the whole list, the valid "photos" included; the
    // history isn't filtered element by element.
    defaults.set(QStringLiteral("searchHistory"), QVariantList{42, QStringLiteral("photos")});
    // The temporary state is destroyed at the end of the statement, which frees the folder for the
    // next make(). A new state is needed each time to read the changed setting.
    EXPECT_TRUE(make()->searchHistory().isEmpty());
    defaults.set(QStringLiteral("searchHistory"), QStringList{QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(make()->searchHistory(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(AppStateTest, TheDeviceCacheNamesEveryKindAndWhereToFindTheDevice)
{
    const auto state = make();
    Device* floppy = addDevice(*state, QStringLiteral("Old"));
    // A raw kind that DeviceKind has no value for must still give a usable brief, so it is
    // expected to read as other.
    floppy->setKindRaw(QStringLiteral("floppy"));
    floppy->setCaseNumber(QStringLiteral("7"));
    Device* plain = addDevice(*state, QStringLiteral("Plain"));
    ASSERT_TRUE(state->container().save());
    state->refreshDeviceCache();

    const DeviceBrief old = state->deviceBriefs().value(floppy->idText());
    EXPECT_EQ(old.kind, DeviceKind::other);
    EXPECT_EQ(old.location, QStringLiteral("case 7"));
    // A device without a case number has an empty location, not a "case" with nothing after it.
    EXPECT_EQ(state->deviceBriefs().value(plain->idText()).location, QString());
    EXPECT_EQ(state->deviceBriefs().value(plain->idText()).kind, DeviceKind::externalHDD);
    // Identifier texts as the catalog stores them.
    EXPECT_EQ(floppy->idText(), floppy->idText().toUpper());
    // QUuid::toString gives lower case in braces by default, so a text made that way would match
    // neither this check nor the one above, nor the identifiers used as keys.
    EXPECT_FALSE(floppy->idText().contains(u'{'));
}

TEST_F(AppStateTest, TheDeviceInfoCopyIsOneWriteAfterABurstOfRefreshes)
{
    const auto state = make();
    addDevice(*state, QStringLiteral("Alpha"));
    scheduler->advance(2000); // the copy construction scheduled
    // advance() runs the task in this thread, but the rows may land later, hence the wait. The
    // test also needs this first copy finished before it counts further ones.
    ASSERT_TRUE(test::waitUntil([&] { return deviceInfoRows(*state) == 1; }));
    addDevice(*state, QStringLiteral("Beta"));

    QSignalSpy briefs(state.get(), &AppState::deviceBriefsChanged);
    state->refreshDeviceCache();
    EXPECT_EQ(briefs.count(), 1); // Beta is new to the cache
    scheduler->advance(2000);
    // An empty queue is the baseline: the 1 pending task found below can then come from nothing
    // but the next refresh.
    ASSERT_EQ(scheduler->pending(), 0u);
    // Nothing changed in the cache, yet the copy is scheduled.
    state->refreshDeviceCache();
    EXPECT_EQ(briefs.count(), 1);
    EXPECT_EQ(scheduler->pending(), 1u);

    // Each refresh restarts a delay of 1500 ms. Taking this point as 0, refreshes come at 0, 500
    // and 1000. At 1000 + 1499 = 2499 nothing has run, although the first two would have been due
    // at 1500 and 2000, and at 2500 the single remaining task runs.
    const int ran = scheduler->ran();
    state->refreshDeviceCache();
    scheduler->advance(500);
    state->refreshDeviceCache();
    scheduler->advance(500);
    state->refreshDeviceCache();
    scheduler->advance(1499);
    EXPECT_EQ(scheduler->ran(), ran);
    scheduler->advance(1);
    EXPECT_EQ(scheduler->ran(), ran + 1);
    // Two rows, Alpha and Beta: the late copy carries the state of the cache after the burst.
    EXPECT_TRUE(test::waitUntil([&] { return deviceInfoRows(*state) == 2; }));
}

TEST_F(AppStateTest, UnderATestHostNothingStartsAndNothingIsCopied)
{
    // Has to come before make(), because options() copies the flag when it is called.
    testHost = true;
    const auto state = make();
    EXPECT_TRUE(state->isTesting());
    addDevice(*state, QStringLiteral("Alpha"));
    state->refreshDeviceCache();
    state->start();
    // Covers construction, the refresh and start() together: none of them may leave a task behind,
    // or a test host would see work begin that it didn't ask for.
    EXPECT_EQ(scheduler->pending(), 0u);
    EXPECT_FALSE(state->hasAutoScan());
    EXPECT_FALSE(state->hasBackups());
    EXPECT_EQ(deviceInfoRows(*state), 0);
}

TEST_F(AppStateTest, TagsCountItemsAndDevicesAndSortLetterCaseAside)
{
    const auto state = make();
    addDevice(*state, QStringLiteral("One"))->setTags({QStringLiteral("beta"), QStringLiteral("gamma")});
    addDevice(*state, QStringLiteral("Two"))->setTags({QStringLiteral("Alpha"), QStringLiteral("beta")});
    ASSERT_TRUE(state->container().save());

    // The new list arrives through the event loop, which spy.wait runs for up to 5 seconds. The
    // spy is created before the refresh so that it belongs to this reload alone.
    const auto reload = [&] {
        QSignalSpy spy(state.get(), &AppState::tagListChanged);
        state->refreshTags();
        EXPECT_TRUE(spy.wait(5000));
        QStringList seen;
        for (const TagUse& t : state->tagList())
            seen << QStringLiteral("%1=%2").arg(t.tag).arg(t.count);
        return seen;
    };
    // The catalog holds no items here, so the counts come from the devices: beta is on both and
    // counts 2, the others 1 each.
    EXPECT_EQ(reload(), (QStringList{"Alpha=1", "beta=2", "gamma=1"}));

    // Without the catalog's tags the devices' still count.
    state->store().writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("DROP TABLE item_tags")); });
    // The table the item tags are read from is gone, and the result must not shrink or fail. The
    // list equals the previous one, so reload() gets its signal only because tagListChanged is
    // sent for equal lists too.
    EXPECT_EQ(reload(), (QStringList{"Alpha=1", "beta=2", "gamma=1"}));
}

TEST_F(AppStateTest, TheSearchContextHaystackKeepsTheBlanksOfEmptyTexts)
{
    const auto state = make();
    Device* d = addDevice(*state, QStringLiteral("Backup A"));
    d->setVendor(QStringLiteral("WD"));
    d->setModel(QStringLiteral("Passport"));
    d->setTags({QStringLiteral("travel"), QStringLiteral("raw")});
    state->setOnlineDeviceIDs({d->id()});
    const SearchContext context = state->searchContext();
    // An ASSERT, since the next line indexes the list.
    ASSERT_EQ(context.devices.size(), 1);
    // The texts are joined by single blanks and lower-cased. The four blanks between "backup a"
    // and "wd" are the separators around three empty texts; dropping empty texts before joining
    // would leave one blank and change what a search can match.
    EXPECT_EQ(context.devices[0].haystack, QStringLiteral("backup a    wd passport travel raw"));
    // The ids go in as QUuid and come out in the text form of idText(), so that they compare with
    // the identifiers stored in the catalog.
    EXPECT_EQ(context.onlineIDs, std::set<QString>{d->idText()});
}

TEST_F(AppStateTest, LocalLocationsNeedAMountedVolume)
{
    const auto state = make();
    const QUuid volume = QUuid::createUuid();
    state->setVolumeMounts({{volume, QStringLiteral("/media/u/Photo")}});
    const QString text = RegistryRecord::uuidText(volume);
    // Two ways to have no location: a text that isn't a UUID, and on the next line a valid UUID
    // whose volume isn't mounted. Both give nullopt rather than a path that doesn't exist.
    EXPECT_EQ(state->localURL(QStringLiteral("not a uuid"), QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(state->localURL(RegistryRecord::uuidText(QUuid::createUuid()), QStringLiteral("a")), std::nullopt);
    // The lookup ignores the letter case of the identifier, so a lower-case text finds the mount
    // too.
    EXPECT_EQ(state->localURL(text.toLower(), QStringLiteral("Photos/2019/a.jpg")),
              QStringLiteral("/media/u/Photo/Photos/2019/a.jpg"));
    // An empty path stands for the volume itself and gives the mount point without a trailing
    // slash.
    EXPECT_EQ(state->localURL(text, QString()), QStringLiteral("/media/u/Photo"));
}

TEST_F(AppStateTest, WithoutAStoredScheduleScansRunAtLowPriority)
{
    // The stored defaults say not low priority, so the true expected below can't come from them:
    // with no schedule loaded, low priority wins.
    ScanOptions global = ScanOptions::loadDefaults(defaults);
    global.lowPriority = false;
    ScanOptions::saveDefaults(global, defaults);
    const auto state = make();
    Device* d = addDevice(*state, QStringLiteral("Disk"));
    EXPECT_TRUE(state->effectiveOptions(*d).lowPriority);

    AppState::Options o = options();
    // The first state is still alive and holds its folder, so the second needs another one.
    o.directory = dir.file(QStringLiteral("Other"));
    // The 3 is expected back as the limit on concurrent scans, and the false lets scans run at
    // normal priority.
    o.neighbours.loadSchedule = [](Defaults&) { return ScheduleLimits{3, false}; };
    AppState relaxed(o);
    EXPECT_FALSE(relaxed.effectiveOptions(*addDevice(relaxed, QStringLiteral("Disk"))).lowPriority);
    EXPECT_EQ(relaxed.scans().maxConcurrent(), 3);
}

TEST_F(AppStateTest, AStagedRestoreGoesInUnderTheLockBeforeEitherStoreOpens)
{
    // A registry with one device, standing for the staged backup.
    const QString staged = dir.file(QStringLiteral("Staged"));
    {
        QDir().mkpath(staged);
        RegistryStore backup(staged);
        backup.insert(new Device(QStringLiteral("Restored"), DeviceKind::externalSSD));
        ASSERT_TRUE(backup.save());
    }
    // Both flags start at the value that fails the test, so a hook that is never called is noticed
    // as well.
    bool sawStores = true;
    bool lockHeld = false;
    AppState::Options o = options();
    // Called from within the constructor of AppState, with the catalog folder. Returning an empty
    // optional reports that the restore went well; a text would be the reason it was abandoned.
    o.neighbours.applyPendingRestore = [&](const QString& catalogFolder) {
        sawStores = QFile::exists(catalogFolder + "/Catalog.store") || QFile::exists(catalogFolder + "/catalog.sqlite");
        // A second lock on the same folder can't be had while the state holds its own, so a failed
        // tryLock is the proof that the hook runs under the lock.
        lockHeld = !CatalogFolderLock(catalogFolder).tryLock();
        // The copy has to be in place before the registry opens; the device found below shows that
        // the registry was read from the copied file.
        QFile::copy(staged + "/Catalog.store", catalogFolder + "/Catalog.store");
        return std::optional<QString>();
    };
    AppState state(o);
    EXPECT_FALSE(sawStores);
    EXPECT_TRUE(lockHeld);
    ASSERT_EQ(state.devices().size(), 1);
    EXPECT_EQ(state.devices()[0]->label(), QStringLiteral("Restored"));

    // Neither in memory nor under a test host is a restore applied.
    int applied = 0;
    // The first round is in memory without a test host, the second a test host on disk, so each
    // condition is tried alone. Each gets its own folder, because the state above still holds the
    // fixture's.
    for (const bool inMemory : {true, false}) {
        AppState::Options other = options();
        other.directory = dir.file(inMemory ? QStringLiteral("Memory") : QStringLiteral("Host"));
        other.inMemory = inMemory;
        other.testHost = !inMemory;
        other.neighbours.applyPendingRestore = [&](const QString&) {
            ++applied;
            return std::optional<QString>();
        };
        AppState skipped(other);
    }
    EXPECT_EQ(applied, 0);
}

TEST_F(AppStateTest, AnAbandonedRestoreIsShownByTheStart)
{
    AppState::Options o = options();
    o.neighbours.applyPendingRestore = [](const QString&) {
        // A text from the hook means the restore was given up. Construction goes on regardless and
        // keeps the text for start().
        return std::optional<QString>("Could not move catalog.sqlite-wal aside: Device or resource busy");
    };
    AppState state(o);
    // Nothing is shown yet after construction; the alert waits for start().
    EXPECT_FALSE(state.alert());
    state.start();
    ASSERT_TRUE(state.alert());
    EXPECT_EQ(state.alert()->title, "The staged restore could not be applied");
    EXPECT_EQ(state.alert()->message, "Could not move catalog.sqlite-wal aside: Device or resource busy");
    state.setAlert(std::nullopt);
    state.start(); // shown once
    EXPECT_FALSE(state.alert());
}

TEST_F(AppStateTest, ASecondStateOnTheFolderSaysTheCatalogIsInUse)
{
    const auto state = make();
    // The refusal comes as an exception from the constructor. It applies within a single process
    // too, which is why the message is expected to carry this process's own id.
    try {
        make();
        ADD_FAILURE() << "a second AppState opened the catalog";
    } catch (const AppStartError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Quillmarsh is already running (process %1).").arg(QCoreApplication::applicationPid()));
    }
}

TEST_F(AppStateTest, AFailedSaveIsShownAndWhatIsPendingIsSavedOnceAtTheEnd)
{
    QUuid id;
    {
        const auto state = make();
        Device* d = addDevice(*state, QStringLiteral("Before"));
        id = d->id();
        // Makes the save fail on demand. The changed label stays pending in the registry, which
        // the end of the test relies on.
        state->container().setQueryOnlyForTesting(true);
        d->setLabel(QStringLiteral("After"));
        EXPECT_FALSE(state->container().save());
        ASSERT_TRUE(state->alert());
        EXPECT_EQ(state->alert()->title, QString::fromLatin1(AppState::saveFailedTitle));
        EXPECT_EQ(state->alert()->message, state->container().lastSaveError());
        EXPECT_FALSE(state->alert()->message.isEmpty());
        // Must be lifted before the block ends: the state's destructor saves what is pending, and
        // that save has to succeed for the new label to reach the disk.
        state->container().setQueryOnlyForTesting(false);
    }
    // Opens the registry directly, with no AppState, so the label is read from the file and not
    // from memory. The block above has already destroyed the state.
    RegistryStore reopened(folder);
    ASSERT_TRUE(reopened.find<Device>(id));
    EXPECT_EQ(reopened.find<Device>(id)->label(), QStringLiteral("After"));
}

TEST_F(AppStateTest, InMemoryTheRegistryIsGoneAfterARestartButTheCatalogStays)
{
    AppState::Options o = options();
    o.inMemory = true;
    {
        AppState state(o);
        addDevice(state, QStringLiteral("Transient"));
        // Writes to the catalog, which stays on disk even when the registry is in memory.
        state.store().replaceDeviceInfo({});
    }
    // Uses the same options and folder as the first state, so a registry file left there would be
    // picked up if one had been written.
    AppState again(o);
    EXPECT_TRUE(again.devices().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "/Catalog.store"));
    EXPECT_TRUE(QFile::exists(folder + "/catalog.sqlite"));
}

TEST_F(AppStateTest, StartMakesTheServicesOnceAndTheEndOfAScanRaisesTheRevision)
{
    // Counts through a pointer because the state owns the service; the counter belongs to the test
    // and is declared before the state, so it outlives it.
    struct CountingAutoScan : AutoScanPort {
        int* starts;
        explicit CountingAutoScan(int* s) : starts(s) {}
        void start() override { ++*starts; }
    };
    int starts = 0;
    int made = 0;
    AppState::Options o = options();
    // The factory isn't called by the constructor, as hasAutoScan() shows, but by the first
    // start(). The second start() uses the service already there, so made stays 1 while starts
    // becomes 2.
    o.neighbours.makeAutoScan = [&](AppState&) {
        ++made;
        return std::make_unique<CountingAutoScan>(&starts);
    };
    AppState state(o);
    EXPECT_FALSE(state.hasAutoScan());
    state.start();
    state.start();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(starts, 2); // the service itself ignores the second
    EXPECT_TRUE(state.showOnboarding());
    // Two calls must return the same object, not build a new one each time.
    EXPECT_EQ(&state.backups(), &state.backups());

    QSignalSpy revision(&state, &AppState::catalogRevisionChanged);
    ActiveScan scan(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Disk"), QStringLiteral("/"), QString(),
                    ScanOptions{}, false, {});
    // Calls the end-of-scan handler directly, with a scan object that never ran. That alone must
    // raise the revision from 0 to 1, with one signal.
    state.scans().onFinished(&scan, ScanSummary{});
    EXPECT_EQ(state.catalogRevision(), 1);
    EXPECT_EQ(revision.count(), 1);
}

// Page statements the search connection starts while it is traced.
struct PageStatements {
    // The trace is installed on the search queue, where the connection is used. SQLite keeps the
    // address of this object, so it must stay where it is until the destructor takes the trace
    // off. A connection has one trace at a time: a second one on the same store would replace the
    // first.
    explicit PageStatements(CatalogStore& store) : store_(store)
    {
        store_.searchQ().sync([this](SQLiteConnection& c) {
            sqlite3_trace_v2(
                c.handle(), SQLITE_TRACE_STMT,
                [](unsigned, void* self, void* stmt, void*) {
                    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                    auto* me = static_cast<PageStatements*>(self);
                    std::lock_guard lock(me->mutex);
                    // sqlite3_sql may return null, hence the check. A statement counts as a page
                    // if it sorts its rows.
                    if (sql && QByteArray(sql).contains(" ORDER BY "))
                        ++me->pages;
                    return 0;
                },
                this);
        });
    }
    // Runs on the search queue and waits, so no callback can still be using this object once it is
    // gone.
    ~PageStatements()
    {
        store_.searchQ().sync([](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    }
    // Reads and resets in one step under the lock, so each call gives the statements since the
    // previous one.
    int take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(pages, 0);
    }
    CatalogStore& store_;
    // The callback runs on whichever thread steps the search connection, while take() is called
    // from the test.
    std::mutex mutex;
    int pages = 0;
};

// The application's own run answers searches from the accelerator once it
// is built (and follows writes made after); a command's state, the
// default, answers every search in SQL. Both find the same rows.
TEST_F(AppStateTest, TheApplicationsSearchesUseTheAcceleratorOnceItIsBuilt)
{
    AppState::Options o = options();
    o.searchAccelerator = true;
    // Held by pointer so that it can be destroyed in mid-test, before the second state opens the
    // same folder.
    auto app = std::make_unique<AppState>(o);
    QList<ItemRecord> records;
    for (int k = 0; k < 40; ++k)
        records.append(test::itemRecord(QStringLiteral("11111111-1111-4111-8111-111111111111"),
                                        QStringLiteral("22222222-2222-4222-8222-222222222222"),
                                        QStringLiteral("Trips/holiday %1.jpg").arg(k), ItemKind::image, 100 + k));
    app->store().writeBatch(records, {}, {}, app->store().newScanNo(QStringLiteral("11111111-1111-4111-8111-111111111111")),
                            QDateTime::currentDateTimeUtc());
    SearchRequest r;
    r.text = QStringLiteral("holiday kind:image");
    r.calendar.timeZoneID = QStringLiteral("UTC");
    SearchOutcome fast;
    {
        PageStatements log(app->store());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The accelerator is built in the background, so early searches may still go to SQL. The
        // same search is repeated every 20 ms until one starts no page statement, for at most 20
        // seconds; fast then holds the answer of that last search.
        int pages = 0;
        do {
            fast = app->catalogSearch().search(r, 10, 0);
            if ((pages = log.take()) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(pages, 0);
    }
    // The total counts all 40 matches, while the rows stop at the limit of 10 that was asked for.
    EXPECT_EQ(fast.total, 40);
    EXPECT_EQ(fast.rows.size(), 10);

    const QList<CatalogRow> rows = fast.rows;
    // Frees the folder for the state that follows.
    app.reset();
    AppState command(options());
    PageStatements sql(command.store());
    const SearchOutcome slow = command.catalogSearch().search(r, 10, 0);
    // Also shows that the probe does see page statements, without which the zero above would prove
    // nothing.
    EXPECT_GT(sql.take(), 0);
    // Compares the order as well as the content, so both ways must sort alike.
    EXPECT_EQ(slow.rows, rows);
    EXPECT_EQ(slow.total, 40);
}

// Statements the search connection starts that SQL answers a search
// with, while traced: a page (" ORDER BY "), or any that asks the copy
// condition (a filter over candidates too).
struct SQLAnswers {
    // Hooks in as PageStatements does and under the same terms: one trace for each connection, and
    // the object must outlive it.
    explicit SQLAnswers(CatalogStore& store) : store_(store)
    {
        store_.searchQ().sync([this](SQLiteConnection& c) {
            sqlite3_trace_v2(
                c.handle(), SQLITE_TRACE_STMT,
                [](unsigned, void* self, void* stmt, void*) {
                    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                    auto* me = static_cast<SQLAnswers*>(self);
                    std::lock_guard lock(me->mutex);
                    const QByteArray text(sql ? sql : "");
                    // Statements starting with "SELECT pgno" also sort, but don't answer a search,
                    // so they are left out. The copy condition is looked for separately because a
                    // filter over candidates has no ORDER BY.
                    if ((text.contains(" ORDER BY ") && !text.startsWith("SELECT pgno"))
                        || text.contains("j.device_id <> i.device_id"))
                        me->ran.append(QString::fromUtf8(sql));
                    return 0;
                },
                this);
        });
    }
    ~SQLAnswers()
    {
        store_.searchQ().sync([](SQLiteConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    }
    // Hands out the texts rather than a number, so that a failed expectation can print which
    // statements ran.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(ran, {});
    }
    CatalogStore& store_;
    std::mutex mutex;
    QStringList ran;
};

// In the application, a phrase of several words and a copy filter are
// answered by the accelerator right after a write (a rescan that rewrites
// files and gives one a copy on another drive, a tag), not by SQL until
// the next build, and find what SQL finds.
TEST_F(AppStateTest, PhrasesAndCopyFiltersRightAfterAWriteAreAnsweredFromMemory)
{
    AppState::Options o = options();
    o.searchAccelerator = true;
    auto app = std::make_unique<AppState>(o);
    CatalogStore& store = app->store();
    const QString disk = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString other = QStringLiteral("33333333-3333-4333-8333-333333333333");
    const QString volume = QStringLiteral("22222222-2222-4222-8222-222222222222");
    QList<ItemRecord> records;
    // Every third file, from k = 0 on, goes to the other drive: 20 files there and 40 on the disk.
    // The last argument repeats after 20 files, but the names differ, so files 0, 20 and 40 share
    // just that value.
    for (int k = 0; k < 60; ++k)
        records.append(test::itemRecord(k % 3 ? disk : other, volume, QStringLiteral("Trips/summer holiday %1.jpg").arg(k),
                                        ItemKind::image, 100 + k % 20));
    store.writeBatch(records, {}, {}, store.newScanNo(disk), QDateTime::currentDateTimeUtc());

    auto request = [](const char* text) {
        SearchRequest r;
        r.text = QString::fromLatin1(text);
        r.calendar.timeZoneID = QStringLiteral("UTC");
        return r;
    };
    // The reference: a search over the same store without the accelerator. It uses the same search
    // connection, so its statements reach the trace as well.
    CatalogSearch sql(store);
    // The last phrase matches nothing until the tag is added at the end, so it covers an empty
    // answer first and a fresh tag later.
    const char* const texts[] = {"\"summer holiday\"", "duplicate:yes", "singlecopy:yes holiday",
                                 "\"summer holiday\" duplicate:no", "\"blue whale\""};
    // Waits out the first build: until the phrase needs no page statement.
    {
        // The block ends before the first SQLAnswers is made, since the two would otherwise
        // compete for the connection's single trace.
        PageStatements pages(store);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            app->catalogSearch().search(request(texts[0]), 10, 0);
            if (pages.take() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
    }
    // Searches once without waiting or retrying, so a fall back to SQL after a write is caught.
    // The statements are taken before the reference search runs, which would otherwise add its own
    // to them.
    auto answeredFromMemory = [&](const char* when) {
        SCOPED_TRACE(when);
        SQLAnswers answers(store);
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            // A limit of 1000 is above the 60 files, so the whole result is compared and not just
            // a first page.
            const SearchOutcome got = app->catalogSearch().search(request(text), 1000, 0);
            const QStringList ran = answers.take();
            EXPECT_TRUE(ran.isEmpty()) << ran.join(QLatin1Char(10)).toStdString();
            const SearchOutcome want = sql.search(request(text), 1000, 0);
            answers.take(); // the SQL's own
            EXPECT_EQ(got.rows, want.rows);
            EXPECT_EQ(got.total, want.total);
        }
    };
    answeredFromMemory("built");

    // A rescan of the disk: every fifth file rewritten (one as a copy of a
    // file on the other drive), the rest seen again.
    QList<std::pair<int64_t, ItemRecord>> updates;
    QList<int64_t> seen;
    store.writer().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT id, path FROM items WHERE device_id=? ORDER BY id"), {disk},
                [&](SQLiteConnection::Statement& row) {
                    // A row id divisible by 5 is rewritten, the rest are noted as seen. The first
                    // rewritten file takes the path and last argument of k = 0, which is on the
                    // other drive (0 % 3 = 0) with 100 + 0 % 20 = 100, and so becomes its copy.
                    // The later ones keep their path and get 500, a value no file had before.
                    if (row.int64(0) % 5)
                        seen.append(row.int64(0));
                    else if (updates.isEmpty()) // now as the other drive's first file
                        updates.append({row.int64(0), test::itemRecord(disk, volume, QStringLiteral("Trips/summer holiday 0.jpg"),
                                                                       ItemKind::image, 100)});
                    else
                        updates.append({row.int64(0), test::itemRecord(disk, volume, row.text(1), ItemKind::image, 500)});
                });
    });
    // No new records: the batch carries the rewritten files and the ids seen again, under a new
    // scan number for the disk.
    store.writeBatch({}, updates, seen, store.newScanNo(disk), QDateTime::currentDateTimeUtc());
    answeredFromMemory("after a rescan");
    // Tags the file that has just become a copy, so that row has been changed by two writes since
    // the accelerator was built.
    store.addTag(updates.front().first, QStringLiteral("blue whale"));
    answeredFromMemory("after a tag");
}

} // namespace
} // namespace qm
