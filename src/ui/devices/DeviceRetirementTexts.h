#pragma once
// The retirement advice section of the device information sheet worked out
// apart from its widgets: which drives are offered as destinations, the
// share line and the folder rows of a report.
#include "DrivePacking.h"
#include "RetirementReport.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace qm {

namespace DeviceInfoTexts {

struct DestinationCandidate {
    QString deviceID;
    QString label;
    QString kindRaw;
    int64_t capacity = 0;
    int64_t usedSpace = 0;
};
// Every other device that is not a disc, in the order given.
QList<PackDestination> retirementDestinations(const QList<DestinationCandidate>& devices, const QString& deviceID);
// Of bytes, rounded half away from zero; 100 when there are no bytes.
int64_t backedUpShare(const DriveRetirementReport& report);
QString shareLine(const DriveRetirementReport& report);
// Green only when nothing is unique; the share alone can round up to 100.
bool shareIsComplete(const DriveRetirementReport& report);
QString uniqueLine(const DriveRetirementReport& report);
inline constexpr int shownAssignments = 12;
inline constexpr int shownLeftovers = 8;
struct FolderRow {
    QString name;
    QString counts;      // "(3 unique, 1.5 MB)"
    QString destination; // "Fits on Backup A" or the no-room text
    bool fits = false;
};
QList<FolderRow> folderRows(const PackPlan& plan);

} // namespace DeviceInfoTexts

} // namespace qm
