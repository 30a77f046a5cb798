// Content by kind, backup snapshots, files kept on one device only and
// groups of copies. Files with a fingerprint are the same when their
// fingerprints are equal; files without one when name and size are equal.
// Only present files count: never folders, removed rows or archive members.
#include "CatalogStore.h"

#include "CatalogDates.h"

#include <algorithm>

namespace qm {

// Answers the statistics and duplicate queries. The methods that return a future hand a body to
// the browse queue, with their arguments captured by value because it may run after the caller has
// returned; the bodies ending in `On` take a connection, so they work on another one too. A group
// from duplicateGroups() goes back into duplicateMembers(), which must repeat the grouping's
// conditions to list the rows that were counted.
QFuture<QList<KindStat>> CatalogStore::kindBreakdown(const QString& device) const
{
    return browseQ().run([device](SQLiteConnection& c) {
        QList<KindStat> stats;
        c.query(QStringLiteral("SELECT kind,count(*),COALESCE(sum(size),0) FROM items WHERE device_id=? AND "
                               "deleted=0 AND is_dir=0 AND in_archive=0 GROUP BY kind"),
                {device}, [&](SQLiteConnection::Statement& r) {
                    KindStat s;
                    // Rows are grouped by the stored text, so a kind text that is not recognised
                    // gets an entry of its own under `other`, beside the one for 'other' itself.
                    s.kind = ItemKinds::fromRaw(r.text(0)).value_or(ItemKind::other);
                    s.count = r.int64(1);
                    s.bytes = r.int64(2);
                    stats.append(s);
                });
        return stats;
    });
}

QFuture<QList<SnapshotInfo>> CatalogStore::snapshots(const QString& device) const
{
    return browseQ().run([device](SQLiteConnection& c) {
        QList<SnapshotInfo> list;
        c.query(QStringLiteral("SELECT id,machine,name,date,file_count FROM snapshots WHERE device_id=? "
                               "ORDER BY machine, date DESC"),
                {device}, [&](SQLiteConnection::Statement& r) {
                    SnapshotInfo s;
                    s.id = r.int64(0);
                    s.machine = r.text(1);
                    s.name = r.text(2);
                    s.date = CatalogDates::fromSeconds(r.real(3));
                    s.fileCount = r.int64(4);
                    list.append(s);
                });
        return list;
    });
}

// The inner query makes one row per group of copies and the outer one adds them up: a 100-byte
// file held twice on one device counts as 1 file and 100 bytes, and not at all once a second
// device holds it. A hashed and an unhashed copy count as separate files. With no groups the sum
// is NULL, which COALESCE turns into 0.
CatalogStore::FileTotals CatalogStore::singleDeviceStatsOn(SQLiteConnection& c)
{
    FileTotals totals;
    c.query(QStringLiteral("SELECT count(*), COALESCE(sum(sz),0) FROM (SELECT max(size) AS sz FROM items "
                           "WHERE is_dir=0 AND deleted=0 AND in_archive=0 AND size>0 "
                           "GROUP BY COALESCE(hash, name||'|'||size) HAVING count(DISTINCT device_id)=1)"),
            {}, [&](SQLiteConnection::Statement& r) {
                totals.files = r.int64(0);
                totals.bytes = r.int64(1);
            });
    return totals;
}

QFuture<CatalogStore::FileTotals> CatalogStore::singleDeviceStats() const
{
    return browseQ().run([](SQLiteConnection& c) { return singleDeviceStatsOn(c); });
}

QList<DuplicateGroup> CatalogStore::duplicateGroupsOn(SQLiteConnection& c, int64_t minSize, bool onlyOneDevice,
                                                      int limit)
{
    // The one-device condition replaces the copy count instead of adding to it, so a file with a
    // single copy forms a group too, with `copies` 1.
    const QString having = onlyOneDevice ? QStringLiteral(" HAVING count(DISTINCT device_id)=1")
                                         : QStringLiteral(" HAVING count(*)>1");
    QList<DuplicateGroup> groups;
    c.query(QStringLiteral("SELECT hash, min(name), max(size), count(*), count(DISTINCT device_id) FROM items "
                           "WHERE hash IS NOT NULL AND is_dir=0 AND deleted=0 AND in_archive=0 AND size>=? "
                           "GROUP BY hash") +
                having + QStringLiteral(" ORDER BY (count(*)-1)*max(size) DESC, max(size) DESC LIMIT ?"),
            {qint64(minSize), qint64(limit)}, [&](SQLiteConnection::Statement& r) {
                DuplicateGroup g;
                g.hash = r.text(0);
                // The prefixes "h:" and "n:" keep the ids of the two kinds of group apart in the
                // merged list.
                g.id = QStringLiteral("h:") + *g.hash;
                g.name = r.text(1);
                g.size = r.int64(2);
                g.copies = r.int64(3);
                g.deviceCount = r.int64(4);
                g.hashBased = true;
                groups.append(g);
            });
    // The literal "size>0" lets the planner use the partial index on name and
    // size; the bound minimum is at least 1 anyway, so empty files never
    // form a name-and-size group.
    c.query(QStringLiteral("SELECT name, size, count(*), count(DISTINCT device_id) FROM items "
                           "WHERE hash IS NULL AND is_dir=0 AND deleted=0 AND in_archive=0 AND size>0 AND size>=? "
                           "GROUP BY name, size") +
                having + QStringLiteral(" ORDER BY (count(*)-1)*size DESC, size DESC LIMIT ?"),
            {qint64(std::max<int64_t>(minSize, 1)), qint64(limit)}, [&](SQLiteConnection::Statement& r) {
                DuplicateGroup g;
                g.name = r.text(0);
                g.size = r.int64(1);
                g.copies = r.int64(2);
                g.deviceCount = r.int64(3);
                g.id = QStringLiteral("n:") + g.name + QLatin1Char('|') + QString::number(g.size);
                g.hashBased = false;
                groups.append(g);
            });
    // Ranks a group by the bytes that all copies but one take: 3 copies of 10 bytes give 20. In
    // one-device mode a single copy would give 0, so the size of one file ranks it instead.
    auto key = [onlyOneDevice](const DuplicateGroup& g) {
        return onlyOneDevice ? g.size : g.size * std::max<int64_t>(g.copies - 1, 0);
    };
    // Stable, so on a tie the hash groups, appended first, stay ahead of the name-and-size groups.
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const DuplicateGroup& a, const DuplicateGroup& b) { return key(a) > key(b); });
    // SQLite reads a negative LIMIT as no limit, so the list can be full here; max() then empties
    // it instead of passing a negative size to resize().
    if (groups.size() > limit)
        groups.resize(std::max(limit, 0));
    return groups;
}

QFuture<QList<DuplicateGroup>> CatalogStore::duplicateGroups(int64_t minSize, bool onlyOneDevice, int limit) const
{
    return browseQ().run([=](SQLiteConnection& c) { return duplicateGroupsOn(c, minSize, onlyOneDevice, limit); });
}

QFuture<QList<CatalogRow>> CatalogStore::duplicateMembers(const DuplicateGroup& group) const
{
    return browseQ().run([group](SQLiteConnection& c) {
        QList<CatalogRow> rows;
        auto collect = [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); };
        if (group.hashBased && group.hash) {
            c.query(QStringLiteral("SELECT ") + CatalogRow::selectColumns +
                        QStringLiteral(" FROM items i WHERE i.hash=? AND i.deleted=0 AND i.in_archive=0 AND "
                                       "i.is_dir=0 LIMIT 200"),
                    {*group.hash}, collect);
        } else {
            // Asks for a missing hash as the grouping did: a hashed row of the same name and size
            // is not in this group. The 200 in both queries repeats duplicateMembersLimit, and
            // without ORDER BY it is unspecified which rows of a larger group come back.
            c.query(QStringLiteral("SELECT ") + CatalogRow::selectColumns +
                        QStringLiteral(" FROM items i WHERE i.name=? AND i.size=? AND i.hash IS NULL AND "
                                       "i.deleted=0 AND i.in_archive=0 AND i.is_dir=0 LIMIT 200"),
                    {group.name, qint64(group.size)}, collect);
        }
        return rows;
    });
}

} // namespace qm
