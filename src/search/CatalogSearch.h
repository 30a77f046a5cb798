#pragma once
// The search operations of the catalog: one page of a search request with
// its capped total, match counts, the typo expansions from the full-text
// vocabulary, the merge of meaning hits with word hits, content-index
// statistics and the numeric backfill of older catalogs. They sit beside
// CatalogStore rather than in it because they need the query language,
// which itself sits above the catalog. One per store, made next to it and
// kept as long as it: the tickets that decide which search may interrupt
// which live here.
//
// A search runs in the calling thread and sends each statement to the
// store's search queue, one at a time; statements built from the query are
// prepared outside the statement cache, which would otherwise grow with
// every differently shaped query. Meaning search is asked from the calling
// thread too. Calls block: call them from a worker (searchAsync and
// countMatchesAsync do), never from a body running on a catalog queue.
#include "SearchQueryBuilder.h"
#include "CatalogRow.h"
#include "SearchAccelerator.h"
#include "SearchOutcome.h"
#include "SearchRequest.h"
#include "SearchTickets.h"
#include "SemanticLookup.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <mutex>

namespace qm {

class CatalogStore;
class QueryNode;
class SQLiteConnection;
struct RegexBudget;

class CatalogSearch {
public:
    using SemanticScores = QHash<int64_t, float>;
    // Lower-case word -> its vocabulary alternatives, most widespread first.
    using Expansions = QHash<QString, QStringList>;

    struct Page {
        QList<CatalogRow> rows;
        int64_t total = 0;
        bool operator==(const Page&) const = default;
    };

    struct ContentIndexStats {
        int64_t indexed = 0;
        // Always 0: nothing estimates the eligible items yet.
        int64_t eligibleEstimate = 0;
        bool operator==(const ContentIndexStats&) const = default;
    };

    static constexpr int countCap = 100001;

    explicit CatalogSearch(CatalogStore& store, std::shared_ptr<SemanticLookup> semantic = nullptr);
    // Waits for the searches still running on its workers.
    ~CatalogSearch();
    CatalogSearch(const CatalogSearch&) = delete;
    CatalogSearch& operator=(const CatalogSearch&) = delete;

    CatalogStore& store() const { return store_; }
    // Replaces the meaning lookup for searches that start afterwards; null
    // means meaning search finds nothing.
    void setSemanticLookup(std::shared_ptr<SemanticLookup> semantic);
    // Pages and fallbacks the accelerator recognises are answered by it
    // once it is ready (and switched on); null, the default, means SQL
    // answers everything.
    void setAccelerator(std::shared_ptr<SearchAccelerator> accelerator);

    // One page of `request`. Raises a SearchError when the page, count or
    // candidate statement fails ("interrupted" when a newer search stopped
    // it); every other failure inside is absorbed.
    SearchOutcome search(const SearchRequest& request, int limit, int offset);
    // The same on a worker thread of this object.
    QFuture<SearchOutcome> searchAsync(const SearchRequest& request, int limit, int offset);

    // The page and its capped total: counted only when the page is full or
    // a later page is asked for, so a short first page costs no count.
    Page runBuilt(const BuiltQuery& built, int limit, int offset);

    // On the search queue; never interrupts anything. Raises the database
    // error when the vocabulary statement cannot be prepared; a scan cut
    // short gives what it found so far.
    Expansions fuzzyExpansions(const QStringList& words);
    static Expansions fuzzyExpansionsOn(SQLiteConnection& c, const QStringList& words);
    // The same from the accelerator's terms; nothing when it is not ready.
    static std::optional<Expansions> fuzzyExpansionsIn(const SearchAccelerator& accelerator, const QStringList& words);

    // Meaning terms become their words, searched anywhere or in the file contents.
    static QueryNode demoteSemanticTerms(const QueryNode& node);
    // The rows in the merged order of word relevance and meaning score.
    static QList<CatalogRow> hybridSort(const QList<CatalogRow>& rows, const SemanticScores& semanticScores,
                                        const QStringList& queryTerms);

    // The capped number of items `request` finds, counted on the browse
    // queue so that counts never wait behind, or interrupt, searches.
    int64_t countMatches(const SearchRequest& request);
    QFuture<int64_t> countMatchesAsync(const SearchRequest& request);

    QFuture<ContentIndexStats> contentIndexStats(const QString& device) const;

    // Fills the numeric columns of catalogs made before they existed, once.
    // Blocks; returns the number of items written.
    int64_t backfillNumericMetadata();

private:
    // What a search and a count of the same request share: the parsed
    // query, its typo expansions, and the meaning terms looked up (their
    // hits in `scores` and the environment) or, finding nothing, demoted to
    // words.
    struct PreparedQuery {
        SearchQuery query;
        CompileEnvironment env;
        QList<TextTerm> semanticTerms;
        SemanticScores scores;
    };
    // `ticket` 0 runs outside any search's ticket, as counts do.
    PreparedQuery prepare(const SearchRequest& request, uint64_t ticket);

    SearchOutcome runSearch(const SearchRequest& request, int limit, int offset);
    Page runBuilt(const BuiltQuery& built, int limit, int offset, uint64_t ticket);
    Expansions expansions(const QStringList& words, uint64_t ticket);
    QList<SemanticHit> semanticTopK(const QString& text, const std::optional<std::set<QString>>& devices, int k);
    template <class F>
    auto onSearchQueue(uint64_t ticket, F&& body);
    std::shared_ptr<SearchAccelerator> accelerator();
    // The ids of `ids` whose items row meets `where` (over `items i`), on
    // the search queue under `ticket`.
    QSet<int64_t> filterIDs(const QList<int64_t>& ids, const QString& where, const QList<SQLValue>& params,
                            uint64_t ticket);
    // The rows of `ids` in that order; ids no longer in the catalog are skipped.
    QList<CatalogRow> rowsOf(const QList<int64_t>& ids, uint64_t ticket);

    CatalogStore& store_;
    std::mutex semanticMutex_;
    std::shared_ptr<SemanticLookup> semantic_; // guarded by semanticMutex_
    std::shared_ptr<SearchAccelerator> accelerator_; // guarded by semanticMutex_
    SearchTickets tickets_;
    // The regular-expression budget of each search running, by its ticket
    // (RegexBudget.h); guarded by budgetsMutex_.
    std::mutex budgetsMutex_;
    QHash<uint64_t, std::shared_ptr<RegexBudget>> budgets_;
    std::shared_ptr<RegexBudget> budgetOf(uint64_t ticket);
    QThreadPool workers_;
};

} // namespace qm
