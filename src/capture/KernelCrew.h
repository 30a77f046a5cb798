#pragma once
// Turns at the label detector and the other memory-hungry capture steps,
// and the work of the detector's layers shared among the captures that wait
// for a turn.
//
// A detector run holds some 20 MB of activations from its first layer to its
// last, a full-size HEIF or large picture decode several times that, and up
// to six captures run at once: six runs side by side, with a decode on top,
// were most of a scan's peak memory. So only a few turns are had at a time,
// and a capture waiting for one does not sit idle: it takes parts of the
// running detectors' layers (every layer's output splits into parts that
// depend on nothing but the layer's input), so photos are still labelled
// on every capture thread while only the running few hold activations. The
// parts compute each output value exactly as one thread would, so labels do
// not depend on how the work was shared.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace qm::nn {

class KernelCrew {
public:
    // The crew of the process's label detector.
    static KernelCrew& shared();

    explicit KernelCrew(int turns) : runs_(turns) {}
    KernelCrew(const KernelCrew&) = delete;
    KernelCrew& operator=(const KernelCrew&) = delete;

    // While one lives, its thread has a turn: to run the detector, or for
    // another step as hungry. Making one waits for a turn, meanwhile
    // working on the parts of running layers. A step that holds as much as
    // several runs takes that many turns at once (at most as many as the
    // crew has); while it waits for them, no single turn is handed out, so
    // a stream of short runs cannot keep it waiting.
    class Turn {
    public:
        explicit Turn(KernelCrew& crew, int turns = 1);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        KernelCrew& crew_;
        const int turns_;
    };

    // Calls `body(begin, end)` over [0, n) in parts whose bounds are
    // multiples of `grain` (the last part ends at n): on this thread, and on
    // those that wait for a turn. Returns when every part is done.
    void parallelFor(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body);

private:
    struct Job {
        const std::function<void(size_t, size_t)>* body = nullptr;
        size_t n = 0;
        size_t partSize = 0;
        size_t parts = 0;
        std::atomic<size_t> next {0};
        std::atomic<size_t> done {0};
        int helpers = 0;  // guarded by lock_
        std::exception_ptr failure; // the first part's that failed; guarded by lock_
    };

    // Runs parts of `job` until none is left to take. Called without the lock.
    void work(Job& job);
    // A job with a part left to take, or null. Called with the lock.
    Job* openJob();
    // Whether `turns` turns are free for a thread to take now.
    bool turnsFree(int turns) const;
    // Whether a waiting thread has something to do: a job to help or its turns.
    bool worthWaking(int turns) const;

    const int runs_;
    std::mutex lock_;
    std::condition_variable wake_;     // a job came or a turn ended
    std::condition_variable finished_; // a job's last part or helper ended
    std::atomic<int> running_ {0};     // turns taken; written under lock_
    std::atomic<int> waiting_ {0};
    std::atomic<int> waitingWide_ {0}; // threads waiting for several turns; written under lock_
    std::atomic<int> jobCount_ {0};    // jobs_.size(), written under lock_
    std::vector<Job*> jobs_;           // guarded by lock_
};

// Splits a kernel's work over the shared crew.
inline void parallelFor(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body)
{
    KernelCrew::shared().parallelFor(n, grain, body);
}

} // namespace qm::nn
