#include "Frag.h"

#include <QStringList>

namespace qm {

Frag::Part Frag::asSQL() const
{
    QStringList conditions;
    QList<SQLValue> params;
    if (fts) {
        conditions << QStringLiteral("i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
        params << (neg ? QStringLiteral("(") + *fts + QStringLiteral(") NOT (") + *neg + QLatin1Char(')') : *fts);
    } else if (neg) {
        conditions << QStringLiteral("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
        params << *neg;
    }
    for (const Part& p : parts) {
        conditions << QLatin1Char('(') + p.sql + QLatin1Char(')');
        params << p.params;
    }
    if (conditions.isEmpty())
        return {QStringLiteral("1"), {}};
    return {conditions.join(QStringLiteral(" AND ")), params};
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype k = 0; k < n; ++k)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

} // namespace qm
