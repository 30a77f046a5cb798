#include "Frag.h"

#include <QStringList>

namespace qm {

Frag::Part Frag::Part::of(QList<SearchCondition> conditions)
{
    Part out;
    QStringList sql;
    for (const SearchCondition& c : conditions)
        sql << renderCondition(c, out.params);
    out.sql = sql.join(QStringLiteral(" AND "));
    out.conditions = std::move(conditions);
    return out;
}

QList<SearchCondition> Frag::Part::typed() const
{
    if (!conditions.isEmpty())
        return conditions;
    return {Cond::Other{sql, params, false}};
}

Frag::Part Frag::opaque(QString sql, QList<SQLValue> params, const QList<Part>& children)
{
    bool fullText = false;
    for (const Part& p : children)
        for (const SearchCondition& c : p.conditions)
            fullText = fullText || readsFullText(c);
    return Part::of(Cond::Other{std::move(sql), std::move(params), fullText});
}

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
        params << (neg ? FullTextMatch::butNot(*fts, *neg).text() : fts->text());
    } else if (neg) {
        conditions << QStringLiteral("i.id NOT IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");
        params << neg->text();
    }
    if (conditions.isEmpty())
        return Part::of(Cond::Always{});
    // One part alone keeps its reading.
    if (!fts && !neg && parts.size() == 1 && grouped(parts.front().sql) == parts.front().sql)
        return parts.front();
    Part out = opaque(conditions.join(QStringLiteral(" AND ")), params, parts);
    std::get<Cond::Other>(out.conditions.front()).fullText |= fts || neg;
    return out;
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
