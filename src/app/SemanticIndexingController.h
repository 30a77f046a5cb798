#pragma once
// Meaning indexing as one background task at a time, driven from the main
// thread. The controller keeps the bookkeeping there (the rerun request, the
// number of the current task, its handle) and writes the application's
// observable running flag and progress; each task's worker runs the indexer
// device by device with a cancel flag of its own.
//
// A task never touches the main thread's state itself: it posts its
// progress and its end tagged with its number, and at the end of each pass
// asks the main thread, with a queued call it waits for, whether another
// pass was requested. Posts of a task that is no longer current are
// dropped, so a stopped task that ends late can never clear a newer task's
// flag or refill the progress that stopping emptied.
//
// Stopping returns at once; clearing waits (off the main thread) until every
// stopped task has ended, so no batch still in flight can write markers
// after the delete, and starts asked for meanwhile wait for it. The numeric
// backfill runs on the same workers, one at a time. Destruction cancels and
// waits for every worker.
#include "EmbeddingBackend.h"
#include "SemanticIndexer.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

class AppState;
class CatalogStore;

class SemanticIndexingController : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString deviceID;
        bool passages = false;
        bool operator==(const Entry&) const = default;
    };
    // One device of a pass, on the worker thread; blocks until that device
    // is done or `isCancelled` says stop.
    using IndexDevice = std::function<void(const Entry& entry, const EmbeddingBackend& backend,
                                           const std::function<bool()>& isCancelled,
                                           const std::function<void(const SemanticIndexer::Progress&)>& progress)>;

    // `app` owns the controller and outlives it.
    explicit SemanticIndexingController(AppState& app, CatalogStore& store);
    ~SemanticIndexingController() override;

    // Whether a task is current (the handle is held).
    bool hasTask() const { return current_ != nullptr; }
    // The number of passes workers have begun, over every task; tests only.
    int passesBegun() const { return passesBegun_.load(); }

    // A task over `entries` with `backend`; a request while a task is
    // current only asks for one more pass, and one while a clear is under
    // way starts indexing once the clear has ended. Main thread.
    void start(const QList<Entry>& entries, std::shared_ptr<const EmbeddingBackend> backend);
    // Cancels the current task and empties the progress at once.
    void stop();
    // Stops, waits for every stopped task to end, then deletes all meaning
    // data (failures dropped); the future ends on the main thread.
    QFuture<void> clear();
    // The catalog's one-time numeric backfill on a worker, unless one runs.
    void startBackfill(std::function<void()> backfill);
    bool backfillRunning() const { return backfillRunning_.load(); }

    // What indexes one device; the real indexer unless a test replaces it.
    void setIndexDevice(IndexDevice index) { indexDevice_ = std::move(index); }

private:
    struct Task {
        uint64_t number = 0;
        std::atomic<bool> cancelled{false};
        QFuture<void> done;
    };

    void runTask(const std::shared_ptr<Task>& task, const QList<Entry>& entries,
                 const std::shared_ptr<const EmbeddingBackend>& backend, const IndexDevice& indexDevice);
    // Main thread: answers a worker at the end of its pass.
    bool takeRerun(uint64_t number);
    void progressed(uint64_t number, const QString& deviceID, const SemanticIndexer::Progress& progress);
    void deviceDone(uint64_t number, const QString& deviceID);
    void taskEnded(const std::shared_ptr<Task>& task);

    AppState& app_;
    CatalogStore& store_;
    IndexDevice indexDevice_;
    // Main thread only.
    std::shared_ptr<Task> current_;
    QList<std::shared_ptr<Task>> ending_; // stopped, not yet ended
    uint64_t nextNumber_ = 1;
    bool rerun_ = false;
    int clearing_ = 0;             // clears not yet ended
    bool startAfterClear_ = false; // a start was asked for meanwhile

    std::atomic<int> passesBegun_{0};
    std::atomic<bool> backfillRunning_{false};
    // Declared last: destroyed (and waited for) before everything above.
    QThreadPool workers_;
};

} // namespace qm
