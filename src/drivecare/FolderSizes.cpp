// Folder totals for the space map. Both levels group in SQL, so every file
// of a folder is in its total however large the folder is, and the database
// applies the limit.
#include "DriveCare.h"

#include "SQLiteConnection.h"

namespace qm {

namespace {

// It starts with AND, so it can only follow a condition already in the WHERE clause.
const QString kCountable = QStringLiteral("\n  AND is_dir=0 AND deleted=0 AND in_archive=0 AND size>0");

// Empty pieces do not count: "a/b" and "a//b" both have two components.
int components(const QString& path)
{
    return int(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

} // namespace

// The slash is added before the wildcard so that "photos" does not take in "photos2". For "a_b"
// the result is "a\_b/%", and the statement using it must name the backslash as its ESCAPE
// character.
QString DriveCare::subtreePattern(const QString& under)
{
    // The escape character itself is doubled first.
    QString p = under + QLatin1Char('/');
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // This and the next replacement add backslashes of their own. Were the doubling done after
    // them, those would be doubled too and "%" would be a wildcard again.
    p.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    p.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return p + QLatin1Char('%');
}

QFuture<QList<FolderAggregate>> DriveCare::folderAggregates(const QString& device,
                                                            const std::optional<QString>& volume, int limit) const
{
    return store_.browseQ().run(
        [=](SQLiteConnection& c) { return folderAggregatesOn(c, device, volume, limit); });
}

QFuture<QList<FolderAggregate>> DriveCare::folderAggregates(const QString& device, const QString& under,
                                                            const std::optional<QString>& volume, int limit) const
{
    return store_.browseQ().run(
        [=](SQLiteConnection& c) { return folderAggregatesOn(c, device, under, volume, limit); });
}

QList<FolderAggregate> DriveCare::folderAggregatesOn(SQLiteConnection& c, const QString& device,
                                                     const std::optional<QString>& volume, int limit)
{
    // The first piece of the path is the group: "photos/2020/a.jpg" counts for "photos", while
    // "a.jpg", whose path equals its name, counts for the root files. The literal in the first
    // branch must stay equal to rootFilesName, which the row reader below compares with.
    const QString sql = QStringLiteral("SELECT\n"
                                       "  CASE\n"
                                       "    WHEN path = name THEN '(root files)'\n"
                                       "    WHEN instr(path, '/') = 0 THEN path\n"
                                       "    ELSE substr(path, 1, instr(path, '/') - 1)\n"
                                       "  END AS top,\n"
                                       "  COALESCE(sum(size), 0),\n"
                                       "  count(*)\n"
                                       "FROM items\n"
                                       "WHERE device_id=? ")
                        + (volume ? QStringLiteral(" AND volume_id=?") : QString()) + kCountable
                        + QStringLiteral("\nGROUP BY top\nORDER BY sum(size) DESC\nLIMIT ?");
    // The placeholders are bound by position, so the volume is appended only when its condition is
    // in the text, and always between device and limit.
    SQLiteConnection::Params params{device};
    if (volume)
        params.append(*volume);
    params.append(qint64(limit));
    QList<FolderAggregate> out;
    c.query(sql, params, [&](SQLiteConnection::Statement& r) {
        FolderAggregate a;
        a.deviceID = device;
        a.name = r.text(0);
        a.path = a.name == FolderAggregate::rootFilesName ? QString() : a.name;
        a.bytes = r.int64(1);
        a.fileCount = r.int64(2);
        out.append(std::move(a));
    });
    return out;
}

// Cuts the prefix off each path and groups by the next piece. For "photos" the prefix "photos/" is
// 7 characters long, so the rest of "photos/2020/a.jpg" starts at character 8 and its child is
// "2020"; "photos/b.jpg" gives the child "b.jpg", a file as its own entry.
QList<FolderAggregate> DriveCare::folderAggregatesOn(SQLiteConnection& c, const QString& device, const QString& under,
                                                     const std::optional<QString>& volume, int limit)
{
    // An empty folder would make the prefix "/", which paths relative to the volume root do not
    // start with.
    if (under.isEmpty())
        return folderAggregatesOn(c, device, volume, limit);
    const QString prefix = under + QLatin1Char('/');
    // SQLite counts characters in code points, QString in UTF-16 units.
    const qint64 length = prefix.toUcs4().size();
    // LIKE keeps the statement on the subtree but folds ASCII case; the
    // exact prefix test drops the other capitalisations. Leading slashes of
    // the remainder are skipped, so the child is its first non-empty piece.
    const QString sql = QStringLiteral("SELECT child, COALESCE(sum(size), 0), count(*) FROM (\n"
                                       "  SELECT size, CASE WHEN instr(rest, '/') = 0 THEN rest\n"
                                       "    ELSE substr(rest, 1, instr(rest, '/') - 1) END AS child\n"
                                       "  FROM (SELECT size, ltrim(substr(path, ?1 + 1), '/') AS rest FROM items\n"
                                       "    WHERE device_id=?2 ")
                        + (volume ? QStringLiteral(" AND volume_id=?5") : QString()) + kCountable
                        + QStringLiteral("\n      AND path LIKE ?3 ESCAPE '\\' AND substr(path, 1, ?1) = ?4))\n"
                                         "WHERE child != ''\n"
                                         "GROUP BY child\n"
                                         "ORDER BY sum(size) DESC\n"
                                         "LIMIT ?6");
    // The order here must match the numbers ?1 to ?6 in the text. The volume's place is filled
    // with an empty value when its condition is absent, so that the limit remains number 6.
    SQLiteConnection::Params params{length, device, subtreePattern(under), prefix,
                                    volume ? SQLValue(*volume) : SQLValue(), qint64(limit)};
    QList<FolderAggregate> out;
    c.query(sql, params, [&](SQLiteConnection::Statement& r) {
        FolderAggregate a;
        a.deviceID = device;
        a.name = r.text(0);
        // The path is complete from the volume root, so it can be passed back as the next folder
        // to open.
        a.path = prefix + a.name;
        a.bytes = r.int64(1);
        a.fileCount = r.int64(2);
        // The depth counts from the volume root, not from the folder asked for: "photos/2020" has
        // depth 2.
        a.depth = components(a.path);
        out.append(std::move(a));
    });
    return out;
}

} // namespace qm
