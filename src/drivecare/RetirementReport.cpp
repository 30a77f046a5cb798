/*
 * Splits one device's present files into those with a copy on another device and those without, in
 * a single pass over the catalog. The statement flags each row, and the row handler adds up both
 * sides and groups the unmatched files by the first component of their path. The groups are sorted
 * by bytes before DrivePacking::pack gets them along with the possible destinations. The public
 * call only queues this work on the browse queue and returns a future.
 */
#include "DriveCare.h"

#include "SQLiteConnection.h"

#include <QHash>

#include <algorithm>

namespace qm {

QString DriveCare::retirementStatement()
{
    // The row handler reads these columns by position: path 0, size 1, flag 2. The device is the
    // one value bound, so the spliced condition must bring no placeholder of its own.
    return QStringLiteral("SELECT i.path, i.size,\n  ") + hasCopyCondition()
        + QStringLiteral(" AS has_copy\n"
                         "FROM items i\n"
                         "WHERE i.device_id=? AND i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0");
}

QFuture<DriveRetirementReport> DriveCare::retirementReport(const QString& device,
                                                           const QList<PackDestination>& destinations) const
{
    return store_.browseQ().run(
        [=](SQLiteConnection& c) { return retirementReportOn(c, device, destinations); });
}

DriveRetirementReport DriveCare::retirementReportOn(SQLiteConnection& c, const QString& device,
                                                    const QList<PackDestination>& destinations)
{
    DriveRetirementReport report;
    report.deviceID = device;
    QList<FolderAggregate> groups;
    QHash<QString, qsizetype> groupAt;
    c.query(retirementStatement(), {device}, [&](SQLiteConnection::Statement& r) {
                const int64_t size = r.int64(1);
                ++report.totalFiles;
                report.totalBytes += size;
                if (r.int64(2) != 0) {
                    ++report.redundantFiles;
                    report.redundantBytes += size;
                    return;
                }
                ++report.uniqueFiles;
                report.uniqueBytes += size;
                const QString path = r.text(0);
                // "Photos/2019/a.jpg" counts towards "Photos"; "a.jpg", with no slash, goes to the
                // root-files group, whose path stays empty.
                const qsizetype slash = path.indexOf(QLatin1Char('/'));
                const QString top = slash < 0 ? FolderAggregate::rootFilesName : path.left(slash);
                auto at = groupAt.constFind(top);
                if (at == groupAt.constEnd()) {
                    // The hash keeps positions in `groups`, not pointers, since a later append may
                    // move the elements.
                    at = groupAt.insert(top, groups.size());
                    FolderAggregate g;
                    g.deviceID = device;
                    g.name = top;
                    g.path = slash < 0 ? QString() : top;
                    groups.append(std::move(g));
                }
                FolderAggregate& g = groups[*at];
                g.bytes += size;
                ++g.fileCount;
            });
    // Groups of equal size keep the order in which their first files were met.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const FolderAggregate& a, const FolderAggregate& b) { return a.bytes > b.bytes; });
    report.uniqueFolders = std::move(groups);

    QList<PackDestination> others;
    // The drive to be retired can't take its own folders, so it is left out even when the caller
    // lists it.
    for (const PackDestination& d : destinations)
        if (d.deviceID != device)
            others.append(d);
    report.packPlan = DrivePacking::pack(report.uniqueFolders, others);
    return report;
}

} // namespace qm
