/*
 * Turns a condition value into SQL text over the item row `i` and collects the values its "?"
 * marks stand for. renderCondition hands the variant to Renderer, whose overload for the held type
 * returns the text and appends to the caller's list; columns are spelled by columnSQL. SQLite
 * fills "?" by position, so values must be appended in the order their marks appear in the text.
 * readsFullText answers from the value alone, without rendering.
 */
#include "SearchCondition.h"

#include "Compiler.h"
#include "Frag.h"

namespace qm {

namespace {

// Holds one "?", the match text. The subquery yields row ids, so the match can stand beside other
// conditions in an OR.
const QString kMatchIn = QStringLiteral("i.id IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)");

// Each text starts with a blank because it is glued straight to the column. IS NOT NULL is the one
// operator without a "?".
QString opText(Cond::Compare::Op op)
{
    switch (op) {
    case Cond::Compare::Op::less: return QStringLiteral(" < ?");
    case Cond::Compare::Op::lessEqual: return QStringLiteral(" <= ?");
    case Cond::Compare::Op::greater: return QStringLiteral(" > ?");
    case Cond::Compare::Op::greaterEqual: return QStringLiteral(" >= ?");
    case Cond::Compare::Op::notNull: return QStringLiteral(" IS NOT NULL");
    }
    return {};
}

void bind(const QStringList& values, QList<SQLValue>& params)
{
    for (const QString& v : values)
        params << v;
}

struct Renderer {
    QList<SQLValue>& params;

    QString operator()(const Cond::Compare& c) const
    {
        // A value appended for notNull would have no mark and shift every later value by one
        // place.
        if (c.op != Cond::Compare::Op::notNull)
            params << c.value;
        return columnSQL(c.column) + opText(c.op);
    }
    QString operator()(const Cond::InList& c) const
    {
        bind(c.values, params);
        return columnSQL(c.column) + (c.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN ("))
            + placeholders(c.values.size()) + QLatin1Char(')');
    }
    // Needs at least one value, since an empty list would render as "()".
    QString operator()(const Cond::AnyEqual& c) const
    {
        QStringList each;
        for (const QString& v : c.values) {
            each << columnSQL(c.column) + QStringLiteral(" = ?");
            params << v;
        }
        return QLatin1Char('(') + each.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // The folding is applied to the column only, so a LIKE pattern must arrive already folded the
    // same way, with literal "%" and "_" escaped by a backslash.
    QString operator()(const Cond::Pattern& c) const
    {
        params << c.pattern;
        const QString column = columnSQL(c.column);
        switch (c.match) {
        case Cond::Pattern::Match::glob: return QLatin1Char('(') + column + QStringLiteral(" GLOB ?)");
        case Cond::Pattern::Match::likeCaseFolded:
            return QLatin1Char('(') + Compiler::foldCaseExpr(column) + QStringLiteral(" LIKE ? ESCAPE '\\')");
        case Cond::Pattern::Match::likeFolded:
            return QLatin1Char('(') + Compiler::foldExpr(column) + QStringLiteral(" LIKE ? ESCAPE '\\')");
        }
        return {};
    }
    QString operator()(const Cond::Regex& c) const
    {
        params << (c.caseless ? QStringLiteral("(?i)") + c.pattern : c.pattern);
        return QLatin1Char('(') + columnSQL(c.column) + QStringLiteral(" REGEXP ?)");
    }
    QString operator()(const Cond::Copies& c) const
    {
        return c.has ? Compiler::copyCondition() : QStringLiteral("NOT ") + Compiler::copyCondition();
    }
    QString operator()(const Cond::Removed& c) const
    {
        return c.removed ? QStringLiteral("i.deleted=1") : QStringLiteral("i.deleted=0");
    }
    QString operator()(const Cond::Folder& c) const
    {
        return c.folder ? QStringLiteral("i.is_dir=1") : QStringLiteral("i.is_dir=0");
    }
    QString operator()(const Cond::Online& c) const
    {
        // An empty set decides the answer for every item: nothing is online, everything is
        // offline. Otherwise offline is the negated list, so devices A and B give "i.device_id NOT
        // IN (?,?)".
        if (c.devices.isEmpty())
            return c.online ? QStringLiteral("0") : QStringLiteral("1");
        return (*this)(Cond::InList{ItemColumn::device, !c.online, c.devices});
    }
    QString operator()(const Cond::FolderScope& c) const
    {
        params << c.device;
        if (c.path.isEmpty())
            return QStringLiteral("i.device_id = ?");
        // Byte order of the stored text: everything that starts with
        // "path/" sorts after "path/" and before "path0", "0" being the
        // character after "/".
        params << c.path << c.path + QLatin1Char('/') << c.path + QLatin1Char('0');
        // For the path "a/b" the bounds are "a/b/" and "a/b0": "a/b/c" lies between them, while
        // the sibling "a/bc" does not. The equality adds the folder itself.
        return QStringLiteral("i.device_id = ? AND (i.path = ? OR (i.path > ? AND i.path < ?))");
    }
    QString operator()(const Cond::WordsOrDevices& c) const
    {
        // The match text goes first because its mark precedes the device list. The outer
        // parentheses keep the OR together when the caller adds an AND.
        params << c.words.text();
        bind(c.devices, params);
        return QStringLiteral("((") + kMatchIn + QStringLiteral(") OR i.device_id IN (")
            + placeholders(c.devices.size()) + QStringLiteral("))");
    }
    QString operator()(const Cond::Never&) const { return QStringLiteral("0"); }
    QString operator()(const Cond::Always&) const { return QStringLiteral("1"); }
    QString operator()(const Cond::Other& c) const
    {
        // The SQL is passed through untouched, so `params` must hold one value per "?" in it, in
        // the same order.
        params << c.params;
        return c.sql;
    }
};

} // namespace

// Appends behind whatever `params` already holds, so the caller must join the returned texts in
// the order of the calls. A new alternative of SearchCondition does not compile until Renderer has
// an overload for it.
QString renderCondition(const SearchCondition& c, QList<SQLValue>& params)
{
    return std::visit(Renderer{params}, c);
}

QString columnSQL(ItemColumn column)
{
    switch (column) {
    case ItemColumn::size: return QStringLiteral("i.size");
    case ItemColumn::duration: return QStringLiteral("i.duration");
    case ItemColumn::width: return QStringLiteral("i.width");
    case ItemColumn::height: return QStringLiteral("i.height");
    case ItemColumn::bitrate: return QStringLiteral("i.bitrate");
    case ItemColumn::pages: return QStringLiteral("i.pages");
    // Counts the slashes by removing them: "a/b/c" has 5 characters, 3 without slashes, so depth
    // 2.
    case ItemColumn::depth: return QStringLiteral("(length(i.path) - length(replace(i.path,'/','')))");
    case ItemColumn::modified: return QStringLiteral("i.modified");
    case ItemColumn::created: return QStringLiteral("i.created");
    case ItemColumn::added: return QStringLiteral("i.first_seen");
    case ItemColumn::lastSeen: return QStringLiteral("i.last_seen");
    case ItemColumn::taken: return QStringLiteral("i.taken");
    case ItemColumn::kind: return QStringLiteral("i.kind");
    case ItemColumn::ext: return QStringLiteral("i.ext");
    case ItemColumn::device: return QStringLiteral("i.device_id");
    case ItemColumn::volume: return QStringLiteral("i.volume_id");
    case ItemColumn::name: return QStringLiteral("i.name");
    case ItemColumn::path: return QStringLiteral("i.path");
    // A NULL would make a comparison and its negation both NULL, dropping the row either way; as
    // empty text it can satisfy a negated pattern.
    case ItemColumn::attrs: return QStringLiteral("coalesce(i.attrs,'')");
    case ItemColumn::note: return QStringLiteral("coalesce(i.user_note,'')");
    }
    return QStringLiteral("NULL");
}

bool readsFullText(const SearchCondition& c)
{
    if (std::holds_alternative<Cond::WordsOrDevices>(c))
        return true;
    // The SQL of Other is not inspected; whoever builds it must set the flag.
    const auto* other = std::get_if<Cond::Other>(&c);
    return other && other->fullText;
}

} // namespace qm
