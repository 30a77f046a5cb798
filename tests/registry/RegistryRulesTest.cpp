/*
 * Runs the RegistryRules functions against a real RegistryStore in a temporary folder and checks
 * the records they leave behind. The fixture saves one device before each test, and row() builds
 * catalog rows that point to it. Most tests then call a rule and look at its return value, the
 * fetched records and hasChanges(), which must be false afterwards because the rules save their
 * own work. The removal test also reopens the store to read the result from disk. The last test
 * needs no store and copies a Device into a DeviceInfoRow.
 */
#include "DeviceInfoRow.h"
#include "RecordTypes.h"
#include "RegistryRules.h"
#include "RegistryStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;

namespace {

class RegistryRulesTest : public ::testing::Test {
protected:
    // The store is built from dir.path(), so dir must be declared before it. Members are destroyed
    // in reverse order, so the store also goes first.
    test::TempDir dir;
    std::unique_ptr<RegistryStore> store = std::make_unique<RegistryStore>(dir.path());
    // Set anew for each test and handed to the store by insert(); the tests never delete it.
    Device* device = nullptr;

    void SetUp() override
    {
        device = new Device("Shelf drive", DeviceKind::externalHDD);
        store->insert(device);
        // Saving here lets a later hasChanges() speak only about the test's own edits. If it
        // fails, the test body does not run.
        ASSERT_TRUE(store->save());
    }

    // The name is the last part of the path: "Photos/a.jpg" gives "a.jpg". Rows share id 1 unless
    // told otherwise, so tests that tell rows apart do so by device, volume and path.
    CatalogRow row(const QString& volume, const QString& path, int64_t id = 1) const
    {
        CatalogRow r;
        r.id = id;
        r.deviceID = device->idText();
        r.volumeID = volume;
        r.path = path;
        r.name = path.section('/', -1);
        r.size = 100;
        return r;
    }

    int entries() const { return int(store->fetch<WantedEntry>().size()); }
};

} // namespace

TEST_F(RegistryRulesTest, AddingTheSameItemTwiceMakesOneOpenEntry)
{
    const CatalogRow a = row("VOL", "Photos/a.jpg", 7);
    EXPECT_EQ(RegistryRules::addToWanted(*store, {a}), 1);
    EXPECT_EQ(RegistryRules::addToWanted(*store, {a}), 0);
    ASSERT_EQ(entries(), 1);
    const WantedEntry* e = store->fetch<WantedEntry>().first();
    EXPECT_EQ(e->itemID(), 7);
    EXPECT_EQ(e->deviceID(), device->id());
    EXPECT_EQ(e->name(), "a.jpg");
    EXPECT_EQ(e->size(), 100);
    EXPECT_FALSE(e->done());
    EXPECT_TRUE(RegistryRules::isWanted(*store, a));

    // Once retrieved, the item can be wanted again: a second, open entry.
    store->fetch<WantedEntry>().first()->setDone(true);
    // The finished entry stays in the store but no longer counts as wanted, so the next call adds
    // a second one.
    ASSERT_TRUE(store->save());
    EXPECT_FALSE(RegistryRules::isWanted(*store, a));
    EXPECT_EQ(RegistryRules::addToWanted(*store, {a}), 1);
    EXPECT_EQ(entries(), 2);
    EXPECT_TRUE(RegistryRules::isWanted(*store, a));
}

TEST_F(RegistryRulesTest, WantedKeys)
{
    const QString composed = QString::fromUtf8("Fotos/K\u00f6ln.jpg");   // ö as one character
    const QString decomposed = QString::fromUtf8("Fotos/Ko\u0308ln.jpg"); // o + combining diaeresis
    // QString compares code units, so the two spellings differ here. Were they equal, the
    // decomposed case would prove nothing.
    ASSERT_NE(composed, decomposed);
    EXPECT_EQ(RegistryRules::addToWanted(*store, {row("VOL", composed)}), 1);

    struct Case {
        const char* what;
        CatalogRow candidate;
        bool wanted;
    };
    CatalogRow lowerCaseUuid = row("VOL", composed);
    lowerCaseUuid.deviceID = lowerCaseUuid.deviceID.toLower();
    CatalogRow notUuid = row("VOL", composed);
    notUuid.deviceID = "sample-device";
    CatalogRow braced = row("VOL", composed);
    braced.deviceID = "{" + braced.deviceID + "}";
    // An entry is matched by device UUID, volume and path together. The UUID's letter case and the
    // path's Unicode form do not matter. QUuid itself can read a UUID in braces, yet such a device
    // id must not match.
    const Case cases[] = {
        {"decomposed path", row("VOL", decomposed), true},
        {"device id in small letters", lowerCaseUuid, true},
        {"other volume", row("VOL2", composed), false},
        {"other path, same name", row("VOL", "Archiv/K\u00f6ln.jpg"), false},
        {"device id that is no UUID", notUuid, false},
        {"device id in braces", braced, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryRules::isWanted(*store, c.candidate), c.wanted) << c.what;

    EXPECT_EQ(RegistryRules::addToWanted(*store, {row("VOL", decomposed)}), 0) << "canonically equal";
    EXPECT_EQ(RegistryRules::addToWanted(*store, {row("VOL2", composed), row("VOL", "Archiv/K\u00f6ln.jpg")}), 2);

    // Two rows with one key in one call both count: only entries that
    // existed before the call are compared.
    EXPECT_EQ(RegistryRules::addToWanted(*store, {row("NEW", "x"), row("NEW", "x")}), 2);
    // The calls above added 1, 0, 2 and 2 entries.
    EXPECT_EQ(entries(), 5);
}

TEST_F(RegistryRulesTest, RowsWithoutADeviceUuidAddNothingButStillSave)
{
    // This edit is left unsaved on purpose: addToWanted has to save it even though it adds no
    // entry itself.
    device->setNotes("edited before");
    CatalogRow bad = row("VOL", "x");
    bad.deviceID = "not-a-uuid";
    int changed = 0;
    QObject::connect(store.get(), &RegistryStore::recordsChanged, [&](RecordType) { ++changed; });
    EXPECT_EQ(RegistryRules::addToWanted(*store, {bad}), 0);
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(store->hasChanges()) << "the pending edit was saved";
    // The signal was connected after SetUp had saved, so the one count comes from the device edit
    // saved by addToWanted.
    EXPECT_EQ(changed, 1);
}

TEST_F(RegistryRulesTest, Watches)
{
    const CatalogRow item = row("VOL", "Docs/plan.pdf");
    RegistryRules::watchDevice(*store, *device);
    // Without an item the watch covers the whole device and its volume, path and name stay empty;
    // with one they are copied from the row. The second call adds a watch and does not replace the
    // first.
    RegistryRules::watchDevice(*store, *device, &item);
    ASSERT_EQ(store->fetch<ConnectionWatch>().size(), 2);
    const ConnectionWatch* whole = store->fetch<ConnectionWatch>().first();
    EXPECT_TRUE(whole->volumeID().isEmpty() && whole->relativePath().isEmpty() && whole->itemName().isEmpty());
    const ConnectionWatch* one = store->fetch<ConnectionWatch>().last();
    EXPECT_EQ(one->volumeID(), "VOL");
    EXPECT_EQ(one->relativePath(), "Docs/plan.pdf");
    EXPECT_EQ(one->itemName(), "plan.pdf");
    EXPECT_TRUE(RegistryRules::isWatching(*store, *device));

    // This device is never inserted, so no watch can carry its id.
    Device other("Other", DeviceKind::usbStick);
    EXPECT_FALSE(RegistryRules::isWatching(*store, other));
    // One call is enough although two watches were made, and it saves the removal.
    RegistryRules::stopWatching(*store, *device);
    EXPECT_FALSE(RegistryRules::isWatching(*store, *device));
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(RegistryRulesTest, RemovingADeviceTakesItsEntriesWatchesAndScans)
{
    // The second device and its watch show that removal is limited to records of the given device.
    auto* keep = new Device("Keep", DeviceKind::usbStick);
    store->insert(keep);
    auto* scan = new ScanRecord(1, "/media/x");
    store->insert(scan);
    scan->setDevice(device);
    store->insert(new SavedSearch("Big", "size:>1GB"));
    RegistryRules::addToWanted(*store, {row("VOL", "a")});
    RegistryRules::watchDevice(*store, *device);
    RegistryRules::watchDevice(*store, *keep);
    ASSERT_EQ(entries(), 1);

    // The device pointer must not be used after this call.
    RegistryRules::removeDevice(*store, device);
    EXPECT_FALSE(store->hasChanges());
    // The old store is closed before the folder is opened again, so the counts below come from
    // what was saved. Pointers fetched or inserted earlier, such as keep, belong to the closed
    // store, which is why the remaining device is fetched anew.
    store.reset();
    store = std::make_unique<RegistryStore>(dir.path());
    EXPECT_EQ(store->fetch<Device>().size(), 1);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(store->fetch<ScanRecord>().size(), 0);
    ASSERT_EQ(store->fetch<ConnectionWatch>().size(), 1);
    EXPECT_EQ(store->fetch<ConnectionWatch>().first()->deviceID(), store->fetch<Device>().first()->id());
    EXPECT_EQ(store->fetch<SavedSearch>().size(), 1) << "smart folders belong to no device";
}

TEST_F(RegistryRulesTest, SmartFolderViewed)
{
    auto* folder = new SavedSearch("Recent", "modified:today");
    // Starting at the epoch makes an unchanged time stand out, as it lies far before the one taken
    // below.
    folder->setLastViewedAt(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    store->insert(folder);
    ASSERT_TRUE(store->save());
    // One millisecond of slack keeps the comparison true if both times fall close together.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    RegistryRules::markSmartFolderViewed(*store, folder->id());
    // Asserted, not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(folder->lastViewedAt());
    EXPECT_GE(*folder->lastViewedAt(), before);
    EXPECT_FALSE(store->hasChanges());
    RegistryRules::markSmartFolderViewed(*store, QUuid::createUuid()); // no such folder: nothing happens
}

TEST_F(RegistryRulesTest, InfoRowIsAFlatCopy)
{
    Device d("Tapes", DeviceKind::other);
    // The kind is set as text that differs from the enum value given above, so a copy made from
    // the enum would be noticed.
    d.setKindRaw("tapeLibrary");
    d.setUsedSpace(5);
    d.setTags({"a", "b"});
    d.setSerial("S");
    d.setRulesJSON("{}");
    const DeviceInfoRow r = d.infoRow();
    EXPECT_EQ(r.id, d.idText());
    EXPECT_EQ(r.kind, "tapeLibrary") << "the stored text travels unchanged";
    EXPECT_EQ(r.used, 5);
    EXPECT_EQ(r.tags, (QStringList{"a", "b"}));
    EXPECT_EQ(r.serial, "S");
    EXPECT_EQ(r.firstSeen, d.firstSeen());
    // A new device has none of these three times, and they must arrive as absent, not as some
    // default date.
    EXPECT_FALSE(r.lastSeen || r.lastScanned || r.lastVerified);
}
