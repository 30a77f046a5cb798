#include "SearchWorkers.h"

#include <algorithm>

namespace qm {

SearchWorkers& SearchWorkers::shared()
{
    // Never destroyed: its threads wait for work until the process ends.
    static SearchWorkers* const workers = new SearchWorkers;
    return *workers;
}

SearchWorkers::SearchWorkers()
{
    const size_t n = std::min<size_t>(most, std::max(2u, std::thread::hardware_concurrency())) - 1;
    for (size_t k = 0; k < n; ++k) {
        threads_.emplace_back([this] { work(); });
        threads_.back().detach();
    }
}

void SearchWorkers::finish(Call& call)
{
    // The caller may destroy the call as soon as it sees zero, which it
    // can only do once this unlocks.
    std::lock_guard lock(call.lock);
    if (--call.left == 0)
        call.done.notify_all();
}

void SearchWorkers::work()
{
    for (;;) {
        Part p;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return !parts_.empty(); });
            p = parts_.front();
            parts_.pop_front();
        }
        (*p.call->body)(p.k);
        finish(*p.call);
    }
}

void SearchWorkers::run(size_t parts, const std::function<void(size_t)>& body)
{
    if (parts <= 1 || threads_.empty()) {
        for (size_t k = 0; k < parts; ++k)
            body(k);
        return;
    }
    Call call;
    call.body = &body;
    call.left = parts - 1;
    {
        std::lock_guard lock(lock_);
        for (size_t k = 1; k < parts; ++k)
            parts_.push_back({&call, k});
    }
    for (size_t k = 1; k < parts; ++k)
        wake_.notify_one();
    body(0);
    // Parts of this call still queued are taken here rather than waited for.
    for (;;) {
        Part p{nullptr, 0};
        {
            std::lock_guard lock(lock_);
            const auto it = std::find_if(parts_.begin(), parts_.end(), [&](const Part& q) { return q.call == &call; });
            if (it != parts_.end()) {
                p = *it;
                parts_.erase(it);
            }
        }
        if (!p.call)
            break;
        body(p.k);
        finish(call);
    }
    std::unique_lock lock(call.lock);
    call.done.wait(lock, [&] { return call.left == 0; });
}

} // namespace qm
