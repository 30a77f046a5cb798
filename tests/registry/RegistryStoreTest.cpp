/*
 * Drives RegistryStore against a real SQLite file in a temporary folder. Most tests follow one
 * cycle: insert or change records, save, then reopen the store or count rows through a second
 * connection, so that the result comes from the file and not from objects still in memory. The
 * fixture's folder and store are shared by the helpers, which insert records without saving; the
 * test itself has to call save. Records are created with new and handed to insert, and no test
 * deletes them. Record pointers belong to one opened store, so a test that reopens carries ids or
 * values across instead.
 */
#include "RecordTypes.h"
#include "RegistryStore.h"
#include "SQLiteConnection.h"
#include "ScanSummary.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

using namespace qm;

namespace {

// The folder is declared before the store, so it is destroyed after it and the database is closed
// while its folder still exists. Keep that order when adding members.
class RegistryStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<RegistryStore> store = std::make_unique<RegistryStore>(dir.path());

    // Simulates a new process on the same folder. Do not use record pointers taken before this
    // call; look the records up again.
    void reopen()
    {
        // Assigning the new store directly would construct it while the old one still has the file
        // open. The reset makes sure that only one is open at a time.
        store.reset();
        store = std::make_unique<RegistryStore>(dir.path());
    }

    // Rows of one table, read straight from the file.
    int64_t rowCount(const QString& table)
    {
        // A separate connection sees only what has been committed, which lets a test prove that
        // remove or insert has not yet touched the file.
        SQLiteConnection db(dir.file("Catalog.store"), true);
        // A table name cannot be a bound SQL parameter, so it is put into the text as a quoted
        // identifier.
        return db.scalarInt(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    }

    Device* addDevice(const QString& label)
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        store->insert(d);
        return d;
    }

    // The volume is inserted first and linked afterwards, so the link is a change to a record the
    // store already knows.
    VolumeRecord* addVolume(Device* d, const QString& name)
    {
        auto* v = new VolumeRecord(name);
        store->insert(v);
        v->setDevice(d);
        return v;
    }

    // The start time is set by hand to give sorting and durations known values. The status stays
    // "running" unless the test changes it, and such a scan is rewritten as failed when the store
    // is reopened for writing.
    ScanRecord* addScan(Device* d, int64_t scanNo, const QDateTime& started)
    {
        auto* s = new ScanRecord(scanNo, "/media/x");
        s->setStartedAt(started);
        store->insert(s);
        s->setDevice(d);
        return s;
    }
};

// The odd 123 milliseconds matter: a store that rounded times to whole seconds would fail the
// comparisons after reopening.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);

} // namespace

TEST_F(RegistryStoreTest, NewDeviceHoldsItsCreationValues)
{
    // One millisecond of slack keeps the lower bound clear of the creation time itself.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    Device d("Archive", DeviceKind::opticalDVD);
    EXPECT_EQ(d.kind(), DeviceKind::opticalDVD);
    EXPECT_EQ(d.kindRaw(), DeviceKinds::toRaw(DeviceKind::opticalDVD));
    EXPECT_GE(d.firstSeen(), before);
    EXPECT_LE(d.firstSeen(), QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(d.lastSeen() || d.lastScanned() || d.lastVerified() || d.photoData());
    EXPECT_EQ(d.connectCount() + d.itemCount() + d.totalBytes() + d.capacity() + d.usedSpace(), 0);
    EXPECT_FALSE(d.isSample());
    EXPECT_TRUE(d.volumes().isEmpty() && d.scans().isEmpty() && d.sortedScans().isEmpty());
    // The id text must be upper-case hex in groups of 8-4-4-4-12 without braces, unlike QUuid's
    // default text, which is lower case in braces. The anchors reject anything before or after it.
    EXPECT_TRUE(QRegularExpression("\\A[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\z").match(d.idText()).hasMatch())
        << qPrintable(d.idText());
    // The same label and kind still give a different id, so a device is identified by its id and
    // not by its values.
    EXPECT_NE(Device("Archive", DeviceKind::opticalDVD).id(), d.id());

    // An unknown raw kind reads as other, but the text itself is kept, so a kind this code does
    // not know is not overwritten by merely reading it.
    d.setKindRaw("quantumDrive");
    EXPECT_EQ(d.kind(), DeviceKind::other);
    EXPECT_EQ(d.kindRaw(), "quantumDrive") << "never corrected";
}

TEST_F(RegistryStoreTest, LocationDescription)
{
    struct Case {
        QString location, caseNumber, text;
    };
    // An empty part is left out and the comma appears only when both parts are there: "Shelf 3"
    // with "12" gives "Shelf 3, case 12", while "12" alone gives "case 12". Two spaces count as a
    // location.
    const Case cases[] = {
        {"", "", ""},
        {"Shelf 3", "", "Shelf 3"},
        {"", "12", "case 12"},
        {"Shelf 3", "12", "Shelf 3, case 12"},
        {"  ", "", "  "}, // not trimmed
    };
    for (const Case& c : cases) {
        Device d("x", DeviceKind::other);
        d.setLocation(c.location);
        d.setCaseNumber(c.caseNumber);
        EXPECT_EQ(d.locationDescription(), c.text);
    }
}

TEST_F(RegistryStoreTest, DeviceWithVolumesAndScansSurvivesReopening)
{
    Device* d = addDevice("Photos 2019");
    d->setVendor("ACME");
    // Four trillion does not fit in 32 bits, so a narrowing anywhere on the way to the file and
    // back would show.
    d->setCapacity(4000000000000);
    d->setUsedSpace(1234);
    d->setLastSeen(t0);
    d->setTags({"raw", "family"});
    // The length is given because the data holds a zero byte, where a plain C string would end:
    // three bytes plus "jpeg" makes 7.
    d->setPhotoData(QByteArray("\xff\xd8\x00jpeg", 7));
    d->setIdentityKeys({"uuid:1", "serial:2"});
    d->setRulesJSON(R"({"ignored":true})");
    d->setIsSample(true);
    VolumeRecord* v1 = addVolume(d, "PHOTOS");
    v1->setIdentityKeys({"uuid:1"});
    v1->setFree(77);
    addVolume(d, "Ünïcode");
    addScan(d, 1, t0);
    ScanRecord* finished = addScan(d, 2, t0.addSecs(60));
    finished->setEndedAt(t0.addSecs(90));
    finished->setStatusRaw("completed");
    finished->setReport("a\nb");
    addScan(d, 3, t0.addSecs(60)); // same start as scan 2
    Device* empty = addDevice("Empty");
    empty->setPhotoData(QByteArray()); // present but empty
    ASSERT_TRUE(store->save()) << qPrintable(store->lastSaveError());
    // Only the ids are carried over the reopen; d and v1 came from the store that is about to be
    // destroyed.
    const QUuid id = d->id();
    const QUuid v1id = v1->id();

    reopen();
    ASSERT_EQ(store->fetch<Device>().size(), 2);
    Device* back = store->find<Device>(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->label(), "Photos 2019");
    EXPECT_EQ(back->vendor(), "ACME");
    EXPECT_EQ(back->capacity(), 4000000000000);
    EXPECT_EQ(back->usedSpace(), 1234);
    EXPECT_EQ(back->lastSeen(), t0);
    EXPECT_FALSE(back->lastScanned());
    EXPECT_EQ(back->tags(), (QStringList{"raw", "family"}));
    EXPECT_EQ(back->photoData(), QByteArray("\xff\xd8\x00jpeg", 7));
    EXPECT_EQ(back->identityKeys(), (QStringList{"uuid:1", "serial:2"}));
    EXPECT_EQ(back->rulesJSON(), R"({"ignored":true})");
    EXPECT_TRUE(back->isSample());
    // Loading fills the fields without marking the record as edited; otherwise a save after a mere
    // read would have something to write.
    EXPECT_FALSE(back->hasChanges());
    const auto emptyBack = store->fetch<Device>([](const Device& x) { return x.label() == "Empty"; });
    ASSERT_EQ(emptyBack.size(), 1);
    EXPECT_EQ(emptyBack.first()->photoData(), QByteArray(""));

    ASSERT_EQ(back->volumes().size(), 2);
    VolumeRecord* v1back = store->find<VolumeRecord>(v1id);
    ASSERT_TRUE(v1back);
    EXPECT_EQ(v1back->device(), back);
    EXPECT_EQ(v1back->identityKeys(), QStringList{"uuid:1"});
    EXPECT_EQ(v1back->free(), 77);

    // The newest start comes first: scans 2 and 3 began at t0 + 60 s and scan 1 at t0, which gives
    // 2, 3, 1.
    const QList<ScanRecord*> scans = back->sortedScans();
    ASSERT_EQ(scans.size(), 3);
    EXPECT_EQ(scans[0]->scanNo(), 2) << "equal start times keep their stored order";
    EXPECT_EQ(scans[1]->scanNo(), 3);
    EXPECT_EQ(scans[2]->scanNo(), 1);
    EXPECT_EQ(scans[0]->endedAt(), t0.addSecs(90));
    // The duration is end minus start in seconds: 90 - 60 = 30.
    EXPECT_DOUBLE_EQ(scans[0]->duration(), 30.0);
    EXPECT_EQ(scans[0]->report(), "a\nb");
    EXPECT_EQ(scans[0]->device(), back);

    // The identity map: the same record is the same object every time.
    EXPECT_EQ(store->find<Device>(id), back);
    // value(0) gives a null pointer for an empty list, so a miss fails the comparison instead of
    // reading past the end.
    EXPECT_EQ(store->fetch<Device>([&](const Device& x) { return x.id() == id; }, {}, 1).value(0), back);
    // The lists hold pointers, so equality means the very same objects in the same order.
    EXPECT_EQ(store->fetch<VolumeRecord>(), store->fetch<VolumeRecord>());
    EXPECT_EQ(store->find<ScanRecord>(id), nullptr) << "ids are looked up per record type";
}

TEST_F(RegistryStoreTest, DeletingADeviceCascadesToItsVolumesAndScans)
{
    Device* keep = addDevice("Keep");
    addVolume(keep, "K");
    Device* gone = addDevice("Gone");
    addVolume(gone, "A");
    addVolume(gone, "B");
    QPointer<ScanRecord> scan = addScan(gone, 1, t0);
    addScan(gone, 2, t0);
    addScan(keep, 3, t0);
    // A wanted entry holds the device's id as a plain value and is not linked with setDevice.
    store->insert(new WantedEntry(5, gone->id(), "V", "p", "n", 1, false));
    ASSERT_TRUE(store->save());

    store->remove(gone);
    // Both objects are read after remove, so remove may only mark them and must leave them alive.
    // The QPointer would turn null if the scan were destroyed here.
    EXPECT_TRUE(gone->isDeleted());
    EXPECT_TRUE(scan->isDeleted());
    EXPECT_EQ(store->fetch<Device>().size(), 1);
    EXPECT_EQ(store->fetch<VolumeRecord>().size(), 1) << "gone from fetches before the save";
    EXPECT_EQ(store->fetch<ScanRecord>().size(), 1);
    // All three scans, two of the removed device and one of the kept one, are still in the file,
    // although fetches already hide two of them.
    EXPECT_EQ(rowCount("ScanRecord"), 3) << "nothing written before the save";
    ASSERT_TRUE(store->save());
    EXPECT_EQ(rowCount("Device"), 1);
    EXPECT_EQ(rowCount("VolumeRecord"), 1);
    EXPECT_EQ(rowCount("ScanRecord"), 1);
    EXPECT_EQ(rowCount("WantedEntry"), 1) << "wanted entries are not part of the cascade";

    reopen();
    ASSERT_EQ(store->fetch<Device>().size(), 1);
    // The cascade must stop at the removed device: the survivor still has its own volume and scan
    // when loaded afresh.
    Device* kept = store->fetch<Device>().first();
    EXPECT_EQ(kept->label(), "Keep");
    EXPECT_EQ(kept->volumes().size(), 1);
    EXPECT_EQ(kept->scans().size(), 1);
}

TEST_F(RegistryStoreTest, RelationshipsAreKeptFromTheOneSide)
{
    Device* a = addDevice("A");
    Device* b = addDevice("B");
    VolumeRecord* v = addVolume(a, "V");
    EXPECT_EQ(a->volumes(), QList<VolumeRecord*>{v});
    // Only the volume is told about the move. The lists of both devices follow from that one call:
    // it leaves a and appears in b.
    v->setDevice(b);
    EXPECT_TRUE(a->volumes().isEmpty());
    EXPECT_EQ(b->volumes(), QList<VolumeRecord*>{v});
    ASSERT_TRUE(store->save());

    // Deleting a volume only takes it out of its device.
    store->remove(v);
    EXPECT_TRUE(b->volumes().isEmpty());
    ASSERT_TRUE(store->save());
    EXPECT_EQ(rowCount("Device"), 2);
    EXPECT_EQ(rowCount("VolumeRecord"), 0);
}

TEST_F(RegistryStoreTest, FailedSaveIsReportedAndKeepsTheChanges)
{
    Device* d = addDevice("Before");
    ASSERT_TRUE(store->save());
    QStringList failures;
    int changes = 0;
    // Connected after the first save, so the counters cover only the failing save and its retry.
    QObject::connect(store.get(), &RegistryStore::saveFailed, [&](const QString& m) { failures << m; });
    QObject::connect(store.get(), &RegistryStore::recordsChanged, [&](RecordType) { ++changes; });

    // From here the database refuses writes, while the label can still be changed because that
    // touches only the object in memory.
    store->setQueryOnlyForTesting(true);
    d->setLabel("After");
    EXPECT_FALSE(store->save());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains("readonly")) << qPrintable(failures.first());
    EXPECT_EQ(store->lastSaveError(), failures.first());
    // A failed save must not clear the change marks, on the record or on the store, or the next
    // save would have nothing to write and the edit would be lost.
    EXPECT_TRUE(store->hasChanges());
    EXPECT_TRUE(d->hasChanges());
    // recordsChanged speaks of data that reached the file, so a failed save must not send it.
    EXPECT_EQ(changes, 0);

    store->setQueryOnlyForTesting(false);
    EXPECT_TRUE(store->save()) << "the pending change is written by the next save";
    // A successful save also clears the error text of the failed one.
    EXPECT_TRUE(store->lastSaveError().isEmpty());
    EXPECT_EQ(changes, 1);
    // Reading through a new store proves that the label reached the file and is not just the
    // object in memory.
    reopen();
    EXPECT_EQ(store->fetch<Device>().value(0)->label(), "After");
}

namespace {

// Opens the read-only store, changes a label and saves: 0 when the save
// failed and was signalled with the database's read-only text.
int saveToReadOnlyStore(const QString& folder)
{
    try {
        RegistryStore store(folder);
        int failures = 0;
        QObject::connect(&store, &RegistryStore::saveFailed, [&](const QString&) { ++failures; });
        if (store.fetch<Device>().size() != 1)
            return 2;
        // Fetching again is fine: the store returns the same object each time, so the changed
        // label belongs to the record that save looks at.
        store.fetch<Device>().first()->setLabel("B");
        if (store.save())
            return 3;
        if (failures != 1 || !store.lastSaveError().contains("readonly"))
            return 4;
        return 0;
    } catch (const RegistryError&) {
        return 5;
    }
}

} // namespace

TEST_F(RegistryStoreTest, FailedSaveOfAReadOnlyFile)
{
    addDevice("A");
    ASSERT_TRUE(store->save());
    // Permissions are checked when a file is opened. A store left open would keep its write
    // access, so it is closed before they change, and no SQLite connection is carried across the
    // fork below.
    store.reset();
    ASSERT_TRUE(QFile::setPermissions(dir.file("Catalog.store"), QFile::ReadOwner));
    if (geteuid() != 0) {
        EXPECT_EQ(saveToReadOnlyStore(dir.path()), 0);
        return;
    }
    // Root may write any file: run the save as an unprivileged user.
    constexpr uid_t nobody = 65534;
    // The file is readable by its owner only, so the unprivileged user has to own it; the folder
    // changes hands as well, because the child needs to write in it.
    ASSERT_EQ(chown(QFile::encodeName(dir.path()).constData(), nobody, nobody), 0);
    ASSERT_EQ(chown(QFile::encodeName(dir.file("Catalog.store")).constData(), nobody, nobody), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it does not run the fixture's destructors,
    // which work on the same temporary folder as the parent, or go on with the remaining tests.
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(10);
        if (access(QFile::encodeName(dir.path()).constData(), R_OK | W_OK | X_OK) != 0)
            _exit(11); // the temporary folder lies where that user cannot go
        _exit(saveToReadOnlyStore(dir.path()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so a crash is caught here before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    // Only code 11 skips the test. Code 10 and the results 2 to 5 reach the final expectation and
    // fail there.
    if (WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "an unprivileged user cannot reach " << qPrintable(dir.path());
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RegistryStoreTest, SavesSignalTheChangedRecordTypes)
{
    QList<RecordType> changed;
    QObject::connect(store.get(), &RegistryStore::recordsChanged, [&](RecordType t) { changed << t; });
    EXPECT_TRUE(store->save());
    EXPECT_TRUE(changed.isEmpty()) << "nothing to write, nothing to tell";

    Device* d = addDevice("A");
    store->insert(new SavedSearch("Big", "size:>1GB"));
    ASSERT_TRUE(store->save());
    // One signal is sent for each type that was written, and the comparison also fixes their
    // order.
    EXPECT_EQ(changed, (QList<RecordType>{RecordType::device, RecordType::savedSearch}));

    changed.clear();
    d->setNotes(d->notes()); // an equal value is no change
    EXPECT_FALSE(store->hasChanges());
    d->setNotes("n");
    addScan(d, 1, t0);
    ASSERT_TRUE(store->save());
    // Adding a scan and editing the notes both concern d, yet the device type is reported just
    // once.
    EXPECT_EQ(changed, (QList<RecordType>{RecordType::device, RecordType::scanRecord}));
}

TEST_F(RegistryStoreTest, AReaderBesideTheWriterRepairsNothingAndCannotSave)
{
    Device* d = addDevice("A");
    const QUuid runningID = addScan(d, 1, t0)->id();
    ASSERT_TRUE(store->save());

    // The writing process is still running that scan.
    RegistryStore reader(dir.path(), RegistryStore::OpenMode::readOnly);
    ScanRecord* seen = reader.find<ScanRecord>(runningID);
    ASSERT_TRUE(seen);
    // Opening for reading leaves the status alone, while opening for writing would mark this scan
    // failed, although the process running it is still alive.
    EXPECT_EQ(seen->statusRaw(), "running");
    reader.find<Device>(d->id())->setLabel("B");
    QSignalSpy failed(&reader, &RegistryStore::saveFailed);
    EXPECT_FALSE(reader.save());
    EXPECT_EQ(failed.count(), 1);
    // Each store has its own objects, so the label set through the reader does not show in the
    // writer's device.
    EXPECT_EQ(store->find<Device>(d->id())->label(), "A");

    // Reading does not create a store: a missing one is an error.
    EXPECT_THROW(RegistryStore(dir.file("none"), RegistryStore::OpenMode::readOnly), RegistryError);
    RegistryStore memory(dir.file("memory"), RegistryStore::OpenMode::inMemory);
    memory.insert(new Device("M", DeviceKind::other));
    EXPECT_TRUE(memory.save());
    // An in-memory store accepts saves but leaves no database file in the folder it was given.
    EXPECT_FALSE(QFile::exists(dir.file("memory/Catalog.store")));
}

TEST_F(RegistryStoreTest, RunningScansLeftByAnEndedProcessAreMarkedFailed)
{
    Device* d = addDevice("A");
    ScanRecord* running = addScan(d, 1, t0);
    ScanRecord* done = addScan(d, 2, t0);
    done->setStatusRaw("completed");
    done->setEndedAt(t0.addSecs(5));
    ASSERT_TRUE(store->save());
    const QUuid runningID = running->id();

    // Reopening in the default, writing mode triggers the repair. A scan still marked running is
    // taken to have lost its process.
    reopen();
    ScanRecord* repaired = store->find<ScanRecord>(runningID);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->statusRaw(), "failed");
    // The real end is unknown, so the start time stands in for it: t0 - t0 gives a duration of 0.
    EXPECT_EQ(repaired->endedAt(), t0);
    EXPECT_DOUBLE_EQ(repaired->duration(), 0.0) << "no longer grows";
    EXPECT_EQ(repaired->report(), RegistryStore::interruptedScanText);
    EXPECT_EQ(repaired->errorCount(), 1);
    // Only scans still marked running are repaired; the completed one keeps its end at t0 + 5 s.
    const auto completed = store->fetch<ScanRecord>([](const ScanRecord& s) { return s.statusRaw() == "completed"; });
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first()->endedAt(), t0.addSecs(5));
}

TEST_F(RegistryStoreTest, SchemaAndStoreDefaults)
{
    // The store is closed so that the file can be changed behind its back. Each block below ends
    // its own connection before the store opens again.
    store.reset();
    {
        SQLiteConnection db(dir.file("Catalog.store"));
        EXPECT_EQ(db.scalarInt("SELECT count(*) FROM meta WHERE key='schema_version' AND value='1.0.0'"), 1);
        int tables = 0;
        db.query("SELECT name FROM sqlite_master WHERE type='table' AND name<>'meta' ORDER BY rowid", {},
                 [&](const SQLiteConnection::Statement&) { ++tables; });
        // Adding a table to the schema means raising this number; meta is left out of the count.
        EXPECT_EQ(tables, 6);
        // A device stored without the two fields that have store defaults.
        db.run("INSERT INTO \"Device\" (id, label, kindRaw, firstSeen) "
               "VALUES ('6F1C4A2E-0000-4000-8000-000000000001', 'Old', 'usbStick', 0)");
    }
    reopen();
    ASSERT_EQ(store->fetch<Device>().size(), 1);
    Device* old = store->fetch<Device>().first();
    // Both fields missing from the INSERT come back as empty text, so older rows without them can
    // still be loaded.
    EXPECT_EQ(old->verifySummary(), "");
    EXPECT_EQ(old->rulesJSON(), "");
    EXPECT_EQ(old->kind(), DeviceKind::usbStick);
    EXPECT_EQ(old->idText(), "6F1C4A2E-0000-4000-8000-000000000001");

    store.reset();
    {
        SQLiteConnection db(dir.file("Catalog.store"));
        db.run("UPDATE meta SET value='2.0.0' WHERE key='schema_version'");
    }
    // A store marked 2.0.0 is refused at opening with an exception.
    EXPECT_THROW(RegistryStore(dir.path()), RegistryError);
}

TEST_F(RegistryStoreTest, ConsistentCopy)
{
    Device* d = addDevice("Saved");
    addVolume(d, "V");
    ASSERT_TRUE(store->save());
    // This edit exists only in memory, so the copy must still show "Saved": it is made from the
    // database and not from the loaded records.
    d->setLabel("Unsaved");

    test::TempDir out;
    // The target already holds a file and a log. Both have to go, because SQLite would look at a
    // -wal file lying beside the new database.
    QFile stale(out.file("Catalog.store"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old copy");
    stale.close();
    QFile staleWal(out.file("Catalog.store-wal"));
    ASSERT_TRUE(staleWal.open(QIODevice::WriteOnly));
    staleWal.write("stale log");
    staleWal.close();

    store->vacuumInto(out.file("Catalog.store"));
    // Checked before the copy is opened, since an opened store could create a log of its own.
    EXPECT_FALSE(QFile::exists(out.file("Catalog.store-wal")));
    RegistryStore copy(out.path());
    ASSERT_EQ(copy.fetch<Device>().size(), 1);
    EXPECT_EQ(copy.fetch<Device>().first()->label(), "Saved");
    EXPECT_EQ(copy.fetch<Device>().first()->volumes().size(), 1);
    // A missing target folder is not created, and the failure arrives as an exception, not as a
    // return value as with save.
    EXPECT_THROW(store->vacuumInto(out.file("missing/folder/Catalog.store")), RegistryError);
}

TEST_F(RegistryStoreTest, ScanRecordLifecycle)
{
    // This record is not inserted into a store; its life cycle works without one.
    ScanRecord s(7, "/media/disk");
    EXPECT_EQ(s.statusRaw(), "running");
    EXPECT_FALSE(s.endedAt());
    EXPECT_EQ(s.filesFound() + s.dirsFound() + s.bytes() + s.newCount() + s.changedCount() + s.removedCount() +
                  s.errorCount(),
              0);
    EXPECT_TRUE(s.report().isEmpty() && s.optionsSummary().isEmpty());
    EXPECT_EQ(s.device(), nullptr);
    // While there is no end time, the duration is measured up to the moment of the call.
    const double first = s.duration();
    EXPECT_GE(first, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(s.duration(), first) << "a running record's duration grows";

    ScanSummary summary;
    summary.status = ScanStatus::cancelled;
    summary.filesFound = 10;
    summary.bytes = 1 << 20;
    // All 700 problems are counted, but the report stops at 500 lines, so errorCount may exceed
    // the lines in the report.
    for (int i = 0; i < 700; ++i)
        summary.logProblem(QStringLiteral("p%1").arg(i));
    s.recordEnd(summary);
    EXPECT_EQ(s.statusRaw(), "cancelled");
    EXPECT_EQ(s.errorCount(), 700);
    EXPECT_EQ(s.report().split('\n').size(), 500);
    EXPECT_EQ(s.filesFound(), 10);
    ASSERT_TRUE(s.endedAt());
    // With an end time the duration no longer depends on the clock.
    const double fixed = s.duration();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s.duration(), fixed);

    ScanRecord clean(8, "/");
    // A summary left at its defaults counts as a completed scan without problems.
    clean.recordEnd(ScanSummary());
    EXPECT_EQ(clean.statusRaw(), "completed");
    EXPECT_EQ(clean.report(), "");
}

TEST_F(RegistryStoreTest, OtherRecordsAtCreation)
{
    SavedSearch s("Big", "size:>1GB");
    EXPECT_FALSE(s.onlineOnly());
    ASSERT_TRUE(s.lastViewedAt());
    EXPECT_GE(*s.lastViewedAt(), s.createdAt());

    // No Device has this id. Watches and wanted entries keep the bare id and need no matching
    // device row.
    const QUuid device = QUuid::createUuid();
    store->insert(new ConnectionWatch(device, "", "", ""));
    store->insert(new WantedEntry(42, device, "VOL", "a/b.txt", "b.txt", 12, false));
    ASSERT_TRUE(store->save());
    reopen();
    ASSERT_EQ(store->fetch<ConnectionWatch>().size(), 1);
    EXPECT_EQ(store->fetch<ConnectionWatch>().first()->deviceID(), device);
    ASSERT_EQ(store->fetch<WantedEntry>().size(), 1);
    const WantedEntry* w = store->fetch<WantedEntry>().first();
    EXPECT_EQ(w->itemID(), 42);
    EXPECT_EQ(w->deviceID(), device);
    EXPECT_EQ(w->relativePath(), "a/b.txt");
    EXPECT_FALSE(w->done());
}

TEST_F(RegistryStoreTest, DevicesByLabelSortLikeNames)
{
    // Case is ignored and digits compare as numbers, so "Disk 2" precedes "disk 10". Plain
    // character order would give Beta, Disk 2, archive, disk 10. Nothing is saved here, so unsaved
    // devices are listed too.
    for (const char* label : {"disk 10", "Disk 2", "archive", "Beta"})
        addDevice(label);
    QStringList labels;
    for (Device* d : store->devicesByLabel())
        labels << d->label();
    EXPECT_EQ(labels, (QStringList{"archive", "Beta", "Disk 2", "disk 10"}));
}
