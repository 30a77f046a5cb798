#include "SemanticIndexingController.h"

#include "AppState.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "SemanticCatalog.h"
#include "SemanticSettings.h"
#include "WhileAlive.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#include <chrono>
#include <future>

namespace qm {

SemanticIndexingController::SemanticIndexingController(AppState& app, CatalogStore& store)
    : app_(app), store_(store)
{
    // A clear waits on a worker for the tasks it stopped; threads are made
    // on demand, so a generous limit costs nothing and never starves one.
    workers_.setMaxThreadCount(64);
    Defaults* defaults = &app.defaults();
    CatalogStore* catalog = &store_;
    indexDevice_ = [defaults, catalog](const Entry& entry, const EmbeddingBackend& backend,
                                       const std::function<bool()>& isCancelled,
                                       const std::function<void(const SemanticIndexer::Progress&)>& progress) {
        // Read again for every device, so a changed cap applies from the next one on.
        SemanticIndexer::run(*catalog, entry.deviceID, backend, SemanticSettings::capBytes(*defaults), entry.passages,
                             isCancelled, progress, defaults);
    };
}

SemanticIndexingController::~SemanticIndexingController()
{
    if (current_)
        current_->cancelled = true;
    for (const std::shared_ptr<Task>& t : ending_)
        t->cancelled = true;
    workers_.waitForDone();
}

void SemanticIndexingController::start(const QList<Entry>& entries, std::shared_ptr<const EmbeddingBackend> backend)
{
    // A task begun before the delete would lose its first batches to it, or
    // mark items whose vectors the delete then removes: it waits for the clear.
    if (clearing_ > 0) {
        startAfterClear_ = true;
        return;
    }
    if (current_) {
        rerun_ = true;
        return;
    }
    auto task = std::make_shared<Task>();
    task->number = nextNumber_++;
    rerun_ = false;
    current_ = task;
    app_.setSemanticRunning(true);
    task->done = QtConcurrent::run(&workers_, [this, task, entries, backend, index = indexDevice_] {
        runTask(task, entries, backend, index);
    });
}

void SemanticIndexingController::runTask(const std::shared_ptr<Task>& task, const QList<Entry>& entries,
                                         const std::shared_ptr<const EmbeddingBackend>& backend,
                                         const IndexDevice& indexDevice)
{
    const uint64_t number = task->number;
    const std::function<bool()> isCancelled = [task] { return task->cancelled.load(); };
    for (;;) {
        ++passesBegun_;
        for (const Entry& entry : entries) {
            if (isCancelled())
                break;
            indexDevice(entry, *backend, isCancelled, [this, number, id = entry.deviceID](const SemanticIndexer::Progress& p) {
                QMetaObject::invokeMethod(
                    this, [this, number, id, p] { progressed(number, id, p); }, Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(this, [this, number, id = entry.deviceID] { deviceDone(number, id); },
                                      Qt::QueuedConnection);
        }
        if (isCancelled())
            break;
        // The rerun flag is the main thread's: ask it, and give up waiting
        // once cancelled (stopping or ending never answers a cancelled task).
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> again = answer->get_future();
        QMetaObject::invokeMethod(
            this, [this, number, answer] { answer->set_value(takeRerun(number)); }, Qt::QueuedConnection);
        bool rerun = false;
        for (;;) {
            if (again.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
                rerun = again.get();
                break;
            }
            if (isCancelled())
                break;
        }
        if (!rerun || isCancelled())
            break;
    }
    QMetaObject::invokeMethod(this, [this, task] { taskEnded(task); }, Qt::QueuedConnection);
}

bool SemanticIndexingController::takeRerun(uint64_t number)
{
    if (!current_ || current_->number != number || current_->cancelled)
        return false;
    return std::exchange(rerun_, false);
}

void SemanticIndexingController::progressed(uint64_t number, const QString& deviceID,
                                            const SemanticIndexer::Progress& progress)
{
    if (!current_ || current_->number != number)
        return;
    app_.mutateSemanticProgress([&](QMap<QString, IndexingProgress>& map) {
        map.insert(deviceID, IndexingProgress{progress.done, progress.total});
    });
}

void SemanticIndexingController::deviceDone(uint64_t number, const QString& deviceID)
{
    if (!current_ || current_->number != number)
        return;
    app_.mutateSemanticProgress([&](QMap<QString, IndexingProgress>& map) { map.remove(deviceID); });
}

void SemanticIndexingController::taskEnded(const std::shared_ptr<Task>& task)
{
    ending_.removeAll(task);
    if (current_ != task)
        return;
    current_.reset();
    app_.setSemanticRunning(false);
}

void SemanticIndexingController::stop()
{
    if (current_) {
        current_->cancelled = true;
        ending_.append(std::exchange(current_, nullptr));
    }
    app_.setSemanticRunning(false);
    app_.setSemanticProgress({});
}

QFuture<void> SemanticIndexingController::clear()
{
    stop();
    QList<QFuture<void>> stopped;
    for (const std::shared_ptr<Task>& t : ending_)
        stopped.append(t->done);
    CatalogStore* store = &store_;
    QPointer<AppState> app(&app_);
    ++clearing_;
    return QtConcurrent::run(&workers_, [stopped, store] {
        // Every batch of the stopped tasks is written (or dropped)
        // before the delete, so none can mark items after it.
        for (QFuture<void> f : stopped)
            f.waitForFinished();
        try {
            SemanticCatalog(*store).clearAllSemantic();
        } catch (const std::exception&) {
            // The next clear tries again; the views reload all the same.
        }
    }).then(appContext(), whileAlive(this, [this, app] {
        --clearing_;
        if (!app)
            return;
        app->mutateCatalogRevision([](qint64& n) { ++n; });
        // Only a request made while clearing starts indexing again.
        if (clearing_ == 0 && std::exchange(startAfterClear_, false))
            app->startSemanticIndexing();
    }));
}

void SemanticIndexingController::startBackfill(std::function<void()> backfill)
{
    if (backfillRunning_.exchange(true))
        return;
    QtConcurrent::run(&workers_, [this, backfill = std::move(backfill)] {
        try {
            backfill();
        } catch (...) {
            // The backfill's own flag stays set, so the next start tries again.
        }
        backfillRunning_ = false;
    });
}

} // namespace qm
