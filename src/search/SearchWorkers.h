#pragma once
// A few threads kept waiting for the parallel parts of the accelerator's
// answers: the document ranges of one query, the slices of a page's row
// read. A query lasts a few milliseconds, and starting threads for each
// one cost a good part of that (more on a loaded machine, where each new
// thread also gets its own allocator arena and a cold stack); woken threads
// that already exist cost far less.
//
// Several searches may run parts at once; each call waits only for its own
// parts, and the calling thread takes its own parts that no worker has
// picked up yet, so a call finishes even while every worker is busy. The
// parts of one call therefore may run one after another: they must not
// wait for each other. Parts must not throw.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class SearchWorkers {
public:
    // Made on first use with one thread fewer than `most` parts need, and
    // kept for the life of the process.
    static SearchWorkers& shared();
    static constexpr size_t most = 8;

    // body(k) for every k in [0, parts), part 0 on the calling thread;
    // returns when every part is done.
    void run(size_t parts, const std::function<void(size_t)>& body);

private:
    struct Call {
        const std::function<void(size_t)>* body = nullptr;
        size_t left = 0;             // guarded by lock
        std::mutex lock;
        std::condition_variable done;
    };
    struct Part {
        Call* call;
        size_t k;
    };
    SearchWorkers();
    void work();
    static void finish(Call& call);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Part> parts_; // guarded by lock_
    std::vector<std::thread> threads_;
};

} // namespace qm
