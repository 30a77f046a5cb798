/*
 * Checks how a volume record is put together from a mount entry, device facts, a space reading and
 * the names in the volume's root. Most tests fill a FixtureEnvironment with these inputs, keyed by
 * device number, device node or mount point, then call VolumeProbe::probe and compare the fields
 * of the result. Two parameterised suites cover device kinds and network shares, one case per
 * combination of facts. The listRoot tests work on real temporary folders, one of them with
 * reduced rights. A root listing that a test does not supply is read from the real file system,
 * which the backup volume test relies on.
 */
#include "VolumeProbe.h"

#include "DeviceIdentity.h"
#include "TempDir.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace qm {
namespace {

using test::blockFacts;
using test::space;

// Decimal gigabytes, so 64 * GB is 64,000,000,000 bytes.
constexpr int64_t GB = 1'000'000'000;

// The values keep the raw shape they have at the source: escaped spaces, padding and trailing
// newlines. In the encoded model, \x20 is followed directly by "3.0", so a decoder must take
// exactly two hex digits. The plain ID_MODEL has an underscore instead, which shows up if the
// wrong text is passed on unchanged.
const BlockFacts usbStickFacts = blockFacts(
    "/dev/sdb1", "sdb",
    {{"ID_BUS", "usb"}, {"ID_VENDOR_ENC", "Kingston"}, {"ID_VENDOR", "Kingston"},
     {"ID_MODEL_ENC", "DataTraveler\\x203.0\\x20\\x20"}, {"ID_MODEL", "DataTraveler_3.0"},
     {"ID_SERIAL_SHORT", " 60A44C413A8F \n"}, {"ID_FS_UUID", "1234-ABCD"}, {"ID_FS_LABEL", "KINGSTON"},
     {"ID_PART_ENTRY_UUID", "5c0a1b2e-01"}},
    {{"removable", "1\n"}, {"queue/rotational", "1"}});

// One device and what the probe should make of it. The two flags default to false, so only optical
// discs and disk images need to set them.
struct KindCase {
    const char* label;
    QByteArray mountinfo;
    BlockFacts facts;
    int64_t capacity;
    DeviceKind kind;
    bool optical = false;
    bool diskImage = false;
};

// Test names show the case's label.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class ProbeKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ProbeKindTest, kindFollowsTheDeviceFacts)
{
    const KindCase& c = GetParam();
    test::FixtureEnvironment fx;
    fx.table->set(c.mountinfo);
    // Taking the mount from the parsed line means that the keys for facts, space and listing below
    // follow the case's text and cannot drift from it.
    const MountEntry mount = fx.table->read().first();
    fx.facts->byDevice.insert(QStringLiteral("%1:%2").arg(mount.major).arg(mount.minor), c.facts);
    fx.space.insert(mount.mountPoint, space(c.capacity, c.capacity / 2));
    // A supplied listing keeps the probe off the real folder of that name, and a permitted one
    // leaves accessIssue empty. Each case gets the same DCIM folder, so it does not turn an
    // internal disk into a memory card.
    fx.listings.insert(mount.mountPoint, RootListing{{"DCIM"}, false});

    const auto v = VolumeProbe::probe(mount.mountPoint, fx.env());
    ASSERT_TRUE(v) << c.label;
    EXPECT_EQ(v->kind, c.kind) << c.label << ": got " << DeviceKinds::toRaw(v->kind).toStdString();
    EXPECT_EQ(v->isOptical, c.optical) << c.label;
    EXPECT_EQ(v->isDiskImage, c.diskImage) << c.label;
    EXPECT_FALSE(v->accessIssue) << c.label;
}

// Neighbouring cases differ in the fact that decides. At 1,100,000,000,000 bytes a removable USB
// medium is still a stick; one byte more makes it an external disk. "SD" against "MMC" separates a
// card from built-in storage. A rotational flag of 0 makes the FireWire disk an SSD but is ignored
// for USB. The undescribed iso9660 disc counts as a DVD although it holds only 700 MB, and the
// virtio disk stays internal despite a model name of "Virtual_Disk".
INSTANTIATE_TEST_SUITE_P(
    Devices, ProbeKindTest,
    ::testing::Values(
        KindCase{"removable USB stick of 64 GB",
                 "40 28 8:17 / /media/me/KINGSTON rw,nosuid - vfat /dev/sdb1 rw", usbStickFacts, 64 * GB,
                 DeviceKind::usbStick},
        KindCase{"removable USB medium up to the limit",
                 "40 28 8:17 / /media/me/BIG rw - exfat /dev/sdb1 rw", usbStickFacts, 1'100'000'000'000,
                 DeviceKind::usbStick},
        KindCase{"removable USB medium above the limit",
                 "40 28 8:17 / /media/me/BIG rw - exfat /dev/sdb1 rw", usbStickFacts, 1'100'000'000'001,
                 DeviceKind::externalHDD},
        KindCase{"USB disk that is not removable, rotational flag ignored",
                 "40 28 8:33 / /media/me/Archive rw - ext4 /dev/sdc1 rw",
                 blockFacts("/dev/sdc1", "sdc", {{"ID_BUS", "usb"}}, {{"removable", "0"}, {"queue/rotational", "0"}}),
                 2000 * GB, DeviceKind::externalHDD},
        KindCase{"loop device of a disk image",
                 "41 28 7:0 / /mnt/image ro,relatime - ext4 /dev/loop0 ro",
                 blockFacts("/dev/loop0", "loop0", {}, {{"loop/backing_file", "/home/me/disk.img"}, {"queue/rotational", "0"}}),
                 GB, DeviceKind::diskImage, false, true},
        KindCase{"memory card in a built-in reader",
                 "42 28 179:1 / /media/me/CARD rw - exfat /dev/mmcblk0p1 rw",
                 blockFacts("/dev/mmcblk0p1", "mmcblk0", {}, {{"device/type", "SD"}, {"removable", "0"}}), 128 * GB,
                 DeviceKind::sdCard},
        KindCase{"soldered-in eMMC",
                 "42 28 179:1 / /data rw - ext4 /dev/mmcblk0p1 rw",
                 blockFacts("/dev/mmcblk0p1", "mmcblk0", {}, {{"device/type", "MMC"}, {"removable", "0"}}), 32 * GB,
                 DeviceKind::internalDrive},
        KindCase{"card in a USB reader that udev marks as SD",
                 "43 28 8:49 / /media/me/CARD rw - vfat /dev/sdd1 rw",
                 blockFacts("/dev/sdd1", "sdd", {{"ID_BUS", "usb"}, {"ID_DRIVE_FLASH_SD", "1"}}, {{"removable", "1"}}),
                 32 * GB, DeviceKind::sdCard},
        KindCase{"iso9660 disc that udev did not describe",
                 "44 28 11:0 / /media/me/DISC ro - iso9660 /dev/sr0 ro",
                 blockFacts("/dev/sr0", "sr0", {}, {{"removable", "1"}, {"queue/rotational", "1"}}), 700'000'000,
                 DeviceKind::opticalDVD, true},
        KindCase{"Blu-ray disc",
                 "44 28 11:0 / /media/me/MOVIE ro - udf /dev/sr0 ro",
                 blockFacts("/dev/sr0", "sr0", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA_BD", "1"}}, {{"removable", "1"}}),
                 25 * GB, DeviceKind::opticalBD, true},
        KindCase{"internal NVMe disk",
                 "45 28 259:2 / /home rw - ext4 /dev/nvme0n1p2 rw",
                 blockFacts("/dev/nvme0n1p2", "nvme0n1", {{"ID_BUS", "nvme"}}, {{"removable", "0"}, {"queue/rotational", "0"}}),
                 500 * GB, DeviceKind::internalDrive},
        KindCase{"external firewire SSD",
                 "46 28 8:65 / /media/me/Fast rw - ext4 /dev/sde1 rw",
                 blockFacts("/dev/sde1", "sde", {{"ID_BUS", "ieee1394"}}, {{"removable", "0"}, {"queue/rotational", "0"}}),
                 500 * GB, DeviceKind::externalSSD},
        KindCase{"virtio disk is no disk image",
                 "47 28 254:16 / /srv rw - ext4 /dev/vdb rw",
                 blockFacts("/dev/vdb", "vdb", {{"ID_MODEL", "Virtual_Disk"}}, {{"removable", "0"}}), 10 * GB,
                 DeviceKind::internalDrive}));

TEST(VolumeProbe, usbStickCarriesItsHardwareAndFileSystemFacts)
{
    test::FixtureEnvironment fx;
    fx.table->set("40 28 8:17 / /media/me/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw");
    fx.facts->byDevice.insert("8:17", usbStickFacts);
    // Keyed by the decoded path: \040 in the mount line is a space, and a lookup with the escape
    // left in would read as a missing path.
    fx.space.insert("/media/me/My Stick", space(64 * GB, 10 * GB));
    fx.listings.insert("/media/me/My Stick", RootListing{{"DCIM"}, false});

    const auto v = VolumeProbe::probe("/media/me/My Stick", fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mountPath, "/media/me/My Stick");
    // The file system label wins over the folder name, which would give "My Stick".
    EXPECT_EQ(v->name, "KINGSTON");
    EXPECT_EQ(v->volumeUUID, "1234-ABCD");
    EXPECT_EQ(v->mediaUUID, "5c0a1b2e-01");
    EXPECT_EQ(v->fsType, "vfat");
    EXPECT_EQ(v->capacity, 64 * GB);
    EXPECT_EQ(v->free, 10 * GB);
    EXPECT_EQ(v->vendor, "Kingston");
    // Matches the encoded model once its escapes are decoded and the two trailing spaces are cut.
    EXPECT_EQ(v->model, "DataTraveler 3.0");
    // The padding and the newline around the raw serial must go, or the serial key below would
    // contain them.
    EXPECT_EQ(v->serial, "60A44C413A8F");
    EXPECT_TRUE(v->isRemovable);
    EXPECT_TRUE(v->isEjectable);
    EXPECT_FALSE(v->isInternal);
    EXPECT_FALSE(v->isNetwork);
    EXPECT_FALSE(v->isReadOnly);
    // The order is part of the check: file system UUID first, then partition UUID, then hardware
    // serial.
    EXPECT_EQ(v->identityKeys(), (QStringList{"uuid:1234-ABCD", "media:5c0a1b2e-01", "serial:60A44C413A8F"}));
}

TEST(VolumeProbe, nameFallsBackToTheMountPointWithEscapesUndone)
{
    test::FixtureEnvironment fx;
    fx.table->set("40 28 8:17 / /media/me/My\\040Stick rw - vfat /dev/sdb1 rw");
    fx.space.insert("/media/me/My Stick", space(GB));
    // Empty but not denied: it only keeps the probe from listing a real folder.
    fx.listings.insert("/media/me/My Stick", RootListing{});
    const auto v = VolumeProbe::probe("/media/me/My Stick", fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, "My Stick");
    // No facts at all: neither internal nor removable, so an external disk.
    EXPECT_EQ(v->kind, DeviceKind::externalHDD);
}

TEST(VolumeProbe, btrfsIsDescribedThroughItsSourceDevice)
{
    test::FixtureEnvironment fx;
    // btrfs mounts under an anonymous device number; the source names the disk.
    fx.table->set("45 28 0:44 / /home rw - btrfs /dev/nvme0n1p3 rw");
    // Registered by node only. A lookup by 0:44 finds nothing, so the kind and UUID expected below
    // can only come through the mount source.
    fx.facts->byNode.insert("/dev/nvme0n1p3", blockFacts("/dev/nvme0n1p3", "nvme0n1", {{"ID_FS_UUID", "b7f0"}},
                                                         {{"removable", "0"}, {"queue/rotational", "0"}}));
    fx.space.insert("/home", space(500 * GB));
    const auto v = VolumeProbe::probe("/home", fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, DeviceKind::internalDrive);
    EXPECT_EQ(v->volumeUUID, "b7f0");
}

TEST(VolumeProbe, audioCdGetsItsDiscIdFromTheTableOfContents)
{
    test::FixtureEnvironment fx;
    fx.table->set("44 28 11:0 / /media/me/CD ro - iso9660 /dev/sr0 ro");
    fx.facts->byDevice.insert("11:0", blockFacts("/dev/sr0", "sr0", {{"ID_CDROM", "1"}, {"ID_CDROM_MEDIA_CD", "1"},
                                                                     {"ID_PART_ENTRY_UUID", "should-not-key"}}));
    // Facts are found by device number but the table of contents by device node, so the probe has
    // to carry /dev/sr0 from one lookup to the other.
    fx.facts->tocs.insert("/dev/sr0", CdTableOfContents{{150, 15000, 30000}, 45000});
    fx.space.insert("/media/me/CD", space(600'000'000));
    const auto v = VolumeProbe::probe("/media/me/CD", fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, DeviceKind::opticalCD);
    EXPECT_TRUE(v->isOptical);
    // The expected value comes from the same helper, so this checks that the offsets and the end
    // value reach it unchanged, not how the ID is computed.
    EXPECT_EQ(v->discID, DeviceIdentity::audioDiscID(QList<int>{150, 15000, 30000}, 45000));
    // Makes sure that there is a disc ID at all, rather than relying on the comparison alone.
    ASSERT_TRUE(v->discID);
    // The facts do contain a partition UUID, but for a disc it must not become an identity key.
    EXPECT_FALSE(v->identityKeys().join(' ').contains("media:"));
}

// One network mount with the kind and the normalised share address expected for it; an empty share
// means that no address can be formed from the source.
struct ShareCase {
    const char* label;
    QByteArray mountinfo;
    DeviceKind kind;
    const char* share;
};

// Test names show the case's label.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.label; }

class ProbeShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ProbeShareTest, shareKeyAndKindComeFromTheMountSource)
{
    const ShareCase& c = GetParam();
    test::FixtureEnvironment fx;
    fx.table->set(c.mountinfo);
    const MountEntry mount = fx.table->read().first();
    // No device facts are registered, so the file system type and the mount source are all there
    // is to identify the share.
    fx.space.insert(mount.mountPoint, space(4000 * GB));
    const auto v = VolumeProbe::probe(mount.mountPoint, fx.env());
    ASSERT_TRUE(v) << c.label;
    EXPECT_EQ(v->kind, c.kind) << c.label;
    EXPECT_EQ(v->serverShare, c.share) << c.label;
    EXPECT_TRUE(v->isNetwork) << c.label;
    EXPECT_FALSE(v->volumeUUID) << c.label;
    // The fixture records each path whose root is listed, so an empty list proves that the probe
    // never asked.
    EXPECT_TRUE(fx.listed.isEmpty()) << c.label << ": a share's root is never listed";
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ProbeShareTest,
    ::testing::Values(
        ShareCase{"cifs", "50 28 0:60 / /mnt/media rw - cifs //guest@FileServer/Media\\040Files rw",
                  DeviceKind::networkSMB, "smb://fileserver/media files"},
        ShareCase{"smb3", "50 28 0:60 / /mnt/media rw - smb3 //FileServer/Public rw", DeviceKind::networkSMB,
                  "smb://fileserver/public"},
        ShareCase{"nfs4", "51 28 0:61 / /mnt/home rw - nfs4 Filer:/Export/Home rw", DeviceKind::networkNFS,
                  "nfs://filer/export/home"},
        ShareCase{"fuse afp with a URL source", "52 28 0:62 / /mnt/afp rw - fuse.afpfs afp://Server/Vol rw",
                  DeviceKind::networkAFP, "afp://server/vol"},
        ShareCase{"webdav without a key", "53 28 0:63 / /mnt/dav rw - webdav none rw", DeviceKind::networkSMB, ""}));

TEST(VolumeProbe, backupDatabaseAtTheRootMakesATimeMachineVolume)
{
    test::TempDir root;
    // A real folder is needed because no listing is supplied for this path: the fixture then falls
    // back to VolumeProbe::listRoot.
    ASSERT_TRUE(QDir(root.path()).mkdir("Backups.backupdb"));
    test::FixtureEnvironment fx;
    fx.table->set("60 28 8:33 / " + QFile::encodeName(root.path()) + " rw - hfsplus /dev/sdc2 rw");
    fx.facts->byDevice.insert("8:33", blockFacts("/dev/sdc2", "sdc", {{"ID_BUS", "usb"}}, {{"removable", "0"}}));
    fx.space.insert(root.path(), space(3000 * GB));
    const auto v = VolumeProbe::probe(root.path(), fx.env());
    ASSERT_TRUE(v);
    // With the same facts and no backup folder this would be an external disk, like the
    // non-removable USB disk among the kind cases.
    EXPECT_EQ(v->kind, DeviceKind::timeMachine);
    EXPECT_TRUE(v->isTimeMachine);
}

TEST(VolumeProbe, refusedRootListingMarksDeniedAndKeepsTheRest)
{
    test::FixtureEnvironment fx;
    fx.table->set("40 28 8:17 / /media/me/KINGSTON rw - vfat /dev/sdb1 rw");
    fx.facts->byDevice.insert("8:17", usbStickFacts);
    fx.space.insert("/media/me/KINGSTON", space(64 * GB));
    // An empty listing alone would mean an empty volume; the denied flag is what sets the access
    // issue.
    fx.listings.insert("/media/me/KINGSTON", RootListing{{}, true});
    const auto v = VolumeProbe::probe("/media/me/KINGSTON", fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->accessIssue, VolumeAccessIssue::denied);
    // Kind and UUID come from the device facts, so a refused listing does not cost them.
    EXPECT_EQ(v->kind, DeviceKind::usbStick);
    EXPECT_EQ(v->volumeUUID, "1234-ABCD");
}

TEST(VolumeProbe, statvfsFailures)
{
    test::FixtureEnvironment fx;
    fx.table->set("40 28 8:17 / /media/me/X rw - vfat /dev/sdb1 rw\n"
                  "41 28 0:70 / /mnt/nas rw - nfs nas:/data rw");
    SpaceReading refused;
    // /media/me/X gets no reading at all, which the fixture reports as ENOENT; that is the "any
    // other failure" tested last.
    refused.error = EACCES;
    fx.space.insert("/mnt/nas", refused);
    // Refused: a stub that says so. Any other failure: no record.
    const auto denied = VolumeProbe::probe("/mnt/nas", fx.env());
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->accessIssue, VolumeAccessIssue::denied);
    // The stub for an NFS mount carries the SMB kind, while a full probe tells NFS apart. Code
    // that reads a denied record cannot take the protocol from its kind.
    EXPECT_EQ(denied->kind, DeviceKind::networkSMB);
    EXPECT_EQ(denied->capacity, 0);
    EXPECT_TRUE(denied->isEjectable);
    EXPECT_FALSE(VolumeProbe::probe("/media/me/X", fx.env()));
}

TEST(VolumeProbe, stubReadsNothingFromTheVolume)
{
    MountEntry m;
    m.mountPoint = "/media/me/Slow Disk";
    m.fsType = "ext4";
    // stub receives the mount entry and no environment, so everything it reports is derived from
    // the path and the file system type.
    const DetectedVolume s = VolumeProbe::stub(m, VolumeAccessIssue::timedOut);
    EXPECT_EQ(s.name, "Slow Disk");
    EXPECT_EQ(s.kind, DeviceKind::externalHDD);
    EXPECT_EQ(s.fsType, "ext4");
    EXPECT_TRUE(s.isEjectable);
    EXPECT_FALSE(s.isRemovable);
    EXPECT_EQ(s.accessIssue, VolumeAccessIssue::timedOut);
    // The type alone switches the stub between an external disk and a network volume.
    m.fsType = "cifs";
    EXPECT_EQ(VolumeProbe::stub(m, VolumeAccessIssue::timedOut).kind, DeviceKind::networkSMB);
}

TEST(VolumeProbe, rootIsTheInternalStartupVolume)
{
    test::FixtureEnvironment fx;
    fx.table->set("28 1 254:0 / / rw,relatime - ext4 /dev/vda rw");
    // The disk claims to be removable, yet the root volume must still come out as internal, not
    // removable and not ejectable.
    fx.facts->byDevice.insert("254:0", blockFacts("/dev/vda", "vda", {{"ID_FS_UUID", "abcd"}}, {{"removable", "1"}}));
    fx.space.insert("/", space(100 * GB, 40 * GB));
    auto v = VolumeProbe::probeBootData(fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mountPath, "/");
    // The facts hold a UUID but no label, and "/" has no last part to use as a name, so a fixed
    // name is expected.
    EXPECT_EQ(v->name, "Computer");
    EXPECT_EQ(v->kind, DeviceKind::internalDrive);
    EXPECT_TRUE(v->isInternal);
    EXPECT_FALSE(v->isRemovable);
    EXPECT_FALSE(v->isEjectable);
    EXPECT_EQ(v->volumeUUID, "abcd");
    // Checked before the second probe; the root of the startup volume is not listed.
    EXPECT_TRUE(fx.listed.isEmpty());

    // The environment shares this facts object, so the label is seen by the next probe, where it
    // replaces the fixed name.
    fx.facts->byDevice["254:0"].properties.insert("ID_FS_LABEL", "system");
    v = VolumeProbe::probeBootData(fx.env());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, "system");
}

TEST(VolumeProbe, listRootStopsAfterTwoThousandAndOneNames)
{
    test::TempDir root;
    // 2500 files lie well above the limit, so a size of 2001 can only mean that reading stopped
    // early. Which names are returned is not checked.
    for (int i = 0; i < 2500; ++i) {
        QFile f(root.file(QString::number(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const RootListing listing = VolumeProbe::listRoot(root.path());
    EXPECT_EQ(listing.names.size(), 2001);
    EXPECT_FALSE(listing.denied);
    EXPECT_FALSE(listing.names.contains("."));

    const RootListing missing = VolumeProbe::listRoot(root.file("missing"));
    EXPECT_TRUE(missing.names.isEmpty());
    // A folder that does not exist gives an empty listing but does not count as a refusal.
    EXPECT_FALSE(missing.denied);
}

// Root may open anything, so a refusal needs the effective user changed for
// the length of one call.
class UnprivilegedScope {
public:
    UnprivilegedScope()
    {
        // Does nothing for an ordinary user, whom a locked folder refuses anyway. The group has to
        // change first: once the effective user is no longer root, the process may not switch to
        // an arbitrary group.
        if (::geteuid() == 0)
            active_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~UnprivilegedScope()
    {
        // The reverse order: root must be the effective user again before the group can be set
        // back. The negation before the cast to void makes use of the result, as some compilers
        // warn about an ignored return value despite the cast.
        if (active_) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }

private:
    bool active_ = false;
};

TEST(VolumeProbe, listRootReportsARefusal)
{
    test::TempDir root;
    // The temporary folder itself stays open to everyone, so the refusal
    // comes from the locked folder.
    QFile::setPermissions(root.path(), QFileDevice::Permissions(0x7755));
    const QString locked = root.file("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // No permission bits at all, so even the folder's owner is refused when the tests run without
    // root rights.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // Declared outside the block so that the result outlives the reduced rights.
    RootListing listing;
    {
        UnprivilegedScope scope;
        listing = VolumeProbe::listRoot(locked);
    }
    // Runs after the scope has ended, because changing the mode takes the owner's or root's
    // rights. It opens the folder again so that it can be cleaned up.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(listing.denied);
    EXPECT_TRUE(listing.names.isEmpty());
}

} // namespace
} // namespace qm
