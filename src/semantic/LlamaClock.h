#pragma once
// The time the llama-server client lives by: its pauses between health
// probes, its start-up deadline, the grace before SIGKILL and the idle
// watch. Tests hand the client a clock of their own, so that two minutes of
// start-up or ten idle minutes pass without anyone sleeping.
//
// Socket deadlines of single requests are not on this clock: they bound a
// wait for an answer that is in flight and are kept by poll() in real time.
#include <chrono>
#include <memory>

namespace qm {

class LlamaClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~LlamaClock() = default;

    virtual TimePoint now() const = 0;
    // The caller's own pause of `seconds`, cut short when `fd` (unless -1)
    // becomes readable; true when it did.
    virtual bool pause(double seconds, int fd = -1) = 0;
    // A watcher's wait for a time that others let pass: until `deadline`, or
    // until `fd` (unless -1) becomes readable; true when it did.
    virtual bool waitUntil(TimePoint deadline, int fd) = 0;

    static std::shared_ptr<LlamaClock> system();
};

} // namespace qm
