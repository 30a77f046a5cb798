/*
 * Turns the tables of a SQLite catalog into sorted lines of text, compares two such dumps, and
 * finds companion rows by item id. catalogTables picks the tables, dumpTables reads them through
 * render, and dumpDifferences then works on the finished dumps without a database. orphanRows and
 * rowsOfItems both go through the list in itemKeyedTables, so a new table keyed by an item must be
 * added there or neither will look at it.
 */
#include "CatalogDump.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>

namespace qm::test {

namespace {

QString render(SQLiteConnection::Statement& row)
{
    QStringList cols;
    sqlite3_stmt* st = row.stmt();
    for (int i = 0; i < row.columnCount(); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        QString v;
        // Goes by the type of the stored value and not of the column, so the number 1 and the text
        // '1' render differently and a change of type shows up as a difference.
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: v = "NULL"; break;
        case SQLITE_INTEGER: v = QString::number(row.int64(i)); break;
        // Seventeen significant digits tell any two different doubles apart; 0.1 reads
        // 0.10000000000000001.
        case SQLITE_FLOAT: v = QString::number(row.real(i), 'g', 17); break;
        case SQLITE_BLOB: v = "x'" + QString::fromLatin1(row.blob(i).toHex()) + "'"; break;
        default: v = "'" + row.text(i) + "'"; break;
        }
        cols << name + "=" + v;
    }
    return cols.join('|');
}

QStringList catalogTables(SQLiteConnection& c)
{
    QStringList virtualTables;
    QStringList plain;
    c.query("SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name", {},
            [&](SQLiteConnection::Statement& r) {
                const QString sql = r.text(1);
                if (sql.startsWith("CREATE VIRTUAL TABLE", Qt::CaseInsensitive)) {
                    // A vocabulary table goes into neither list, so it is neither dumped nor used
                    // to recognise shadow tables.
                    if (!sql.contains("fts5vocab", Qt::CaseInsensitive))
                        virtualTables << r.text(0);
                } else {
                    plain << r.text(0);
                }
            });
    QStringList out = virtualTables;
    for (const QString& t : plain) {
        // Shadow tables are told by name: beside a virtual table items_fts, items_fts_data is
        // dropped and items stays. An ordinary table named that way would be dropped too.
        const bool shadow = std::any_of(virtualTables.cbegin(), virtualTables.cend(),
                                        [&](const QString& v) { return t.startsWith(v + "_"); });
        if (!shadow)
            out << t;
    }
    return out;
}

// Full-text tables keep their key only as the row id.
bool isFullText(const QString& table)
{
    // Decides by the suffix alone, so a full-text table must end in it for its row id to reach the
    // dump.
    return table.endsWith("_fts");
}

// Tables keyed by an item id, with the column that holds it.
const QList<std::pair<QString, QString>>& itemKeyedTables()
{
    // transcript_fts is missing because its row ids are those of transcript segments, not of
    // items; orphanRows checks it separately.
    static const QList<std::pair<QString, QString>> list = {
        {"items_fts", "rowid"},       {"content_fts", "rowid"},     {"item_tags", "item_id"},
        {"item_signals", "item_id"},  {"item_frames", "item_id"},   {"item_transcript", "item_id"},
        {"embeddings", "item_id"},
    };
    return list;
}

} // namespace

CatalogDump dumpTables(SQLiteConnection& c, const QStringList& tables)
{
    CatalogDump dump;
    for (const QString& t : tables) {
        QStringList rows;
        // "*" does not include the row id of a full-text table, so it is asked for by name;
        // without it a row moved to another id would look unchanged.
        const QString sql = isFullText(t) ? "SELECT rowid,* FROM " + t : "SELECT * FROM " + t;
        c.query(sql, {}, [&](SQLiteConnection::Statement& r) { rows << render(r); }, false);
        // The search stamp is a fresh random value at every write of the
        // items: two catalogs written alike differ in it alone.
        if (t == "meta")
            for (QString& row : rows)
                if (row.startsWith("key='" + SQLiteConnection::searchStampKey + "'|"))
                    row = "key='" + SQLiteConnection::searchStampKey + "'|value=(a search stamp)";
        // A query without ORDER BY promises no order, so equal tables compare equal only after
        // sorting.
        rows.sort();
        dump.insert(t, rows);
    }
    return dump;
}

CatalogDump dumpCatalog(SQLiteConnection& c)
{
    return dumpTables(c, catalogTables(c));
}

QStringList dumpDifferences(const CatalogDump& before, const CatalogDump& after)
{
    QStringList out;
    // Takes the names from both dumps, so a table found in just one is compared with an empty list
    // and its rows are all reported.
    QSet<QString> tables;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        tables.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        tables.insert(it.key());
    QStringList names(tables.cbegin(), tables.cend());
    names.sort();
    for (const QString& t : names) {
        const QStringList a = before.value(t);
        const QStringList b = after.value(t);
        const QSet<QString> sa(a.cbegin(), a.cend());
        const QSet<QString> sb(b.cbegin(), b.cend());
        // A changed row comes out as two lines, the old one with "-" and the new one with "+", the
        // removed rows of a table before the added ones.
        for (const QString& row : a)
            if (!sb.contains(row))
                out << "- " + t + ": " + row;
        for (const QString& row : b)
            if (!sa.contains(row))
                out << "+ " + t + ": " + row;
    }
    return out;
}

QStringList orphanRows(SQLiteConnection& c)
{
    QStringList out;
    for (const auto& [table, key] : itemKeyedTables()) {
        // Gives one line per companion row, not per item: three tags left behind by item 7 give
        // "item_tags: 7" three times.
        c.query("SELECT " + key + " FROM " + table + " WHERE " + key + " NOT IN (SELECT id FROM items)", {},
                [&](SQLiteConnection::Statement& r) { out << table + ": " + QString::number(r.int64(0)); }, false);
    }
    // Segments have their own ids, so these rows are held against item_transcript and not against
    // items.
    c.query("SELECT rowid FROM transcript_fts WHERE rowid NOT IN (SELECT id FROM item_transcript)", {},
            [&](SQLiteConnection::Statement& r) { out << "transcript_fts: " + QString::number(r.int64(0)); },
            false);
    return out;
}

QStringList rowsOfItems(SQLiteConnection& c, const QList<int64_t>& ids)
{
    QStringList out;
    for (const auto& [table, key] : itemKeyedTables()) {
        // Runs one query per table and id, so the lines are grouped by table and follow the order
        // of the ids within it.
        for (int64_t id : ids) {
            c.query("SELECT " + key + " FROM " + table + " WHERE " + key + "=?", {id},
                    [&](SQLiteConnection::Statement& r) { out << table + ": " + QString::number(r.int64(0)); },
                    false);
        }
    }
    return out;
}

} // namespace qm::test
