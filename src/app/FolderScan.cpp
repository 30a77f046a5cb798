#include "FolderScan.h"

#include "Device.h"
#include "DeviceScanRules.h"
#include "MountTable.h"
#include "VolumeProbe.h"

namespace qm {

std::optional<FolderVolume> volumeHoldingFolder(const QString& canonicalFolder)
{
    const auto mount = MountTable::holding(ProcMountTable().read(), canonicalFolder);
    if (!mount)
        return std::nullopt;
    const ProbeEnvironment env = ProbeEnvironment::system();
    const std::optional<DetectedVolume> volume = mount->mountPoint == QLatin1String("/")
                                                     ? VolumeProbe::probeBootData(*mount, env)
                                                     : VolumeProbe::probe(*mount, env);
    if (!volume)
        return std::nullopt;
    FolderVolume f{*volume, canonicalFolder, QString()};
    const QString& mountPath = volume->mountPath;
    if (canonicalFolder != mountPath)
        f.subpath = canonicalFolder.mid(mountPath == QLatin1String("/") ? 1 : mountPath.size() + 1);
    return f;
}

ScanOptions scanOptionsFor(const Device& device, std::optional<ScanProfile> profile)
{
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
