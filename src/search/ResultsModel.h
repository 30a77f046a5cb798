#pragma once
// The observable list of search results that a results pane drives: the
// search view, recent items and smart folders. A change of what is searched
// for starts a run, optionally after a 90 ms pause so that typing searches
// once per pause; every run draws a new generation number, and an answer
// (of a run or of a further page) is applied only while its generation is
// still the newest, so a slow older search can never overwrite a newer one.
// Errors of statements that a newer search interrupted are never shown.
//
// Further pages follow the page query's own rows: meaning-only rows or
// substring-fallback rows that came with the first page never shift the
// offset of the next page, and whether there is a next page is judged
// against the page query's total.
//
// Main thread only. The searches run elsewhere (SearchHost::search); their
// answers come back through queued continuations bound to this object, so
// nothing arrives once it is gone.
#include "CatalogRow.h"
#include "ResultSort.h"
#include "SQLValue.h"
#include "SearchFilters.h"
#include "SearchHighlighter.h"
#include "SearchOutcome.h"
#include "SearchQuery.h"
#include "SearchRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace qm {

class SearchHost;

// The flavour of list a results model serves: plain search results, or
// recently added files (newest first unless another ordering is chosen).
enum class ResultsScope { search, recents };

// The column a results table sorts by, as its sort descriptors name it.
enum class RowSortKey { name, size, modifiedDate, path, kindName, deviceID, volumeID, other };

struct RowSortDescriptor {
    RowSortKey key = RowSortKey::name;
    bool forward = true;
    bool operator==(const RowSortDescriptor&) const = default;
};

class ResultsModel : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 1000;
    static constexpr int debounceMs = 90;

    explicit ResultsModel(QObject* parent = nullptr);

    const QList<CatalogRow>& rows() const { return rows_; }
    int64_t total() const { return total_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    ResultSort sort() const { return sort_; }
    bool ascending() const { return ascending_; }
    const std::optional<SearchQuery>& query() const { return query_; }
    double elapsed() const { return elapsed_; }
    bool usedSubstringFallback() const { return usedSubstringFallback_; }
    const QList<SearchHighlighter::Pattern>& patterns() const { return patterns_; }
    uint64_t generation() const { return generation_; }
    const std::optional<SearchRequest>& lastRequest() const { return lastRequest_; }
    // Whether loadMore has a further page to ask for.
    bool hasMore() const { return lastRequest_ && nextOffset_ < pageTotal_; }

    // The sort menu assigns the ordering directly, then runs again.
    void setSort(ResultSort sort, bool ascending);
    // When there is nothing to search, a view empties the list without a
    // run; an answer still on its way is dropped.
    void clear();

    // Returns at once; the search goes on after the pause (when `debounce`)
    // or on the next turn of the event loop. A run started meanwhile
    // replaces this one before it searches. `host` must outlive the model.
    void run(SearchHost& host, const QString& text, const SearchFilters& filters, ResultsScope scope,
             const std::optional<QString>& extraWhere = std::nullopt, const QList<SQLValue>& extraParams = {},
             bool useFolderScope = true, bool debounce = true);

    // Asks for the next page of the latest run; nothing while a run waits
    // for its pause or is in flight, while a page load is in flight, or
    // when every page is loaded.
    void loadMore(SearchHost& host);

    // Only the first descriptor counts; an empty list means relevance,
    // ascending. Does not run: the caller runs again afterwards.
    void applySort(const QList<RowSortDescriptor>& descriptors);

    // Ids are unique, and paging stays within the page query's total.
    bool isConsistent() const;

signals:
    // Emitted once per update that changed an observed value.
    void changed();

private:
    struct RunArgs {
        SearchHost* host = nullptr;
        QString text;
        SearchFilters filters;
        ResultsScope scope = ResultsScope::search;
        std::optional<QString> extraWhere;
        QList<SQLValue> extraParams;
        bool useFolderScope = true;
    };

    void execute(const RunArgs& args, uint64_t generation);
    void applyOutcome(const SearchOutcome& outcome, uint64_t generation);
    void applyFailure(const QString& description, uint64_t generation);
    void applyPage(const SearchOutcome& outcome, uint64_t generation);
    void applyPageFailure(const QString& description, uint64_t generation);

    template <class T>
    void assign(T& field, const T& value);
    void notify();

    QList<CatalogRow> rows_;
    int64_t total_ = 0;
    bool isLoading_ = false;
    std::optional<QString> errorMessage_;
    ResultSort sort_ = ResultSort::relevance;
    bool ascending_ = true;
    std::optional<SearchQuery> query_;
    double elapsed_ = 0;
    bool usedSubstringFallback_ = false;
    QList<SearchHighlighter::Pattern> patterns_;

    uint64_t generation_ = 0;
    // Times the current run was given up for another view's search.
    static constexpr int maxInterruptedRuns = 20;
    int interruptedRuns_ = 0;
    std::optional<SearchRequest> lastRequest_;
    int64_t nextOffset_ = 0;
    int64_t pageTotal_ = 0;

    // The latest run waiting for its pause to end.
    QTimer pending_;
    RunArgs pendingArgs_;
    uint64_t pendingGeneration_ = 0;

    bool dirty_ = false;
};

} // namespace qm
