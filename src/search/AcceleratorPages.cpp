// Page assembly: the index query a search's plan reads as (AcceleratorPlan),
// run for the page's first hits; the candidates filtered by SQL when the
// plan leaves conditions to it; the page and its capped total as runBuilt
// gives them; and the substring fallback's names.
#include "SearchAccelerator.h"

#include "AcceleratorNames.h"
#include "AcceleratorPlan.h"
#include "FullTextTokenizer.h"

#include <QSet>

#include <algorithm>

namespace qm {

namespace {

// Filtered fallbacks take candidates in growing rounds from this many,
// since the first few usually give the rows wanted.
constexpr size_t kFirstFilterChunk = 1000;

// The page of `found` and its total: a short first page is its own total,
// otherwise the count (as runBuilt).
SearchAccelerator::Page pageOf(const std::vector<int64_t>& found, int64_t count, int limit, int offset)
{
    SearchAccelerator::Page out;
    const size_t end = std::min(found.size(), size_t(offset) + size_t(limit));
    for (size_t k = size_t(offset); k < end; ++k)
        out.ids.append(found[k]);
    out.total = (out.ids.size() >= limit || offset > 0) ? count : int64_t(offset) + out.ids.size();
    return out;
}

enum class Rounds { enough, allSeen, unsure };

// Candidates taken from `query` in growing rounds (usually one: the first
// few usually give the rows wanted), at most `candidatesMost`, each round's
// new ones filtered by SQL and those that pass appended to `passed`, until
// `need` passed (enough), every candidate was seen (allSeen), or the
// candidates changed in between or those beyond the most might still pass
// (unsure).
Rounds filterInRounds(const std::function<AcceleratorIndex::Hits(size_t)>& query, size_t need, size_t candidatesMost,
                      const SearchAccelerator::Filter& filter, const QString& where, const QList<SQLValue>& params,
                      std::vector<int64_t>& passed)
{
    std::vector<int64_t> seen;
    for (size_t wanted = std::max(need * 4, kFirstFilterChunk);; wanted *= 4) {
        wanted = std::min(wanted, candidatesMost);
        const AcceleratorIndex::Hits hits = query(wanted);
        // A write in between may have changed the candidates filtered so far.
        if (hits.unanswered || hits.ids.size() < seen.size()
            || !std::equal(seen.begin(), seen.end(), hits.ids.begin()))
            return Rounds::unsure;
        const QList<int64_t> part(hits.ids.begin() + qsizetype(seen.size()), hits.ids.end());
        const QSet<int64_t> pass = filter(part, where, params);
        for (int64_t id : part)
            if (pass.contains(id))
                passed.push_back(id);
        seen = hits.ids;
        if (passed.size() >= need)
            return Rounds::enough;
        if (size_t(hits.count) <= seen.size())
            return Rounds::allSeen;
        if (wanted >= candidatesMost)
            return Rounds::unsure;
    }
}

} // namespace

std::optional<AcceleratorPlan> SearchAccelerator::readPlan(const SearchPlan& plan) const
{
    // A change before the query runs takes the trust in the copy flags
    // away again; the query then answers nothing (Hits::unanswered).
    const bool copies = copiesKnown();
    return AcceleratorPlan::read(plan, copies, [this](const QString& text, std::string& first) {
        int tokens = 0;
        std::lock_guard lock(queryTokenizerLock_);
        queryTokenizer_->tokenize(text.toUtf8(), [&](std::string_view t) {
            if (++tokens == 1)
                first = std::string(t);
        });
        return tokens;
    });
}

ServedBy SearchAccelerator::servedBy(const BuiltQuery& built) const
{
    return qm::servedBy(readPlan(built.plan));
}

SearchAccelerator::Query SearchAccelerator::wordQuery(const AcceleratorPlan& plan) const
{
    const AcceleratorIndex::ItemFilter* columns = plan.columns ? &*plan.columns : nullptr;
    switch (plan.shape) {
    case AcceleratorPlan::Shape::words:
        return [this, &plan, columns](size_t most) {
            std::shared_lock read(indexLock_);
            return index_->anyWords(plan.groups, plan.skipRemoved, plan.order, plan.rankTerm, most, columns);
        };
    case AcceleratorPlan::Shape::wordsOrDevices:
        return [this, &plan, columns](size_t most) {
            std::shared_lock read(indexLock_);
            return index_->wordsOrDevices(plan.groups, plan.devices, plan.skipRemoved,
                                          plan.tierTerm ? &*plan.tierTerm : nullptr, plan.descending(), most, columns);
        };
    default: return {};
    }
}

SearchAccelerator::Query SearchAccelerator::nameQuery(const AcceleratorPlan& plan,
                                                      const std::shared_ptr<NameRegex>& regex) const
{
    const AcceleratorIndex::ItemFilter* columns = plan.columns ? &*plan.columns : nullptr;
    switch (plan.shape) {
    case AcceleratorPlan::Shape::nameContains:
        return [this, &plan, columns, needle = AcceleratorIndex::lowerASCII(plan.pattern)](size_t most) {
            std::shared_lock read(indexLock_);
            return index_->names({needle}, true, plan.skipRemoved, plan.descending(), most, columns);
        };
    case AcceleratorPlan::Shape::namePattern: {
        // Any other pattern (a glob's "?" and "*" in a name): its literal
        // runs drive the scan over the names, and each name holding them
        // all is matched against the whole pattern.
        auto like = std::make_shared<const LikePattern>(plan.pattern);
        return [this, &plan, columns, like](size_t most) {
            const AcceleratorIndex::NameTest test = [&](size_t, uint32_t, std::string_view name, bool) {
                return like->matches(name) ? 0 : -1;
            };
            std::shared_lock read(indexLock_);
            return index_->names(like->literalRuns(), true, plan.skipRemoved, plan.descending(), most, columns, &test);
        };
    }
    case AcceleratorPlan::Shape::nameRegex:
        return [this, &plan, columns, regex](size_t most) {
            const AcceleratorIndex::NameTest test = [&](size_t slot, uint32_t, std::string_view plain, bool printable) {
                return regex->matches(slot, plain, printable) ? 0 : -1;
            };
            // The literal drives the scan over the printable names; every
            // other name is tested whole.
            std::shared_lock read(indexLock_);
            return index_->names({regex->printableLiteral()}, false, plan.skipRemoved, plan.descending(), most,
                                 columns, &test, true);
        };
    case AcceleratorPlan::Shape::everything:
        return [this, &plan, columns](size_t most) {
            std::shared_lock read(indexLock_);
            return index_->names({}, false, plan.skipRemoved, plan.descending(), most, columns);
        };
    default: return {};
    }
}

std::optional<SearchAccelerator::Page>
SearchAccelerator::manyCandidates(const BuiltQuery& built, const Query& query, const QString& where,
                                  const QList<SQLValue>& params, int limit, int offset, const Filter& filter,
                                  const Counter& counter) const
{
    // Too many candidates to filter them all for the total. The page is
    // the first candidates that pass, in the index's order, taken in
    // growing rounds (usually one); the total is SQL's own count, which
    // costs far less than its page (no ranking, no order).
    const size_t need = size_t(offset) + size_t(limit);
    std::vector<int64_t> found;
    // Short of the page: the rest might pass, or too close to call.
    if (filterInRounds(query, need, filterCandidatesMost.load(), filter, where, params, found) != Rounds::enough)
        return std::nullopt;
    Page out;
    for (size_t k = size_t(offset); k < need; ++k)
        out.ids.append(found[k]);
    // The same rows counted (the full-text match drives, as the builder
    // writes every statement with words).
    out.total = counter(built);
    return out;
}

std::optional<SearchAccelerator::Page>
SearchAccelerator::filteredPage(const BuiltQuery& built, const AcceleratorPlan& plan, const Query& query,
                                AcceleratorIndex::Hits hits, int limit, int offset, const Filter& filter,
                                const Counter& counter) const
{
    QList<SQLValue> params;
    const QString where = plan.restSQL(params);
    // The total counts the candidates that pass, so every candidate is
    // needed; the first pass, for the page alone, says how many there are
    // at little cost.
    if (size_t(hits.count) > hits.ids.size()) {
        if (size_t(hits.count) > filterCandidatesMost.load())
            return counter ? manyCandidates(built, query, where, params, limit, offset, filter, counter)
                           : std::nullopt;
        hits = query(size_t(hits.count));
        if (size_t(hits.count) > hits.ids.size() || hits.unanswered)
            return std::nullopt; // grown since: too close to call
    }
    const QSet<int64_t> pass = filter(QList<int64_t>(hits.ids.begin(), hits.ids.end()), where, params);
    std::vector<int64_t> found;
    for (int64_t id : hits.ids)
        if (pass.contains(id))
            found.push_back(id);
    return pageOf(found, std::min<int64_t>(int64_t(found.size()), AcceleratorIndex::countCap), limit, offset);
}

std::optional<SearchAccelerator::Page> SearchAccelerator::page(const BuiltQuery& built, int limit, int offset,
                                                               const Filter& filter, const Counter& counter,
                                                               const std::function<void()>& checkpoint) const
{
    if (limit <= 0 || offset < 0 || !isReady())
        return std::nullopt;
    const std::optional<AcceleratorPlan> plan = readPlan(built.plan);
    if (!plan || (!plan->rest.isEmpty() && !filter))
        return std::nullopt;
    const size_t most = size_t(offset) + size_t(limit);
    if (plan->shape == AcceleratorPlan::Shape::phrases) {
        std::optional<AcceleratorIndex::Hits> hits = fullTextHits(*plan, most, checkpoint);
        if (!hits || hits->unanswered)
            return std::nullopt;
        return pageOf(hits->ids, hits->count, limit, offset);
    }
    std::shared_ptr<NameRegex> regex;
    if (plan->shape == AcceleratorPlan::Shape::nameRegex && !(regex = NameRegex::make(plan->pattern)))
        return std::nullopt;
    Query query = wordQuery(*plan);
    if (!query)
        query = nameQuery(*plan, regex);
    AcceleratorIndex::Hits hits = query(most);
    if ((regex && regex->gaveUp()) || hits.unanswered)
        return std::nullopt;
    if (!plan->rest.isEmpty())
        return filteredPage(built, *plan, query, std::move(hits), limit, offset, filter, counter);
    return pageOf(hits.ids, hits.count, limit, offset);
}

std::optional<QList<int64_t>> SearchAccelerator::fallback(const BuiltQuery& filters, const QStringList& words,
                                                          int most, const Filter& filter) const
{
    if (words.isEmpty() || most <= 0 || !isReady() || filters.plan.match)
        return std::nullopt;
    const std::optional<AcceleratorPlan> plan = AcceleratorPlan::readFilters(filters.plan.conditions, copiesKnown());
    if (!plan || (!plan->rest.isEmpty() && !filter))
        return std::nullopt;
    std::vector<std::string> needles;
    for (const QString& w : words)
        needles.push_back(AcceleratorIndex::lowerASCII(w));
    auto query = [&](size_t n) {
        std::shared_lock read(indexLock_);
        return index_->names(needles, false, plan->skipRemoved, false, n, plan->columns ? &*plan->columns : nullptr);
    };
    if (plan->rest.isEmpty()) {
        const AcceleratorIndex::Hits hits = query(size_t(most));
        if (hits.unanswered)
            return std::nullopt;
        return QList<int64_t>(hits.ids.begin(), hits.ids.end());
    }
    QList<SQLValue> params;
    const QString where = plan->restSQL(params);
    // The first `most` candidates that pass, in name order, or all that
    // pass when fewer do.
    std::vector<int64_t> passed;
    if (filterInRounds(query, size_t(most), filterCandidatesMost.load(), filter, where, params, passed)
        == Rounds::unsure)
        return std::nullopt;
    passed.resize(std::min(passed.size(), size_t(most)));
    return QList<int64_t>(passed.begin(), passed.end());
}

} // namespace qm
