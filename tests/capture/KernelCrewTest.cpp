// Captures waiting for a turn at the label detector work on the running
// layers' parts: every part must be done exactly once, within its bounds,
// before the layer goes on, however many threads help.
#include "KernelCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(KernelCrew, WaitingThreadsShareEveryPartOfALayerExactlyOnce)
{
    qm::nn::KernelCrew crew(1);
    constexpr size_t n = 10007, grain = 7;
    constexpr int layers = 300;
    std::vector<std::atomic<int>> visits(n);
    std::atomic<bool> badBounds {false};
    std::atomic<int> helpersWaiting {0}, helperTurns {0};
    std::vector<std::thread> helpers;
    {
        const qm::nn::KernelCrew::Turn turn(crew);
        for (int t = 0; t < 4; ++t)
            helpers.emplace_back([&] {
                ++helpersWaiting;
                const qm::nn::KernelCrew::Turn mine(crew);
                ++helperTurns;
            });
        while (helpersWaiting.load() < 4)
            std::this_thread::yield();
        for (int layer = 0; layer < layers; ++layer) {
            crew.parallelFor(n, grain, [&](size_t begin, size_t end) {
                if (begin % grain != 0 || end > n || begin >= end || (end != n && end % grain != 0))
                    badBounds = true;
                for (size_t i = begin; i < end; ++i)
                    ++visits[i];
            });
            // The layer is whole when parallelFor returns.
            for (size_t i = 0; i < n; i += 997)
                ASSERT_EQ(visits[i].load(), layer + 1);
        }
        EXPECT_EQ(helperTurns.load(), 0); // they waited for the one turn
    }
    for (auto& helper : helpers)
        helper.join();
    EXPECT_EQ(helperTurns.load(), 4);
    EXPECT_FALSE(badBounds.load());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(visits[i].load(), layers) << "index " << i;
}

} // namespace
