#pragma once
// Read-only advice on where whole folders could go if their drive were
// emptied: first fit decreasing over the destinations in the order given.
// Equality fits and no headroom is kept, so a drive can be planned to its
// last byte; a folder is never split, and a folder that fits nowhere is
// left over rather than forced. Nothing here touches the catalog.
#include "FolderAggregate.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace qm {

struct PackDestination {
    QString deviceID; // distinct within one call
    QString label;
    int64_t freeBytes = 0;
    bool operator==(const PackDestination&) const = default;
};

struct PackAssignment {
    QString destinationDeviceID;
    QString destinationLabel;
    FolderAggregate folder;

    QString id() const { return destinationDeviceID + QLatin1Char('|') + folder.id(); }
    bool operator==(const PackAssignment&) const = default;
};

struct PackPlan {
    QList<PackAssignment> assignments; // in placing order
    QList<FolderAggregate> leftover;   // in the order they were tried
    bool operator==(const PackPlan&) const = default;
};

namespace DrivePacking {

// Folders of 0 bytes or less are dropped; the rest are tried largest first,
// equal sizes in their input order.
PackPlan pack(const QList<FolderAggregate>& folders, const QList<PackDestination>& destinations);

} // namespace DrivePacking

} // namespace qm
