#include "ResultsModel.h"

#include "SQLiteError.h"
#include "SearchHost.h"
#include "SearchQueryBuilder.h"
#include "WhileAlive.h"

#include <QFuture>
#include <QSet>

#include <exception>

namespace qm {

namespace {

QString describe(const std::exception& e)
{
    if (const auto* sql = dynamic_cast<const SQLiteError*>(&e))
        return sql->description();
    return QString::fromUtf8(e.what());
}

bool isInterruption(const QString& description)
{
    return description.contains(QLatin1String("interrupted"));
}

} // namespace

ResultsModel::ResultsModel(QObject* parent) : QObject(parent)
{
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, [this] { execute(pendingArgs_, pendingGeneration_); });
}

template <class T>
void ResultsModel::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    dirty_ = true;
}

void ResultsModel::notify()
{
    if (dirty_) {
        dirty_ = false;
        emit changed();
    }
}

void ResultsModel::setSort(ResultSort sort, bool ascending)
{
    assign(sort_, sort);
    assign(ascending_, ascending);
    notify();
}

void ResultsModel::clear()
{
    // A run still in flight searched for what is no longer asked for: its
    // answer must not bring the rows back.
    pending_.stop();
    ++generation_;
    assign(isLoading_, false);
    assign(rows_, QList<CatalogRow>());
    assign(total_, int64_t(0));
    assign(query_, std::optional<SearchQuery>());
    nextOffset_ = 0;
    pageTotal_ = 0;
    notify();
}

void ResultsModel::run(SearchHost& host, const QString& text, const SearchFilters& filters, ResultsScope scope,
                       const std::optional<QString>& extraWhere, const QList<SQLValue>& extraParams,
                       bool useFolderScope, bool debounce)
{
    // A run still waiting for its pause is replaced; one whose search is
    // already under way goes on and its answer is dropped by generation.
    pending_.stop();
    ++generation_;
    interruptedRuns_ = 0;
    pendingGeneration_ = generation_;
    pendingArgs_ = RunArgs{&host, text, filters, scope, extraWhere, extraParams, useFolderScope};
    pending_.start(debounce ? debounceMs : 0);
    // Loading from the start of the pause: until the answer comes, nothing
    // said about the rows held (no results, the last run's timing) is true.
    if (!isLoading_) {
        assign(isLoading_, true);
        notify();
    }
}

void ResultsModel::execute(const RunArgs& args, uint64_t generation)
{
    SearchHost& host = *args.host;
    ResultSort sort = sort_;
    bool ascending = ascending_;
    std::optional<QString> extra = args.extraWhere;
    if (args.scope == ResultsScope::recents) {
        extra = extra && !extra->isEmpty() ? QStringLiteral("i.is_dir=0 AND ") + *extra : QStringLiteral("i.is_dir=0");
        if (sort == ResultSort::relevance) {
            sort = ResultSort::added;
            ascending = false;
        }
    }

    SearchRequest request;
    request.text = host.interpretSearchText(args.text);
    request.options = host.searchOptions();
    request.filters = args.filters;
    request.sort = sort;
    request.ascending = ascending;
    request.context = host.searchContext();
    request.calendar = host.calendar();
    request.now = host.now();

    QStringList conditions;
    QList<SQLValue> params = args.extraParams;
    if (extra && !extra->isEmpty())
        conditions.append(*extra);
    if (args.useFolderScope) {
        if (const auto folder = host.searchFolderScope()) {
            const Frag::Part scope = SearchQueryBuilder::folderScope(folder->deviceID, folder->path);
            conditions.append(scope.sql);
            params.append(scope.params);
        }
    }
    if (!conditions.isEmpty())
        request.extraWhere = conditions.join(QStringLiteral(" AND "));
    request.extraParams = params;

    lastRequest_ = request;
    assign(isLoading_, true);
    assign(errorMessage_, std::optional<QString>());
    notify();

    QFuture<SearchOutcome> future = host.search(request, pageSize, 0);
    future
        .then(appContext(),
            whileAlive(this, [this, generation](const SearchOutcome& outcome) { applyOutcome(outcome, generation); }))
        .onFailed(appContext(),
            whileAlive(this, [this, generation](const std::exception& e) { applyFailure(describe(e), generation); }))
        .onFailed(appContext(),
            whileAlive(this, [this, generation] { applyFailure(QStringLiteral("Search failed"), generation); }));
}

void ResultsModel::applyOutcome(const SearchOutcome& outcome, uint64_t generation)
{
    if (generation != generation_)
        return;
    assign(rows_, outcome.rows);
    assign(total_, outcome.total);
    assign(query_, std::optional<SearchQuery>(outcome.query));
    assign(elapsed_, outcome.elapsed);
    assign(usedSubstringFallback_, outcome.usedSubstringFallback);
    assign(patterns_, SearchHighlighter::patterns(outcome.query));
    assign(isLoading_, false);
    nextOffset_ = outcome.nextOffset;
    pageTotal_ = outcome.pageTotal;
    notify();
}

void ResultsModel::applyFailure(const QString& description, uint64_t generation)
{
    if (generation != generation_)
        return;
    // Given up because another view's search started on the same
    // connection: this run is still the one wanted, so it runs again after
    // the pause (by then the other has its answer) instead of loading for
    // ever.
    if (isInterruption(description) && interruptedRuns_ < maxInterruptedRuns) {
        ++interruptedRuns_;
        pending_.start(debounceMs);
        return;
    }
    assign(errorMessage_, std::optional<QString>(description));
    assign(rows_, QList<CatalogRow>());
    assign(total_, int64_t(0));
    assign(isLoading_, false);
    nextOffset_ = 0;
    pageTotal_ = 0;
    notify();
}

void ResultsModel::loadMore(SearchHost& host)
{
    // A run waiting for its pause has already drawn the generation a page
    // load would be checked against, so a page of the previous search would
    // land on the new run's rows.
    if (isLoading_ || pending_.isActive() || !hasMore())
        return;
    const uint64_t generation = generation_;
    assign(isLoading_, true);
    notify();
    QFuture<SearchOutcome> future = host.search(*lastRequest_, pageSize, int(nextOffset_));
    future
        .then(appContext(),
            whileAlive(this, [this, generation](const SearchOutcome& outcome) { applyPage(outcome, generation); }))
        .onFailed(appContext(),
            whileAlive(
                this, [this, generation](const std::exception& e) { applyPageFailure(describe(e), generation); }))
        .onFailed(appContext(),
            whileAlive(this, [this, generation] { applyPageFailure(QStringLiteral("Search failed"), generation); }));
}

void ResultsModel::applyPage(const SearchOutcome& outcome, uint64_t generation)
{
    if (generation != generation_)
        return;
    QSet<int64_t> shown;
    shown.reserve(rows_.size());
    for (const CatalogRow& r : rows_)
        shown.insert(r.id);
    QList<CatalogRow> rows = rows_;
    for (const CatalogRow& r : outcome.rows)
        if (!shown.contains(r.id)) {
            shown.insert(r.id);
            rows.append(r);
        }
    assign(rows_, rows);
    assign(isLoading_, false);
    nextOffset_ = outcome.nextOffset;
    notify();
}

void ResultsModel::applyPageFailure(const QString& description, uint64_t generation)
{
    if (generation != generation_)
        return;
    // Given up because another view's search started on the same
    // connection: this run is still the one wanted, so it runs again after
    // the pause (by then the other has its answer) instead of loading for
    // ever.
    if (isInterruption(description) && interruptedRuns_ < maxInterruptedRuns) {
        ++interruptedRuns_;
        pending_.start(debounceMs);
        return;
    }
    assign(errorMessage_, std::optional<QString>(description));
    assign(isLoading_, false);
    notify();
}

void ResultsModel::applySort(const QList<RowSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty()) {
        setSort(ResultSort::relevance, true);
        return;
    }
    const RowSortDescriptor& first = descriptors.front();
    ResultSort sort = sort_;
    switch (first.key) {
    case RowSortKey::name: sort = ResultSort::name; break;
    case RowSortKey::size: sort = ResultSort::size; break;
    case RowSortKey::modifiedDate: sort = ResultSort::modified; break;
    case RowSortKey::path: sort = ResultSort::path; break;
    case RowSortKey::kindName: sort = ResultSort::kind; break;
    case RowSortKey::deviceID: sort = ResultSort::device; break;
    // The table's online column sorts by volume; the catalog orders it by
    // whether the item's device is online.
    case RowSortKey::volumeID: sort = ResultSort::online; break;
    case RowSortKey::other: break;
    }
    setSort(sort, first.forward);
}

bool ResultsModel::isConsistent() const
{
    QSet<int64_t> ids;
    for (const CatalogRow& r : rows_) {
        if (ids.contains(r.id))
            return false;
        ids.insert(r.id);
    }
    return total_ >= 0 && nextOffset_ >= 0;
}

} // namespace qm
