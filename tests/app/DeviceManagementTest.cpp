// Devices coming and going: adding a mounted volume, ignoring one, removing
// a device from the registry at once and from a real catalog afterwards
// (rows and vector files), the sample catalog, and the import and backup
// commands.
#include "AppCoreFixture.h"

#include "CatalogDump.h"
#include "CatalogStore.h"
#include "ConnectionWatch.h"
#include "SQLiteConnection.h"
#include "TestItems.h"
#include "VectorFiles.h"
#include "WantedEntry.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <future>

namespace qm {
namespace {

using test::mounted;
using test::waitUntil;

// The tests share one app() over a real store, and the helpers write through that same store, so
// what they put in is exactly what removal later has to find.
class DeviceManagementTest : public test::AppCoreFixture {
protected:
    // Writes count rows for one device and volume, so 5 gives f/file0.txt to f/file4.txt. Two
    // devices filled this way hold the same paths and differ only in device and volume, which
    // shows whether a deletion picks its rows by device.
    void writeItems(const Device& d, const QString& volumeID, int count)
    {
        const int64_t scanNo = app().store().newScanNo(d.idText());
        QList<ItemRecord> batch;
        for (int i = 0; i < count; ++i)
            batch << test::itemRecord(d.idText(), volumeID, QStringLiteral("f/file%1.txt").arg(i));
        app().store().writeBatch(batch, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
    }
    // Reads the catalog synchronously and returns it as a value, so a dump taken early can be
    // compared with one taken after the removal.
    test::CatalogDump dump()
    {
        return app().store().browseQ().sync([](SQLiteConnection& c) { return test::dumpCatalog(c); });
    }
    // Builds the path from the device's safe name, a hyphen, the hash of the model and ".vec". It
    // must match the name removal looks for; otherwise the files made here would be left behind
    // and the test would fail.
    QString vectorFile(const Device& d, const QString& model)
    {
        return QDir(app().store().vectorFiles().directory)
            .filePath(VectorFiles::safeName(d.idText()) + QLatin1Char('-') + VectorFiles::hash(model)
                      + QStringLiteral(".vec"));
    }
    void touch(const QString& path)
    {
        // Opening a file for writing does not create its folders, and the vector directory may not
        // exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("QMRVEC01");
    }
};

TEST_F(DeviceManagementTest, AddingAVolumeFillsTheDeviceFromIt)
{
    // Free space (1500) is deliberately larger than the capacity (1000). A plain subtraction would
    // give -500 used, and the device must show 0 instead.
    DetectedVolume v = mounted(QStringLiteral("Backup"), QStringLiteral("/media/backup"), QStringLiteral("U1"), 1000, 1500);
    v.kind = DeviceKind::externalSSD;
    v.vendor = QStringLiteral("Acme");
    v.model = QStringLiteral("Fast");
    v.serial = QStringLiteral("S1");
    v.discID = QStringLiteral("cd01");

    struct Case {
        const char* what;
        QString label;
        std::optional<DeviceKind> kind;
        QString expectedLabel;
        DeviceKind expectedKind;
    };
    // The first case falls back to the volume's own name and kind; in the second the caller's
    // label and kind win over them.
    const Case cases[] = {
        {"an empty label and no kind", {}, std::nullopt, QStringLiteral("Backup"), DeviceKind::externalSSD},
        {"a label and a kind", QStringLiteral("Shelf 3"), DeviceKind::usbStick, QStringLiteral("Shelf 3"), DeviceKind::usbStick},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs an empty catalog. With the first one's folder the volume would already
        // be known, and the check for one unknown volume would fail in the second round.
        state.reset();
        folder = dir.file(QStringLiteral("Catalog-%1").arg(n++));
        mount({v});
        app().refreshOnlineState();
        ASSERT_EQ(app().unknownVolumes().size(), 1);

        auto [d, r] = app().addDevice(v, c.label, c.kind, QStringLiteral("Attic"), QStringLiteral("7"), QStringLiteral("old"));
        EXPECT_EQ(d->label(), c.expectedLabel) << c.what;
        EXPECT_EQ(d->kind(), c.expectedKind) << c.what;
        EXPECT_EQ(d->usedSpace(), 0) << c.what << ": free above capacity";
        EXPECT_EQ(d->capacity(), 1000);
        EXPECT_EQ(d->identityKeys(), v.identityKeys());
        EXPECT_TRUE(d->identityKeys().contains(QStringLiteral("serial:S1")));
        EXPECT_EQ(d->vendor(), QStringLiteral("Acme"));
        EXPECT_EQ(d->serial(), QStringLiteral("S1"));
        EXPECT_EQ(d->discID(), QStringLiteral("cd01"));
        EXPECT_EQ(d->location(), QStringLiteral("Attic"));
        EXPECT_EQ(d->caseNumber(), QStringLiteral("7"));
        EXPECT_EQ(d->notes(), QStringLiteral("old"));
        EXPECT_EQ(d->connectCount(), 1);
        EXPECT_EQ(d->lastMountPath(), QStringLiteral("/media/backup"));
        EXPECT_EQ(r->device(), d);
        EXPECT_EQ(r->identityKeys(), v.identityKeys());
        EXPECT_EQ(r->volumeUUID(), QStringLiteral("U1"));
        // addDevice has to save by itself: the test never calls save, and nothing may be left
        // pending.
        EXPECT_FALSE(app().container().hasChanges());
        // The unknown list, the online set and the mounts must be right as soon as addDevice
        // returns, as no second refresh is asked for here.
        EXPECT_TRUE(app().unknownVolumes().isEmpty());
        EXPECT_EQ(app().onlineDeviceIDs(), QSet<QUuid>{d->id()});
        EXPECT_TRUE(app().volumeMounts().contains(r->id()));
    }
}

TEST_F(DeviceManagementTest, IgnoringAppendsTheFirstKeyEveryTimeAndClearsOnlyItsPrompt)
{
    const DetectedVolume a = mounted(QStringLiteral("A"), QStringLiteral("/media/a"), QStringLiteral("UA"));
    const DetectedVolume b = mounted(QStringLiteral("B"), QStringLiteral("/media/b"), QStringLiteral("UB"));
    mount({a, b});
    app().setNewVolumePrompt(a);
    app().ignoreVolume(b);
    // Ignoring B must leave a prompt about A standing; only ignoring the prompted volume clears
    // it.
    EXPECT_EQ(app().newVolumePrompt(), a);
    app().ignoreVolume(a);
    app().ignoreVolume(a);
    EXPECT_FALSE(app().newVolumePrompt());
    // The stored list follows the order of the calls, and ignoring A twice leaves its key in
    // twice: nothing is merged.
    EXPECT_EQ(defaults.stringList(QStringLiteral("ignoredVolumeKeys")),
              (QStringList{QStringLiteral("uuid:UB"), QStringLiteral("uuid:UA"), QStringLiteral("uuid:UA")}));
    EXPECT_TRUE(app().unknownVolumes().isEmpty());
}

// Removal has two halves. The registry, the selection and the wanted entries change before
// removeDevice returns, while rows and vector files go later through the store's writer. Holding
// the writer busy lets the test look at the state in between.
TEST_F(DeviceManagementTest, RemovalTakesTheRegistryAtOnceAndTheCatalogAfterwards)
{
    auto [gone, goneVolume] = catalogued(QStringLiteral("Gone"), {QStringLiteral("uuid:G")});
    auto [kept, keptVolume] = catalogued(QStringLiteral("Kept"), {QStringLiteral("uuid:K")});
    writeItems(*kept, keptVolume->idText(), 5);
    // Taken with only the kept device's rows in place, so it is the exact state the catalog must
    // return to.
    const test::CatalogDump before = dump();
    writeItems(*gone, goneVolume->idText(), 8);
    // Proves that the dump sees the other device's rows; without this the final comparison could
    // pass with nothing deleted.
    ASSERT_NE(dump(), before);

    // Two models for one device: removal must take the file of each, not just one.
    const QStringList goneFiles{vectorFile(*gone, QStringLiteral("model.a")), vectorFile(*gone, QStringLiteral("model.b"))};
    const QString keptFile = vectorFile(*kept, QStringLiteral("model.a"));
    for (const QString& f : goneFiles + QStringList{keptFile})
        touch(f);
    {
        // The cache is shared under this lock. Null entries are enough, as only the keys are
        // checked. The second file of the removed device is left out of the cache, so a file must
        // go even when it was never cached.
        std::lock_guard<std::mutex> guard(app().store().vectorLock());
        app().store().vectorCache()[goneFiles[0]] = nullptr;
        app().store().vectorCache()[keptFile] = nullptr;
    }

    CatalogRow inspected;
    inspected.deviceID = gone->idText();
    app().setInspectedItem(inspected);
    app().setSidebarSelection(SidebarItem::device(gone->id()));
    app().watchDevice(*gone);
    app().watchDevice(*kept);
    // One finished and one open entry for the same device; both must disappear with it.
    auto* done = new WantedEntry(1, gone->id(), goneVolume->idText(), QStringLiteral("f/a"), QStringLiteral("a"), 1, false);
    done->setDone(true);
    app().container().insert(done);
    app().container().insert(new WantedEntry(2, gone->id(), goneVolume->idText(), QStringLiteral("f/b"), QStringLiteral("b"), 1, false));
    ASSERT_TRUE(app().container().save());
    // Copied before the removal, so that nothing has to be read through the device pointer
    // afterwards.
    const QUuid goneID = gone->id();
    const qint64 revision = app().catalogRevision();

    // The writer is busy with something else (a scan's batch, say).
    std::promise<void> release;
    // A shared_future can be copied into the task; a plain future can only be moved.
    std::shared_future<void> gate = release.get_future().share();
    // Occupies the writer until the promise is set, so the deletion queued by removeDevice has to
    // wait behind it.
    QFuture<void> busy = app().store().writer().run([gate](SQLiteConnection&) { gate.wait(); });

    // This must return while the writer is still blocked. If it waited for the catalog deletion
    // the test would hang here, because the gate is opened further down.
    app().removeDevice(gone);
    EXPECT_EQ(app().device(goneID), nullptr);
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::dashboard());
    EXPECT_FALSE(app().inspectedItem());
    EXPECT_TRUE(app().container().fetch<WantedEntry>().isEmpty());
    EXPECT_EQ(app().container().fetch<ConnectionWatch>().size(), 1);
    EXPECT_TRUE(app().isWatching(kept->id()));
    EXPECT_FALSE(app().container().hasChanges());

    // Gives an early completion the chance to arrive, so the unchanged revision means something.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(app().catalogRevision(), revision) << "the deletion has not run yet";
    release.set_value();
    busy.waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return app().catalogRevision() == revision + 1; }));
    // The wait above stops at the first increase; this extra turn of the event loop would reveal a
    // second one.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(app().catalogRevision(), revision + 1);

    // Compares the whole catalog, so a leftover row of the removed device and a lost row of the
    // kept one both show up.
    EXPECT_EQ(test::dumpDifferences(before, dump()), QStringList());
    for (const QString& f : goneFiles)
        EXPECT_FALSE(QFile::exists(f)) << qPrintable(f);
    EXPECT_TRUE(QFile::exists(keptFile));
    std::lock_guard<std::mutex> guard(app().store().vectorLock());
    EXPECT_EQ(app().store().vectorCache().size(), 1u);
    EXPECT_EQ(app().store().vectorCache().count(keptFile), 1u);
}

TEST_F(DeviceManagementTest, SampleDataIsMadeOnceAndEveryLoadRefreshes)
{
    const qint64 revision = app().catalogRevision();
    QFuture<void> first = app().loadSampleData();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    QFuture<void> second = app().loadSampleData();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    // The importer is asked on both loads, yet there are still six devices after the second. The
    // revision rises by two, once for each load.
    EXPECT_EQ(importer->generated, 2);
    EXPECT_EQ(app().devices().size(), 6);
    EXPECT_EQ(app().deviceBriefs().size(), 6);
    EXPECT_EQ(app().catalogRevision(), revision + 2);
}

TEST_F(DeviceManagementTest, ImportReportsItsOutcomeAsAnAlert)
{
    // The expected "12,345" needs US digit grouping. The default locale belongs to the whole
    // process, so the former one is put back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto& fake = static_cast<test::FakeDesktop&>(*desktop);

    // Cancelled: nothing at all.
    app().importCatalog();
    ASSERT_EQ(fake.choosers.size(), 1);
    EXPECT_EQ(fake.choosers[0].message, QStringLiteral("Choose a Quillmarsh JSON export to import."));
    EXPECT_EQ(fake.choosers[0].nameFilters, QStringList{QStringLiteral("*.json")});
    EXPECT_FALSE(fake.choosers[0].folders);
    // Lets queued work run first; otherwise the checks that nothing was imported could pass too
    // early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(importer->paths.isEmpty());
    EXPECT_FALSE(app().alert());

    fake.chosen = QStringList{QStringLiteral("/tmp/export.json")};
    importer->result = {3, 12345};
    // Created after the cancelled import, so its count covers only the imports that follow.
    QSignalSpy tags(&app(), &AppState::tagListChanged);
    app().importCatalog();
    // Waits for the alert and the tag reload together, so the test does not depend on which comes
    // first.
    ASSERT_TRUE(waitUntil([&] { return app().alert().has_value() && tags.count() == 1; }));
    EXPECT_EQ(importer->paths, QStringList{QStringLiteral("/tmp/export.json")});
    EXPECT_EQ(app().alert()->title, QStringLiteral("Import finished"));
    EXPECT_EQ(app().alert()->message,
              QStringLiteral("Imported 3 device(s) and 12,345 items. Devices that already exist were skipped."));

    // Large device counts are never grouped.
    importer->result = {1234, 0};
    // Without this the wait below would be satisfied at once by the previous import's alert.
    app().setAlert(std::nullopt);
    app().importCatalog();
    ASSERT_TRUE(waitUntil([&] { return app().alert().has_value(); }));
    EXPECT_EQ(app().alert()->message,
              QStringLiteral("Imported 1234 device(s) and 0 items. Devices that already exist were skipped."));

    // The second reload must be counted before the failing import starts, or its late arrival
    // would look like a reload after the failure.
    ASSERT_TRUE(waitUntil([&] { return tags.count() == 2; }));
    importer->failure = QStringLiteral("This file is not a Quillmarsh export.");
    app().importCatalog();
    // The alert of the last import is still set, so the wait looks for the new title instead of
    // for the presence of an alert.
    ASSERT_TRUE(waitUntil([&] { return app().alert()->title == QStringLiteral("Import failed"); }));
    EXPECT_EQ(app().alert()->message, QStringLiteral("This file is not a Quillmarsh export."));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(tags.count(), 2) << "no tag reload after a failure";
    QLocale::setDefault(previous);
}

TEST_F(DeviceManagementTest, BackUpNowAsksTheBackupsForAManualOne)
{
    app().backUpCatalogNow();
    // Exactly one request, carrying true as the mark of a manual backup.
    EXPECT_EQ(backupCalls, QList<bool>{true});
}

} // namespace
} // namespace qm
