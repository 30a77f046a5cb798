/*
 * Waits on real time with poll() on a single descriptor, so that a wait ends early when the
 * descriptor turns readable.
 */
#include "LlamaClock.h"

#include <cerrno>

#include <poll.h>

namespace qm {

namespace {

class SystemClock final : public LlamaClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    bool pause(double seconds, int fd) override
    {
        return waitUntil(now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)), fd);
    }

    bool waitUntil(TimePoint deadline, int fd) override
    {
        while (true) {
            // Rounded up, since cutting 0.4 ms to 0 would return before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now()).count();
            struct pollfd p {fd, POLLIN, 0};
            const int n = ::poll(&p, 1, int(std::max<int64_t>(0, left)));
            if (n > 0)
                return true;
            // A signal does not end the wait: the loop computes what is left from the fixed
            // deadline.
            if (n == 0 || errno != EINTR)
                return false;
        }
    }
};

} // namespace

std::shared_ptr<LlamaClock> LlamaClock::system()
{
    static const std::shared_ptr<LlamaClock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace qm
