/*
 * Turns a block device number or node into one record that merges udev properties, sysfs
 * attributes of the disk underneath and values read from the device, and reads audio-style track
 * offsets from a disc. blockFactsForNode only translates a node into its number and hands over to
 * blockFacts. There the sources are applied in a fixed order: the device's own udev properties,
 * the disk's properties for keys still absent, then the direct probe, which overwrites. No state
 * is kept between calls; each opens its own udev context or file descriptor and releases it before
 * returning.
 */
#include "UdevDeviceFacts.h"

#include <QFile>

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>

namespace qm {

namespace {

// One deleter serves both pointer types. Each smart pointer gives back exactly one libudev
// reference, so it must be handed a reference of its own and not a borrowed pointer.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// Paths relative to the disk's sysfs directory. Few disks have all of them: loop/backing_file, for
// one, exists only for loop devices. Those that cannot be read are left out of the result.
const char* const kDiskAttributes[] = {
    "removable", "ro", "size", "queue/rotational", "loop/backing_file",
    "device/type", "device/vendor", "device/model", "device/serial", "device/name",
};

// libudev answers null for a missing value, which becomes a null QString here, so callers can
// compare or test for empty without a check.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// With overwrite false, keys already in the map keep their value. This lets the disk be read after
// the partition without its properties replacing the partition's.
void readProperties(udev_device* dev, QMap<QString, QString>& into, bool overwrite)
{
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(dev))
    {
        const QString key = text(udev_list_entry_get_name(entry));
        if (overwrite || !into.contains(key))
            into.insert(key, text(udev_list_entry_get_value(entry)));
    }
}

// The whole disk of a partition, or the device itself.
DevicePtr wholeDisk(udev_device* dev)
{
    // For sda1 this gives sda; a device whose type is not "partition" comes back as itself.
    if (text(udev_device_get_devtype(dev)) == QLatin1String("partition")) {
        // The parent is owned by the child; take our own reference.
        if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(dev, "block", "disk"))
            return DevicePtr(udev_device_ref(parent));
    }
    // Also reached by a partition without a disk parent, so the result is never empty for a valid
    // device.
    return DevicePtr(udev_device_ref(dev));
}

// Walks from a device-mapper or md disk to the first disk it is built on.
DevicePtr physicalDisk(udev* ctx, DevicePtr disk)
{
    // An encrypted stick shows the walk: dm-0 lists sdb1 under slaves, wholeDisk turns that into
    // sdb, and sdb has no slaves, so the loop ends there. The limit of four bounds the descent
    // through stacked layers.
    for (int depth = 0; depth < 4; ++depth) {
        const QByteArray slaves = QByteArray(udev_device_get_syspath(disk.get())) + "/slaves";
        QString first;
        if (DIR* dir = ::opendir(slaves.constData())) {
            while (dirent* e = ::readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                // With several members, as in an md array, the first name readdir returns stands
                // for them all; the order is the directory's, not sorted.
                first = QFile::decodeName(e->d_name);
                break;
            }
            ::closedir(dir);
        }
        if (first.isEmpty())
            break;
        DevicePtr below(udev_device_new_from_subsystem_sysname(ctx, "block", QFile::encodeName(first).constData()));
        if (!below)
            break;
        // The step up from partition to disk matters, because the next round has to look at the
        // slaves of a disk.
        disk = wholeDisk(below.get());
    }
    return disk;
}

// Reads label, UUID, type and partition UUID from the device itself. Needs
// read access to the device node; without it the udev values stand.
void probeFileSystem(const QString& devNode, QMap<QString, QString>& props)
{
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(devNode).constData());
    if (!probe)
        return;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    blkid_probe_enable_partitions(probe, 1);
    blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
    // Only 0 means an unambiguous result. When nothing is found, or conflicting signatures are,
    // the map keeps what udev supplied.
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        size_t len = 0;
        const auto take = [&](const char* name, const QString& key) {
            // The value pointer belongs to the probe, so the text is copied into the map before
            // the probe is freed. A value that is not found leaves the existing entry alone.
            if (blkid_probe_lookup_value(probe, name, &value, &len) == 0 && value)
                props.insert(key, QString::fromUtf8(value));
        };
        if (blkid_probe_lookup_value(probe, "LABEL", &value, &len) == 0 && value) {
            // The raw label replaces udev's escaped form, which is older.
            props.insert(QStringLiteral("ID_FS_LABEL"), QString::fromUtf8(value));
            props.remove(QStringLiteral("ID_FS_LABEL_ENC"));
        }
        take("UUID", QStringLiteral("ID_FS_UUID"));
        take("TYPE", QStringLiteral("ID_FS_TYPE"));
        take("PART_ENTRY_UUID", QStringLiteral("ID_PART_ENTRY_UUID"));
    }
    blkid_free_probe(probe);
}

} // namespace

std::optional<BlockFacts> UdevDeviceFacts::blockFacts(uint32_t major, uint32_t minor)
{
    // Linux uses major 0 for file systems without a block device behind them, such as tmpfs or
    // network mounts, so there is nothing to look up.
    if (major == 0)
        return std::nullopt;
    UdevPtr ctx(udev_new());
    if (!ctx)
        return std::nullopt;
    DevicePtr dev(udev_device_new_from_devnum(ctx.get(), 'b', makedev(major, minor)));
    if (!dev)
        return std::nullopt;

    BlockFacts facts;
    facts.devNode = text(udev_device_get_devnode(dev.get()));
    readProperties(dev.get(), facts.properties, true);

    // When the device already is the physical disk, both pointers describe the same device and the
    // second property pass adds nothing.
    DevicePtr disk = physicalDisk(ctx.get(), wholeDisk(dev.get()));
    facts.diskName = text(udev_device_get_sysname(disk.get()));
    // The hardware facts of the disk fill in what the partition lacks.
    readProperties(disk.get(), facts.properties, false);
    for (const char* attr : kDiskAttributes) {
        if (const char* value = udev_device_get_sysattr_value(disk.get(), attr))
            facts.diskAttributes.insert(QString::fromLatin1(attr), QString::fromUtf8(value));
    }
    // Must come after both property passes: its inserts replace the udev values, and a later pass
    // could not be told apart from them.
    if (!facts.devNode.isEmpty())
        probeFileSystem(facts.devNode, facts.properties);
    return facts;
}

std::optional<BlockFacts> UdevDeviceFacts::blockFactsForNode(const QString& devNode)
{
    struct stat st {};
    // stat follows links, so a /dev/disk/by-uuid link works as well as the node itself. The number
    // needed is st_rdev, the device the node stands for; st_dev would be the file system holding
    // the node.
    if (::stat(QFile::encodeName(devNode).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    return blockFacts(major(st.st_rdev), minor(st.st_rdev));
}

std::optional<CdTableOfContents> UdevDeviceFacts::tableOfContents(const QString& devNode)
{
    // O_NONBLOCK lets a CD-ROM drive be opened even when it holds no readable disc; the header
    // request below then fails instead.
    const int fd = ::open(QFile::encodeName(devNode).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<CdTableOfContents> result;
    cdrom_tochdr header {};
    if (::ioctl(fd, CDROMREADTOCHDR, &header) == 0 && header.cdth_trk0 >= 1 && header.cdth_trk1 >= header.cdth_trk0) {
        const auto frames = [](const cdrom_tocentry& e) {
            // A second has 75 frames, so the address 00:02:00 becomes (0 * 60 + 2) * 75 + 0 = 150.
            return (e.cdte_addr.msf.minute * 60 + e.cdte_addr.msf.second) * 75 + e.cdte_addr.msf.frame;
        };
        CdTableOfContents toc;
        bool ok = true;
        // One unreadable track ends the loop and leaves the result empty, so callers get either a
        // full table or nothing.
        for (int track = header.cdth_trk0; track <= header.cdth_trk1 && ok; ++track) {
            cdrom_tocentry entry {};
            entry.cdte_track = static_cast<unsigned char>(track);
            entry.cdte_format = CDROM_MSF;
            ok = ::ioctl(fd, CDROMREADTOCENTRY, &entry) == 0;
            if (ok)
                toc.trackOffsetsFrames.append(frames(entry));
        }
        cdrom_tocentry leadOut {};
        leadOut.cdte_track = CDROM_LEADOUT;
        leadOut.cdte_format = CDROM_MSF;
        if (ok && ::ioctl(fd, CDROMREADTOCENTRY, &leadOut) == 0) {
            toc.leadOutFrames = frames(leadOut);
            result = toc;
        }
    }
    ::close(fd);
    return result;
}

} // namespace qm
