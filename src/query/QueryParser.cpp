/*
 * Turns query text into a tree, tokens and diagnostics. The text is cut to its limit and lexed,
 * then read by recursive descent: OR lists call AND lists, which call single operands, which build
 * nodes for words. All these steps share one state object holding the read position, the tokens,
 * the messages and the flag for unbalanced parentheses. The tree is then simplified and capped in
 * its number of terms. Bad input never stops the parse: missing operands are skipped and unusable
 * filters are searched as text.
 */
#include "QueryParser.h"

#include "QueryParserState.h"
#include "TextUtil.h"

#include <QLocale>
#include <QSet>

#include <unicode/regex.h>

#include <algorithm>

namespace qm::QueryParser {

namespace {

// Diagnostics are deduplicated by their text, so a message raised many times, such as the one for
// deep nesting, is shown once.
const QString kUnbalanced = QStringLiteral("Unbalanced parentheses were repaired.");
const QString kTooDeep = QStringLiteral("Parentheses are nested too deeply; the rest was flattened.");
const QString kSearchOption = QStringLiteral("Search option");
const QString kTooManyTerms = QStringLiteral("Only the first %1 search terms are used; the rest were left out.");
const QString kCutShort = QStringLiteral("Only the first %1 characters of the query are searched; the rest was left out.");

// Compiles the pattern with ICU only to learn whether it is valid; the result is discarded.
bool compiles(const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    const icu::UnicodeString p(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(p, 0, where, status));
    return U_SUCCESS(status) && compiled;
}

// The tree without the text terms past the first `termLimit` distinct ones,
// read left to right; `kept` gathers the distinct terms seen so far. Lists
// and negations left empty disappear; the caller simplifies the rest.
std::optional<QueryNode> dropExtraTerms(const QueryNode& node, QList<TextTerm>& kept, bool& dropped)
{
    switch (node.kind()) {
    case QueryNode::Kind::text:
        // A repeated term takes no new slot and is kept even after the limit is reached.
        if (kept.contains(node.term()))
            return node;
        if (kept.size() < termLimit) {
            kept.append(node.term());
            return node;
        }
        dropped = true;
        return std::nullopt;
    // Filters do not count towards the limit.
    case QueryNode::Kind::filter: return node;
    case QueryNode::Kind::not_: {
        auto inner = dropExtraTerms(node.operand(), kept, dropped);
        // A negation whose operand was dropped goes with it; an empty negation would have no child
        // for operand() to return.
        if (!inner)
            return std::nullopt;
        return QueryNode::makeNot(std::move(*inner));
    }
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        std::vector<QueryNode> kids;
        for (const QueryNode& c : node.children())
            if (auto k = dropExtraTerms(c, kept, dropped))
                kids.push_back(std::move(*k));
        if (kids.empty())
            return std::nullopt;
        // Unwrapping a single child can leave an AND directly inside an AND, as when the OR in "a
        // AND ((b c) OR d)" loses "d". That is why the caller simplifies again.
        if (kids.size() == 1)
            return std::move(kids.front());
        return node.kind() == QueryNode::Kind::and_ ? QueryNode::makeAnd(std::move(kids))
                                                    : QueryNode::makeOr(std::move(kids));
    }
    }
    return std::nullopt;
}

} // namespace

// The source is kept as a view, so the scalars must outlive the state.
ParserState::ParserState(SearchOptions options_, double now_, CalendarSettings calendar_, std::vector<Lexeme> lexemes_,
                         std::u32string_view source_)
    : options(options_), now(now_), calendar(std::move(calendar_)), lexemes(std::move(lexemes_)), source(source_)
{
}

// Records the span of a lexeme for display. It does not affect the tree.
void ParserState::addToken(const Lexeme& l, QueryToken::Kind kind, bool valid, std::optional<QString> hint)
{
    QueryToken t;
    t.kind = kind;
    t.start = l.start;
    t.end = l.end;
    // Both ends are clamped to the source, because substr throws when its start lies past the end.
    const size_t from = std::min(size_t(std::max(l.start, 0)), source.size());
    const size_t to = std::min(size_t(std::max(l.end, 0)), source.size());
    t.text = fromScalars(source.substr(from, to > from ? to - from : 0));
    t.negated = l.negated;
    t.field = l.field;
    t.valid = valid;
    t.hint = std::move(hint);
    tokens.append(std::move(t));
}

// Returns false and adds a warning when a term that will be used as a pattern does not compile.
// The caller keeps the term in the tree and marks only its token as invalid.
bool ParserState::validate(const TextTerm& term)
{
    // With the regex option on, quoted phrases and terms bound to a metadata field are exempt
    // unless the term itself is marked as a regex.
    const bool needed = term.regex || (options.regex && !term.quoted && !term.metaField);
    if (!needed)
        return true;
    const QString plain = term.plain();
    if (compiles(plain))
        return true;
    warn(QStringLiteral("Invalid regular expression \"") + plain + QStringLiteral("\"; it will match nothing."));
    return false;
}

// OR binds more loosely than AND: "a b OR c" becomes OR(AND(a, b), c). A side without an operand
// is skipped, so "a OR" is just "a", and a single node is returned without a list around it.
std::optional<QueryNode> ParserState::parseOr(int depth)
{
    std::vector<QueryNode> nodes;
    if (auto n = parseAnd(depth))
        nodes.push_back(std::move(*n));
    while (const Lexeme* l = peek()) {
        if (l->kind != Lexeme::Kind::or_)
            break;
        addToken(*l, QueryToken::Kind::keyword);
        ++pos;
        if (auto n = parseAnd(depth))
            nodes.push_back(std::move(*n));
    }
    if (nodes.empty())
        return std::nullopt;
    if (nodes.size() == 1)
        return std::move(nodes.front());
    return QueryNode::makeOr(std::move(nodes));
}

// Neighbouring operands are joined by AND, so an explicit AND adds a token but changes nothing in
// the tree.
std::optional<QueryNode> ParserState::parseAnd(int depth)
{
    std::vector<QueryNode> nodes;
    while (const Lexeme* l = peek()) {
        if (l->kind == Lexeme::Kind::or_)
            break;
        // Inside a group the closing parenthesis is left for parseUnary, which opened it. At depth
        // 0 no group is open, so it goes on to parseUnary and is skipped there as stray.
        if (l->kind == Lexeme::Kind::rparen && depth > 0)
            break;
        if (l->kind == Lexeme::Kind::and_) {
            addToken(*l, QueryToken::Kind::keyword);
            ++pos;
            continue;
        }
        // The call consumes at least one lexeme even when it returns no node, so the loop always
        // ends.
        if (auto n = parseUnary(depth))
            nodes.push_back(std::move(*n));
    }
    if (nodes.empty())
        return std::nullopt;
    if (nodes.size() == 1)
        return std::move(nodes.front());
    return QueryNode::makeAnd(std::move(nodes));
}

std::optional<QueryNode> ParserState::parseUnary(int depth)
{
    if (!peek())
        return std::nullopt;
    const Lexeme& l = lexemes[pos];
    // Moving on before the switch guarantees progress on every path, including those that give up.
    ++pos;
    switch (l.kind) {
    case Lexeme::Kind::word: return nodeForWord(l);
    case Lexeme::Kind::lparen: {
        addToken(l, QueryToken::Kind::paren);
        // Limits the recursion. The opening parenthesis has already been consumed, so what follows
        // it is read by an enclosing list instead of a new group.
        if (depth > nestingLimit) {
            warn(kTooDeep);
            return std::nullopt;
        }
        auto inner = parseOr(depth + 1);
        // parseOr stops inside a group only at a closing parenthesis or at the end of the text, so
        // anything else here means the group was never closed.
        if (const Lexeme* close = peek(); close && close->kind == Lexeme::Kind::rparen) {
            addToken(*close, QueryToken::Kind::paren);
            ++pos;
        } else {
            stray = true;
        }
        return inner;
    }
    case Lexeme::Kind::rparen: stray = true; return std::nullopt;
    case Lexeme::Kind::not_: {
        addToken(l, QueryToken::Kind::keyword);
        if (depth > nestingLimit) {
            // The operand is read one level up; say so, because dropping a
            // negation silently would invert what the user asked for.
            warn(kTooDeep);
            return std::nullopt;
        }
        // NOT takes just the next operand: "NOT a b" is AND(NOT a, b). The depth grows here as
        // well, so a long run of NOTs meets the same limit as parentheses.
        auto operand = parseUnary(depth + 1);
        if (!operand)
            return std::nullopt;
        return QueryNode::makeNot(std::move(*operand));
    }
    case Lexeme::Kind::and_:
    case Lexeme::Kind::or_: return std::nullopt;
    }
    return std::nullopt;
}

// Builds the node and the token for one word. What a field word becomes depends on the result of
// fieldNode; a plain word or phrase becomes a text term. No node is returned for a search option
// or an empty phrase.
std::optional<QueryNode> ParserState::nodeForWord(const Lexeme& l)
{
    std::optional<QueryNode> node;
    QueryToken::Kind kind = QueryToken::Kind::word;
    bool valid = true;
    std::optional<QString> hint;

    // Rebuilds the word as "field:value" for a text search. The field must be present, and it
    // appears in lower case as the lexer stored it.
    auto fallbackText = [&l]() {
        TextTerm t;
        t.text = *l.field + QLatin1Char(':') + l.value;
        return t;
    };

    if (l.field) {
        FieldResult r = fieldNode(*l.field, l);
        switch (r.type) {
        case FieldResult::Type::node:
            node = std::move(r.node);
            kind = r.kind;
            // Only text results can carry a pattern, so filters skip the check.
            if (node->isText())
                valid = validate(node->term());
            break;
        case FieldResult::Type::invalid: {
            warn(r.message);
            const TextTerm t = fallbackText();
            // The result is ignored because the token is invalid anyway; the call is made for the
            // warning it may add.
            validate(t);
            node = QueryNode::makeText(t);
            valid = false;
            hint = r.message;
            break;
        }
        // An option shows up as a token but adds nothing to the tree, so a sign in front of it has
        // no effect.
        case FieldResult::Type::option: addToken(l, QueryToken::Kind::textOperator, true, kSearchOption); return {};
        // The colon was ordinary text, so the word is searched as typed apart from the field's
        // case, with no warning about the field.
        case FieldResult::Type::notAFilter: {
            const TextTerm t = fallbackText();
            valid = validate(t);
            node = QueryNode::makeText(t);
            break;
        }
        }
    } else {
        if (l.value.isEmpty())
            return std::nullopt;
        TextTerm t;
        t.text = l.value;
        t.quoted = l.quoted;
        kind = l.quoted ? QueryToken::Kind::phrase : QueryToken::Kind::word;
        valid = validate(t);
        node = QueryNode::makeText(std::move(t));
    }

    addToken(l, kind, valid, std::move(hint));
    // The sign is applied last, so "-a" and "NOT a" give the same tree.
    if (l.negated)
        return QueryNode::makeNot(std::move(*node));
    return node;
}

// Keeps the first diagnostic for each message, in the order they were added; severity is not
// compared.
QList<QueryDiagnostic> ParserState::dedupedDiagnostics() const
{
    QList<QueryDiagnostic> out;
    QSet<QString> seen;
    for (const QueryDiagnostic& d : diagnostics) {
        if (seen.contains(d.message))
            continue;
        seen.insert(d.message);
        out.append(d);
    }
    return out;
}

// Works from the leaves up and returns nothing for an empty tree. It merges lists nested in a list
// of the same kind, drops equal siblings, cancels double negation and unwraps lists of one.
std::optional<QueryNode> simplify(const std::optional<QueryNode>& node)
{
    if (!node)
        return std::nullopt;
    switch (node->kind()) {
    case QueryNode::Kind::text:
    case QueryNode::Kind::filter: return node;
    case QueryNode::Kind::not_: {
        auto inner = simplify(node->operand());
        if (!inner)
            return std::nullopt;
        // The operand was simplified first, so what lies under its negation is not a negation
        // again, and one step is enough.
        if (inner->kind() == QueryNode::Kind::not_)
            return inner->operand();
        return QueryNode::makeNot(std::move(*inner));
    }
    case QueryNode::Kind::and_:
    case QueryNode::Kind::or_: {
        const QueryNode::Kind k = node->kind();
        std::vector<QueryNode> kids;
        for (const QueryNode& c : node->children()) {
            auto s = simplify(c);
            if (!s)
                continue;
            // "a AND a" and "a OR a" are "a": an equal sibling adds nothing
            // but cost, so only the first is kept.
            auto add = [&kids](const QueryNode& n) {
                if (std::find(kids.begin(), kids.end(), n) == kids.end())
                    kids.push_back(n);
            };
            // The kind is tested after simplifying, since an OR left with one child may have
            // turned into an AND. Lifted children go through the same duplicate check: AND(a,
            // AND(b, a)) becomes AND(a, b).
            if (s->kind() == k) {
                for (const QueryNode& g : s->children())
                    add(g);
            } else {
                add(*s);
            }
        }
        if (kids.empty())
            return std::nullopt;
        if (kids.size() == 1)
            return std::move(kids.front());
        return k == QueryNode::Kind::and_ ? QueryNode::makeAnd(std::move(kids)) : QueryNode::makeOr(std::move(kids));
    }
    }
    return std::nullopt;
}

SearchQuery parse(const QString& text, const SearchOptions& options, double now, const CalendarSettings& calendar)
{
    const QString cut = TextUtil::prefixCharacters(text, inputLimit);
    // Must stay alive until the end: the lexer and the state both hold views into it.
    const std::u32string scalars = toScalars(cut);

    ParserState state(options, now, calendar, Lexer(scalars, options.regex, 0).run(), scalars);
    // What lies past the limit is not searched for; the user must hear of it.
    if (cut.size() < text.size())
        state.diagnostics.append(QueryDiagnostic::info(kCutShort.arg(QLocale(QLocale::English).toString(inputLimit))));
    // At the top level nothing stops the descent early (a stray ")" is
    // skipped there), so this reads every lexeme.
    const std::optional<QueryNode> root = state.parseOr(0);
    // Runs before the cap, so the term limit is applied to a tree already free of duplicate
    // siblings and empty parts.
    std::optional<QueryNode> simplified = simplify(root);
    if (simplified) {
        QList<TextTerm> kept;
        bool dropped = false;
        std::optional<QueryNode> capped = dropExtraTerms(*simplified, kept, dropped);
        // The second pass is needed only when something was removed; otherwise the simplified tree
        // stays as it is.
        if (dropped) {
            simplified = simplify(capped);
            state.diagnostics.append(QueryDiagnostic::warning(kTooManyTerms.arg(termLimit)));
        }
    }
    if (state.stray)
        state.diagnostics.append(QueryDiagnostic::info(kUnbalanced));
    // Puts the tokens in text order. A stable sort keeps tokens that start at the same place in
    // the order they were added.
    std::stable_sort(state.tokens.begin(), state.tokens.end(),
                     [](const QueryToken& a, const QueryToken& b) { return a.start < b.start; });

    SearchQuery q;
    // The source is the cut text rebuilt from the scalars, so token offsets, which count scalars,
    // refer to this text and not to what was passed in.
    q.source = fromScalars(scalars);
    q.root = std::move(simplified);
    // Taken from the state, not from the parameter, so the query carries the options as they stand
    // after parsing.
    q.options = state.options;
    q.tokens = std::move(state.tokens);
    // Comes after the last message has been added, so that the whole list is deduplicated.
    q.diagnostics = state.dedupedDiagnostics();
    return q;
}

} // namespace qm::QueryParser
