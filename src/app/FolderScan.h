#pragma once
// Scanning one folder as part of the volume that holds it: the mount that
// holds the folder is probed as the drive monitor would probe it (the root
// file system as the boot volume's data), and the folder becomes the subpath
// of the volume to scan. The scan options a device gets are its rules laid
// over the saved options, then the profile asked for, if any.
#include "DetectedVolume.h"
#include "ScanOptions.h"
#include "ScanProfile.h"

#include <QString>

#include <optional>

namespace qm {

class Device;

struct FolderVolume {
    DetectedVolume volume;
    QString folder;  // the folder, resolved
    QString subpath; // relative to the volume's mount path; empty for all of it
};

// The volume holding `canonicalFolder` (an existing folder, links resolved),
// or nothing when its mount cannot be found or read; `why` then says which
// (the folder named as given in `shownFolder`, else as it is).
std::optional<FolderVolume> volumeHoldingFolder(const QString& canonicalFolder, QString* why = nullptr,
                                                const QString& shownFolder = {});

ScanOptions scanOptionsFor(const Device& device, std::optional<ScanProfile> profile);

// Why a folder of a device whose rules turn scanning off is not scanned,
// in one line, whether the command scans it or the running application.
QString scanningTurnedOffText(const QString& deviceLabel);

} // namespace qm
