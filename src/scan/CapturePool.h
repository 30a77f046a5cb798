#pragma once
// The capture threads of one scan, kept for the whole scan so that a batch
// never waits for its slowest file: the walk queues a batch's captures as
// soon as the batch is full, and the threads go on to the next batch's
// while the flusher waits for the first one's last file. Jobs run in the
// order they were queued, each on whichever thread is free.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class CapturePool {
public:
    explicit CapturePool(int threads);
    // Drops the jobs not yet started and waits for the running ones.
    ~CapturePool();
    CapturePool(const CapturePool&) = delete;
    CapturePool& operator=(const CapturePool&) = delete;

    void submit(std::vector<std::function<void()>> jobs);

private:
    void loop();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
};

} // namespace qm
