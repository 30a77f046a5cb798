// The pass over what is mounted: which record a volume is, what the registry
// learns from it, volumes of known devices claimed by serial number, the
// ignore list, and what the three published fields hold afterwards.
#include "AppCoreFixture.h"

#include <QSignalSpy>

namespace qm {
namespace {

using test::mounted;

// Feeds made-up mounted volumes to the application state and checks what a refresh makes of them.
// Tests put records in the registry, save, set the mounts with mount(), call refreshOnlineState(),
// and then read the published fields and the records. Saving first matters where hasChanges() is
// checked, because it must tell of the pass alone. A volume is matched by its identity keys;
// failing that, a device holding its serial number may claim it, and what remains is listed as
// unknown unless it is ignored or a system mount.
class OnlineStateTest : public test::AppCoreFixture {};

TEST_F(OnlineStateTest, AVolumeMatchesTheRecordOfItsStrongestKey)
{
    // This volume has both a share key and a uuid key, so the cases can show which of the two
    // wins.
    DetectedVolume shared = mounted(QStringLiteral("Share"), QStringLiteral("/mnt/share"), QStringLiteral("U1"));
    shared.serverShare = QStringLiteral("smb://nas/photos");
    DetectedVolume weakOnly = mounted(QStringLiteral("Card"), QStringLiteral("/media/card"));
    weakOnly.serial = QStringLiteral("S9");
    // The weak key comes last in the list, after the stronger kinds. It is read from the volume,
    // so the case follows whatever form the key has.
    const QString weak = weakOnly.identityKeys().last();
    const DetectedVolume strong = mounted(QStringLiteral("Card"), QStringLiteral("/media/card"), QStringLiteral("U7"));
    // The weak key this volume would have had, from its lower-case name, its size and its file
    // system.
    const QString strongsWeak = QStringLiteral("weak:card|1000|ext4");

    struct Case {
        const char* what;
        QList<QStringList> records; // keys of each record, in creation order
        DetectedVolume volume;
        int expected; // index of the record, -1 for none
    };
    // The first two cases hold the same records in opposite order and expect the net record both
    // times, at index 0 and then 1. Strength of key decides, not creation order, which matters
    // just between records with the same key. A weak key counts when the volume has no strong one.
    const Case cases[] = {
        {"net before uuid in the list", {{"net:smb://nas/photos"}, {"uuid:U1"}}, shared, 0},
        {"net after uuid in the list", {{"uuid:U1"}, {"net:smb://nas/photos"}}, shared, 1},
        {"the first of two with one uuid key", {{"uuid:U1"}, {"uuid:U1"}}, shared, 0},
        {"weak key without a strong one", {{"uuid:other"}, {weak}}, weakOnly, 1},
        {"weak key ignored beside a strong one", {{strongsWeak}}, strong, -1},
        {"serial keys do not match volumes", {{"serial:S9"}}, weakOnly, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Dropping the state and moving to a new folder, Catalog-0, Catalog-1 and so on, starts
        // each case with an empty registry. Records of an earlier case could otherwise match.
        state.reset();
        folder = dir.file(QStringLiteral("Catalog-%1").arg(n++));
        QList<VolumeRecord*> records;
        for (const QStringList& keys : c.records)
            records << catalogued(QStringLiteral("D"), keys).second;
        VolumeRecord* found = app().matchVolumeRecord(c.volume);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : records[c.expected]) << c.what;
    }
}

TEST_F(OnlineStateTest, APassPublishesMountsAndFollowsTheRegistry)
{
    auto [d, r] = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:U1")}, QStringLiteral("/old"));
    // A record without a device. When mounted it gets an entry among the mounts and is not
    // unknown, but it adds nothing to the online devices.
    auto* orphan = new VolumeRecord(QStringLiteral("Loose"));
    orphan->setIdentityKeys({QStringLiteral("uuid:U3")});
    app().container().insert(orphan);
    ASSERT_TRUE(app().container().save());
    // The free space of 1200 exceeds the capacity of 1000. The difference would be -200, and the
    // device must store 0 instead.
    const DetectedVolume photos = mounted(QStringLiteral("Photos"), QStringLiteral("/media/photos"), QStringLiteral("U1"), 1000, 1200);
    const DetectedVolume stranger = mounted(QStringLiteral("New"), QStringLiteral("/media/new"), QStringLiteral("U2"));
    const DetectedVolume loose = mounted(QStringLiteral("Loose"), QStringLiteral("/media/loose"), QStringLiteral("U3"));
    mount({photos, stranger, loose});

    app().refreshOnlineState();

    EXPECT_EQ(app().onlineDeviceIDs(), QSet<QUuid>{d->id()});
    const QMap<QUuid, QString> mounts{{r->id(), QStringLiteral("/media/photos")},
                                      {orphan->id(), QStringLiteral("/media/loose")}};
    EXPECT_EQ(app().volumeMounts(), mounts);
    EXPECT_EQ(app().unknownVolumes(), QList<DetectedVolume>{stranger});
    EXPECT_EQ(d->lastMountPath(), QStringLiteral("/media/photos"));
    // The time comes from the scheduler, so the stamp can be compared exactly.
    EXPECT_EQ(d->lastSeen(), scheduler->now());
    EXPECT_EQ(d->usedSpace(), 0) << "free above capacity";
    EXPECT_EQ(r->mountPath(), QStringLiteral("/media/photos"));
    EXPECT_EQ(r->free(), 1200);
    EXPECT_FALSE(app().container().hasChanges()) << "saved once";
    EXPECT_EQ(app().pickOnlineVolume(*d), r);

    // Nothing mounted any more: all three empty, nothing written.
    QSignalSpy writes(&app().container(), &RegistryStore::recordsChanged);
    mount({});
    app().refreshOnlineState();
    EXPECT_TRUE(app().onlineDeviceIDs().isEmpty());
    EXPECT_TRUE(app().volumeMounts().isEmpty());
    EXPECT_TRUE(app().unknownVolumes().isEmpty());
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(app().pickOnlineVolume(*d), nullptr);
}

TEST_F(OnlineStateTest, RecordsLearnOneKeyPerKindAndKeepWhatTheyHold)
{
    // The share key makes the match. The record already holds a uuid key, so "uuid:NEW" is not
    // added and "uuid:OLD" stays, while the media and serial kinds are missing and are appended.
    auto [d, r] = catalogued(QStringLiteral("Share"), {QStringLiteral("net:smb://nas/a"), QStringLiteral("uuid:OLD")});
    DetectedVolume v = mounted(QStringLiteral("Share"), QStringLiteral("/mnt/a"), QStringLiteral("NEW"));
    v.serverShare = QStringLiteral("smb://nas/a");
    v.mediaUUID = QStringLiteral("M1");
    v.serial = QStringLiteral("S1");
    mount({v});
    app().refreshOnlineState();
    EXPECT_EQ(r->identityKeys(), (QStringList{QStringLiteral("net:smb://nas/a"), QStringLiteral("uuid:OLD"),
                                              QStringLiteral("media:M1"), QStringLiteral("serial:S1")}));

    // A weak-only volume teaches no weak key.
    auto [d2, r2] = catalogued(QStringLiteral("Card"), {QStringLiteral("weak:card|1000|ext4")});
    mount({mounted(QStringLiteral("Card"), QStringLiteral("/media/card"))});
    app().refreshOnlineState();
    EXPECT_EQ(r2->identityKeys(), QStringList{QStringLiteral("weak:card|1000|ext4")});
}

TEST_F(OnlineStateTest, TotalsAndRecordSpaceFollowOnlyWhatTheRulesAllow)
{
    auto [d, r] = catalogued(QStringLiteral("Two"), {QStringLiteral("uuid:A")});
    // The second volume is what matters here: with two volumes, the space of one mount says
    // nothing about the whole device.
    auto* second = new VolumeRecord(QStringLiteral("Two-b"));
    second->setIdentityKeys({QStringLiteral("uuid:B")});
    app().container().insert(second);
    second->setDevice(d);
    d->setCapacity(5000);
    d->setUsedSpace(100);
    // Path and free space are set to what the first mount will report, leaving the capacity, 900
    // against 1000, as the one difference.
    r->setMountPath(QStringLiteral("/media/a"));
    r->setFree(400);
    r->setCapacity(900);
    ASSERT_TRUE(app().container().save());

    // Same mount path and free space, other capacity: the record keeps its
    // capacity, and a device of two volumes keeps its totals.
    mount({mounted(QStringLiteral("Two"), QStringLiteral("/media/a"), QStringLiteral("A"), 1000, 400)});
    app().refreshOnlineState();
    EXPECT_EQ(r->capacity(), 900);
    EXPECT_EQ(d->capacity(), 5000);
    EXPECT_EQ(d->usedSpace(), 100);

    // Free space changed: the record takes space and capacity.
    mount({mounted(QStringLiteral("Two"), QStringLiteral("/media/a"), QStringLiteral("A"), 1000, 300)});
    app().refreshOnlineState();
    // Free space went from 400 to 300, and that change lets the capacity of 1000 in with it. The
    // device still has two volumes, so its 5000 stays.
    EXPECT_EQ(r->capacity(), 1000);
    EXPECT_EQ(r->free(), 300);
    EXPECT_EQ(d->capacity(), 5000);
}

TEST_F(OnlineStateTest, ASerialNumberClaimsANewVolumeOnceAndNeverTwiceAtOnePath)
{
    // The device has keys but no volume records, so the mounted partition can reach it through the
    // serial number alone.
    auto* d = new Device(QStringLiteral("Big Drive"), DeviceKind::externalHDD);
    d->setIdentityKeys({QStringLiteral("uuid:A"), QStringLiteral("serial:S1")});
    app().container().insert(d);
    ASSERT_TRUE(app().container().save());
    DetectedVolume second = mounted(QStringLiteral("Part 2"), QStringLiteral("/media/p2"), QStringLiteral("B"));
    second.serial = QStringLiteral("S1");
    mount({second});
    QSignalSpy banners(&app(), &AppState::bannerChanged);

    app().refreshOnlineState();
    ASSERT_EQ(d->volumes().size(), 1);
    VolumeRecord* r = d->volumes().front();
    // The new record takes over the volume's whole key list. That is why the next pass finds it
    // directly and raises no second banner.
    EXPECT_EQ(r->identityKeys(), second.identityKeys());
    ASSERT_TRUE(app().banner());
    EXPECT_EQ(app().banner()->message, QStringLiteral("New volume \"Part 2\" found on Big Drive."));
    EXPECT_EQ(app().banner()->volumeID, r->id());
    EXPECT_EQ(app().onlineDeviceIDs(), QSet<QUuid>{d->id()});
    EXPECT_FALSE(app().container().hasChanges());

    app().refreshOnlineState();
    EXPECT_EQ(banners.count(), 1) << "the next pass matches the new record by its keys";
    EXPECT_EQ(app().container().fetch<VolumeRecord>().size(), 1);

    // Another volume at the path the device already has a record for.
    r->setIdentityKeys({QStringLiteral("uuid:B")});
    DetectedVolume samePath = mounted(QStringLiteral("Other"), QStringLiteral("/media/p2"), QStringLiteral("C"));
    samePath.serial = QStringLiteral("S1");
    mount({samePath});
    app().refreshOnlineState();
    EXPECT_EQ(app().container().fetch<VolumeRecord>().size(), 1);
    EXPECT_EQ(app().unknownVolumes(), QList<DetectedVolume>{samePath});
}

TEST_F(OnlineStateTest, AnIgnoredVolumeIsOfferedAgainOnlyWhenItsFirstKeyChanges)
{
    // Without a uuid or serial, the weak key is this volume's first key, and that is the one the
    // ignore list goes by.
    const DetectedVolume card = mounted(QStringLiteral("Card"), QStringLiteral("/media/card"));
    mount({card});
    app().ignoreVolume(card);
    // Ignoring takes effect at once: the test calls no pass between that call and this check.
    EXPECT_TRUE(app().unknownVolumes().isEmpty());

    // Renamed: a new weak key, so a volume never seen before.
    DetectedVolume renamed = card;
    // The name is part of the weak key, so "Card 2" gives a key the ignore list does not hold,
    // although path and size are unchanged.
    renamed.name = QStringLiteral("Card 2");
    mount({renamed});
    app().refreshOnlineState();
    EXPECT_EQ(app().unknownVolumes(), QList<DetectedVolume>{renamed});
}

// A tmpfs (or another system mount) is listed only where a catalogued volume
// was last seen. There it is that volume: online, but never ejected like a
// drive. One the registry does not know, at such a path or anywhere, is never
// offered as a new drive, nor claimed by serial number.
TEST_F(OnlineStateTest, ASystemMountIsOnlyTheVolumeItWasCataloguedAs)
{
    // These mounts carry the serial number given to Disk below. An ordinary volume with it would
    // be claimed, so they show that system mounts are left out of that step.
    const auto memory = [](const QString& name, const QString& path) {
        DetectedVolume v = mounted(name, path);
        v.fsType = QStringLiteral("tmpfs");
        v.isSystemMount = true;
        v.serial = QStringLiteral("S1");
        return v;
    };
    const DetectedVolume ram = memory(QStringLiteral("ram"), QStringLiteral("/mnt/ram"));
    // The record gets the keys and the path of the mount itself, so the first pass can recognise
    // it.
    auto [d, r] = catalogued(QStringLiteral("ram"), ram.identityKeys(), ram.mountPath);
    Device* disk = catalogued(QStringLiteral("Disk"), {QStringLiteral("uuid:D1")}).first;
    disk->setIdentityKeys({QStringLiteral("serial:S1")});
    ASSERT_TRUE(app().container().save());
    const DetectedVolume other = memory(QStringLiteral("other"), QStringLiteral("/mnt/ram"));
    const DetectedVolume run = memory(QStringLiteral("run"), QStringLiteral("/run"));
    // Disk was catalogued without a mount path, so its record contributes nothing to this set.
    EXPECT_EQ(app().knownMountPaths(), QSet<QString>{QStringLiteral("/mnt/ram")});

    // One mount the registry knows and one it does not. The second must appear nowhere: not
    // online, not among the mounts and not as unknown.
    mount({ram, run});
    app().refreshOnlineState();
    EXPECT_EQ(app().onlineDeviceIDs(), QSet<QUuid>{d->id()});
    EXPECT_EQ(app().volumeMounts(), (QMap<QUuid, QString>{{r->id(), QStringLiteral("/mnt/ram")}}));
    EXPECT_TRUE(app().unknownVolumes().isEmpty());
    EXPECT_FALSE(app().canEject(*d));
    // Disk has the one volume it was catalogued with. A second would mean that the shared serial
    // number had claimed a mount.
    EXPECT_EQ(disk->volumes().size(), 1) << "claimed by serial number";

    // Another tmpfs mounted where the catalogued one was.
    mount({other});
    app().refreshOnlineState();
    EXPECT_TRUE(app().onlineDeviceIDs().isEmpty());
    EXPECT_TRUE(app().unknownVolumes().isEmpty());
    EXPECT_EQ(disk->volumes().size(), 1) << "claimed by serial number";
}

} // namespace
} // namespace qm
