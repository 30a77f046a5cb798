/*
 * Turns a retirement report and a pack plan into what the device sheet shows: the drives offered
 * as targets, the share of bytes held elsewhere and one row per folder. The functions keep no
 * state and work from their arguments, so they can be called in any order. The share line takes
 * its percentage from backedUpShare, while completeness is judged apart from that rounded figure.
 */
#include "DeviceRetirementTexts.h"

#include "ByteCountFormat.h"
#include "DeviceKind.h"

#include <QLocale>

#include <algorithm>

namespace qm::DeviceInfoTexts {

QList<PackDestination> retirementDestinations(const QList<DestinationCandidate>& devices, const QString& deviceID)
{
    QList<PackDestination> out;
    for (const DestinationCandidate& d : devices) {
        if (d.deviceID == deviceID)
            continue;
        // A kind text that names no kind is no disc, so it is offered.
        const std::optional<DeviceKind> kind = DeviceKinds::fromRaw(d.kindRaw);
        if (kind && DeviceKinds::isOptical(*kind))
            continue;
        // Use can be reported above capacity; free space then counts as 0, so capacity 100 with
        // 120 used gives 0, not -20, and the drive is still offered.
        out << PackDestination{d.deviceID, d.label, std::max<int64_t>(d.capacity - d.usedSpace, 0)};
    }
    return out;
}

int64_t backedUpShare(const DriveRetirementReport& r)
{
    if (r.totalBytes < 1)
        return 100;
    // In whole numbers, so a share of exactly one half rounds up as
    // written rather than as a binary fraction happens to fall.
    const __int128 redundant = std::max<int64_t>(r.redundantBytes, 0);
    const __int128 total = r.totalBytes;
    // Adding total before dividing by twice total rounds to nearest: 1 of 8 bytes gives (200 + 8)
    // / 16 = 13 for 12.5%. The 128-bit operands keep the product with 200 from overflowing.
    return int64_t((redundant * 200 + total) / (total * 2));
}

bool shareIsComplete(const DriveRetirementReport& r)
{
    // 199 of 200 bytes already rounds to 100%, so the count of unique files decides.
    return r.uniqueFiles == 0;
}

QString shareLine(const DriveRetirementReport& r)
{
    const QLocale locale;
    return QString::number(backedUpShare(r)) + QStringLiteral("% backed up elsewhere (") +
           locale.toString(qlonglong(r.redundantFiles)) + QStringLiteral(" of ") +
           locale.toString(qlonglong(r.totalFiles)) + QStringLiteral(" files, ") +
           ByteCountFormat::format(r.redundantBytes) + QStringLiteral(" of ") + ByteCountFormat::format(r.totalBytes) +
           QLatin1Char(')');
}

QString uniqueLine(const DriveRetirementReport& r)
{
    return QLocale().toString(qlonglong(r.uniqueFiles)) + QStringLiteral(" unique file(s) (") +
           ByteCountFormat::format(r.uniqueBytes) + QStringLiteral(") exist only on this drive:");
}

QList<FolderRow> folderRows(const PackPlan& plan)
{
    const QLocale locale;
    const auto counts = [&](const FolderAggregate& f) {
        return QStringLiteral("(") + locale.toString(qlonglong(f.fileCount)) + QStringLiteral(" unique, ") +
               ByteCountFormat::format(f.bytes) + QLatin1Char(')');
    };
    QList<FolderRow> rows;
    // Assignments come before leftovers and each list has its own limit, so at most 12 + 8 = 20
    // rows come back.
    for (qsizetype i = 0; i < plan.assignments.size() && i < shownAssignments; ++i) {
        const PackAssignment& a = plan.assignments[i];
        rows << FolderRow{a.folder.name, counts(a.folder), QStringLiteral("Fits on ") + a.destinationLabel, true};
    }
    for (qsizetype i = 0; i < plan.leftover.size() && i < shownLeftovers; ++i)
        rows << FolderRow{plan.leftover[i].name, counts(plan.leftover[i]),
                          QStringLiteral("No single other drive has enough free space"), false};
    return rows;
}

} // namespace qm::DeviceInfoTexts
