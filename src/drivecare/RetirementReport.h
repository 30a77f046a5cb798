#pragma once
// Whether a drive could be retired, from the catalog alone: its countable
// files split into those with a copy on another device and those held only
// here, the unique ones by top-level folder, and where those folders would
// fit on other drives. It carries figures only; the verdict is the viewer's.
#include "DrivePacking.h"
#include "FolderAggregate.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace qm {

struct DriveRetirementReport {
    QString deviceID;
    int64_t totalFiles = 0;
    int64_t totalBytes = 0;
    int64_t redundantFiles = 0;
    int64_t redundantBytes = 0;
    int64_t uniqueFiles = 0;
    int64_t uniqueBytes = 0;
    QList<FolderAggregate> uniqueFolders; // largest first
    PackPlan packPlan;
    bool operator==(const DriveRetirementReport&) const = default;
};

} // namespace qm
