// Operations on many item rows at once: a whole unchanged folder marked seen,
// Time Machine snapshot counts, archive member replacement, folder rows
// without a listing of their own, removal marking at the end of a scan,
// snapshot bookkeeping, device totals and the removal of a device.
//
// A folder's subtree is addressed as the range path > d + "/" and
// path < d + "0" ("0" follows "/" in code order), which holds exactly the
// paths below d and nothing beside it (never "d.txt" or "d0"), and which the
// location index serves as a range within one device and volume.
#include "CatalogStore.h"

#include "CatalogDates.h"
#include "ItemKind.h"
#include "ThumbnailStore.h"
#include "UnmappedReads.h"
#include "WriteTransaction.h"

namespace qm {

namespace {

QString rangeStart(const QString& dir)
{
    return dir + QLatin1Char('/');
}

QString rangeEnd(const QString& dir)
{
    return dir + QLatin1Char('0');
}

// The ids of a set of rows that have a preview file, read before the rows go.
QList<int64_t> thumbnailIDs(SQLiteConnection& c, const QString& sql, const SQLiteConnection::Params& params)
{
    QList<int64_t> ids;
    c.query(sql, params, [&](SQLiteConnection::Statement& row) { ids << row.int64(0); });
    return ids;
}

} // namespace

// The range and the folder itself are two statements: joined with OR, the
// location index could only narrow to the device and volume, and every
// touch of an unchanged folder would read the whole volume. `set` and
// `filter` are fixed texts of the callers, so the statement cache stays small.
// Inside the caller's transaction.
static void updateSubtree(SQLiteConnection& c, const QString& set, const QString& filter, int64_t scanNo, double t,
                          const QString& device, const QString& volume, const QString& dirPath)
{
    c.run(QStringLiteral("UPDATE items SET ") + set +
              QStringLiteral(" WHERE device_id=? AND volume_id=? AND path>? AND path<?") + filter,
          {scanNo, t, device, volume, rangeStart(dirPath), rangeEnd(dirPath)});
    c.run(QStringLiteral("UPDATE items SET ") + set + QStringLiteral(" WHERE device_id=? AND volume_id=? AND path=?") +
              filter,
          {scanNo, t, device, volume, dirPath});
}

bool CatalogStore::subtreeIsEmpty(const QString& device, const QString& volume, const QString& dirPath)
{
    return writer().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM items WHERE device_id=? AND "
                                          "volume_id=? AND path>? AND path<? LIMIT 1)"),
                           {device, volume, rangeStart(dirPath), rangeEnd(dirPath)}) == 0;
    });
}

// The rows of the folder and below it that an earlier scan marked removed,
// present again. Only the rows where the flag changes are written: no copy
// of the search data holds when a row was seen, but they all hold whether it
// is removed, so a folder seen again unchanged renews none of them.
static void bringBackSubtree(SQLiteConnection& c, const QString& device, const QString& volume,
                             const QString& dirPath)
{
    static const QString gone = QStringLiteral(" AND (deleted<>0 OR removed_at IS NOT NULL)");
    c.run(QStringLiteral("UPDATE items SET deleted=0,removed_at=NULL "
                         "WHERE device_id=? AND volume_id=? AND path>? AND path<?") + gone,
          {device, volume, rangeStart(dirPath), rangeEnd(dirPath)});
    c.run(QStringLiteral("UPDATE items SET deleted=0,removed_at=NULL WHERE device_id=? AND volume_id=? AND path=?") + gone,
          {device, volume, dirPath});
}

void CatalogStore::touchSubtree(const QString& device, const QString& volume, const QString& dirPath, int64_t scanNo,
                                const QDateTime& now)
{
    const double t = CatalogDates::toSeconds(now);
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            updateSubtree(c, QStringLiteral("last_scan=?,last_seen=?"), QString(), scanNo, t, device, volume, dirPath);
            bringBackSubtree(c, device, volume, dirPath);
        });
    });
    notifyChange({{}, false, {{device, volume, dirPath, true, true}}});
}

// A folder that could not be read this time says nothing about what is in it
// now: its present rows are kept from being marked removed, and rows an
// earlier scan marked removed stay removed.
void CatalogStore::touchProtectedSubtree(const QString& device, const QString& volume, const QString& dirPath,
                                         int64_t scanNo, const QDateTime& now)
{
    const double t = CatalogDates::toSeconds(now);
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            updateSubtree(c, QStringLiteral("last_scan=?,last_seen=?"), QStringLiteral(" AND deleted=0"), scanNo, t,
                          device, volume, dirPath);
        });
    });
}

void CatalogStore::touchSubtreeSelfOnly(const QString& device, const QString& volume, const QString& path,
                                        int64_t scanNo)
{
    const double t = CatalogDates::toSeconds(QDateTime::currentDateTimeUtc());
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            c.run(QStringLiteral("UPDATE items SET last_scan=?,last_seen=? WHERE device_id=? AND volume_id=? AND path=?"),
                  {scanNo, t, device, volume, path});
            // Written only where it changes, as for a whole folder.
            c.run(QStringLiteral("UPDATE items SET deleted=0,removed_at=NULL WHERE device_id=? AND volume_id=? AND path=? "
                                 "AND (deleted<>0 OR removed_at IS NOT NULL)"),
                  {device, volume, path});
        });
    });
    notifyChange({{}, false, {{device, volume, path, true, false}}});
}

void CatalogStore::bumpSnapshotSubtree(const QString& device, const QString& volume, const QString& dirPath,
                                       const QDateTime& snapDate, int64_t scanNo)
{
    const double snap = CatalogDates::toSeconds(snapDate);
    const double t = CatalogDates::toSeconds(QDateTime::currentDateTimeUtc());
    writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE items SET snap_count=snap_count+1,snap_last=?,last_scan=?,last_seen=? "
                             "WHERE device_id=? AND volume_id=? AND path>? AND path<? "
                             "AND (snap_last IS NULL OR snap_last<?)"),
              {snap, scanNo, t, device, volume, rangeStart(dirPath), rangeEnd(dirPath), snap});
    });
}

void CatalogStore::bumpSnapshotItems(const QList<int64_t>& ids, const QDateTime& snapDate, int64_t scanNo)
{
    const double t = CatalogDates::toSeconds(QDateTime::currentDateTimeUtc());
    const double snap = CatalogDates::toSeconds(snapDate);
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            for (int64_t id : ids) {
                c.run(QStringLiteral("UPDATE items SET snap_count=snap_count+1,snap_last=?,last_scan=?,last_seen=?,"
                                     "deleted=0 WHERE id=? AND (snap_last IS NULL OR snap_last<?)"),
                      {snap, scanNo, t, id, snap});
            }
        });
    });
    notifyChange({ids, false, {}});
}

void CatalogStore::deleteSubtree(const QString& device, const QString& volume, const QString& dirPath)
{
    QList<int64_t> thumbs;
    CatalogChange change;
    QList<int64_t>* removed = hasChangeListener() ? &change.items : nullptr;
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] { thumbs = deleteSubtreeRows(device, volume, dirPath, c, removed); });
    });
    for (int64_t id : thumbs)
        thumbnails().remove(id);
    notifyChange(change);
}

QList<int64_t> CatalogStore::deleteSubtreeRows(const QString& device, const QString& volume, const QString& dirPath,
                                               SQLiteConnection& c, QList<int64_t>* removed)
{
    const SQLiteConnection::Params p{device, volume, rangeStart(dirPath), rangeEnd(dirPath)};
    const QString rows = QStringLiteral("(SELECT id FROM items WHERE device_id=? AND volume_id=? AND path>? AND path<?)");
    QList<int64_t> thumbs;
    {
        {
            thumbs = thumbnailIDs(c,
                                  QStringLiteral("SELECT id FROM items WHERE device_id=? AND volume_id=? "
                                                 "AND path>? AND path<? AND has_thumb=1"),
                                  p);
            if (removed)
                *removed << thumbnailIDs(c,
                                         QStringLiteral("SELECT id FROM items WHERE device_id=? AND volume_id=? "
                                                        "AND path>? AND path<?"),
                                         p);
            c.run(QStringLiteral("DELETE FROM items_fts WHERE rowid IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM content_fts WHERE rowid IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM embeddings WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_signals WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_frames WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM transcript_fts WHERE rowid IN "
                                 "(SELECT id FROM item_transcript WHERE item_id IN ") +
                      rows + QLatin1Char(')'),
                  p);
            c.run(QStringLiteral("DELETE FROM item_transcript WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_versions WHERE device_id=? AND volume_id=? AND path>? AND path<?"),
                  p);
            c.run(QStringLiteral("DELETE FROM items WHERE device_id=? AND volume_id=? AND path>? AND path<?"), p);
        }
    }
    return thumbs;
}

bool CatalogStore::ensureDirectory(const QString& device, const QString& volume, const QString& path, int64_t scanNo)
{
    const int64_t count = writer().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE device_id=? AND volume_id=? AND path=?"),
                           {device, volume, path});
    });
    if (count > 0) {
        touchSubtreeSelfOnly(device, volume, path, scanNo);
        return false;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    ItemRecord r;
    r.deviceID = device;
    r.volumeID = volume;
    r.path = path;
    r.parent = slash < 0 ? QString() : path.left(slash);
    if (r.parent == QLatin1String("."))
        r.parent.clear();
    r.name = slash < 0 ? path : path.mid(slash + 1);
    r.isDir = true;
    r.kind = ItemKind::folder;
    r.uti = QStringLiteral("public.folder");
    writeBatch({r}, {}, {}, scanNo, QDateTime::currentDateTimeUtc());
    return true;
}

int64_t CatalogStore::markRemoved(const QString& device, const QString& volume, const std::optional<QString>& subtree,
                                  int64_t scanNo, const QDateTime& now)
{
    const double t = CatalogDates::toSeconds(now);
    const int64_t marked = writer().sync([&](SQLiteConnection& c) -> int64_t {
        // Not seen by this scan says nothing about a row that another scan
        // of the volume wrote (or saw) after this one began: this walk may
        // have passed its folder before the file appeared, and a row seen by
        // both carries whichever scan wrote it last. Every write stamps
        // last_seen, so such rows are told apart by their time, whichever
        // scan took the smaller number. A scan number the scans table does
        // not know sets no bound.
        QString sql = QStringLiteral("UPDATE items SET deleted=1, removed_at=? "
                                     "WHERE device_id=? AND volume_id=? AND last_scan<>? AND deleted=0 "
                                     "AND last_seen<COALESCE((SELECT started FROM scans WHERE scan_no=?),9e999)");
        SQLiteConnection::Params p{t, device, volume, scanNo, scanNo};
        if (subtree && !subtree->isEmpty()) {
            sql += QStringLiteral(" AND path>? AND path<?");
            p << rangeStart(*subtree) << rangeEnd(*subtree);
        }
        int64_t n = 0;
        inWriteTransaction(c, [&] { n = c.run(sql, p); });
        return n;
    });
    if (marked > 0)
        notifyChange({{}, false, {{device, volume, subtree.value_or(QString()), false, true}}});
    return marked;
}

void CatalogStore::recordSnapshot(const QString& device, const QString& volume, const QString& machine,
                                  const QString& name, const QDateTime& date, int64_t fileCount)
{
    const double d = CatalogDates::toSeconds(date);
    writer().sync([&](SQLiteConnection& c) {
        c.run(QStringLiteral("INSERT OR REPLACE INTO snapshots(device_id,volume_id,machine,name,date,file_count) "
                             "VALUES(?,?,?,?,?,?)"),
              {device, volume, machine, name, d, fileCount});
    });
}

QSet<QString> CatalogStore::knownSnapshotNames(const QString& device, const QString& volume, const QString& machine)
{
    return writer().sync([&](SQLiteConnection& c) {
        QSet<QString> names;
        c.query(QStringLiteral("SELECT name FROM snapshots WHERE device_id=? AND volume_id=? AND machine=?"),
                {device, volume, machine}, [&](SQLiteConnection::Statement& row) { names.insert(row.text(0)); });
        return names;
    });
}

CatalogStore::DeviceTotals CatalogStore::stats(const QString& device)
{
    return writer().sync([&](SQLiteConnection& c) {
        // Reads every row of the device once.
        const UnmappedReads unmapped(c);
        DeviceTotals totals;
        c.query(QStringLiteral("SELECT count(*), COALESCE(sum(CASE WHEN in_archive=0 THEN size ELSE 0 END),0) "
                               "FROM items WHERE device_id=? AND deleted=0"),
                {device}, [&](SQLiteConnection::Statement& row) {
                    totals.count = row.int64(0);
                    totals.bytes = row.int64(1);
                });
        return totals;
    });
}

void CatalogStore::deleteDevice(const QString& device)
{
    const SQLiteConnection::Params p{device};
    const QString rows = QStringLiteral("(SELECT id FROM items WHERE device_id=?)");
    QList<int64_t> thumbs;
    CatalogChange change;
    const bool listening = hasChangeListener();
    writer().sync([&](SQLiteConnection& c) {
        inWriteTransaction(c, [&] {
            thumbs = thumbnailIDs(c, QStringLiteral("SELECT id FROM items WHERE device_id=? AND has_thumb=1"), p);
            if (listening)
                change.items = thumbnailIDs(c, QStringLiteral("SELECT id FROM items WHERE device_id=?"), p);
            c.run(QStringLiteral("DELETE FROM items_fts WHERE rowid IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM content_fts WHERE rowid IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM embeddings WHERE device_id=? OR item_id IN ") + rows, {device, device});
            c.run(QStringLiteral("DELETE FROM item_tags WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_signals WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_frames WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM transcript_fts WHERE rowid IN "
                                 "(SELECT id FROM item_transcript WHERE item_id IN ") +
                      rows + QLatin1Char(')'),
                  p);
            c.run(QStringLiteral("DELETE FROM item_transcript WHERE item_id IN ") + rows, p);
            c.run(QStringLiteral("DELETE FROM item_versions WHERE device_id=?"), p);
            c.run(QStringLiteral("DELETE FROM items WHERE device_id=?"), p);
            c.run(QStringLiteral("DELETE FROM snapshots WHERE device_id=?"), p);
            c.run(QStringLiteral("DELETE FROM scans WHERE device_id=?"), p);
        });
    });
    // Files go only once the rows are gone for good: a rolled-back deletion
    // keeps rows whose previews still exist.
    for (int64_t id : thumbs)
        thumbnails().remove(id);
    notifyChange(change);
}

} // namespace qm
