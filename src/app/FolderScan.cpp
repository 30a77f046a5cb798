/*
 * Finds the mounted volume that holds a folder, with the folder's path inside it, and puts
 * together the options for scanning a device. A lookup that fails returns nothing and explains
 * itself in text meant for the user.
 */
#include "FolderScan.h"

#include "Device.h"
#include "FileNames.h"
#include "DeviceScanRules.h"
#include "MountTable.h"
#include "VolumeProbe.h"

namespace qm {

// The folder must be canonical, since it is matched against mount points and cut by length.
// shownFolder only replaces it in the messages, and `why` may be null.
std::optional<FolderVolume> volumeHoldingFolder(const QString& canonicalFolder, QString* why,
                                                const QString& shownFolder)
{
    const QString folder = shownFolder.isEmpty() ? canonicalFolder : shownFolder;
    const QList<MountEntry> mounts = ProcMountTable().read();
    const auto mount = MountTable::holding(mounts, canonicalFolder);
    if (!mount) {
        if (why)
            *why = mounts.isEmpty()
                       ? QStringLiteral("the mount table (/proc/self/mountinfo) could not be read, so no mounted volume "
                                        "can be found for %1")
                             .arg(folder)
                       : QStringLiteral("no mounted volume holds %1: the mount table (/proc/self/mountinfo) lists no "
                                        "mount point above it")
                             .arg(folder);
        return std::nullopt;
    }
    const ProbeEnvironment env = ProbeEnvironment::system();
    const std::optional<DetectedVolume> volume = mount->mountPoint == QLatin1String("/")
                                                     ? VolumeProbe::probeBootData(*mount, env)
                                                     : VolumeProbe::probe(*mount, env);
    if (!volume) {
        if (why)
            *why = QStringLiteral("the volume mounted at %1, which holds %2, could not be read: its file system "
                                  "statistics are unavailable")
                       .arg(FileNames::shown(mount->mountPoint), folder);
        return std::nullopt;
    }
    FolderVolume f{*volume, canonicalFolder, QString()};
    const QString& mountPath = volume->mountPath;
    // The root already ends in the slash, so only one character is cut there: "/home/a" gives
    // "home/a". Elsewhere the slash after the mount path goes too: "/media/disk/photos" on
    // "/media/disk" is cut by 11 + 1 and gives "photos". The mount path itself keeps an empty
    // subpath.
    if (canonicalFolder != mountPath)
        f.subpath = canonicalFolder.mid(mountPath == QLatin1String("/") ? 1 : mountPath.size() + 1);
    return f;
}

ScanOptions scanOptionsFor(const Device& device, std::optional<ScanProfile> profile)
{
    // The order matters: the device's rules are applied to the loaded defaults, and a given
    // profile comes last, on top of both.
    ScanOptions options = DeviceScanRules::fromJson(device.rulesJSON()).apply(ScanOptions::loadDefaults());
    if (profile)
        options.apply(*profile);
    return options;
}

QString scanningTurnedOffText(const QString& deviceLabel)
{
    return QStringLiteral("Scanning is turned off for this device (%1). Change this in Settings > Devices, or in the "
                          "device's Get Info window.")
        .arg(deviceLabel);
}

} // namespace qm
