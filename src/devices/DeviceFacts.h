#pragma once
// What the system knows about the block device behind a mount: udev's
// properties (with the file-system values libblkid read merged in under
// udev's own names) and the sysfs attributes of the physical disk. The probe
// decides a volume's kind from these facts alone, so tests describe a device
// with two small maps instead of real hardware.
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct BlockFacts {
    QString devNode;   // "/dev/sdb1"
    QString diskName;  // kernel name of the physical disk: "sdb", "mmcblk0", "loop3", "sr0"
    // udev properties ("ID_BUS", "ID_VENDOR_ENC", "ID_FS_UUID", "ID_FS_LABEL_ENC",
    // "ID_PART_ENTRY_UUID", "ID_CDROM_MEDIA_CD", "DEVPATH", ...).
    QMap<QString, QString> properties;
    // sysfs attributes of the physical disk, by their path below its folder
    // ("removable", "queue/rotational", "loop/backing_file", "device/type").
    QMap<QString, QString> diskAttributes;

    QString property(const QString& key) const { return properties.value(key); }
    QString attribute(const QString& key) const { return diskAttributes.value(key).trimmed(); }
    bool operator==(const BlockFacts&) const = default;
};

// Track start frames and the lead-out of an audio CD, as the drive's table of
// contents gives them (absolute frames, the 2-second lead-in included).
struct CdTableOfContents {
    QList<int> trackOffsetsFrames;
    int leadOutFrames = 0;
    bool operator==(const CdTableOfContents&) const = default;
};

class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;
    // Facts of the block device with this number; nothing for a device the
    // system does not know.
    virtual std::optional<BlockFacts> blockFacts(uint32_t major, uint32_t minor) = 0;
    // Facts of the device at this node. Some file systems (btrfs) mount
    // under a device number of their own, and only their source names the
    // disk.
    virtual std::optional<BlockFacts> blockFactsForNode(const QString& devNode) = 0;
    // The table of contents of the disc in an optical drive; nothing when it
    // cannot be read.
    virtual std::optional<CdTableOfContents> tableOfContents(const QString& devNode) = 0;
};

} // namespace qm
