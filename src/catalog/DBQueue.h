#pragma once
// A serial queue that owns one database connection and the one worker thread
// that uses it. run() hands a body to the worker and returns a QFuture that
// completes with the body's value or exception (attach a continuation with a
// context object to resume on that object's thread); sync() blocks the caller
// until the body has run.
//
// A body must never call run() or sync() on its own queue: sync() detects that
// and throws std::logic_error instead of deadlocking.
#include "SQLiteConnection.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace qm {

enum class QueuePriority { userInitiated, utility, background };

class DBQueue {
public:
    DBQueue(std::unique_ptr<SQLiteConnection> conn, const QString& label,
            QueuePriority priority = QueuePriority::userInitiated);
    ~DBQueue();
    DBQueue(const DBQueue&) = delete;
    DBQueue& operator=(const DBQueue&) = delete;

    const QString& label() const { return label_; }

    // For interrupt() only: every other use of the connection belongs on the queue.
    SQLiteConnection& connection() { return *conn_; }

    // Cuts the statement running on the queue short. Safe from any thread.
    void interrupt() { conn_->interrupt(); }

    bool isCurrentThread() const { return std::this_thread::get_id() == threadId_; }

    template <class F>
    auto run(F&& body) -> QFuture<std::invoke_result_t<F&, SQLiteConnection&>>;

    template <class F>
    auto sync(F&& body) -> std::invoke_result_t<F&, SQLiteConnection&>;

    // A transaction a body may leave open for the next one like it (see
    // GroupedWrites.h): every body but those run through syncContinuing()
    // first has `close` called, which ends it. Set once, before any work.
    void setCloseOpenTransaction(std::function<void(SQLiteConnection&)> close) { closeOpen_ = std::move(close); }
    template <class F>
    auto syncContinuing(F&& body) -> std::invoke_result_t<F&, SQLiteConnection&>;

private:
    // A move-only unit of work.
    struct Task {
        virtual ~Task() = default;
        virtual void operator()() = 0;
        bool continues = false; // may run inside the transaction left open
    };
    template <class F>
    auto syncTask(F&& body, bool continues) -> std::invoke_result_t<F&, SQLiteConnection&>;
    template <class F>
    struct TaskImpl : Task {
        explicit TaskImpl(F&& f) : f(std::move(f)) {}
        void operator()() override { f(); }
        F f;
    };
    template <class F>
    void post(F&& f, bool continues = false)
    {
        auto task = std::make_unique<TaskImpl<std::decay_t<F>>>(std::forward<F>(f));
        task->continues = continues;
        enqueue(std::move(task));
    }
    void enqueue(std::unique_ptr<Task> task);
    void loop();

    std::unique_ptr<SQLiteConnection> conn_;
    QString label_;
    QueuePriority priority_;
    std::mutex mutex_;              // guards tasks_ and stopping_
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Task>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
    std::function<void(SQLiteConnection&)> closeOpen_;
};

template <class F>
auto DBQueue::run(F&& body) -> QFuture<std::invoke_result_t<F&, SQLiteConnection&>>
{
    using T = std::invoke_result_t<F&, SQLiteConnection&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([this, promise, body = std::forward<F>(body)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                body(*conn_);
            } else {
                promise->addResult(body(*conn_));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template <class F>
auto DBQueue::sync(F&& body) -> std::invoke_result_t<F&, SQLiteConnection&>
{
    return syncTask(std::forward<F>(body), false);
}

template <class F>
auto DBQueue::syncContinuing(F&& body) -> std::invoke_result_t<F&, SQLiteConnection&>
{
    return syncTask(std::forward<F>(body), true);
}

template <class F>
auto DBQueue::syncTask(F&& body, bool continues) -> std::invoke_result_t<F&, SQLiteConnection&>
{
    using T = std::invoke_result_t<F&, SQLiteConnection&>;
    if (isCurrentThread())
        throw std::logic_error("DBQueue::sync called from a body running on its own queue " +
                               label_.toStdString());
    std::promise<T> done;
    std::future<T> result = done.get_future();
    // The search stamp's moves the writer's body made go to the asking thread (SearchStampSteps.h).
    std::vector<SearchStampStep> steps;
    post([this, &done, &body, &steps]() {
        struct Steps {
            SQLiteConnection& c;
            std::vector<SearchStampStep>& out;
            ~Steps() { out = c.takeStampSteps(); }
        };
        conn_->takeStampSteps();
        try {
            if constexpr (std::is_void_v<T>) {
                {
                    Steps taken{*conn_, steps};
                    body(*conn_);
                }
                done.set_value();
            } else {
                done.set_value([&]() -> T {
                    Steps taken{*conn_, steps};
                    return body(*conn_);
                }());
            }
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }, continues);
    result.wait();
    if (conn_->watchesSearchTables())
        SearchStampSteps::keep(std::move(steps));
    return result.get();
}

} // namespace qm
