#include "DBQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm {

DBQueue::DBQueue(std::unique_ptr<SQLiteConnection> conn, const QString& label, QueuePriority priority)
    : conn_(std::move(conn)), label_(label), priority_(priority)
{
    std::promise<std::thread::id> started;
    auto startedId = started.get_future();
    thread_ = std::thread([this, &started] {
        // Thread priorities are per thread on Linux only through the nice
        // value; a failure to lower it is harmless.
        const int nice = priority_ == QueuePriority::background ? 10 : priority_ == QueuePriority::utility ? 4 : 0;
        if (nice)
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice);
        pthread_setname_np(pthread_self(), label_.left(15).toUtf8().constData());
        started.set_value(std::this_thread::get_id());
        loop();
    });
    threadId_ = startedId.get();
}

DBQueue::~DBQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void DBQueue::enqueue(std::unique_ptr<Task> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void DBQueue::loop()
{
    for (;;) {
        std::unique_ptr<Task> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                // Stopping, and all queued work has run: what is left open
                // is ended as any other body would end it.
                lock.unlock();
                if (closeOpen_)
                    closeOpen_(*conn_);
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A failure to close is kept by the closer for the work that left
        // the transaction open; this body runs either way.
        if (!task->continues && closeOpen_)
            closeOpen_(*conn_);
        (*task)();
    }
}

} // namespace qm
