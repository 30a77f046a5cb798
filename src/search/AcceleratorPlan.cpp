// Reading a search's typed plan into the index query that answers it.
#include "AcceleratorPlan.h"

#include "AcceleratorNames.h"

#include <QStringList>

namespace qm {

namespace {

using Groups = AcceleratorIndex::Groups;

// A full-text match as an AND of ORs of phrases of one token each (with
// `several`: also of several tokens, which stand in the groups with no
// token; `phrases` then collects each phrase's own expression in order).
// Nothing for a column-scoped phrase, a NOT, an OR over an AND of several
// groups, or a phrase the index's tokens cannot stand for.
struct GroupReader {
    const AcceleratorPlan::Tokenize& tokenize;
    bool* several = nullptr;
    QStringList* phrases = nullptr;

    std::optional<AcceleratorIndex::Phrase> phrase(const FullTextMatch& m) const
    {
        const QString body = m.quotedBody();
        // A quote, a parenthesis or (for a phrase of one word) a space
        // would be read by FTS5 as more than one token of the index.
        if (m.column || body.isEmpty() || body.contains(QLatin1Char('"')) || body.contains(QLatin1Char('('))
            || body.contains(QLatin1Char(')')) || (body.contains(QLatin1Char(' ')) && !several))
            return std::nullopt;
        AcceleratorIndex::Phrase p;
        p.prefix = m.prefix;
        const int tokens = tokenize(body, p.token);
        if (tokens > 1 && several) {
            *several = true;
            p.token.clear();
        } else if (tokens != 1) {
            return std::nullopt;
        }
        if (phrases)
            phrases->append(m.text());
        return p;
    }

    std::optional<Groups> operator()(const FullTextMatch& m) const
    {
        switch (m.kind) {
        case FullTextMatch::Kind::phrase: {
            const std::optional<AcceleratorIndex::Phrase> p = phrase(m);
            if (!p)
                return std::nullopt;
            return Groups{{*p}};
        }
        case FullTextMatch::Kind::all: {
            Groups out;
            for (const FullTextMatch& item : m.items) {
                const std::optional<Groups> g = (*this)(item);
                if (!g)
                    return std::nullopt;
                out.insert(out.end(), g->begin(), g->end());
            }
            return out;
        }
        case FullTextMatch::Kind::any: {
            if (m.items.size() == 1)
                return (*this)(m.items.front());
            Groups out(1);
            for (const FullTextMatch& item : m.items) {
                // Under an OR only single groups (ORs of phrases) may stand.
                const std::optional<Groups> g = (*this)(item);
                if (!g || g->size() != 1)
                    return std::nullopt;
                out.front().insert(out.front().end(), g->front().begin(), g->front().end());
            }
            return out;
        }
        case FullTextMatch::Kind::butNot: return std::nullopt;
        }
        return std::nullopt;
    }
};

// The order of a statement driven by a full-text match.
bool readMatchOrder(const SearchOrder& order, AcceleratorPlan& out)
{
    using Order = AcceleratorIndex::Order;
    if (order.by == SearchOrder::By::relevance) {
        out.order = order.rankTerm ? Order::relevanceWithTerm : Order::relevance;
        out.rankTerm = order.rankTerm.value_or(QString());
        return true;
    }
    if (order.by != SearchOrder::By::name)
        return false;
    out.order = order.ascending ? Order::nameAscending : Order::nameDescending;
    return true;
}

bool readNameOrder(const SearchOrder& order, AcceleratorPlan& out)
{
    if (order.by != SearchOrder::By::name)
        return false;
    out.order = order.ascending ? AcceleratorIndex::Order::nameAscending : AcceleratorIndex::Order::nameDescending;
    return true;
}

// The conditions after the ones the shape itself answers: the removed
// flag when it ends them, then the rest tested in memory when every one
// is held (words that also name devices among them, with `tokenize`),
// else kept for SQL. False when one left to SQL reads the full-text table.
bool readConditions(QList<SearchCondition> rest, bool copies, const AcceleratorPlan::Tokenize* tokenize,
                    AcceleratorPlan& out)
{
    if (!rest.isEmpty() && rest.back() == SearchCondition{Cond::Removed{false}}) {
        out.skipRemoved = true;
        rest.removeLast();
    }
    if (rest.isEmpty())
        return true;
    out.columns = heldFilter(rest, copies, tokenize);
    if (out.columns)
        return true;
    for (const SearchCondition& c : rest)
        if (readsFullText(c))
            return false;
    out.rest = std::move(rest);
    return true;
}

std::optional<AcceleratorPlan> readMatch(const SearchPlan& plan, bool copies,
                                         const AcceleratorPlan::Tokenize& tokenize)
{
    AcceleratorPlan out;
    bool several = false;
    const std::optional<Groups> groups = GroupReader{tokenize, &several, &out.phraseTexts}(*plan.match);
    if (!groups || !readMatchOrder(plan.order, out) || !readConditions(plan.conditions, copies, &tokenize, out))
        return std::nullopt;
    out.groups = *groups;
    out.shape = several ? AcceleratorPlan::Shape::phrases : AcceleratorPlan::Shape::words;
    // The rows of phrases come from the full-text index once: the
    // candidates cannot be taken again in rounds for a filter in SQL.
    if (several && !out.rest.isEmpty())
        return std::nullopt;
    out.matchText = plan.match->text();
    return out;
}

std::optional<AcceleratorPlan> readWordsOrDevices(const Cond::WordsOrDevices& head, const SearchPlan& plan,
                                                  bool copies, const AcceleratorPlan::Tokenize& tokenize)
{
    AcceleratorPlan out;
    out.shape = AcceleratorPlan::Shape::wordsOrDevices;
    const std::optional<Groups> groups = deviceWordGroups(head.words, tokenize);
    if (!groups)
        return std::nullopt;
    out.groups = *groups;
    for (const QString& id : head.devices)
        out.devices.push_back(id.toStdString());
    if (plan.order.by == SearchOrder::By::nameTiers && plan.order.rankTerm)
        out.tierTerm = plan.order.rankTerm;
    else if (!readNameOrder(plan.order, out))
        return std::nullopt;
    if (!readConditions(plan.conditions.mid(1), copies, &tokenize, out) || !out.rest.isEmpty())
        return std::nullopt;
    return out;
}

// A name pattern, a name regex or filters alone, by name.
std::optional<AcceleratorPlan> readNames(const SearchPlan& plan, bool copies)
{
    AcceleratorPlan out;
    if (!readNameOrder(plan.order, out))
        return std::nullopt;
    const SearchCondition* head = plan.conditions.isEmpty() ? nullptr : &plan.conditions.front();
    const auto* pattern = head ? std::get_if<Cond::Pattern>(head) : nullptr;
    const auto* regex = head ? std::get_if<Cond::Regex>(head) : nullptr;
    if (pattern && pattern->column == ItemColumn::name && pattern->match == Cond::Pattern::Match::likeFolded) {
        const std::optional<QString> literal = containedLiteral(pattern->pattern);
        out.shape = literal ? AcceleratorPlan::Shape::nameContains : AcceleratorPlan::Shape::namePattern;
        out.pattern = literal.value_or(pattern->pattern);
        if (!readConditions(plan.conditions.mid(1), copies, nullptr, out))
            return std::nullopt;
        return out;
    }
    if (regex && regex->column == ItemColumn::name) {
        if (!regex->caseless || !NameRegex::answers(regex->pattern))
            return std::nullopt;
        out.shape = AcceleratorPlan::Shape::nameRegex;
        out.pattern = regex->pattern;
        // Candidates filtered in rounds would ask the pattern again.
        if (!readConditions(plan.conditions.mid(1), copies, nullptr, out) || !out.rest.isEmpty())
            return std::nullopt;
        return out;
    }
    // The empty query, or filters alone. Every item is a candidate, more
    // than a statement per candidate pays for: only held filters answer.
    out.shape = AcceleratorPlan::Shape::everything;
    if (!readConditions(plan.conditions, copies, nullptr, out) || !out.rest.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<Groups> deviceWordGroups(const FullTextMatch& words, const AcceleratorPlan::Tokenize& tokenize)
{
    // A mark per item counts the groups it holds, in a byte.
    std::optional<Groups> groups = GroupReader{tokenize}(words);
    if (groups && groups->size() > 200)
        return std::nullopt;
    return groups;
}

QString AcceleratorPlan::restSQL(QList<SQLValue>& params) const
{
    QStringList sql;
    for (const SearchCondition& c : rest)
        sql << renderCondition(c, params);
    return sql.join(QStringLiteral(" AND "));
}

std::optional<AcceleratorPlan> AcceleratorPlan::read(const SearchPlan& plan, bool copies, const Tokenize& tokenize)
{
    if (plan.match)
        return readMatch(plan, copies, tokenize);
    if (!plan.conditions.isEmpty())
        if (const auto* head = std::get_if<Cond::WordsOrDevices>(&plan.conditions.front()))
            return readWordsOrDevices(*head, plan, copies, tokenize);
    return readNames(plan, copies);
}

std::optional<AcceleratorPlan> AcceleratorPlan::readFilters(const QList<SearchCondition>& conditions, bool copies)
{
    AcceleratorPlan out;
    if (!readConditions(conditions, copies, nullptr, out))
        return std::nullopt;
    return out;
}

ServedBy servedBy(const std::optional<AcceleratorPlan>& plan)
{
    if (!plan)
        return ServedBy::sql;
    return plan->rest.isEmpty() ? ServedBy::memory : ServedBy::filter;
}

} // namespace qm
