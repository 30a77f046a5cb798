#include "KernelCrew.h"

#include <algorithm>
#include <chrono>

#include <immintrin.h>

namespace qm::nn {

namespace {

// Three turns at a time: three runs' activations, or runs' and a full-size
// decode's, instead of six runs side by side. Two kept a Standard scan a
// few megabytes lower but left a library of photos alone about a third
// slower; with three, camera-sized photos scan as fast as with six and
// small ones about 15% slower.
constexpr int kTurns = 3;
// Parts per thread that may work on a layer: enough to even out threads
// that start late, few enough that a part is worth its hand-over.
constexpr size_t kPartsPerThread = 3;
// A layer follows the last within microseconds: a waiting thread looks out
// for it this long before it sleeps, which would cost more than the part.
constexpr auto kWatch = std::chrono::microseconds(200);

} // namespace

KernelCrew& KernelCrew::shared()
{
    static KernelCrew crew(kTurns);
    return crew;
}

bool KernelCrew::turnsFree(int turns) const
{
    return running_.load() + turns <= runs_ && (turns > 1 || waitingWide_.load() == 0);
}

bool KernelCrew::worthWaking(int turns) const
{
    return jobCount_.load() > 0 || turnsFree(turns);
}

KernelCrew::Turn::Turn(KernelCrew& crew, int turns) : crew_(crew), turns_(std::clamp(turns, 1, crew.runs_))
{
    std::unique_lock guard(crew_.lock_);
    ++crew_.waiting_;
    if (turns_ > 1)
        ++crew_.waitingWide_;
    while (!crew_.turnsFree(turns_)) {
        if (Job* job = crew_.openJob()) {
            ++job->helpers;
            guard.unlock();
            crew_.work(*job);
            guard.lock();
            if (--job->helpers == 0)
                crew_.finished_.notify_all();
            continue;
        }
        guard.unlock();
        const auto until = std::chrono::steady_clock::now() + kWatch;
        while (!crew_.worthWaking(turns_) && std::chrono::steady_clock::now() < until)
            _mm_pause();
        guard.lock();
        if (!crew_.turnsFree(turns_) && !crew_.openJob())
            crew_.wake_.wait(guard);
    }
    // Single turns held back for this one may be free again.
    if (turns_ > 1 && --crew_.waitingWide_ == 0)
        crew_.wake_.notify_all();
    --crew_.waiting_;
    crew_.running_ += turns_;
}

KernelCrew::Turn::~Turn()
{
    std::lock_guard guard(crew_.lock_);
    crew_.running_ -= turns_;
    crew_.wake_.notify_all();
}

KernelCrew::Job* KernelCrew::openJob()
{
    for (Job* job : jobs_) {
        if (job->next.load() < job->parts)
            return job;
    }
    return nullptr;
}

void KernelCrew::work(Job& job)
{
    for (;;) {
        const size_t part = job.next.fetch_add(1);
        if (part >= job.parts)
            return;
        const size_t begin = part * job.partSize;
        try {
            (*job.body)(begin, std::min(job.n, begin + job.partSize));
        } catch (...) {
            // Out of memory in a part: no part is handed out any more, and
            // the layer's owner raises it once every helper has let go.
            std::lock_guard guard(lock_);
            if (!job.failure)
                job.failure = std::current_exception();
            job.next.store(job.parts);
            finished_.notify_all();
            return;
        }
        if (job.done.fetch_add(1) + 1 == job.parts) {
            std::lock_guard guard(lock_);
            finished_.notify_all();
        }
    }
}

void KernelCrew::parallelFor(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body)
{
    grain = std::max<size_t>(grain, 1);
    const size_t threads = size_t(waiting_.load()) + 1;
    const size_t grains = (n + grain - 1) / grain;
    const size_t wanted = std::min(grains, threads * kPartsPerThread);
    if (threads == 1 || wanted <= 1) {
        if (n > 0)
            body(0, n);
        return;
    }
    Job job;
    job.body = &body;
    job.n = n;
    job.partSize = (grains + wanted - 1) / wanted * grain;
    job.parts = (n + job.partSize - 1) / job.partSize;
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(&job);
        jobCount_.store(int(jobs_.size()));
        wake_.notify_all();
    }
    work(job);
    std::unique_lock guard(lock_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    jobCount_.store(int(jobs_.size()));
    finished_.wait(guard, [&] { return job.helpers == 0 && (job.done.load() == job.parts || job.failure); });
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace qm::nn
