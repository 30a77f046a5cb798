/*
 * Turns the catalog's folder levels into the flat, depth-marked list of rows that a browser view
 * shows. The setters only store a value and signal a change; reload() reads the stored values,
 * leaves the walk to loadLevel() and publishes what comes back. loadLevel() is a loop cut into
 * asynchronous steps: it runs until it needs a folder's children, returns, and is resumed by their
 * answer. Each walk keeps its state in a shared object of its own, held by the pending callbacks,
 * so overlapping walks do not mix their rows.
 */
#include "BrowserModel.h"

#include "AppState.h"
#include "WhileAlive.h"

#include <QPromise>

#include <memory>

namespace qm {

QString BrowserModes::toRaw(BrowserMode mode)
{
    return mode == BrowserMode::columns ? QStringLiteral("columns") : QStringLiteral("outline");
}

// Compares with toRaw() of each entry in allCases(), so a new mode needs both its text there and a
// place in that list, or its stored text cannot be read back.
std::optional<BrowserMode> BrowserModes::fromRaw(const QString& raw)
{
    for (BrowserMode m : allCases())
        if (toRaw(m) == raw)
            return m;
    return std::nullopt;
}

QList<BrowserMode> BrowserModes::allCases()
{
    return {BrowserMode::outline, BrowserMode::columns};
}

BrowseLister catalogLister(AppState& app)
{
    // Captures a reference, so the application state must outlive the returned lister.
    return [&app](const QString& device, const QString& volume, const QString& parent, CatalogStore::BrowseSort sort,
                  bool ascending, bool includeRemoved) {
        return app.store().children(device, volume, parent, sort, ascending, includeRemoved);
    };
}

BrowserModel::BrowserModel(QObject* parent) : QObject(parent) {}

void BrowserModel::setExpanded(const QSet<QString>& paths)
{
    if (expanded_ == paths)
        return;
    expanded_ = paths;
    emit expandedChanged();
}

void BrowserModel::setVolumeID(const std::optional<QString>& volume)
{
    if (volumeID_ == volume)
        return;
    volumeID_ = volume;
    emit volumeIDChanged();
}

void BrowserModel::setCurrentPath(const QString& path)
{
    if (currentPath_ == path)
        return;
    currentPath_ = path;
    emit currentPathChanged();
}

void BrowserModel::setSort(CatalogStore::BrowseSort sort)
{
    if (sort_ == sort)
        return;
    sort_ = sort;
    emit sortChanged();
}

// Shares sortChanged with setSort(), so changing both the key and the direction signals twice.
void BrowserModel::setAscending(bool ascending)
{
    if (ascending_ == ascending)
        return;
    ascending_ = ascending;
    emit sortChanged();
}

void BrowserModel::setIncludeRemoved(bool include)
{
    if (includeRemoved_ == include)
        return;
    includeRemoved_ = include;
    emit includeRemovedChanged();
}

QFuture<void> BrowserModel::reload(AppState& app, const QString& deviceID)
{
    if (!volumeID_) {
        if (!rows_.isEmpty()) {
            rows_.clear();
            emit rowsChanged();
        }
        return QtFuture::makeReadyFuture();
    }
    // With two overlapping reloads holding tickets 1 and 2, the answer to the first finds
    // generation_ at 2 and returns. isLoading_ stays true then, and the second reload ends it.
    const uint64_t ticket = ++generation_;
    if (!isLoading_) {
        isLoading_ = true;
        emit loadingChanged();
    }
    return loadLevel(app, deviceID, *volumeID_, currentPath_, 0)
        .then(appContext(), whileAlive(this, [this, ticket](QList<BrowserRow> rows) {
            if (generation_ != ticket)
                return; // a newer reload publishes instead
            // An unchanged list sends no signal, which spares the listeners a rebuild.
            if (rows != rows_) {
                rows_ = std::move(rows);
                emit rowsChanged();
            }
            isLoading_ = false;
            emit loadingChanged();
        }));
}

QFuture<void> BrowserModel::toggle(const BrowserRow& row, AppState& app, const QString& deviceID)
{
    QSet<QString> paths = expanded_;
    // remove() reports whether the path was there; if not, the folder was collapsed and is added.
    // Working on a copy lets setExpanded() see the difference and signal it.
    if (!paths.remove(row.row.path))
        paths.insert(row.row.path);
    setExpanded(paths);
    return reload(app, deviceID);
}

namespace {

// A depth-first walk over folder levels: one frame per level being walked,
// the rows collected so far, and the promise of the whole walk.
struct LevelWalk {
    struct Frame {
        QList<CatalogRow> rows;
        qsizetype next = 0;
        int depth = 0;
    };
    QString device;
    QString volume;
    QList<Frame> stack;
    QList<BrowserRow> out;
    QPromise<QList<BrowserRow>> promise;
};

QList<CatalogRow> rowsOrEmpty(const QFuture<QList<CatalogRow>>& answer)
{
    try {
        return answer.result();
    } catch (...) {
        return {}; // a failed level is an empty level
    }
}

} // namespace

QFuture<QList<BrowserRow>> BrowserModel::loadLevel(AppState& app, const QString& device, const QString& volume,
                                                   const QString& parent, int depth)
{
    auto walk = std::make_shared<LevelWalk>();
    walk->device = device;
    walk->volume = volume;
    walk->promise.start();
    QFuture<QList<BrowserRow>> result = walk->promise.future();
    const BrowseLister list = lister_ ? lister_ : catalogLister(app);

    // Each level reads the sort, direction and removed-items switch afresh.
    auto query = [this, list, walk](const QString& folder) {
        return list(walk->device, walk->volume, folder, sort_, ascending_, includeRemoved_);
    };
    // Walks the frames until a level must be listed (then resumes on its
    // answer) or the walk is over.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, walk, query, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        // With A expanded and holding a1, followed by b, the walk appends A at depth 0, waits for
        // A's level, pushes it, appends a1 at depth 1, pops the used-up frame and goes on with b
        // at depth 0.
        while (!walk->stack.isEmpty()) {
            LevelWalk::Frame& frame = walk->stack.back();
            if (frame.next >= frame.rows.size()) {
                walk->stack.pop_back();
                continue;
            }
            // Copied out of the frame because the answer pushes onto the stack, which may move the
            // frames. The position advances first, so the resumed walk continues behind this row.
            const CatalogRow row = frame.rows[frame.next++];
            const int depth = frame.depth;
            walk->out.append(BrowserRow{row, depth});
            if (row.isContainer() && expanded_.contains(row.path)) {
                // The step knows itself only weakly, since a strong pointer would form a cycle and
                // never be freed. The pending continuation holds the strong one and keeps the step
                // alive until the answer.
                auto next = weakStep.lock();
                query(row.path).then(
                    appContext(), whileAlive(this, [walk, next, depth](QFuture<QList<CatalogRow>> answer) {
                        walk->stack.append({ rowsOrEmpty(answer), 0, depth + 1 });
                        (*next)();
                    }));
                return;
            }
        }
        walk->promise.addResult(walk->out);
        walk->promise.finish();
    };
    // Takes the future rather than its value: a continuation on the value would be skipped after a
    // failed query, and the walk would never finish.
    query(parent).then(appContext(), whileAlive(this, [walk, step, depth](QFuture<QList<CatalogRow>> answer) {
        walk->stack.append({rowsOrEmpty(answer), 0, depth});
        (*step)();
    }));
    return result;
}

} // namespace qm
