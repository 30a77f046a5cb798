// Captures waiting for a turn at the label detector work on the running
// layers' parts: every part must be done exactly once, within its bounds,
// before the layer goes on, however many threads help.
#include "KernelCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>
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

// A full-size decode takes two of three turns. While it waits for them, a
// label run that comes after it must not take the one turn left free, or a
// stream of runs could keep the decode waiting; and never are more turns
// held than the crew has.
TEST(KernelCrew, AWideTurnIsNotOvertakenAndTurnsNeverRunOver)
{
    using qm::nn::KernelCrew;
    KernelCrew crew(3);
    std::mutex lock;
    std::vector<std::string> order;
    std::atomic<int> held {0}, mostHeld {0};
    const auto hold = [&](int turns, const std::string& name) {
        const int now = held += turns;
        for (int seen = mostHeld.load(); now > seen && !mostHeld.compare_exchange_weak(seen, now);) {
        }
        std::lock_guard guard(lock);
        order.push_back(name);
    };
    // How many threads wait for a turn, as the holder's layers see it: a
    // layer splits into three parts for each thread that may work on it.
    const auto waitingThreads = [&] {
        std::atomic<int> parts {0};
        crew.parallelFor(3000, 1, [&](size_t, size_t) { ++parts; });
        return parts.load() / 3 - 1;
    };
    const auto untilWaiting = [&](int threads) {
        for (int i = 0; i < 200000 && waitingThreads() != threads; ++i)
            std::this_thread::yield();
        ASSERT_EQ(waitingThreads(), threads);
    };
    std::atomic<bool> releaseSecond {false};
    std::optional<KernelCrew::Turn> first(std::in_place, crew);
    hold(1, "first");
    std::thread second([&] {
        const KernelCrew::Turn turn(crew);
        hold(1, "second");
        while (!releaseSecond.load())
            std::this_thread::yield();
        held -= 1;
    });
    while (held.load() < 2)
        std::this_thread::yield();
    std::thread wide([&] {
        const KernelCrew::Turn turn(crew, 2);
        hold(2, "wide");
        held -= 2;
    });
    untilWaiting(1);
    std::thread late([&] {
        const KernelCrew::Turn turn(crew);
        hold(1, "late");
        held -= 1;
    });
    untilWaiting(2);
    held -= 1;
    first.reset();
    wide.join();
    late.join();
    releaseSecond = true;
    second.join();
    EXPECT_EQ(order, (std::vector<std::string> {"first", "second", "wide", "late"}));
    EXPECT_LE(mostHeld.load(), 3);
}

// A part that fails (out of memory) fails its layer in the thread that runs
// the layer, after every helper has let go of it; the helpers go on to their
// own turns, and the next layer runs whole.
TEST(KernelCrew, APartThatFailsFailsItsLayerAndHangsNoOne)
{
    qm::nn::KernelCrew crew(1);
    std::atomic<int> helpersWaiting {0}, helperTurns {0};
    std::vector<std::thread> helpers;
    {
        const qm::nn::KernelCrew::Turn turn(crew);
        for (int t = 0; t < 3; ++t)
            helpers.emplace_back([&] {
                ++helpersWaiting;
                const qm::nn::KernelCrew::Turn mine(crew);
                ++helperTurns;
            });
        while (helpersWaiting.load() < 3)
            std::this_thread::yield();
        for (int layer = 0; layer < 50; ++layer) {
            EXPECT_THROW(crew.parallelFor(3000, 1,
                                          [&](size_t begin, size_t end) {
                                              if (begin <= 1500 && 1500 < end)
                                                  throw std::bad_alloc();
                                          }),
                         std::bad_alloc);
            std::atomic<size_t> covered {0};
            crew.parallelFor(3000, 1, [&](size_t begin, size_t end) { covered += end - begin; });
            EXPECT_EQ(covered.load(), 3000u);
        }
    }
    for (auto& helper : helpers)
        helper.join();
    EXPECT_EQ(helperTurns.load(), 3);
}

} // namespace
