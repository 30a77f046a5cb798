// The backup manager with a fake host, clock and desktop over a real
// catalog: when automatic backups are due and start, what a manual and an
// automatic backup leave behind, destinations that are gone, and the
// restore's question.
#include "AppFakes.h"

#include "BackupEngine.h"
#include "BackupHost.h"
#include "BackupManager.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using Frequency = BackupSettings::Frequency;

class FakeHost final : public BackupHost {
public:
    explicit FakeHost(CatalogStore& store, QString folder) : store_(store), folder_(std::move(folder)) {}
    CatalogStore& store() override { return store_; }
    void saveRegistry() override { ++saves; }
    bool hasAnyDevice() override { return anyDevice; }
    void showAlert(const QString& title, const QString& message) override { alerts << title + ": " + message; }
    bool isTesting() const override { return false; }
    QString catalogFolder() const override { return folder_; }

    bool anyDevice = false;
    int saves = 0;
    QStringList alerts;

private:
    CatalogStore& store_;
    QString folder_;
};

class BackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults.set(QStringLiteral("minFreeSpaceMB"), 1);
        QDir().mkpath(catalog);
        store = std::make_unique<CatalogStore>(catalog);
    }

    void addItems(int n)
    {
        QList<ItemRecord> batch;
        for (int i = 0; i < n; ++i)
            batch << test::itemRecord("11111111-2222-3333-4444-555555555555", "V", QStringLiteral("f%1").arg(i));
        store->writeBatch(batch, {}, {}, store->newScanNo("11111111-2222-3333-4444-555555555555"),
                          QDateTime::currentDateTimeUtc());
    }

    BackupManager& make(const BackupSettings& settings = {}, const BackupStatus& status = {})
    {
        settings.save(defaults);
        status.save(defaults);
        auto h = std::make_unique<FakeHost>(*store, catalog);
        host = h.get();
        BackupManager::Options o;
        o.volumeKeys = [this](const QString&) { return volumeKeys; };
        o.relaunch = [this] { ++relaunches; };
        o.onAbsentDrive = [this](const QString& folder) {
            return std::any_of(absentDrives.cbegin(), absentDrives.cend(), [&](const QString& drive) {
                return folder == drive || folder.startsWith(drive + u'/');
            });
        };
        manager = std::make_unique<BackupManager>(std::move(h), *scheduler, *desktop, defaults, o);
        return *manager;
    }

    // Lets a backup that was asked for (or is about to start, after the
    // item count) and its continuation finish.
    void settle()
    {
        test::waitUntil([&] { return manager->isRunning(); }, 300);
        ASSERT_TRUE(test::waitUntil([&] { return !manager->isRunning(); }, 20000));
        test::waitUntil([] { return false; }, 20);
    }

    int backupsIn(const QString& folder) { return int(BackupEngine::listBackups(folder).size()); }
    QString defaultFolder() const { return catalog + "/Backups"; }

    test::TempDir dir;
    QString catalog = dir.file("Quillmarsh");
    Defaults defaults{dir.file("settings.conf")};
    std::unique_ptr<CatalogStore> store;
    std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<test::FakeDesktop> desktop = std::make_shared<test::FakeDesktop>();
    std::optional<QStringList> volumeKeys = QStringList{"uuid:drive"};
    QStringList absentDrives; // mount points whose drive is not mounted
    FakeHost* host = nullptr;
    std::unique_ptr<BackupManager> manager;
    int relaunches = 0;
};

TEST_F(BackupManagerTest, DueByFrequencyTriggerAndElapsedTime)
{
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        Frequency frequency;
        BackupTrigger trigger;
        std::optional<qint64> elapsed; // none: never backed up
        bool due;
    };
    const Case cases[] = {
        {Frequency::daily, BackupTrigger::timer, 86'339, false},
        {Frequency::daily, BackupTrigger::timer, 86'340, true},
        {Frequency::daily, BackupTrigger::launch, std::nullopt, true},
        {Frequency::daily, BackupTrigger::afterScan, std::nullopt, false},
        {Frequency::weekly, BackupTrigger::timer, 604'739, false},
        {Frequency::weekly, BackupTrigger::launch, 604'740, true},
        {Frequency::weekly, BackupTrigger::afterScan, 10'000'000, false},
        {Frequency::afterEachScan, BackupTrigger::afterScan, 60, true},
        {Frequency::afterEachScan, BackupTrigger::timer, 86'400, false},
        {Frequency::afterEachScan, BackupTrigger::timer, 86'401, true},
        {Frequency::afterEachScan, BackupTrigger::launch, std::nullopt, true},
    };
    for (const Case& c : cases) {
        BackupSettings s;
        s.frequency = c.frequency;
        BackupStatus st;
        if (c.elapsed)
            st.lastDate = now.addSecs(-*c.elapsed);
        EXPECT_EQ(BackupManager::isDue(s, st, c.trigger, now), c.due)
            << BackupSettings::toRaw(c.frequency).toStdString() << " " << int(c.trigger) << " "
            << c.elapsed.value_or(-1);
    }
}

TEST_F(BackupManagerTest, ChecksRunAtTwentySecondsAndEveryFifteenMinutesAndAFailureIsRetried)
{
    addItems(3);
    BackupSettings s;
    s.destinationPath = dir.file("Unplugged/Backups"); // its drive is not mounted: every attempt fails
    absentDrives << dir.file("Unplugged");
    BackupManager& m = make(s);
    m.start();
    m.start(); // nothing twice
    EXPECT_EQ(scheduler->pending(), 2u);

    scheduler->advance(19'000);
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(m.status().lastErrorDate);
    scheduler->advance(1'000);
    settle();
    ASSERT_TRUE(m.status().lastError);
    EXPECT_EQ(*m.status().lastError, "Backup destination is not available: " + dir.file("Unplugged/Backups")
                                         + " (the drive it is on is not mounted)");
    EXPECT_FALSE(m.status().lastDate);
    EXPECT_TRUE(host->alerts.isEmpty()); // automatic: recorded only
    EXPECT_TRUE(desktop->revealed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("Unplugged")));
    const QDateTime firstFailure = *m.status().lastErrorDate;
    EXPECT_EQ(BackupStatus::load(defaults), m.status());

    // Still due at the next timer check, which tries again.
    scheduler->advance(900'000 - 20'000);
    settle();
    ASSERT_TRUE(m.status().lastErrorDate);
    EXPECT_EQ(firstFailure.secsTo(*m.status().lastErrorDate), 880);
    EXPECT_EQ(scheduler->pending(), 1u); // the periodic check, rescheduled
}

TEST_F(BackupManagerTest, WhatStartsAnAutomaticBackup)
{
    struct Case {
        const char* what;
        bool enabled;
        int items;
        bool anyDevice;
        int backups;
    };
    const Case cases[] = {
        {"enabled with items", true, 2, false, 1},
        {"disabled", false, 2, true, 0},
        {"an empty catalog with no device", true, 0, false, 0},
        {"an empty catalog with a device", true, 0, true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catalog = dir.file(QStringLiteral("Catalog%1").arg(n++));
        store.reset();
        SetUp();
        addItems(c.items);
        BackupSettings s;
        s.enabled = c.enabled;
        BackupManager& m = make(s);
        host->anyDevice = c.anyDevice;
        m.runIfDue(BackupTrigger::launch);
        settle();
        EXPECT_EQ(backupsIn(defaultFolder()), c.backups);
        EXPECT_EQ(m.status().lastDate.has_value(), c.backups == 1);

        // A manual backup is made whatever the settings and the catalog.
        scheduler->advance(1000);
        m.backUpNow(true);
        settle();
        EXPECT_EQ(backupsIn(defaultFolder()), c.backups + 1);
    }
}

TEST_F(BackupManagerTest, ManualAndAutomaticOutcomes)
{
    addItems(2);
    BackupManager& m = make();
    QSignalSpy running(&m, &BackupManager::isRunningChanged);
    QSignalSpy existing(&m, &BackupManager::existingChanged);

    // A second request while one runs does nothing.
    QFuture<void> first = m.backUpNow(false);
    QFuture<void> second = m.backUpNow(true);
    EXPECT_TRUE(second.isFinished());
    settle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(backupsIn(defaultFolder()), 1);
    EXPECT_EQ(running.count(), 2);
    EXPECT_EQ(existing.count(), 1);
    EXPECT_TRUE(desktop->revealed.isEmpty()); // automatic: nothing shown
    EXPECT_EQ(m.existing(), BackupEngine::listBackups(defaultFolder()));
    EXPECT_EQ(m.status().lastPath, m.existing().value(0));
    EXPECT_EQ(host->saves, 1);

    // A manual success selects the new folder.
    scheduler->advance(5000);
    m.backUpNow(true);
    settle();
    ASSERT_EQ(desktop->revealed.size(), 1);
    EXPECT_EQ(desktop->revealed[0], m.existing().value(0));
    EXPECT_EQ(m.status().lastPath, desktop->revealed[0]);

    // A manual failure is shown; the date of the last success stays.
    const QDateTime lastSuccess = *m.status().lastDate;
    defaults.set(QStringLiteral("minFreeSpaceMB"), qint64(1) << 40);
    scheduler->advance(5000);
    m.backUpNow(true);
    settle();
    ASSERT_EQ(host->alerts.size(), 1);
    EXPECT_TRUE(host->alerts[0].startsWith("Backup failed: Not enough free space for this backup. "))
        << host->alerts[0].toStdString();
    EXPECT_EQ(m.status().lastDate, lastSuccess);
    EXPECT_EQ(m.status().lastError, host->alerts[0].mid(QString("Backup failed: ").size()));

    // Ending the manager mid-backup (the program quits) stops the backup
    // and waits for it to end before the store goes: the backups there
    // were stay, and nothing of the stopped one is left.
    defaults.set(QStringLiteral("minFreeSpaceMB"), 1);
    scheduler->advance(5000);
    const QStringList before = BackupEngine::listBackups(defaultFolder());
    m.backUpNow(false);
    manager.reset();
    store.reset();
    EXPECT_EQ(BackupEngine::listBackups(defaultFolder()), before);
    EXPECT_EQ(QDir(defaultFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(BackupManagerTest, ChosenDestinationsCountOnlyOnTheirOwnVolume)
{
    addItems(2);
    const QString drive = dir.file("media/Backup drive");
    QDir().mkpath(drive);
    BackupManager& m = make();
    EXPECT_EQ(m.destinationDescription(), "Default (next to the catalog)");

    desktop->chosen = QStringList{drive};
    QSignalSpy settings(&m, &BackupManager::settingsChanged);
    m.chooseDestination();
    ASSERT_EQ(desktop->choosers.size(), 1);
    EXPECT_EQ(desktop->choosers[0].prompt, "Use for Backups");
    EXPECT_EQ(desktop->choosers[0].message, "Choose a folder for catalog backups. A separate drive is best.");
    EXPECT_TRUE(desktop->choosers[0].folders);
    EXPECT_FALSE(desktop->choosers[0].files);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(m.destinationDescription(), drive);
    EXPECT_EQ(BackupSettings::load(defaults), m.settings());
    ASSERT_TRUE(m.settings().destinationBookmark);
    EXPECT_EQ(VolumeBookmark::fromData(*m.settings().destinationBookmark), (VolumeBookmark{drive, {"uuid:drive"}}));

    m.backUpNow(true);
    settle();
    EXPECT_EQ(backupsIn(drive), 1);

    // The drive is unplugged; its empty mount point is on the system disk.
    volumeKeys = QStringList{"uuid:system"};
    scheduler->advance(5000);
    m.backUpNow(true);
    settle();
    EXPECT_EQ(host->alerts, QStringList{"Backup failed: Backup destination is not available: " + drive});
    EXPECT_EQ(backupsIn(drive), 1);
    EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    // Plugged in again with the folder deleted: the folder is made again on
    // the volume it was chosen on, never on another.
    volumeKeys = QStringList{"uuid:drive"};
    QDir(drive).removeRecursively();
    scheduler->advance(5000);
    m.backUpNow(true);
    settle();
    EXPECT_EQ(backupsIn(drive), 1);
    // The folder is gone again; an automatic backup must not make it.
    const auto refusedAsAbsent = [&] {
        QDir(drive).removeRecursively();
        scheduler->advance(5000);
        m.backUpNow(false);
        settle();
        EXPECT_EQ(m.status().lastError,
                  "Backup destination is not available: " + drive + " (the drive it is on is not mounted)");
        EXPECT_FALSE(QFileInfo::exists(drive));
    };
    volumeKeys = QStringList{"uuid:system"};
    refusedAsAbsent();

    // A bookmark from another system cannot be checked: a folder that is
    // there is used, a missing one made unless its drive is known absent.
    BackupSettings foreign = m.settings();
    foreign.destinationBookmark = QByteArray("book\0mark", 9);
    m.setSettings(foreign);
    volumeKeys = std::nullopt;
    scheduler->advance(5000);
    m.backUpNow(false);
    settle();
    EXPECT_EQ(backupsIn(drive), 1);
    EXPECT_FALSE(m.status().lastError);
    absentDrives << drive;
    refusedAsAbsent();

    m.useDefaultDestination();
    EXPECT_EQ(m.destinationDescription(), "Default (next to the catalog)");
    EXPECT_FALSE(m.settings().destinationBookmark);
    EXPECT_EQ(m.destination(), defaultFolder());
    EXPECT_EQ(m.existing(), BackupEngine::listBackups(defaultFolder()));
    EXPECT_EQ(BackupSettings::load(defaults), m.settings());
}

// Two backups in the same second, a manual one meeting an automatic one or
// two asked for in a row, are both made and no error is recorded.
TEST_F(BackupManagerTest, TwoBackupsInOneSecondAreBothKept)
{
    addItems(2);
    BackupSettings s;
    s.keep = 10;
    BackupManager& m = make(s);
    m.backUpNow(true);
    settle();
    m.backUpNow(false);
    settle();
    QString folder;
    m.backUpForCommand().then([&](const BackupReport& r) { folder = r.folder + r.error; });
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return !folder.isEmpty(); }, 5000));
    EXPECT_FALSE(m.status().lastError) << m.status().lastError->toStdString();
    const QStringList made = BackupEngine::listBackups(defaultFolder());
    ASSERT_EQ(made.size(), 3);
    EXPECT_TRUE(made.contains(folder)) << folder.toStdString();
    EXPECT_EQ(m.status().lastPath, folder);
    for (const QString& backup : made)
        EXPECT_TRUE(QFileInfo(backup + "/catalog.sqlite").isFile()) << backup.toStdString();
    EXPECT_EQ(desktop->revealed.size(), 1); // only the window's own manual backup
}

// A backup asked to stop neither succeeded nor failed: nothing is recorded,
// shown or left behind, it is reported as stopped, and the next one is made.
TEST_F(BackupManagerTest, AStoppedBackupIsReportedAsStoppedAndRecordsNothing)
{
    addItems(2);
    BackupStatus earlier;
    earlier.lastDate = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    earlier.lastPath = "/somewhere/Quillmarsh-Backup-old";
    BackupManager& m = make({}, earlier);
    std::optional<BackupReport> report;
    m.backUpForCommand().then([&](const BackupReport& r) { report = r; });
    m.stop();
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return report.has_value(); }, 5000));
    EXPECT_TRUE(report->stopped);
    EXPECT_TRUE(report->folder.isEmpty());
    EXPECT_TRUE(report->error.contains("stopped")) << report->error.toStdString();
    EXPECT_EQ(m.status(), earlier);
    EXPECT_EQ(BackupStatus::load(defaults), earlier);
    EXPECT_TRUE(host->alerts.isEmpty()) << host->alerts.join('\n').toStdString();
    EXPECT_FALSE(m.isRunning());
    EXPECT_TRUE(QDir(defaultFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    report.reset();
    m.backUpForCommand().then([&](const BackupReport& r) { report = r; });
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return report.has_value(); }, 5000));
    EXPECT_FALSE(report->stopped);
    EXPECT_EQ(BackupEngine::listBackups(defaultFolder()), QStringList{report->folder});
}

// A folder that is missing counts as on an absent drive under a mount point
// of the system's table that is not mounted, or under a removable drive's
// folder that is not mounted; elsewhere it may be made.
TEST(VolumeBookmarkTest, AMissingFolderLiesOnAnAbsentDriveOnlyUnderAnUnmountedMountPoint)
{
    const QStringList table{"/", "/mnt/backup", "/srv/data"};
    const QStringList mounted{"/", "/srv/data", "/media/ann/Stick"};
    struct Case {
        const char* folder;
        bool absent;
    } cases[] = {
        {"/mnt/backup/Quillmarsh", true},
        {"/mnt/backup", true},
        {"/mnt/backupx/Quillmarsh", false},
        {"/srv/data/Backups", false},
        {"/media/ann/Drive/Backups", true},
        {"/run/media/ann/Drive/Backups", true},
        {"/media/ann/Stick/Backups", false},
        {"/home/ann/Backups/new", false},
        {"/media/ann", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeBookmark::liesOnAbsentDrive(c.folder, mounted, table), c.absent) << c.folder;
}

TEST_F(BackupManagerTest, RestoreAsksThenStagesAndRelaunches)
{
    addItems(2);
    BackupManager& m = make();
    m.backUpNow(false);
    settle();
    const QString backup = m.existing().value(0);
    ASSERT_FALSE(backup.isEmpty());

    desktop->chosen = QStringList{backup};
    for (const std::optional<int> answer : {std::optional<int>(), std::optional<int>(1)}) {
        desktop->answer = answer;
        m.chooseAndRestore();
        EXPECT_FALSE(QFileInfo::exists(catalog + "/RestoreStaging"));
        EXPECT_FALSE(QFileInfo::exists(catalog + "/pending-restore.json"));
    }
    EXPECT_EQ(relaunches, 0);
    ASSERT_EQ(desktop->choosers.size(), 2);
    const FileChooser& chooser = desktop->choosers[0];
    EXPECT_EQ(chooser.prompt, "Restore");
    EXPECT_EQ(chooser.message, "Choose a backup folder (Quillmarsh-Backup-...) or a catalog.sqlite file.");
    EXPECT_TRUE(chooser.folders && chooser.files && !chooser.multiple);
    EXPECT_EQ(chooser.startFolder, defaultFolder());
    ASSERT_EQ(desktop->confirmations.size(), 2);
    const Confirmation& q = desktop->confirmations[0];
    EXPECT_EQ(q.message, "Restore the catalog from this backup?");
    EXPECT_EQ(q.informativeText, "Quillmarsh will quit and relaunch. Your current catalog is kept in the Backups "
                                 "folder as \"Quillmarsh-PreRestore-...\".");
    EXPECT_EQ(q.buttons, QStringList({"Restore and Relaunch", "Cancel"}));

    // Refused while a backup is being written.
    desktop->answer = 0;
    scheduler->advance(5000);
    m.backUpNow(false);
    m.restore(backup);
    EXPECT_EQ(host->alerts,
              QStringList{"Could not restore: A backup is being written. Try again when it has finished."});
    settle();
    EXPECT_FALSE(QFileInfo::exists(catalog + "/pending-restore.json"));

    m.restore(dir.file("nothing here"));
    EXPECT_EQ(host->alerts.value(1), "Could not restore: The backup does not exist.");
    EXPECT_EQ(relaunches, 0);

    m.restore(backup);
    EXPECT_TRUE(QFileInfo::exists(catalog + "/pending-restore.json"));
    EXPECT_TRUE(QFileInfo::exists(catalog + "/RestoreStaging/catalog.sqlite"));
    EXPECT_EQ(relaunches, 1);
}

} // namespace
} // namespace qm
