/*
 * Worker threads take jobs from one queue under the mutex and run them after releasing it, so a
 * long job holds up neither submit() nor the other threads.
 */
#include "CapturePool.h"

namespace qm {

CapturePool::CapturePool(int threads)
{
    threads_.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

CapturePool::~CapturePool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void CapturePool::submit(std::vector<std::function<void()>> jobs)
{
    if (jobs.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        for (std::function<void()>& job : jobs)
            queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void CapturePool::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping, so jobs queued before this thread got here
            // are not missed.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception leaving a job would end the program through std::terminate.
        job();
    }
}

} // namespace qm
