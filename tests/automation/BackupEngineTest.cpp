// Backups of a real catalog: their layouts, the space guard, a destination
// that is gone, names already taken, failures before the folder is in place
// and temporaries left by a process that ended, copies taken while a writer
// commits, the database checks, and listing and pruning.
#include "BackupEngine.h"
#include "BackupError.h"
#include "BackupPolicy.h"
#include "CatalogStore.h"
#include "DBQueue.h"
#include "Device.h"
#include "RegistryStore.h"
#include "SQLiteConnection.h"
#include "SmallPageCache.h"
#include "StopRequest.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace qm {
namespace {

// Makes real backups of a small catalog and reads them back, by folder listing, by item count and
// by BackupEngine's own checks. The fixture fills the catalog with 500 items, a vector file, a
// thumbnail and a registry store, and its backUp passes these on so that a test names only what it
// varies. The date is passed in, which makes folder names predictable. The beforeRename callback
// runs when the temporary folder is complete and has not yet got its final name; failures and late
// stops are placed there. Two tests do without the fixture and work on databases and folders made
// by hand.
const QString kDevice = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kVolume = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const QDateTime kJanuary(QDate(2024, 1, 10), QTime(8, 0, 0), QTimeZone::utc());
const QDateTime kMarch(QDate(2024, 3, 12), QTime(9, 30, 15), QTimeZone::utc());

QStringList entries(const QString& folder)
{
    // Hidden entries count too, so a leftover temporary folder shows up whatever its name begins
    // with.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Sorted with capitals before small letters, which is why "Vectors" stands before
    // "catalog.sqlite" in the expected lists.
    names.sort();
    return names;
}

int64_t itemCount(const QString& database)
{
    SQLiteConnection db(database, true);
    return db.scalarInt(QStringLiteral("SELECT count(*) FROM items"));
}

void writeItems(CatalogStore& store, int64_t scanNo, int from, int count)
{
    QList<ItemRecord> batch;
    // The index makes the path, so callers pass a range not used before when the count is to grow:
    // from 500 with a count of 1 adds f/file500.txt to the 0 to 499 of SetUp and gives 501 items.
    for (int i = from; i < from + count; ++i)
        batch << test::itemRecord(kDevice, kVolume, QStringLiteral("f/file%1.txt").arg(i));
    store.writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
}

class BackupEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the space guard from depending on how full the machine's disk is.
        defaults_.set(QStringLiteral("minFreeSpaceMB"), 1);
        QDir().mkpath(catalog());
        QDir().mkpath(destination());
        // Stays open during the tests, so backups are taken from a catalog in use.
        store_ = std::make_unique<CatalogStore>(catalog());
        writeItems(*store_, store_->newScanNo(kDevice), 0, 500);
        test::writeFile(catalog() + "/Vectors/" + kDevice + ".vec", QByteArray(4096, 'v'));
        test::writeFile(catalog() + "/Thumbnails/ab/1.jpg", QByteArray(2048, 't'));
        // Local to SetUp and closed when it ends, so a test may delete or replace the registry
        // file afterwards.
        RegistryStore registry(catalog());
        registry.insert(new Device(QStringLiteral("Archive drive"), DeviceKind::externalHDD));
        ASSERT_TRUE(registry.save());
    }

    QString catalog() const { return dir_.file("Quillmarsh"); }
    QString destination() const { return dir_.file("Backups"); }
    QString registryStore() const { return catalog() + "/Catalog.store"; }

    // Calls that leave the date out all ask for the same folder name, which the test about taken
    // names relies on. Without a stop request the backup runs to its end.
    BackupResult backUp(const QString& into, bool compress, bool thumbnails, const QDateTime& date = kMarch,
                        const std::function<void(const QString&)>& beforeRename = {}, StopRequest* stop = nullptr)
    {
        // No value for the thumbnails folder leaves it out of the backup; the vectors are always
        // passed.
        return BackupEngine::makeBackup(*store_, into, {registryStore()},
                                        thumbnails ? std::optional(catalog() + "/Thumbnails") : std::nullopt,
                                        catalog() + "/Vectors", compress, date, defaults_, beforeRename, stop);
    }

    // Declared first because the two members below build their paths from it, and so destroyed
    // last, after the store has closed its files.
    test::TempDir dir_;
    Defaults defaults_{dir_.file("prefs.conf")};
    std::unique_ptr<CatalogStore> store_;
};

TEST_F(BackupEngineTest, LayoutsFollowCompressionThumbnailsAndTheRegistryStore)
{
    const struct {
        const char* name;
        bool compress;
        bool thumbnails;
        bool registry;
        QStringList expected;
    } cases[] = {
        {"plain", false, false, true, {"Catalog.store", "Vectors", "catalog.sqlite"}},
        {"compressed", true, true, true, {"Catalog.store.lzfse", "Thumbnails", "Vectors", "catalog.sqlite.lzfse"}},
        {"noRegistryStore", false, false, false, {"Vectors", "catalog.sqlite"}},
    };
    // Each case gets its own minute, 9:31:15, 9:32:15 and 9:33:15, so that no folder name is taken
    // twice.
    int minute = 0;
    for (const auto& c : cases) {
        // The file is not put back, so the case without a registry store has to be the last one.
        // Its path is still passed to the backup, which skips a file that is not there.
        if (!c.registry)
            QFile::remove(registryStore());
        const BackupResult r = backUp(destination(), c.compress, c.thumbnails, kMarch.addSecs(60 * ++minute));
        EXPECT_EQ(entries(r.folder), c.expected) << c.name;
        EXPECT_EQ(r.compressed, c.compress) << c.name;
        EXPECT_EQ(r.bytes, BackupEngine::directorySize(r.folder)) << c.name;
        EXPECT_TRUE(QFileInfo(r.folder).fileName().startsWith(BackupPolicy::prefix)) << c.name;
        EXPECT_EQ(entries(r.folder + "/Vectors"), QStringList{kDevice + ".vec"}) << c.name;

        QString catalogCopy = r.folder + "/catalog.sqlite";
        if (c.compress) {
            // Unpacked outside the destination, so that the count of its entries at the end is not
            // disturbed.
            catalogCopy = dir_.file("restored.sqlite");
            BackupEngine::decompressFile(r.folder + "/catalog.sqlite.lzfse", catalogCopy);
            BackupEngine::decompressFile(r.folder + "/Catalog.store.lzfse", dir_.file("restored.store"));
            // The registry store has no items table, and verify refuses a database without one, so
            // it gets the plain check.
            EXPECT_NO_THROW(BackupEngine::quickCheck(dir_.file("restored.store")));
        }
        EXPECT_EQ(BackupEngine::verify(catalogCopy), CatalogStore::schemaVersion) << c.name;
        EXPECT_EQ(itemCount(catalogCopy), 500) << c.name;
    }
    // Nothing else was left in the destination.
    EXPECT_EQ(entries(destination()).size(), 3);
}

TEST_F(BackupEngineTest, ADestinationWithAQuoteInItsNameWorks)
{
    // In SQL text a single quote ends a string, so a path put into a statement unescaped would
    // break it.
    const QString quoted = dir_.file("O'Brien");
    QDir().mkpath(quoted);
    const BackupResult r = backUp(quoted, false, false);
    EXPECT_EQ(itemCount(r.folder + "/catalog.sqlite"), 500);
    EXPECT_EQ(BackupEngine::listBackups(quoted), QStringList{r.folder});
}

TEST_F(BackupEngineTest, LowSpaceLeavesTheDestinationAsItWas)
{
    // A file that is no backup, to show that the guard leaves other things in the folder alone
    // too.
    test::writeFile(destination() + "/notes.txt", QByteArray("mine"));
    const QStringList before = entries(destination());
    // 2^40 MB is about 10^18 bytes, far beyond a disk, yet still within 64 bits when counted in
    // bytes. The cast comes before the shift because an int has no 40th bit.
    defaults_.set(QStringLiteral("minFreeSpaceMB"), qint64(1) << 40);
    try {
        backUp(destination(), true, true);
        FAIL() << "the backup went ahead";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.text().startsWith("Not enough free space for this backup. Low disk space: ")) << e.what();
    }
    EXPECT_EQ(entries(destination()), before);
}

TEST_F(BackupEngineTest, AMissingDestinationIsNeverCreated)
{
    // The parent folder is missing as well, as when a drive is not mounted; making the path would
    // put the backup on the disk beneath the mount point.
    const QString gone = dir_.file("mnt/backup");
    try {
        backUp(gone, false, false);
        FAIL() << "the backup went ahead";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.text(), "Backup destination is not available: " + gone);
    }
    // Looks at the parent, so that not even a part of the path may have been made.
    EXPECT_FALSE(QFileInfo::exists(dir_.file("mnt")));
}

// A second backup in the same second is made under the next numbered name;
// the folder that had the name is left as it was.
TEST_F(BackupEngineTest, ANameAlreadyTakenGetsTheNextNumberAndThatFolderIsUntouched)
{
    // Built from the date backUp uses by default, so the next backup wants exactly this name.
    const QString taken = destination() + "/" + BackupPolicy::timestampedName(kMarch);
    test::writeFile(taken + "/catalog.sqlite", QByteArray("earlier backup"));
    const BackupResult second = backUp(destination(), false, false);
    EXPECT_EQ(second.folder, taken + "-2");
    const BackupResult third = backUp(destination(), false, false);
    EXPECT_EQ(third.folder, taken + "-3");
    const QString name = QFileInfo(taken).fileName();
    EXPECT_EQ(entries(destination()), (QStringList{name, name + "-2", name + "-3"}));
    EXPECT_EQ(entries(taken), QStringList{"catalog.sqlite"});
    QFile earlier(taken + "/catalog.sqlite");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier backup"));
    // Among names of the same second the highest number comes first, so the listing still begins
    // with the newest.
    EXPECT_EQ(BackupEngine::listBackups(destination()).value(0), third.folder);
}

TEST_F(BackupEngineTest, AFailureBeforeTheRenameLeavesNoBackupBehind)
{
    QString seen;
    EXPECT_THROW(backUp(destination(), true, true, kMarch,
                        [&](const QString& partial) {
                            seen = partial;
                            // Complete, but not yet offered as a backup.
                            EXPECT_FALSE(QFileInfo(partial).fileName().startsWith(BackupPolicy::prefix));
                            // The compressed catalog is already there, so the failure comes after
                            // all the copying and has the most to clean up.
                            EXPECT_TRUE(QFileInfo::exists(partial + "/catalog.sqlite.lzfse"));
                            EXPECT_TRUE(BackupEngine::listBackups(destination()).isEmpty());
                            // Thrown through makeBackup, which has to remove its folder and let
                            // the exception reach the caller unchanged.
                            throw std::runtime_error("power cut");
                        }),
                 std::runtime_error);
    // Shows that the callback ran; without it an empty destination would prove nothing.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(entries(destination()), QStringList{});
}

// A stop (the program quits) at any step before the rename: no backup is
// made, the one there was stays whole, and nothing else is left behind.
TEST_F(BackupEngineTest, AStoppedBackupLeavesOnlyTheBackupsThereWere)
{
    // Dated January, so its name cannot clash with those the stopped backups ask for in March.
    const BackupResult earlier = backUp(destination(), false, false, kJanuary);
    const struct {
        const char* name;
        bool compress;
        // Makes the request at its step; runs the backup given to it.
        std::function<void(StopRequest&, const std::function<void(const std::function<void(const QString&)>&)>&)>
            stopAt;
    } cases[] = {
        {"before it begins", false,
         [](StopRequest& stop, const auto& run) {
             stop.request();
             run({});
         }},
        {"while it waits for the writer to check the catalog", true,
         [this](StopRequest& stop, const auto& run) {
             // This job occupies the writer until release is set, so the backup's own work on the
             // writer has to queue behind it.
             std::promise<void> release;
             std::promise<void> held;
             QFuture<void> busy = store_->writer().run([&](SQLiteConnection&) {
                 held.set_value();
                 release.get_future().wait();
             });
             // Waits until the job has the writer; otherwise the backup might get in ahead of it.
             held.get_future().wait();
             // The request needs a thread of its own, because run() blocks this one. The 30 ms
             // give the backup time to reach the queue, and the stop is made before the release,
             // so it is already there when the backup gets its turn.
             std::thread asker([&] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(30));
                 stop.request();
                 release.set_value();
             });
             run({});
             // The thread and the job both use the promises of this scope, so both have to be done
             // before it is left.
             asker.join();
             busy.waitForFinished();
         }},
        {"once complete, before its rename", true,
         [](StopRequest& stop, const auto& run) { run([&](const QString&) { stop.request(); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that one case's request cannot stop the next.
        StopRequest stop;
        bool stopped = false;
        c.stopAt(stop, [&](const std::function<void(const QString&)>& beforeRename) {
            try {
                backUp(destination(), c.compress, true, kMarch, beforeRename, &stop);
            } catch (const BackupStopped&) {
                // Only this type counts as a stop; any other exception goes on and fails the test.
                stopped = true;
            }
        });
        EXPECT_TRUE(stopped);
        EXPECT_EQ(entries(destination()), QStringList{QFileInfo(earlier.folder).fileName()});
        EXPECT_EQ(BackupEngine::verify(earlier.folder + "/catalog.sqlite"), CatalogStore::schemaVersion);
        EXPECT_EQ(itemCount(earlier.folder + "/catalog.sqlite"), 500);
    }
    // The writer goes on as before.
    writeItems(*store_, store_->newScanNo(kDevice), 500, 1);
    EXPECT_EQ(itemCount(backUp(destination(), false, false).folder + "/catalog.sqlite"), 501);
}

TEST_F(BackupEngineTest, TheNextBackupRemovesTemporariesOfProcessesThatEnded)
{
    // What a killed backup leaves: its temporary folder, named for a process
    // that is gone.
    QProcess child;
    // The shell prints its own process id and exits, and once it has been waited for, that id
    // belongs to no running child.
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(child.waitForFinished());
    const qint64 deadPid = child.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(deadPid, 0);
    // Filled with zeros and passed with one byte less, so the name is terminated even if it is cut
    // short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString dead = QStringLiteral("%1%2-%3-a1b2c3").arg(BackupEngine::partialPrefix, host).arg(deadPid);
    // The parent of this test is certainly alive, so a folder with its id must be taken for a
    // backup in progress.
    const QString running =
        QStringLiteral("%1%2-%3-d4e5f6").arg(BackupEngine::partialPrefix, host).arg(qint64(::getppid()));
    // The number belongs to a process of another machine, where its being gone here means nothing,
    // so the folder has to stay.
    const QString elsewhere = QStringLiteral("%1other-host-%2-g7h8i9").arg(BackupEngine::partialPrefix).arg(deadPid);
    for (const QString& name : {dead, running, elsewhere})
        test::writeFile(destination() + "/" + name + "/catalog.sqlite", QByteArray("half"));

    const BackupResult r = backUp(destination(), false, false);
    QStringList expected = {elsewhere, running, QFileInfo(r.folder).fileName()};
    expected.sort();
    EXPECT_EQ(entries(destination()), expected);
}

TEST_F(BackupEngineTest, ADamagedRegistryStoreFailsTheBackup)
{
    // A NULL where the schema forbids one: SQLite copies it faithfully, and
    // only the check of the copy notices.
    QFile::remove(registryStore());
    {
        // The inner block closes this connection before the backup reads the file.
        SQLiteConnection db(registryStore());
        db.exec(QStringLiteral("CREATE TABLE devices(id TEXT, label TEXT)"));
        // The row goes in while the column still allows NULL; under the final schema the insert
        // would be refused.
        db.exec(QStringLiteral("INSERT INTO devices VALUES('a', NULL)"));
        // Lets the statement below edit the stored schema text directly, which changes the rule
        // without checking the rows already there.
        db.exec(QStringLiteral("PRAGMA writable_schema=1"));
        db.exec(QStringLiteral(
            "UPDATE sqlite_master SET sql='CREATE TABLE devices(id TEXT, label TEXT NOT NULL)' WHERE name='devices'"));
    }
    try {
        backUp(destination(), false, false);
        FAIL() << "the backup went ahead";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.text(), "The backup failed its integrity check: NULL value in devices.label");
    }
    EXPECT_EQ(entries(destination()), QStringList{});
}

TEST_F(BackupEngineTest, ABackupTakenWhileAWriterCommitsHoldsOneCommittedState)
{
    std::mutex mutex;
    // Every item count that a finished commit has left, beginning with the 500 of SetUp.
    std::set<int64_t> committed = {500};
    std::atomic<bool> stop = false;
    const int64_t scanNo = store_->newScanNo(kDevice);
    std::thread writer([&] {
        // The upper bound ends the thread even if the flag is never set.
        for (int batch = 0; !stop && batch < 2000; ++batch) {
            // Begins at file1000, clear of the files from SetUp, so each batch adds exactly 50
            // items.
            writeItems(*store_, scanNo, 1000 + batch * 50, 50);
            std::lock_guard lock(mutex);
            // Batch 0 gives 550 and batch 1 gives 600. The count is noted after the commit, so a
            // copy may for a moment hold a state not yet in the set.
            committed.insert(500 + (batch + 1) * 50);
        }
    });
    // Let a few batches through before and while the copy is taken.
    while (true) {
        // Released at the end of each turn, which lets the writer thread note its next batch.
        std::lock_guard lock(mutex);
        if (committed.size() > 3)
            break;
    }
    const BackupResult r = backUp(destination(), false, false);
    stop = true;
    // After the join the set is complete, so the copy's count can be looked up without the lock.
    writer.join();

    const QString copy = r.folder + "/catalog.sqlite";
    EXPECT_NO_THROW(BackupEngine::quickCheck(copy));
    const int64_t count = itemCount(copy);
    // A copy with part of a batch would show a count such as 575, which is not in the set.
    EXPECT_TRUE(committed.count(count)) << count << " items is no committed state";
    // At least three batches were in before the backup began, so 500 would mean that it missed
    // committed work.
    EXPECT_GT(count, 500);
}

TEST(BackupVerify, RefusesWhatIsNotASoundCatalogOfThisVersion)
{
    test::TempDir dir;
    // The connection closes when the lambda returns, so the file is complete before anything else
    // opens it.
    const auto make = [&](const QString& name, int version, bool items) {
        const QString path = dir.file(name);
        SQLiteConnection db(path);
        db.exec(QStringLiteral("PRAGMA user_version=%1").arg(version));
        db.exec(items ? QStringLiteral("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT)")
                      : QStringLiteral("CREATE TABLE things(id INTEGER PRIMARY KEY, name TEXT)"));
        db.exec(QStringLiteral("CREATE INDEX idx ON %1(name)").arg(items ? "items" : "things"));
        db.exec(QStringLiteral("BEGIN"));
        // Enough rows, with their index, to fill many pages, so that the middle of the file holds
        // tree pages to damage.
        for (int i = 0; i < 3000; ++i)
            db.run(QStringLiteral("INSERT INTO %1(name) VALUES(?)").arg(items ? "items" : "things"),
                   {SQLValue(QStringLiteral("name number %1 of a few thousand").arg(i))});
        db.exec(QStringLiteral("COMMIT"));
        return path;
    };
    // A page of the table's tree overwritten in the middle of the file.
    const QString corrupt = make("corrupt.sqlite", 5, true);
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 page = 4096;
        // Whole pages are counted first: in a file of 100 pages this is page 50, byte 204800, plus
        // 100. The 600 bytes then stay inside that one page.
        f.seek(page * (f.size() / page / 2) + 100);
        f.write(QByteArray(600, '\x5a'));
    }

    // An older version passes and is returned as it is; only a newer one, 6 in the list below, is
    // refused.
    EXPECT_EQ(BackupEngine::verify(make("v3.sqlite", 3, true)), 3);
    EXPECT_EQ(BackupEngine::verify(make("v5.sqlite", 5, true)), 5);
    const struct {
        QString path;
        QString text;
    } failing[] = {
        {make("v6.sqlite", 6, true), "The backup was made by a newer version of Quillmarsh."},
        {make("noitems.sqlite", 5, false), "The file is not a Quillmarsh catalog."},
        {corrupt, "The backup failed its integrity check: "},
    };
    for (const auto& c : failing) {
        try {
            BackupEngine::verify(c.path);
            // Records the failure without leaving the test, so the remaining files are still
            // tried.
            ADD_FAILURE() << c.path.toStdString() << " passed";
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.text().startsWith(c.text)) << e.what();
            // A text that ends in a colon and a space needs something after it, so the message has
            // to be longer. The others may match exactly: 29 characters are more than 28.
            EXPECT_GT(e.text().size(), c.text.endsWith(": ") ? c.text.size() : c.text.size() - 1) << e.what();
            // The problem itself, not the heading the check puts above it.
            EXPECT_FALSE(e.text().contains(QLatin1String("***"))) << e.what();
        }
    }
}

TEST(BackupFolders, ListingIsNewestFirstAndPruningKeepsTheNewest)
{
    test::TempDir dir;
    const QString jan = dir.file(BackupPolicy::timestampedName(kJanuary));
    const QString mar = dir.file(BackupPolicy::timestampedName(kMarch));
    const QString feb = dir.file(BackupPolicy::timestampedName(kJanuary.addMonths(1)));
    // The third folder has another prefix, so neither the listing nor the pruning may count it as
    // a backup.
    for (const QString& f : {jan, mar, dir.file("Quillmarsh-PreRestore-20240201-101010")})
        QDir().mkpath(f);
    EXPECT_EQ(BackupEngine::listBackups(dir.path()), (QStringList{mar, jan}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(BackupEngine::listBackups(dir.file("missing")), QStringList{});

    QDir().mkpath(feb);
    // Asked to keep 5 of 3, pruning removes nothing.
    BackupEngine::prune(dir.path(), 5);
    EXPECT_EQ(BackupEngine::listBackups(dir.path()), (QStringList{mar, feb, jan}));
    // Even a count of 0 keeps the newest backup, so a bad setting cannot empty the folder.
    BackupEngine::prune(dir.path(), 0);
    EXPECT_EQ(BackupEngine::listBackups(dir.path()), QStringList{mar});
    EXPECT_TRUE(QFileInfo::exists(dir.file("Quillmarsh-PreRestore-20240201-101010")));
}


// The check and the copy each read the whole catalog once, on a page cache
// made small for them (a backup of a million items held over 300 MB in
// those caches at once: the benchmark's figure): the copy of a catalog far
// larger than that cache is whole, plain or compressed, and the writer has
// its own cache limit back after each, and after a copy that fails.
TEST_F(BackupEngineTest, ABackupOfACatalogLargerThanItsCacheIsWholeAndTheWriterKeepsItsCache)
{
    const auto writerCache = [&] {
        // The cache size belongs to a connection, so it has to be asked on the writer's own.
        return store_->writer().sync([](SQLiteConnection& c) { return c.scalarInt("PRAGMA cache_size"); });
    };
    const int64_t limit = writerCache();
    store_->writer().sync([](SQLiteConnection& db) {
        // One transaction for all the rows, so the 8000 inserts commit once.
        db.exec("BEGIN");
        const QString filler(1500, QLatin1Char('m'));
        // 8000 paths of over 1500 characters make at least 12 million bytes; the leading number
        // keeps them distinct.
        for (int i = 0; i < 8000; ++i)
            db.run("INSERT INTO items(device_id, volume_id, parent, path, name, first_seen, last_seen) "
                   "VALUES ('D','V','',?,?,1,1)",
                   {QString("big/%1/%2").arg(i).arg(filler), QString::number(i)});
        db.exec("COMMIT");
    });
    int minute = 0;
    for (const bool compress : {false, true}) {
        const BackupResult r = backUp(destination(), compress, false, kMarch.addSecs(60 * ++minute));
        EXPECT_EQ(writerCache(), limit) << "compressed " << compress;
        QString copy = r.folder + "/catalog.sqlite";
        if (compress) {
            copy = dir_.file("restored.sqlite");
            BackupEngine::decompressFile(r.folder + "/catalog.sqlite.lzfse", copy);
        }
        // Guards the premise: with a copy that fitted into the small cache, the checks below would
        // say nothing about a larger catalog.
        ASSERT_GT(QFileInfo(copy).size(), 3 * SmallPageCache::kibibytes * 1024);
        EXPECT_EQ(BackupEngine::verify(copy), CatalogStore::schemaVersion);
        EXPECT_EQ(itemCount(copy), 8500);
    }
    // The folder is missing, so SQLite cannot create the copy, and the cache limit has to be put
    // back on the way out of the exception.
    EXPECT_THROW(store_->vacuumInto(dir_.file("missing/folder/catalog.sqlite")), SQLiteError);
    EXPECT_EQ(writerCache(), limit);
}
} // namespace
} // namespace qm
