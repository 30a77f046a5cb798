/*
 * Renders a SearchOrder as ORDER BY text and appends the values of its placeholders to the
 * caller's list. The values must be appended in the order their "?" appear in the text, since they
 * are bound by position.
 */
#include "SearchPlan.h"

#include "Compiler.h"
#include "Frag.h"

namespace qm {

namespace {

// Depth as the number of slashes in the path: "a/b/c" has length 5, 3 without slashes, so depth 2.
const QString kDepth = QStringLiteral("(length(i.path) - length(replace(i.path,'/','')))");
// The weights follow the column order of items_fts. bm25 gives better matches lower values, so
// ascending order puts the best first.
const QString kBm25 = QStringLiteral("bm25(items_fts, 10.0, 2.0, 1.0, 1.0, 2.0, 3.0)");

// Ranks a row by its device's position in the list. Two devices give WHEN ? THEN 0 WHEN ? THEN 1
// ELSE 2, so an unlisted device comes last ascending and first descending.
QString deviceOrder(const QStringList& devices, const QString& dir, QList<SQLValue>& params)
{
    // A CASE without any WHEN is not valid SQL.
    if (devices.isEmpty())
        return QStringLiteral("i.id");
    QString order = QStringLiteral("CASE i.device_id");
    for (qsizetype k = 0; k < devices.size(); ++k) {
        order += QStringLiteral(" WHEN ? THEN ") + QString::number(k);
        params << devices[k];
    }
    order += QStringLiteral(" ELSE ") + QString::number(devices.size()) + QStringLiteral(" END");
    return order + QLatin1Char(' ') + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
}

QString onlineOrder(const QStringList& online, const QString& dir, QList<SQLValue>& params)
{
    if (online.isEmpty())
        return QStringLiteral("i.id");
    for (const QString& id : online)
        params << id;
    return QStringLiteral("CASE WHEN i.device_id IN (") + placeholders(online.size())
        + QStringLiteral(") THEN 0 ELSE 1 END ") + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
}

} // namespace

QString SearchOrder::text(QList<SQLValue>& params) const
{
    const QString dir = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // Both orders that use the term compare for equality first and by prefix second, hence this
    // order of values. The % is added after escaping so that it stays a wildcard. nameTiers always
    // has two placeholders, so it needs a rankTerm.
    if (rankTerm && (by == By::relevance || by == By::nameTiers))
        params << *rankTerm << Compiler::likeEscape(*rankTerm) + QLatin1Char('%');
    switch (by) {
    // Lower is better, so the name bonus is subtracted and depth added; `ascending` is ignored. A
    // bm25 of -3 with an equal name at depth 2 gives -3 - 8 + 0.08 = -10.92.
    case By::relevance:
        if (rankTerm)
            return kBm25
                + QStringLiteral(" - (CASE WHEN i.name = ? COLLATE NOCASE THEN 8.0 WHEN i.name LIKE ? ESCAPE '\\' "
                                 "THEN 2.5 ELSE 0.0 END) + 0.04 * ")
                + kDepth + QStringLiteral(", i.id");
        return kBm25 + QStringLiteral(" + 0.04 * ") + kDepth + QStringLiteral(", i.id");
    case By::nameTiers:
        return QStringLiteral("(CASE WHEN i.name = ? COLLATE NOCASE THEN 0 WHEN i.name LIKE ? ESCAPE '\\' "
                              "THEN 1 ELSE 2 END), i.name COLLATE NOCASE ASC, i.id");
    case By::name: return QStringLiteral("i.name COLLATE NOCASE ") + dir + QStringLiteral(", i.id");
    case By::kind: return QStringLiteral("i.kind ") + dir + QStringLiteral(", i.name COLLATE NOCASE, i.id");
    case By::size: return QStringLiteral("i.size ") + dir + QStringLiteral(", i.id");
    case By::modified: return QStringLiteral("i.modified ") + dir + QStringLiteral(", i.id");
    case By::path: return QStringLiteral("i.path COLLATE NOCASE ") + dir + QStringLiteral(", i.id");
    case By::added: return QStringLiteral("i.first_seen ") + dir + QStringLiteral(", i.id");
    case By::device: return deviceOrder(devices, dir, params);
    case By::online: return onlineOrder(devices, dir, params);
    }
    return QStringLiteral("i.id");
}

} // namespace qm
