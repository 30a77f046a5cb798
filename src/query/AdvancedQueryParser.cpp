/*
 * Walks the parsed query recursively and rebuilds it as builder rules. The walk begins in group,
 * which hands the root to convert; leaves become single rules, and lists go through groupOf, which
 * calls convert again for their children. NOT has no node of its own in the result: it travels
 * down as a `negated` flag until a leaf's operator or a group's mode takes it up. An empty
 * optional passes straight up from wherever it arises, so one inexpressible part leaves the whole
 * query without a tree. Comparisons are read from a filter's raw text, which keeps units and dates
 * as they were typed.
 */
#include "AdvancedQueryParser.h"

#include "QueryLexer.h"
#include "QueryValues.h"

namespace qm::AdvancedQueryParser {

namespace {

using QueryParser::Lexeme;

// The id comes from AdvancedRow's default, so reading the same text twice gives equal trees whose
// rows have different ids.
AdvancedRow makeRow(AdvancedField field, AdvancedOp op, QString value = {}, QString value2 = {},
                    QStringList values = {})
{
    AdvancedRow r;
    r.field = field;
    r.op = op;
    r.value = std::move(value);
    r.value2 = std::move(value2);
    r.values = std::move(values);
    return r;
}

// The filter's value as the user meant it. A quoted value is taken without
// its quotes and escapes, so size:">10 MB" gives >10 MB and is written back
// as the same filter.
struct ValueText {
    QString text;
    bool grouped = false;
};

// Lexes the raw word again to learn its form. An unquoted size:>10MB gives the text >10MB, while
// size:(>1MB <5MB) gives the text with its parentheses and sets `grouped`, which callers must
// check before taking the text as one operand.
ValueText valueText(const QString& raw)
{
    const std::u32string scalars = QueryParser::toScalars(raw);
    const std::vector<Lexeme> lexemes = QueryParser::Lexer(scalars, false).run();
    if (!lexemes.empty() && lexemes.front().kind == Lexeme::Kind::word && lexemes.front().field
        && lexemes.front().quoted)
        return {lexemes.front().value, false};
    // Cutting at the first colon keeps later ones in the value, so a time such as >10:30 after its
    // key stays whole. A missing colon (-1) and a leading one (0) both give empty text.
    const qsizetype colon = raw.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const bool grouped = !lexemes.empty() && lexemes.front().group.has_value();
    return {raw.mid(colon + 1), grouped};
}

// An ext scope has no result because AdvancedField::ext is a choice field in this file, built with
// isChoice, and cannot carry a term's contains or match operators.
std::optional<AdvancedField> fieldFromScope(const std::optional<SearchScope>& scope)
{
    if (!scope)
        return AdvancedField::anywhere;
    switch (*scope) {
    case SearchScope::all: return AdvancedField::anywhere;
    case SearchScope::name: return AdvancedField::name;
    case SearchScope::path: return AdvancedField::path;
    case SearchScope::metadata: return AdvancedField::metadata;
    case SearchScope::tags: return AdvancedField::tags;
    case SearchScope::notes: return AdvancedField::notes;
    case SearchScope::content: return AdvancedField::content;
    case SearchScope::ext: return std::nullopt;
    }
    return std::nullopt;
}

// The term's text as a rule value. A wildcard the user escaped keeps its
// backslash, which an unquoted rule value is written with, so the rule
// searches for the literal character rather than turning it into a live
// wildcard.
QString ruleValue(const TextTerm& term)
{
    QString out;
    for (QChar c : term.text) {
        if (c.unicode() == TextTerm::escapedStar)
            out += QLatin1String("\\*");
        else if (c.unicode() == TextTerm::escapedQuestion)
            out += QLatin1String("\\?");
        else
            out += c;
    }
    return out;
}

std::optional<AdvancedRow> rowFromTerm(const TextTerm& term, bool negated)
{
    // Tested before the field lookup because a meaning term has a field of its own, whatever its
    // scope says.
    if (term.semantic)
        return makeRow(AdvancedField::meaning, AdvancedOp::contains, ruleValue(term));

    std::optional<AdvancedField> field;
    if (term.metaField)
        field = AdvancedFields::fromRaw(*term.metaField);
    // Reached for terms without a metadata key and for keys that fromRaw does not know; the scope
    // then decides.
    if (!field)
        field = fieldFromScope(term.scope);
    if (!field)
        return std::nullopt;

    if (term.regex) {
        if (negated)
            return std::nullopt;
        return makeRow(AdvancedField::anywhere, AdvancedOp::regex, ruleValue(term));
    }

    // Fuzzy is tested before the mode, so a term with both becomes a fuzzy rule. When `matchOp`
    // stays empty the term is a plain contains, which is the one text form here that also has a
    // negated operator.
    std::optional<AdvancedOp> matchOp;
    if (term.fuzzy)
        matchOp = AdvancedOp::fuzzy;
    else if (term.mode == TextMatchMode::startsWith)
        matchOp = AdvancedOp::startsWith;
    else if (term.mode == TextMatchMode::endsWith)
        matchOp = AdvancedOp::endsWith;
    else if (term.mode == TextMatchMode::exact)
        matchOp = AdvancedOp::exactly;
    // AdvancedQueryText writes these operators as keys of their own, such as exact: or fuzzy:, in
    // place of the field's key, so a path or tags field would be lost when the rule is written out
    // again.
    if (matchOp) {
        if (negated || (*field != AdvancedField::anywhere && *field != AdvancedField::name))
            return std::nullopt;
        return makeRow(*field, *matchOp, ruleValue(term));
    }
    return makeRow(*field, negated ? AdvancedOp::notContains : AdvancedOp::contains, ruleValue(term));
}

// Splits the operand text into an operator and its values: 1MB..5MB gives between with 1MB and
// 5MB, >=10MB gives gte with 10MB, and a bare 10MB gives eq.
std::optional<AdvancedRow> comparator(AdvancedField field, const ValueText& v)
{
    // One filter of a value group such as size:(>1MB <5MB) cannot tell which
    // of the values it came from, so no single rule can stand for it.
    if (v.grouped)
        return std::nullopt;
    // The range is looked for before the comparator is split off, because its two ends go to
    // separate fields of the row; dots + 2 steps over both dots.
    const qsizetype dots = v.text.indexOf(QLatin1String(".."));
    if (dots >= 0)
        return makeRow(field, AdvancedOp::between, v.text.left(dots), v.text.mid(dots + 2));
    const auto [cmp, rest] = QueryValues::splitComparator(v.text);
    AdvancedOp op = AdvancedOp::eq;
    if (cmp == QLatin1String(">"))
        op = AdvancedOp::gt;
    else if (cmp == QLatin1String(">="))
        op = AdvancedOp::gte;
    else if (cmp == QLatin1String("<"))
        op = AdvancedOp::lt;
    else if (cmp == QLatin1String("<="))
        op = AdvancedOp::lte;
    return makeRow(field, op, rest);
}

// Maps one filter to one rule, or to nothing when no operator says the same. List fields mark a
// negation with isNotChoice and flags by swapping yes and no, but comparisons have no negated
// operator, so they give up under NOT.
std::optional<AdvancedRow> rowFromFilter(const FilterValue& filter, const QString& raw, bool negated)
{
    const ValueText v = valueText(raw);
    // Lower-cased only to test which key word was typed, so Before: works like before:. The values
    // themselves come from `v`, with their case kept.
    const QString lowRaw = raw.toLower();
    auto choice = [negated](AdvancedField field, const QStringList& list) {
        return makeRow(field, negated ? AdvancedOp::isNotChoice : AdvancedOp::isChoice,
                       list.isEmpty() ? QString() : list.front(), {}, list);
    };

    // The list comes from the raw text, not from this one filter. For kind:(image video) each of
    // the two filters therefore yields a rule with both values, and groupOf has to fold them
    // together.
    if (filter.as<FilterValue::Kinds>())
        return choice(AdvancedField::kind, valueList(v.text));
    if (const auto* s = filter.as<FilterValue::Strings>()) {
        switch (s->key) {
        case StrKey::ext: return choice(AdvancedField::ext, s->values);
        case StrKey::device: return choice(AdvancedField::device, s->values);
        case StrKey::tag: return choice(AdvancedField::tag, s->values);
        case StrKey::volume: return choice(AdvancedField::volume, s->values);
        case StrKey::location: return choice(AdvancedField::location, s->values);
        case StrKey::inPath: return choice(AdvancedField::folderPath, s->values);
        case StrKey::hash: return std::nullopt;
        }
        return std::nullopt;
    }
    if (const auto* n = filter.as<FilterValue::Number>()) {
        // These words also arrive as number filters, but their text is a width-by-height value
        // that comparator would pass on as if it were a single number.
        if (negated || lowRaw.startsWith(QLatin1String("dimensions:")) || lowRaw.startsWith(QLatin1String("dim:"))
            || lowRaw.startsWith(QLatin1String("resolution:")))
            return std::nullopt;
        const auto field = AdvancedFields::fromRaw(NumFields::toRaw(n->field));
        return field ? comparator(*field, v) : std::nullopt;
    }
    if (const auto* d = filter.as<FilterValue::Date>()) {
        if (negated)
            return std::nullopt;
        // Here the key word is the comparison and the text holds just the date: before:2024
        // becomes modified, lt, 2024. As comparator is bypassed, the check for a value group has
        // to be repeated.
        if (lowRaw.startsWith(QLatin1String("before:")) || lowRaw.startsWith(QLatin1String("after:"))) {
            if (v.grouped)
                return std::nullopt;
            return makeRow(AdvancedField::modified,
                           lowRaw.startsWith(QLatin1String("before:")) ? AdvancedOp::lt : AdvancedOp::gt, v.text);
        }
        const auto field = AdvancedFields::fromRaw(DateFields::toRaw(d->field));
        return field ? comparator(*field, v) : std::nullopt;
    }
    if (const auto* t = filter.as<FilterValue::TimeOfDay>()) {
        if (negated)
            return std::nullopt;
        // A date field other than created and taken falls to modifiedtime.
        const AdvancedField field = t->field == DateField::created ? AdvancedField::createdtime
            : t->field == DateField::taken                         ? AdvancedField::takentime
                                                                   : AdvancedField::modifiedtime;
        return comparator(field, v);
    }
    // Unlike the other lists, `value` keeps the whole text and not the first entry: sat,sun gives
    // the value "sat,sun" and the values sat and sun.
    if (filter.as<FilterValue::Weekdays>())
        return makeRow(AdvancedField::weekday, negated ? AdvancedOp::isNotChoice : AdvancedOp::isChoice, v.text, {},
                       valueList(v.text));
    if (const auto* f = filter.as<FilterValue::Flag>()) {
        const auto field = AdvancedFields::fromRaw(FlagKeys::toRaw(f->key));
        if (!field)
            return std::nullopt;
        // The inequality works as an exclusive or: a yes under NOT becomes no, and a no under NOT
        // becomes yes again.
        return makeRow(*field, f->value != negated ? AdvancedOp::yes : AdvancedOp::no);
    }
    if (const auto* h = filter.as<FilterValue::Has>()) {
        // The prefix is part of the field's raw name; AdvancedQueryText looks for the same prefix
        // to write such a rule without :yes or :no.
        const auto field = AdvancedFields::fromRaw(QStringLiteral("has:") + HasKeys::toRaw(h->key));
        if (!field)
            return std::nullopt;
        return makeRow(*field, h->value != negated ? AdvancedOp::yes : AdvancedOp::no);
    }
    if (const auto* o = filter.as<FilterValue::Orient>()) {
        const QString name = Orientations::toRaw(o->orientation);
        return makeRow(AdvancedField::orientation, negated ? AdvancedOp::isNotChoice : AdvancedOp::isChoice, name, {},
                       {name});
    }
    return std::nullopt;
}

// Declared ahead because groupOf and convert call each other.
std::optional<AdvancedNode> convert(const QueryNode& node, bool negated);

// A kind or extension word with several values, such as kind:(image video)
// or ext:jpg,png, reaches the tree as one filter per value, all with the
// raw text of the whole word.
bool isPerValueFilter(const QueryNode& n)
{
    if (!n.isFilter())
        return false;
    const FilterValue& f = n.filter();
    if (f.as<FilterValue::Kinds>())
        return true;
    const auto* s = f.as<FilterValue::Strings>();
    return s && s->key == StrKey::ext;
}

// Counts the values in the raw word, since the filter alone does not show how many siblings it
// came with: kind:(image video) counts two, kind:image one.
bool isMultiValueKinds(const QueryNode& n)
{
    return n.isFilter() && n.filter().as<FilterValue::Kinds>() && valueList(valueText(n.raw()).text).size() >= 2;
}

// `fromAnd` tells whether the list was an AND list (negated or not). The
// filters of one kind or extension word become one rule with all its values,
// which the rule reads as alternatives: in an OR list that is what they
// mean, and one rule per kind value would repeat the whole value list each
// time the text went through the rules again. Under AND a kind word's rules
// would say something else than the text, so that is not representable.
std::optional<AdvancedNode> groupOf(const std::vector<QueryNode>& children, bool childNegated, GroupMode mode,
                                    bool fromAnd)
{
    AdvancedGroup g;
    g.mode = mode;
    bool merged = false;
    for (size_t i = 0; i < children.size(); ++i) {
        const QueryNode& c = children[i];
        // Extension filters may pass, because each of their rules holds its own filter's values
        // and not the list of the whole word.
        if (fromAnd && isMultiValueKinds(c))
            return std::nullopt;
        auto converted = convert(c, childNegated);
        if (!converted)
            return std::nullopt;
        // Equal raw text next to each other is the sign that two filters came from one word. For
        // ext:jpg,png the second filter finds the rule for jpg and adds png to it. The call to
        // back() has an element to return because the first child is always pushed.
        if (!fromAnd && i > 0 && isPerValueFilter(c) && children[i - 1].isFilter() && children[i - 1].raw() == c.raw()
            && std::holds_alternative<AdvancedRow>(g.children.back().value)) {
            AdvancedRow& previous = std::get<AdvancedRow>(g.children.back().value);
            if (previous.field == converted->row()->field) {
                // Kind rules already hold the full list, so without the duplicate test image and
                // video would be appended a second time.
                for (const QString& v : converted->row()->values)
                    if (!previous.values.contains(v))
                        previous.values.append(v);
                merged = true;
                continue;
            }
        }
        g.children.push_back(std::move(*converted));
    }
    // The whole list has shrunk to one rule, so the group around it goes. With mode none that
    // group carried the negation, which must move into the operator: NOT over jpg OR png becomes
    // one ext rule, isNotChoice, with both values.
    if (merged && g.children.size() == 1) {
        AdvancedRow row = *g.children.front().row();
        if (mode == GroupMode::none)
            row.op = AdvancedOp::isNotChoice;
        return AdvancedNode(std::move(row));
    }
    return AdvancedNode(std::move(g));
}

// `negated` is true when an odd number of NOTs lies above the node, counting one passed down from
// a negated AND. A list that meets it gives up, as rewriting is done just for a NOT directly above
// a list.
std::optional<AdvancedNode> convert(const QueryNode& node, bool negated)
{
    switch (node.kind()) {
    case QueryNode::Kind::text: {
        auto row = rowFromTerm(node.term(), negated);
        return row ? std::optional<AdvancedNode>(std::move(*row)) : std::nullopt;
    }
    case QueryNode::Kind::filter: {
        auto row = rowFromFilter(node.filter(), node.raw(), negated);
        return row ? std::optional<AdvancedNode>(std::move(*row)) : std::nullopt;
    }
    case QueryNode::Kind::and_:
        if (negated)
            return std::nullopt;
        return groupOf(node.children(), false, GroupMode::all, true);
    case QueryNode::Kind::or_:
        if (negated)
            return std::nullopt;
        return groupOf(node.children(), false, GroupMode::any, false);
    case QueryNode::Kind::not_: {
        const QueryNode& inner = node.operand();
        // NOT (a AND b) equals NOT a OR NOT b, so the children are negated one by one inside an
        // any group. A child without a negated form, such as a regular expression, therefore makes
        // this fail, while the OR case below can keep it.
        if (inner.kind() == QueryNode::Kind::and_)
            return negated ? std::nullopt : groupOf(inner.children(), true, GroupMode::any, true);
        // The none mode already says that no child may match, so the children are converted
        // without negation; negating them too would turn the meaning around.
        if (inner.kind() == QueryNode::Kind::or_)
            return negated ? std::nullopt : groupOf(inner.children(), false, GroupMode::none, false);
        return convert(inner, !negated);
    }
    }
    return std::nullopt;
}

} // namespace

std::optional<AdvancedGroup> group(const SearchQuery& query)
{
    if (!query.root) {
        AdvancedGroup empty;
        empty.mode = GroupMode::all;
        return empty;
    }
    auto node = convert(*query.root, false);
    if (!node)
        return std::nullopt;
    // Returned as a copy, because the pointer leads into the local node.
    if (const AdvancedGroup* g = node->group())
        return *g;
    // The builder needs a group at the top, so a lone rule is wrapped; all of one rule means the
    // same as the rule itself.
    AdvancedGroup wrapper;
    wrapper.mode = GroupMode::all;
    wrapper.children.push_back(std::move(*node));
    return wrapper;
}

// Tries two readings in turn: words as the lexer splits them, then pieces between commas. The
// quotes are still needed in the input, since they keep a value with blanks together in the first
// reading.
QStringList valueList(const QString& text)
{
    QString t = text;
    if (t.startsWith(QLatin1Char('('))) {
        // A closing parenthesis is dropped only if an opening one was, so a value that merely ends
        // in one keeps it.
        t.remove(0, 1);
        if (t.endsWith(QLatin1Char(')')))
            t.chop(1);
    }
    const std::u32string scalars = QueryParser::toScalars(t);
    QStringList words;
    for (const Lexeme& l : QueryParser::Lexer(scalars, false).run())
        if (l.kind == Lexeme::Kind::word)
            words.append(l.value);
    // Two or more words settle the matter, and commas inside them are left alone. A single word
    // may still be a comma list.
    if (words.size() >= 2)
        return words;

    // Works on the text and not on the lexed word, so quotes are stripped here by hand. Empty
    // pieces vanish: jpg,,png gives jpg and png.
    QStringList out;
    for (const QString& piece : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString p = piece.trimmed();
        qsizetype b = 0;
        qsizetype e = p.size();
        // Both loops stop where the ends meet, so a piece made of quotes alone becomes empty and
        // is left out.
        while (b < e && p.at(b) == QLatin1Char('"'))
            ++b;
        while (e > b && p.at(e - 1) == QLatin1Char('"'))
            --e;
        p = p.mid(b, e - b);
        if (!p.isEmpty())
            out.append(p);
    }
    return out;
}

} // namespace qm::AdvancedQueryParser
