// The catalog's copy of the device registry. Written whole from the
// registry; a failed replacement leaves the previous table untouched.
#include "CatalogStore.h"

#include "CatalogDates.h"
#include "WriteTransaction.h"

#include <QDateTime>

namespace qm {

// An empty list leaves the table empty. The verification columns are replaced too, so a result
// stored by recordVerification lasts only if the rows passed in carry it.
void CatalogStore::replaceDeviceInfo(const QList<DeviceInfoRow>& rows) const
{
    // Taken once before the loop, so all rows of one replacement share the same stamp.
    const double updated = CatalogDates::toSeconds(QDateTime::currentDateTimeUtc());
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            c.run(QStringLiteral("DELETE FROM device_info"));
            for (const DeviceInfoRow& r : rows) {
                // Values bind by position, so a new column needs its name, placeholder and value
                // at the same place in all three lists. Tags share one column, separated by line
                // breaks.
                c.run(QStringLiteral(
                          "INSERT INTO device_info(device_id,label,kind,vendor,model,serial,filesystem,capacity,used,"
                          "location,case_number,notes,tags,first_seen,last_seen,last_scanned,item_count,total_bytes,"
                          "is_sample,updated,last_verified,verify_summary) "
                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      {r.id, r.label, r.kind, r.vendor, r.model, r.serial, r.filesystem, qint64(r.capacity),
                       qint64(r.used), r.location, r.caseNumber, r.notes, r.tags.join(QLatin1Char('\n')),
                       CatalogDates::toSeconds(r.firstSeen), CatalogDates::toSeconds(r.lastSeen),
                       CatalogDates::toSeconds(r.lastScanned), qint64(r.itemCount), qint64(r.totalBytes),
                       r.isSample ? 1 : 0, updated, CatalogDates::toSeconds(r.lastVerified), r.verifySummary});
            }
        });
    });
}

// Updates an existing row only: for a device not in the table it changes nothing and adds no row.
// The updated column keeps its old value.
void CatalogStore::recordVerification(const QString& device, const QDateTime& at, const QString& summary) const
{
    writer().sync([&](SQLiteConnection& c) {
        // A single statement is atomic in SQLite, so it needs no explicit transaction.
        c.run(QStringLiteral("UPDATE device_info SET last_verified=?, verify_summary=? WHERE device_id=?"),
              {CatalogDates::toSeconds(at), summary, device});
    });
}

} // namespace qm
