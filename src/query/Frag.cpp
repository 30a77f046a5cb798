#include "Frag.h"

#include <QStringList>

namespace qm {

Frag::Part Frag::asSQL() const
{
    QStringList conditions;
    QList<SQLValue> params;
    // The conditions first: a deep group among them is then read before
    // anything waits beside it on SQLite's parser stack.
    for (const Part& p : parts) {
        conditions << grouped(p.sql);
        params << p.params;
    }
    if (fts) {
        conditions << QStringLiteral("i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
        params << (neg ? QStringLiteral("(") + *fts + QStringLiteral(") NOT (") + *neg + QLatin1Char(')') : *fts);
    } else if (neg) {
        conditions << QStringLiteral("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
        params << *neg;
    }
    if (conditions.isEmpty())
        return {QStringLiteral("1"), {}};
    return {conditions.join(QStringLiteral(" AND ")), params};
}

QString Frag::grouped(const QString& sql)
{
    // Already one group when the "(" it starts with closes at its very end;
    // NOT and one group binds closer than AND and OR, so it needs none
    // either. Only fixed SQL is ever written here; its quotes hold no
    // parentheses that count, but they are skipped all the same.
    const QString notGroup = QStringLiteral("NOT (");
    if (sql.startsWith(notGroup) && grouped(sql.mid(notGroup.size() - 1)).size() == sql.size() - 4)
        return sql;
    if (sql.startsWith(QLatin1Char('(')) && sql.endsWith(QLatin1Char(')'))) {
        int depth = 0;
        bool quoted = false;
        bool one = true;
        for (qsizetype k = 0; k < sql.size() && one; ++k) {
            const QChar ch = sql[k];
            if (ch == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted && ch == QLatin1Char('('))
                ++depth;
            else if (!quoted && ch == QLatin1Char(')') && --depth == 0)
                one = k == sql.size() - 1;
        }
        if (one && depth == 0)
            return sql;
    }
    return QLatin1Char('(') + sql + QLatin1Char(')');
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype k = 0; k < n; ++k)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

} // namespace qm
