/*
 * Builds query text from the leaves of a rule tree upwards. text joins the parts of the root's
 * children; a child that is a group gathers its own parts the same way, and a rule goes to the
 * writer for its field's type. A rule without a value yields nothing and is dropped, and a group
 * left without parts disappears with it, so no empty parentheses or stray OR remain. Brackets are
 * added where a group sits inside another, while the root goes without them unless its mode is
 * none.
 */
#include "AdvancedQueryText.h"

#include "NumberParsers.h"
#include "ValueText.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>

namespace qm::AdvancedQueryText {

namespace {

// Testing single UTF-16 units is enough, as Unicode has no white space outside the Basic
// Multilingual Plane.
bool isWhiteSpace(QChar c)
{
    return u_isUWhiteSpace(UChar32(c.unicode()));
}

// Digits count only in ASCII, and signs such as "-" or "_" do not count at all.
bool isLetterOrDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

// Whether the lexer would read the start of the text as "field:".
bool looksLikeField(const QString& v)
{
    // Digits pass as a name too, so 10:30 looks like a field just as title:x does, while a-b:c
    // does not because of its hyphen.
    const qsizetype colon = v.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString name = v.left(colon);
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // A letter stored as a surrogate pair has to be joined first; its halves are not
        // alphabetic on their own, and the name would be missed.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size()) {
            c = QChar::surrogateToUcs4(name.at(i).unicode(), name.at(i + 1).unicode());
            ++i;
        }
        if (!isLetterOrDigit(c))
            return false;
    }
    return true;
}

bool hasBreakingCharacter(const QString& v)
{
    for (QChar c : v)
        if (isWhiteSpace(c) || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('|')
            || c == QLatin1Char('"'))
            return true;
    return false;
}

// After "key:" the value runs to the next blank, parenthesis or bar, and a
// leading quote opens a phrase; operators and field names mean nothing there.
QString quoteAfterKey(const QString& v)
{
    // Milder than quote: 10:30 stays bare here, though quote would wrap it as something like a
    // field.
    return v.isEmpty() || hasBreakingCharacter(v) ? ValueText::quoted(v) : v;
}

// A comma alone is no reason to quote a folder path. Weekday lists are joined with commas and
// never need the test.
bool isListSplitAtCommas(AdvancedField f)
{
    return f != AdvancedField::folderPath && f != AdvancedField::weekday;
}

QString trimmed(const QString& v)
{
    return QueryValues::trimSpacesAndTabs(v);
}

std::optional<QString> textFragment(const AdvancedRow& row, const QString& key)
{
    // Trimming serves the test for blankness alone; the value is written with its outer blanks,
    // which quote then protects.
    if (trimmed(row.value).isEmpty())
        return std::nullopt;
    const QString q = quote(row.value);
    const bool anywhere = row.field == AdvancedField::anywhere;
    switch (row.op) {
    case AdvancedOp::exactly: return QStringLiteral("exact:") + q;
    case AdvancedOp::startsWith: return QStringLiteral("startswith:") + q;
    case AdvancedOp::endsWith: return QStringLiteral("endswith:") + q;
    case AdvancedOp::fuzzy: return QStringLiteral("fuzzy:") + q;
    case AdvancedOp::regex: {
        // Unquoted, so the pattern's backslashes stay as typed; only a blank
        // (which would end the pattern) or a leading quote (which would open
        // a phrase) needs the quoted form, whose escapes the lexer undoes.
        const bool needsQuotes = row.value.startsWith(QLatin1Char('"'))
            || std::any_of(row.value.begin(), row.value.end(), isWhiteSpace);
        return QStringLiteral("regex:") + (needsQuotes ? ValueText::quoted(row.value) : row.value);
    }
    // The minus stands before the key, where it negates the whole filter; after the colon it would
    // be part of the value.
    case AdvancedOp::notContains:
        return anywhere ? QLatin1Char('-') + q : QLatin1Char('-') + key + QLatin1Char(':') + q;
    default: return anywhere ? q : key + QLatin1Char(':') + q;
    }
}

std::optional<QString> comparisonFragment(const AdvancedRow& row, const QString& key)
{
    const QString first = trimmed(row.value);
    // The first operand decides whether the rule counts as filled in; an upper end alone writes
    // nothing.
    if (first.isEmpty())
        return std::nullopt;
    const QString second = trimmed(row.value2);
    QString operand;
    switch (row.op) {
    case AdvancedOp::gt: operand = QLatin1Char('>') + first; break;
    case AdvancedOp::gte: operand = QStringLiteral(">=") + first; break;
    case AdvancedOp::lt: operand = QLatin1Char('<') + first; break;
    case AdvancedOp::lte: operand = QStringLiteral("<=") + first; break;
    case AdvancedOp::between: operand = second.isEmpty() ? first : first + QStringLiteral("..") + second; break;
    default: operand = first; break;
    }
    // Operator and operand are quoted as one piece: gte with 10 MB becomes ">=10 MB" after the
    // key, so the blank cannot cut the value short.
    return key + QLatin1Char(':') + quoteAfterKey(operand);
}

std::optional<QString> listFragment(const AdvancedRow& row, const QString& key)
{
    // `values` wins over `value`, which is used only when the list is empty. Empty strings are
    // then removed, so a rule with nothing chosen is left out.
    QStringList list = row.values.isEmpty() ? QStringList{row.value} : row.values;
    list.removeAll(QString());
    if (list.isEmpty())
        return std::nullopt;
    QString operand;
    if (row.field == AdvancedField::weekday) {
        operand = list.join(QLatin1Char(','));
    } else if (list.size() == 1) {
        const QString& v = list.front();
        // A lone value with a comma would be read as a list of values.
        operand = isListSplitAtCommas(row.field) && v.contains(QLatin1Char(',')) ? ValueText::quoted(v) : quote(v);
    } else {
        // Blanks separate the values inside the parentheses, so each is quoted on its own: new
        // york and paris become ("new york" paris).
        QStringList parts;
        for (const QString& v : list)
            parts.append(quote(v));
        operand = QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    const QString out = key + QLatin1Char(':') + operand;
    return row.op == AdvancedOp::isNotChoice ? QLatin1Char('-') + out : out;
}

// Has no empty result, since a flag rule is complete without a value. An operator other than no is
// written as yes.
QString flagFragment(const AdvancedRow& row, const QString& key)
{
    if (key.startsWith(QLatin1String("has:")))
        return row.op == AdvancedOp::no ? QLatin1Char('-') + key : key;
    return key + (row.op == AdvancedOp::no ? QStringLiteral(":no") : QStringLiteral(":yes"));
}

QString join(const QStringList& parts, GroupMode mode, bool wrap)
{
    if (parts.isEmpty())
        return {};
    switch (mode) {
    case GroupMode::all: {
        const QString joined = parts.join(QLatin1Char(' '));
        return wrap && parts.size() >= 2 ? QLatin1Char('(') + joined + QLatin1Char(')') : joined;
    }
    case GroupMode::any: {
        const QString joined = parts.join(QStringLiteral(" OR "));
        return wrap ? QLatin1Char('(') + joined + QLatin1Char(')') : joined;
    }
    // The parentheses are needed whatever `wrap` says: in -a OR b the minus would reach a alone.
    case GroupMode::none: return QStringLiteral("-(") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return {};
}

std::optional<QString> fragment(const AdvancedNode& node);

QStringList childParts(const AdvancedGroup& group)
{
    QStringList parts;
    for (const AdvancedNode& child : group.children)
        if (auto f = fragment(child))
            parts.append(*f);
    return parts;
}

std::optional<QString> fragment(const AdvancedNode& node)
{
    // The qualified name matters. Plain fragment would find the node overload of this unnamed
    // namespace first, turn the row into an AdvancedNode through its implicit constructor and call
    // itself without end.
    if (const AdvancedRow* row = node.row())
        return AdvancedQueryText::fragment(*row);
    const AdvancedGroup& group = *node.group();
    const QStringList parts = childParts(group);
    if (parts.isEmpty())
        return std::nullopt;
    // Has to come before the shortcut for a single part, or a none group with one rule would lose
    // its minus.
    if (group.mode == GroupMode::none)
        return QStringLiteral("-(") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // All of one and any of one mean the same, so brackets would add nothing.
    if (parts.size() == 1)
        return parts.front();
    return join(parts, group.mode, true);
}

} // namespace

QString quote(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("\"\"");
    // The signs matter only at the start, so e-mail stays bare and -mail is quoted. Operator words
    // count only as the whole value and in capitals: OR is quoted, or is not.
    const bool needs = hasBreakingCharacter(value) || value.startsWith(QLatin1Char('-'))
        || value.startsWith(QLatin1Char('!')) || value.startsWith(QLatin1Char('+'))
        // Operator words and symbols, and text the lexer would take as a
        // field filter, would change the query's structure unquoted.
        || value == QLatin1String("AND") || value == QLatin1String("OR") || value == QLatin1String("NOT")
        || value.startsWith(QLatin1String("&&")) || looksLikeField(value);
    return needs ? ValueText::quoted(value) : value;
}

std::optional<QString> fragment(const AdvancedRow& row)
{
    const QString key = AdvancedFields::toRaw(row.field);
    switch (AdvancedFields::fieldType(row.field)) {
    case AdvancedFieldType::text: return textFragment(row, key);
    case AdvancedFieldType::number:
    case AdvancedFieldType::date:
    case AdvancedFieldType::timeOfDay: return comparisonFragment(row, key);
    case AdvancedFieldType::choice:
    case AdvancedFieldType::weekday:
    case AdvancedFieldType::orientation: return listFragment(row, key);
    case AdvancedFieldType::flag: return flagFragment(row, key);
    }
    return std::nullopt;
}

QString text(const AdvancedGroup& root)
{
    return join(childParts(root), root.mode, false);
}

} // namespace qm::AdvancedQueryText
