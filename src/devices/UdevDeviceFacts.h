#pragma once
// Device facts from the running system: udev's database and sysfs through
// libudev, file-system values read fresh with libblkid (the udev database can
// be stale after a reformat, and is empty where no udev daemon runs), and the
// disc's table of contents through the CD-ROM ioctls.
//
// Device-mapper and md devices (an encrypted USB stick, say) are followed down
// to the disk below them, so the hardware facts describe the medium the user
// plugs in rather than a virtual layer.
#include "DeviceFacts.h"

namespace qm {

class UdevDeviceFacts : public DeviceFacts {
public:
    std::optional<BlockFacts> blockFacts(uint32_t major, uint32_t minor) override;
    std::optional<BlockFacts> blockFactsForNode(const QString& devNode) override;
    std::optional<CdTableOfContents> tableOfContents(const QString& devNode) override;
};

} // namespace qm
