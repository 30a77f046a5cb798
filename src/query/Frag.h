#pragma once
// One compiled piece of a query. Words that the full-text index can answer
// stay as FTS5 expressions for as long as possible, so the builder can drive
// the whole statement from one MATCH; everything else is an SQL condition
// over the item row `i` with its bound values. Only fixed SQL and column
// names are ever written into `sql`; what the user typed is always a
// parameter.
#include "FullTextMatch.h"
#include "SQLValue.h"
#include "SearchCondition.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm {

struct Frag {
    // One SQL boolean expression over `i` with its "?" values in text order.
    // Safe to join with AND as it stands: an OR inside is parenthesised.
    struct Part {
        QString sql;
        QList<SQLValue> params;
        // The same condition as typed values, all of which hold (the SQL
        // is theirs joined with " AND "); empty for a part written as SQL
        // alone, which reads as one Cond::Other.
        QList<SearchCondition> conditions;

        // The part of `conditions`, its SQL rendered from them.
        static Part of(QList<SearchCondition> conditions);
        static Part of(SearchCondition condition) { return of(QList<SearchCondition>{std::move(condition)}); }
        // The conditions as typed values (one Cond::Other when written as
        // SQL alone).
        QList<SearchCondition> typed() const;
        // The SQL and its values decide; the typed values are their reading.
        bool operator==(const Part& o) const { return sql == o.sql && params == o.params; }
    };

    // An FTS5 expression the item's items_fts row must match.
    std::optional<FullTextMatch> fts;
    // An FTS5 expression the item's items_fts row must not match.
    std::optional<FullTextMatch> neg;
    // Conditions that must all hold.
    QList<Part> parts;

    // Only a positive full-text expression: such fragments still combine as
    // full-text expressions under OR and NOT.
    bool isPureFullText() const { return fts && !neg && parts.isEmpty(); }

    // The whole fragment as one condition; "1" when it holds nothing.
    Part asSQL() const;
    // A part of SQL built from `children` (their SQL combined by the
    // caller): opaque, reading the full-text table when one of them does.
    static Part opaque(QString sql, QList<SQLValue> params, const QList<Part>& children);

    // The condition in parentheses, unless it is one parenthesised group
    // already, or NOT and one: every "(" more is a level of SQLite's parser
    // stack.
    static QString grouped(const QString& sql);

    bool operator==(const Frag&) const = default;
};

// `n` "?" marks joined by commas: the inside of an IN list of bound values.
QString placeholders(qsizetype n);

} // namespace qm
