/*
 * Builds full-text expressions as nested values and renders them as FTS5 text. text() walks the
 * tree from the root, calling itself on the items until it reaches phrases, and quotedBody() keeps
 * a phrase's text from closing its own quotes.
 */
#include "FullTextMatch.h"

#include <QStringList>

namespace qm {

FullTextMatch FullTextMatch::phrase(QString words, bool prefix, std::optional<QString> column)
{
    FullTextMatch out;
    out.words = std::move(words);
    out.prefix = prefix;
    out.column = std::move(column);
    return out;
}

FullTextMatch FullTextMatch::join(Kind kind, QList<FullTextMatch> items, bool wrapped)
{
    if (items.size() == 1)
        return items.front();
    FullTextMatch out;
    out.kind = kind;
    out.items = std::move(items);
    out.wrapped = wrapped;
    return out;
}

FullTextMatch FullTextMatch::butNot(FullTextMatch match, FullTextMatch excluded)
{
    FullTextMatch out;
    out.kind = Kind::butNot;
    out.items = {std::move(match), std::move(excluded)};
    out.wrapped = true;
    return out;
}

QString FullTextMatch::quotedBody() const
{
    QString inner = words;
    // The words 5" disk become 5"" disk here, and text() puts the outer quotes around that.
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // FTS5 reads its expression only up to a NUL, which would leave the
    // phrase open; a NUL separates words anyway.
    inner.replace(QChar(u'\0'), QLatin1Char(' '));
    return inner;
}

QString FullTextMatch::text() const
{
    switch (kind) {
    case Kind::phrase: {
        // The star goes after the closing quote, since inside it would be searched as text: name :
        // "tax"* for a scoped prefix.
        QString out = QLatin1Char('"') + quotedBody() + QLatin1Char('"');
        if (prefix)
            out += QLatin1Char('*');
        return column ? *column + QStringLiteral(" : ") + out : out;
    }
    // Both sides get parentheses whatever their own `wrapped` says, so an OR inside either cannot
    // regroup around NOT.
    case Kind::butNot:
        return QStringLiteral("(") + items.value(0).text() + QStringLiteral(") NOT (") + items.value(1).text()
            + QLatin1Char(')');
    case Kind::all:
    case Kind::any: {
        QStringList parts;
        // Each item decides its own parentheses; an unwrapped OR inside an AND would regroup, as
        // AND binds tighter.
        for (const FullTextMatch& m : items)
            parts << m.text();
        const QString joined = parts.join(kind == Kind::all ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return wrapped ? QLatin1Char('(') + joined + QLatin1Char(')') : joined;
    }
    }
    return {};
}

bool operator==(const FullTextMatch& match, const QString& text)
{
    return match.text() == text;
}

} // namespace qm
