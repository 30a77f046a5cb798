// Single-copy risk and the loss of one drive. The risk report groups every
// countable row of the catalog by copy key, twice; that grows with the
// catalog but has no per-file subquery. The loss figure tests each file of
// one device through the indexed copy condition.
#include "DriveCare.h"

#include "SQLiteConnection.h"

#include <algorithm>

namespace qm {

// A row with a hash is matched by hash alone and a row without one by name and size alone, so a
// hashed and an unhashed row never count as copies of each other. The outer brackets belong to the
// result: lossStatement puts NOT in front of it, which must cover both halves.
QString DriveCare::hasCopyCondition()
{
    return QStringLiteral(
        "((i.hash IS NOT NULL AND EXISTS (SELECT 1 FROM items o WHERE o.hash=i.hash AND o.device_id!=i.device_id"
        " AND o.is_dir=0 AND o.deleted=0 AND o.in_archive=0))"
        " OR (i.hash IS NULL AND EXISTS (SELECT 1 FROM items o WHERE o.name=i.name AND o.size=i.size AND o.size>0"
        " AND o.hash IS NULL AND o.device_id!=i.device_id AND o.is_dir=0 AND o.deleted=0 AND o.in_archive=0)))");
}

// Without a GROUP BY the statement yields one row even when no file matches, and COALESCE turns
// the NULL sum of that case into 0. The device is the only parameter.
QString DriveCare::lossStatement()
{
    return QStringLiteral("SELECT count(*), COALESCE(sum(size),0) FROM items i\n"
                          "WHERE i.device_id=? AND i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0\n"
                          "  AND NOT ")
        + hasCopyCondition();
}

QFuture<RiskReport> DriveCare::riskReport(const QHash<QString, QString>& deviceLabels,
                                          const QSet<QString>& staleDeviceIDs) const
{
    // Labels and stale ids are captured by value, because the report may be computed after the
    // caller's containers are gone.
    return store_.browseQ().run(
        [=](SQLiteConnection& c) { return riskReportOn(c, deviceLabels, staleDeviceIDs); });
}

QFuture<CatalogStore::FileTotals> DriveCare::lossIfDeviceFails(const QString& device) const
{
    return store_.browseQ().run([=](SQLiteConnection& c) { return lossIfDeviceFailsOn(c, device); });
}

RiskReport DriveCare::riskReportOn(SQLiteConnection& c, const QHash<QString, QString>& deviceLabels,
                                   const QSet<QString>& staleDeviceIDs)
{
    RiskReport report;
    // The catalog-wide figures come from the store's own statistic; they are not added up from the
    // device rows below.
    const CatalogStore::FileTotals single = CatalogStore::singleDeviceStatsOn(c);
    report.singleCopyFiles = single.files;
    report.singleCopyBytes = single.bytes;

    // The first step counts the distinct devices per copy key, the hash or else a text such as
    // "a.txt|10"; the second gives every countable file the count of its key. Both must build the
    // key and filter the rows alike, or files would drop out of the join. A file on drives A and B
    // has a count of 2 and is redundant on both. Two copies on A alone have a count of 1, so both
    // are unique there and both sizes are added.
    c.query(QStringLiteral("WITH key_devs AS (\n"
                           "  SELECT COALESCE(hash, name||'|'||size) AS k, count(DISTINCT device_id) AS dc\n"
                           "  FROM items\n"
                           "  WHERE is_dir=0 AND deleted=0 AND in_archive=0 AND size>0\n"
                           "  GROUP BY k\n"
                           "),\n"
                           "keyed AS (\n"
                           "  SELECT i.device_id AS device_id, i.size AS size, kd.dc AS dc\n"
                           "  FROM items i\n"
                           "  JOIN key_devs kd ON kd.k = COALESCE(i.hash, i.name||'|'||i.size)\n"
                           "  WHERE i.is_dir=0 AND i.deleted=0 AND i.in_archive=0 AND i.size>0\n"
                           ")\n"
                           "SELECT device_id,\n"
                           "       sum(CASE WHEN dc=1 THEN 1 ELSE 0 END),\n"
                           "       COALESCE(sum(CASE WHEN dc=1 THEN size ELSE 0 END),0),\n"
                           "       sum(CASE WHEN dc>1 THEN 1 ELSE 0 END),\n"
                           "       COALESCE(sum(CASE WHEN dc>1 THEN size ELSE 0 END),0)\n"
                           "FROM keyed\n"
                           "GROUP BY device_id"),
            {}, [&](SQLiteConnection::Statement& r) {
                DeviceRisk d;
                d.deviceID = r.text(0);
                // A device without a label is shown under its id.
                d.label = deviceLabels.value(d.deviceID, d.deviceID);
                d.uniqueFiles = r.int64(1);
                d.uniqueBytes = r.int64(2);
                d.redundantFiles = r.int64(3);
                d.redundantBytes = r.int64(4);
                report.perDevice.append(std::move(d));
            });
    // The devices with the most bytes found nowhere else come first.
    std::stable_sort(report.perDevice.begin(), report.perDevice.end(),
                     [](const DeviceRisk& a, const DeviceRisk& b) { return a.uniqueBytes > b.uniqueBytes; });
    // This runs after the sort, so the stale devices are listed in the same order. A stale device
    // whose files all have copies elsewhere is left out.
    for (const DeviceRisk& d : report.perDevice)
        if (d.uniqueFiles > 0 && staleDeviceIDs.contains(d.deviceID))
            report.staleUniqueDeviceIDs.append(d.deviceID);
    return report;
}

CatalogStore::FileTotals DriveCare::lossIfDeviceFailsOn(SQLiteConnection& c, const QString& device)
{
    CatalogStore::FileTotals loss;
    c.query(lossStatement(), {device}, [&](SQLiteConnection::Statement& r) {
                loss.files = r.int64(0);
                loss.bytes = r.int64(1);
            });
    return loss;
}

} // namespace qm
