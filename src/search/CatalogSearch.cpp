// One search request from text to page: parse, typo expansion, meaning
// lookup, compilation, the page with its capped count, and the rows that
// meaning search or the substring fallback add to a first page.
#include "CatalogSearch.h"

#include "CatalogStore.h"
#include "JsonIDs.h"
#include "QueryParser.h"
#include "RegexBudget.h"
#include "SQLiteError.h"
#include "SearchError.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace qm {

namespace {

// Debug only: the database's own text of a failed search, SQL included.
Q_LOGGING_CATEGORY(lcSearch, "qm.search", QtInfoMsg)

constexpr int kExplicitHits = 400;  // meaning hits for meaning terms; candidates of the meaning-ranked path
constexpr int kOptionHits = 200;    // meaning hits for the meaning option
constexpr float kMinScore = 0.3f;
constexpr int kMostExtraRows = 60;
// The word hits the meaning option's merge ranks, whatever the page size:
// merging a page of five would give other first rows than a page of a
// hundred, since every row's rank in the merge depends on all the others.
constexpr int kMergedWordHits = 200;
constexpr int kFallbackPageMost = 39; // the most word hits that still fall back to substrings
constexpr int kFallbackRows = 300;

QList<CatalogRow> readRows(SQLiteConnection& c, const QString& sql, const QList<SQLValue>& params)
{
    QList<CatalogRow> rows;
    c.query(sql, params, [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); }, false);
    return rows;
}

QString countSQL(const BuiltQuery& b)
{
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") + b.from + QStringLiteral(" WHERE ") + b.whereSQL
        + QStringLiteral(" LIMIT ") + QString::number(CatalogSearch::countCap) + QLatin1Char(')');
}

// The count's text varies with the query's shape, so it stays out of the
// statement cache like the page.
int64_t countOn(SQLiteConnection& c, const BuiltQuery& b)
{
    int64_t n = 0;
    bool first = true;
    c.query(countSQL(b), b.params, [&](SQLiteConnection::Statement& r) {
        if (first)
            n = r.int64(0);
        first = false;
    }, false);
    return n;
}

QString plainTexts(const QList<TextTerm>& terms)
{
    QStringList parts;
    for (const TextTerm& t : terms)
        parts.append(t.plain());
    return parts.join(QLatin1Char(' '));
}

QStringList plainList(const QList<TextTerm>& terms)
{
    QStringList parts;
    for (const TextTerm& t : terms)
        parts.append(t.plain());
    return parts;
}

QString likeEscaped(const QString& word)
{
    QString out = word;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

// The request's filters, folder scope and extra condition without the
// query's words: what extra meaning rows and fallback rows must still meet.
BuiltQuery filtersOnly(const SearchQuery& query, const SearchRequest& request, const CompileEnvironment& env)
{
    SearchQuery bare = query;
    bare.root.reset();
    return SearchQueryBuilder::build(bare, request.filters, request.context, ResultSort::name, true, env,
                                     request.extraWhere, request.extraParams);
}

// The devices a request is limited to; none means all.
std::optional<std::set<QString>> requestDevices(const SearchRequest& request)
{
    if (request.filters.deviceIDs.empty())
        return std::nullopt;
    return request.filters.deviceIDs;
}

QSet<int64_t> idsOf(const QList<CatalogRow>& rows)
{
    QSet<int64_t> ids;
    ids.reserve(rows.size());
    for (const CatalogRow& r : rows)
        ids.insert(r.id);
    return ids;
}

} // namespace

CatalogSearch::CatalogSearch(CatalogStore& store, std::shared_ptr<SemanticLookup> semantic)
    : store_(store), semantic_(std::move(semantic))
{
    // A newer search must be able to start while older ones still wait for
    // the queue; the older ones end soon after, interrupted.
    workers_.setMaxThreadCount(4);
}

CatalogSearch::~CatalogSearch()
{
    workers_.waitForDone();
}

void CatalogSearch::setSemanticLookup(std::shared_ptr<SemanticLookup> semantic)
{
    std::lock_guard lock(semanticMutex_);
    semantic_ = std::move(semantic);
}

void CatalogSearch::setAccelerator(std::shared_ptr<SearchAccelerator> accelerator)
{
    std::lock_guard lock(semanticMutex_);
    accelerator_ = std::move(accelerator);
}

std::shared_ptr<SearchAccelerator> CatalogSearch::accelerator()
{
    std::lock_guard lock(semanticMutex_);
    return accelerator_;
}

QList<SemanticHit> CatalogSearch::semanticTopK(const QString& text, const std::optional<std::set<QString>>& devices,
                                               int k)
{
    std::shared_ptr<SemanticLookup> lookup;
    {
        std::lock_guard lock(semanticMutex_);
        lookup = semantic_;
    }
    if (!lookup)
        return {};
    return lookup->semanticTopK(text, devices, k, kMinScore);
}

std::shared_ptr<RegexBudget> CatalogSearch::budgetOf(uint64_t ticket)
{
    std::lock_guard lock(budgetsMutex_);
    return budgets_.value(ticket);
}

template <class F>
auto CatalogSearch::onSearchQueue(uint64_t ticket, F&& body)
{
    return store_.searchQ().sync([this, ticket, &body, budget = budgetOf(ticket)](SQLiteConnection& c) {
        SearchTickets::Running running(tickets_, ticket);
        // The search's statements share its regular-expression budget.
        const RegexBudget::Scope regexBudget(budget);
        return body(c);
    });
}

QList<CatalogRow> CatalogSearch::rowsOf(const QList<int64_t>& ids, uint64_t ticket)
{
    if (ids.isEmpty())
        return {};
    if (const std::shared_ptr<SearchAccelerator> accel = accelerator()) {
        tickets_.checkpoint(ticket);
        if (std::optional<QList<CatalogRow>> rows = accel->rows(ids, [&] { tickets_.checkpoint(ticket); }))
            return std::move(*rows);
    }
    const QString list = jsonIDs(ids);
    const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns
        + QStringLiteral(" FROM items i WHERE i.id IN (SELECT value FROM json_each(?))");
    const QList<CatalogRow> found = onSearchQueue(ticket, [&](SQLiteConnection& c) {
        tickets_.checkpoint(ticket);
        return readRows(c, sql, {list});
    });
    QHash<int64_t, qsizetype> at;
    for (qsizetype k = 0; k < found.size(); ++k)
        at.insert(found[k].id, k);
    QList<CatalogRow> rows;
    rows.reserve(ids.size());
    for (int64_t id : ids)
        if (const auto it = at.constFind(id); it != at.constEnd())
            rows.append(found[*it]);
    return rows;
}

QSet<int64_t> CatalogSearch::filterIDs(const QList<int64_t>& ids, const QString& where, const QList<SQLValue>& params,
                                       uint64_t ticket)
{
    QSet<int64_t> out;
    if (ids.isEmpty())
        return out;
    // In id order, so neighbouring lookups share the table's pages.
    QList<int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const QString list = jsonIDs(sorted);
    // CROSS JOIN keeps the candidates the outer loop, so each is one row
    // lookup by id whatever index the conditions could otherwise use. The
    // list's only column has a name no condition uses (json_each's own
    // include id, path and parent).
    const QString sql = QStringLiteral("SELECT i.id FROM (SELECT value AS candidate FROM json_each(?)) j "
                                       "CROSS JOIN items i ON i.id = j.candidate WHERE ")
        + where;
    QList<SQLValue> all;
    all.reserve(params.size() + 1);
    all.append(list);
    all.append(params);
    out.reserve(ids.size());
    onSearchQueue(ticket, [&](SQLiteConnection& c) {
        tickets_.checkpoint(ticket);
        c.query(sql, all, [&](SQLiteConnection::Statement& r) { out.insert(r.int64(0)); }, false);
        return 0;
    });
    return out;
}

CatalogSearch::Expansions CatalogSearch::fuzzyExpansions(const QStringList& words)
{
    return expansions(words, 0);
}

CatalogSearch::Expansions CatalogSearch::expansions(const QStringList& words, uint64_t ticket)
{
    if (words.isEmpty())
        return {};
    if (const std::shared_ptr<SearchAccelerator> accel = accelerator())
        if (std::optional<Expansions> fromIndex = fuzzyExpansionsIn(*accel, words))
            return std::move(*fromIndex);
    return onSearchQueue(ticket, [&](SQLiteConnection& c) {
        if (tickets_.superseded(ticket))
            return Expansions();
        return fuzzyExpansionsOn(c, words);
    });
}

CatalogSearch::Page CatalogSearch::runBuilt(const BuiltQuery& built, int limit, int offset)
{
    return runBuilt(built, limit, offset, tickets_.take());
}

CatalogSearch::Page CatalogSearch::runBuilt(const BuiltQuery& built, int limit, int offset, uint64_t ticket)
{
    if (const std::shared_ptr<SearchAccelerator> accel = accelerator()) {
        // The filter runs as the page query would: it may stop an older
        // search's statement, and a newer search may stop it.
        auto filter = [&](const QList<int64_t>& ids, const QString& where, const QList<SQLValue>& params) {
            tickets_.enterPage(ticket, store_.searchQ());
            return filterIDs(ids, where, params, ticket);
        };
        auto counter = [&](const BuiltQuery& statement) {
            tickets_.enterPage(ticket, store_.searchQ());
            return onSearchQueue(ticket, [&](SQLiteConnection& c) {
                tickets_.checkpoint(ticket);
                return countOn(c, statement);
            });
        };
        auto checkpoint = [&] { tickets_.checkpoint(ticket); };
        if (const std::optional<SearchAccelerator::Page> fast =
                accel->page(built, limit, offset, filter, counter, checkpoint)) {
            tickets_.enterPage(ticket, store_.searchQ());
            Page out;
            out.rows = rowsOf(fast->ids, ticket);
            out.total = fast->total;
            // One loaded from a file does not follow changes: rows read after
            // the catalog moved on may not be the page it gave.
            if (accel->isReady())
                return out;
        }
    }
    const BuiltQuery::Page page = built.pageSQL(limit, offset);
    tickets_.enterPage(ticket, store_.searchQ());
    return onSearchQueue(ticket, [&](SQLiteConnection& c) {
        tickets_.checkpoint(ticket);
        Page out;
        out.rows = readRows(c, page.sql, page.params);
        out.total = int64_t(offset) + out.rows.size();
        if (out.rows.size() >= limit || offset > 0) {
            tickets_.checkpoint(ticket);
            out.total = countOn(c, built);
        }
        return out;
    });
}

CatalogSearch::PreparedQuery CatalogSearch::prepare(const SearchRequest& request, uint64_t ticket)
{
    PreparedQuery p;
    p.query = QueryParser::parse(request.text, request.options, request.now, request.calendar);
    p.env.calendar = request.calendar;
    p.env.now = request.now;

    if (const QStringList words = SearchQueryBuilder::fuzzyTokens(p.query); !words.isEmpty()) {
        try {
            p.env.fuzzy = expansions(words, ticket);
        } catch (const std::exception&) {
            // Without alternatives the words are searched as typed.
        }
    }

    p.semanticTerms = p.query.semanticTerms();
    if (!p.semanticTerms.isEmpty()) {
        const QList<SemanticHit> hits = semanticTopK(plainTexts(p.semanticTerms), requestDevices(request), kExplicitHits);
        if (!hits.isEmpty()) {
            QList<qint64> ids;
            for (const SemanticHit& h : hits) {
                ids.append(h.id);
                p.scores.insert(h.id, h.score);
            }
            p.env.semanticIDs = ids;
        } else if (p.query.root) {
            p.query.root = demoteSemanticTerms(*p.query.root);
        }
    }
    return p;
}

SearchOutcome CatalogSearch::search(const SearchRequest& request, int limit, int offset)
{
    try {
        return runSearch(request, limit, offset);
    } catch (const SQLiteError& e) {
        if (e.isInterrupt())
            throw SearchError(SearchError::interrupted);
        qCDebug(lcSearch) << "search" << request.text << "failed:" << e.message();
        throw SearchError(SearchError::failed);
    }
}

SearchOutcome CatalogSearch::runSearch(const SearchRequest& request, int limit, int offset)
{
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ticket = tickets_.take();
    const auto budget = std::make_shared<RegexBudget>();
    {
        std::lock_guard lock(budgetsMutex_);
        budgets_.insert(ticket, budget);
    }
    const std::shared_ptr<void> forget(nullptr, [this, ticket](void*) {
        std::lock_guard lock(budgetsMutex_);
        budgets_.remove(ticket);
    });

    SearchOutcome out;
    PreparedQuery prepared = prepare(request, ticket);
    SearchQuery& query = prepared.query;
    const CompileEnvironment& env = prepared.env;
    const QList<TextTerm>& semanticTerms = prepared.semanticTerms;
    SemanticScores& scores = prepared.scores;
    if (semanticTerms.isEmpty() && request.options.semantic && request.sort == ResultSort::relevance && query.root) {
        const QList<TextTerm> positive = query.root->positiveTerms();
        if (!positive.isEmpty())
            for (const SemanticHit& h : semanticTopK(plainTexts(positive), requestDevices(request), kOptionHits))
                scores.insert(h.id, h.score);
    }

    const BuiltQuery built = SearchQueryBuilder::build(query, request.filters, request.context, request.sort,
                                                       request.ascending, env, request.extraWhere,
                                                       request.extraParams);
    auto finish = [&] {
        out.query = query;
        // Names the pattern had no time for: the rows found are all that is
        // known, and the count may have come after the budget was gone.
        out.untestedNames = budget->untested();
        if (out.untestedNames > 0)
            out.total = std::max<int64_t>(out.total, int64_t(offset) + out.rows.size());
        out.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out;
    };

    if (!semanticTerms.isEmpty() && !scores.isEmpty() && request.sort == ResultSort::relevance) {
        // Ranked by meaning: the merged order of the best candidates, paged
        // in memory; every page fetches and merges them again.
        const BuiltQuery::Page candidates = built.pageSQL(kExplicitHits, 0);
        const QList<CatalogRow> rows = onSearchQueue(ticket, [&](SQLiteConnection& c) {
            tickets_.checkpoint(ticket);
            return readRows(c, candidates.sql, candidates.params);
        });
        const QList<CatalogRow> merged = hybridSort(rows, scores, plainList(semanticTerms));
        out.rows = merged.mid(std::min<qsizetype>(offset, merged.size()), limit);
        out.total = merged.size();
        out.semanticMatches = merged.size();
        out.nextOffset = int64_t(offset) + out.rows.size();
        out.pageTotal = merged.size();
        return finish();
    }

    const bool mergesMeaning = offset == 0 && !scores.isEmpty() && request.sort == ResultSort::relevance;
    const Page page = runBuilt(built, mergesMeaning ? std::max(limit, kMergedWordHits) : limit, offset, ticket);
    out.rows = page.rows;
    out.total = page.total;
    out.nextOffset = int64_t(offset) + page.rows.size();
    out.pageTotal = page.total;
    if (offset != 0)
        return finish();

    if (mergesMeaning) {
        const QStringList terms = plainList(query.root ? query.root->positiveTerms() : QList<TextTerm>());
        const QSet<int64_t> onPage = idsOf(page.rows);
        QList<std::pair<int64_t, float>> missing;
        for (auto it = scores.constBegin(); it != scores.constEnd(); ++it)
            if (!onPage.contains(it.key()))
                missing.append({it.key(), it.value()});
        // Equal scores are common (names alike embed alike); the id settles
        // them, so that the same hits are taken in the same order each time.
        std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        QList<CatalogRow> extra;
        if (!missing.isEmpty()) {
            QStringList ids;
            for (qsizetype k = 0; k < missing.size() && k < kMostExtraRows; ++k)
                ids.append(QString::number(missing[k].first));
            const BuiltQuery bare = filtersOnly(query, request, env);
            const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns
                + QStringLiteral(" FROM items i WHERE ") + bare.whereSQL
                + QStringLiteral(" AND i.id IN (SELECT value FROM json_each(?)) LIMIT ")
                + QString::number(kMostExtraRows);
            QList<SQLValue> params = bare.params;
            params.append(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
            try {
                extra = onSearchQueue(ticket, [&](SQLiteConnection& c) {
                    tickets_.checkpoint(ticket);
                    return readRows(c, sql, params);
                });
            } catch (const std::exception&) {
                extra.clear();
            }
            // The statement gives them in no defined order; the merge breaks
            // ties by position, so they go in the order they were asked for.
            QHash<int64_t, qsizetype> rank;
            for (qsizetype k = 0; k < ids.size(); ++k)
                rank.insert(missing[k].first, k);
            std::sort(extra.begin(), extra.end(),
                      [&](const CatalogRow& a, const CatalogRow& b) { return rank.value(a.id) < rank.value(b.id); });
        }
        // The merged order of the first word hits and the meaning hits
        // decides which rows make the page, the same for every page size;
        // word hits past those follow in their own order. The page never
        // holds more than was asked for.
        const QList<CatalogRow> merged =
            hybridSort(page.rows.mid(0, kMergedWordHits) + extra, scores, terms) + page.rows.mid(kMergedWordHits);
        out.rows = merged.mid(0, limit);
        // The next page goes on after the word hits this one showed: those the
        // merge pushed off it come next.
        const QSet<int64_t> shown = idsOf(out.rows);
        int64_t wordHitsShown = 0;
        for (const CatalogRow& row : page.rows)
            wordHitsShown += shown.contains(row.id) ? 1 : 0;
        out.nextOffset = int64_t(offset) + wordHitsShown;
        out.total = page.total + extra.size();
        out.semanticMatches = scores.size();
        return finish();
    }

    // Plain words that found very little: add items whose names merely
    // contain them. Matching case, accents or typos would make a
    // case-insensitive substring match wrong, so those never fall back.
    // Whether it runs depends on how many items the words found, never on
    // how many rows the page may hold, so the total is the same whatever the
    // limit: the word hits plus the new names. The page is then filled up to
    // the limit.
    const SearchOptions& options = query.options;
    if (page.total <= kFallbackPageMost && !built.fallbackTerms.isEmpty() && !options.fuzzy && !options.matchCase
        && !options.diacriticSensitive) {
        const BuiltQuery bare = filtersOnly(query, request, env);
        QStringList conditions;
        QList<SQLValue> params = bare.params;
        for (const QString& word : built.fallbackTerms) {
            conditions.append(QStringLiteral("i.name LIKE ? ESCAPE '\\'"));
            params.append(QLatin1Char('%') + likeEscaped(word) + QLatin1Char('%'));
        }
        // The id settles names that compare equal, so the same rows come
        // back in the same order every time.
        const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns
            + QStringLiteral(" FROM items i WHERE ") + bare.whereSQL + QStringLiteral(" AND ")
            + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY i.name COLLATE NOCASE, i.id LIMIT ")
            + QString::number(kFallbackRows);
        try {
            const std::shared_ptr<SearchAccelerator> accel = accelerator();
            auto filter = [&](const QList<int64_t>& ids, const QString& where, const QList<SQLValue>& params) {
                return filterIDs(ids, where, params, ticket);
            };
            std::optional<QList<int64_t>> fastIDs =
                accel ? accel->fallback(bare, built.fallbackTerms, kFallbackRows, filter) : std::nullopt;
            // Every word hit is left out of the new names, also those a small
            // limit kept off the page.
            const QSet<int64_t> onPage = page.rows.size() < page.total
                                             ? idsOf(runBuilt(built, kFallbackPageMost, 0, ticket).rows)
                                             : idsOf(page.rows);
            QList<CatalogRow> added;
            int64_t fresh = 0;
            if (fastIDs) {
                // Only the rows that go on the page are read.
                QList<int64_t> wanted;
                for (int64_t id : *fastIDs) {
                    if (onPage.contains(id))
                        continue;
                    ++fresh;
                    if (page.rows.size() + wanted.size() < limit)
                        wanted.append(id);
                }
                added = rowsOf(wanted, ticket);
            }
            // One loaded from a file may have moved out of date while the
            // rows were read: then SQL gives them.
            if (fastIDs && !accel->isReady()) {
                fresh = 0;
                added.clear();
                fastIDs.reset();
            }
            if (!fastIDs) {
                const QList<CatalogRow> found = onSearchQueue(ticket, [&](SQLiteConnection& c) {
                    tickets_.checkpoint(ticket);
                    return readRows(c, sql, params);
                });
                for (const CatalogRow& r : found) {
                    if (onPage.contains(r.id))
                        continue;
                    ++fresh;
                    if (page.rows.size() + added.size() < limit)
                        added.append(r);
                }
            }
            out.rows = page.rows + added;
            out.total = page.total + fresh;
            out.usedSubstringFallback = fresh > 0;
        } catch (const std::exception&) {
            // The page as it came.
        }
    }
    return finish();
}

QFuture<SearchOutcome> CatalogSearch::searchAsync(const SearchRequest& request, int limit, int offset)
{
    auto promise = std::make_shared<QPromise<SearchOutcome>>();
    QFuture<SearchOutcome> future = promise->future();
    promise->start();
    workers_.start([this, promise, request, limit, offset] {
        try {
            promise->addResult(search(request, limit, offset));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace qm
