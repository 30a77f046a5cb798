#pragma once
// One mounted volume as the probe saw it. Lists of volumes tell them apart by
// `mountPath` alone; equality covers every field, so a republished list that
// differs only in free space still counts as a change.
#include "DeviceKind.h"
#include "VolumeAccessIssue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

struct DetectedVolume {
    QString mountPath;                  // no trailing slash other than "/" itself
    QString name;                       // the label, else the mount point's last component
    std::optional<QString> volumeUUID;  // file system UUID; absent for network volumes
    std::optional<QString> mediaUUID;   // partition UUID
    QString fsType;                     // as the mount table gives it, not lower-cased
    int64_t capacity = 0;
    int64_t free = 0;
    DeviceKind kind = DeviceKind::other;
    QString vendor;
    QString model;
    QString serial;
    bool isRemovable = false;
    bool isEjectable = false;
    bool isInternal = false;
    bool isNetwork = false;
    bool isOptical = false;
    bool isDiskImage = false;
    bool isReadOnly = false;
    bool isSystemMount = false;         // VolumeProbe::isSystemMount: never offered as a new drive
    QString serverShare;                // network share key; empty when none could be formed
    std::optional<QString> discID;      // audio CD disc id
    bool isTimeMachine = false;
    std::optional<VolumeAccessIssue> accessIssue; // absent for a complete record

    // The keys this volume is recognised by again, strongest first.
    QStringList identityKeys() const;

    bool operator==(const DetectedVolume&) const = default;
};

} // namespace qm
