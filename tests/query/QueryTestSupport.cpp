/*
 * Turns ranges, lexemes, query trees and tokens into short strings that tests can compare as
 * literals. The describe overloads call one another: a list or tree node describes its members
 * through describe again, while the leaves of a tree go to the term and filter writers. Nothing is
 * stored between calls, so the text depends on the argument alone. A changed separator or modifier
 * order therefore changes the text of each value that uses it.
 */
#include "QueryTestSupport.h"

#include <QStringList>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace qm::test {

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

std::string num(double v)
{
    // Whole values print without a fraction, so 5.0 gives "5" and 1e9 gives "1000000000". The size
    // limit keeps the cast to long long in range; infinity fails it and NaN fails the comparison,
    // so both go to the stream.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string((long long)v);
    std::ostringstream o;
    // Seventeen significant digits tell any two doubles apart, at the price that 0.1 reads
    // 0.10000000000000001.
    o << std::setprecision(17) << v;
    return o.str();
}

std::string range(const NumRange& r)
{
    std::string out;
    // The short "=5" form needs both ends inclusive. With an exclusive lower end the same pair of
    // numbers reads ">5,<=5", and a range without bounds gives an empty string.
    if (r.lo && r.hi && *r.lo == *r.hi && r.loInclusive && r.hiInclusive)
        return "=" + num(*r.lo);
    if (r.lo)
        out += (r.loInclusive ? ">=" : ">") + num(*r.lo);
    if (r.lo && r.hi)
        out += ",";
    if (r.hi)
        out += (r.hiInclusive ? "<=" : "<") + num(*r.hi);
    return out;
}

std::string optionalInstant(const std::optional<double>& v)
{
    // An absent bound has a word of its own, so it cannot be mistaken for the instant 0, which
    // prints "0".
    return v ? num(*v) : std::string("open");
}

std::string filter(const FilterValue& f)
{
    if (const auto* k = f.as<FilterValue::Kinds>()) {
        QStringList names;
        for (ItemKind kind : k->kinds)
            names << ItemKinds::toRaw(kind);
        return "kinds[" + s(names.join(',')) + "]";
    }
    if (const auto* v = f.as<FilterValue::Strings>())
        return "strings." + s(StrKeys::toRaw(v->key)) + "[" + s(v->values.join('|')) + "]";
    if (const auto* v = f.as<FilterValue::Number>())
        return s(NumFields::toRaw(v->field)) + "[" + range(v->range) + "]";
    // The brackets show a half-open span: the start belongs to it, the end does not. A start of 0
    // without an end reads "[0,open)".
    if (const auto* v = f.as<FilterValue::Date>())
        return "date." + s(DateFields::toRaw(v->field)) + "[" + optionalInstant(v->range.from) + ","
            + optionalInstant(v->range.to) + ")";
    if (const auto* v = f.as<FilterValue::TimeOfDay>())
        return "time." + s(DateFields::toRaw(v->field)) + "[" + std::to_string(v->range.lo) + ".."
            + std::to_string(v->range.hi) + "]";
    if (const auto* v = f.as<FilterValue::Weekdays>()) {
        std::string days;
        for (int d : v->days)
            days += (days.empty() ? "" : ",") + std::to_string(d);
        return "weekdays." + s(DateFields::toRaw(v->field)) + "{" + days + "}";
    }
    if (const auto* v = f.as<FilterValue::Flag>())
        return "flag." + s(FlagKeys::toRaw(v->key)) + (v->value ? "=yes" : "=no");
    if (const auto* v = f.as<FilterValue::Has>())
        return "has." + s(HasKeys::toRaw(v->key)) + (v->value ? "=yes" : "=no");
    if (const auto* v = f.as<FilterValue::Orient>())
        return "orientation." + s(Orientations::toRaw(v->orientation));
    return "?";
}

// Modifiers come in the fixed order of the tests below, whatever order the query gave them in. A
// plain term has no brackets.
std::string term(const TextTerm& t)
{
    std::string out = "'" + s(t.text) + "'";
    QStringList mods;
    if (t.quoted)
        mods << "q";
    if (t.scope)
        mods << SearchScopes::toRaw(*t.scope);
    if (t.mode)
        mods << TextMatchModes::toRaw(*t.mode);
    if (t.regex)
        mods << "re";
    if (t.fuzzy)
        mods << "fuzzy";
    if (t.metaField)
        mods << "meta=" + *t.metaField;
    if (t.semantic)
        mods << "sem";
    if (!mods.isEmpty())
        out += "[" + s(mods.join(',')) + "]";
    return out;
}

} // namespace

std::string describe(const NumRange& r)
{
    return range(r);
}

std::string describe(const QueryParser::Lexeme& l)
{
    using K = QueryParser::Lexeme::Kind;
    // Indexed by the number of the lexeme kind, so the names must stand in the order of that enum,
    // and a kind added there needs a name here or the index runs past the end.
    static const char* const names[] = {"word", "lparen", "rparen", "and", "or", "not"};
    std::string out = std::string(names[int(l.kind)]) + "@" + std::to_string(l.start) + "-" + std::to_string(l.end);
    // An operator or parenthesis without a value ends after its span. A word goes on even when its
    // value is empty and then shows ''.
    if (l.kind != K::word && l.value.isEmpty())
        return out;
    if (l.negated)
        out += "-";
    if (l.field)
        out += s(*l.field) + ":";
    out += "'" + s(l.value) + "'";
    if (l.quoted)
        out += "q";
    if (l.group)
        out += "(" + describe(*l.group) + ")";
    return out;
}

std::string describe(const std::vector<QueryParser::Lexeme>& ls)
{
    std::string out;
    // A described lexeme is never empty, since it begins with its kind, so an empty result
    // reliably means that no separator is due yet.
    for (const auto& l : ls)
        out += (out.empty() ? "" : " ") + describe(l);
    return out;
}

std::string describe(const QueryNode& n)
{
    // There is no default label, so a compiler that checks switches can point out a kind added
    // later. The return at the end covers a value outside the enum.
    switch (n.kind()) {
    case QueryNode::Kind::text: return term(n.term());
    case QueryNode::Kind::filter: return filter(n.filter());
    case QueryNode::Kind::not_: return "not(" + describe(n.operand()) + ")";
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        std::string out = n.kind() == QueryNode::Kind::and_ ? "and(" : "or(";
        for (size_t i = 0; i < n.children().size(); ++i)
            out += (i ? ", " : "") + describe(n.children()[i]);
        return out + ")";
    }
    }
    return "?";
}

std::string describe(const std::optional<QueryNode>& n)
{
    // "none" keeps an absent tree apart from a list without children, which reads "and()" or
    // "or()".
    return n ? describe(*n) : std::string("none");
}

std::string describe(const QueryToken& t)
{
    std::string out = s(QueryToken::kindToRaw(t.kind)) + "@" + std::to_string(t.start) + "-" + std::to_string(t.end)
        + "'" + s(t.text) + "'";
    if (!t.valid)
        out += "!";
    if (t.negated)
        out += "-";
    if (t.hint)
        out += "#" + s(*t.hint);
    return out;
}

std::string describeTokens(const SearchQuery& q)
{
    std::string out;
    for (const auto& t : q.tokens)
        out += (out.empty() ? "" : " ") + describe(t);
    return out;
}

std::string describeDiagnostics(const SearchQuery& q)
{
    std::string out;
    for (const auto& d : q.diagnostics)
        out += (out.empty() ? "" : " | ") + s(QueryDiagnostic::severityToRaw(d.severity)) + ": " + s(d.message);
    return out;
}

} // namespace qm::test
