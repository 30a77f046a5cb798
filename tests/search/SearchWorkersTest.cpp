// The shared worker threads: every part of every call runs exactly once,
// part 0 on the caller, with several callers at once; and a call finishes
// even while every worker is held by another call's parts.
#include "SearchWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace qm {
namespace {

TEST(SearchWorkers, RunsEveryPartOnceWithPartZeroOnTheCaller)
{
    struct Case {
        size_t callers;
        size_t parts;
    };
    const Case cases[] = {{1, 0}, {1, 1}, {1, 2}, {1, SearchWorkers::most}, {1, 3 * SearchWorkers::most},
                          {4, 5}, {6, SearchWorkers::most}, {3, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.callers) + " callers, " + std::to_string(c.parts) + " parts");
        std::vector<std::vector<std::atomic<int>>> runs(c.callers);
        std::vector<std::atomic<bool>> zeroOnCaller(c.callers);
        std::vector<std::thread> callers;
        for (size_t who = 0; who < c.callers; ++who) {
            runs[who] = std::vector<std::atomic<int>>(c.parts);
            callers.emplace_back([&, who] {
                const std::thread::id me = std::this_thread::get_id();
                for (int round = 0; round < 20; ++round)
                    SearchWorkers::shared().run(c.parts, [&](size_t k) {
                        runs[who][k].fetch_add(1);
                        if (k == 0 && std::this_thread::get_id() == me)
                            zeroOnCaller[who] = true;
                    });
            });
        }
        for (std::thread& t : callers)
            t.join();
        for (size_t who = 0; who < c.callers; ++who) {
            for (size_t k = 0; k < c.parts; ++k)
                EXPECT_EQ(runs[who][k].load(), 20) << "part " << k;
            EXPECT_EQ(zeroOnCaller[who].load(), c.parts > 0);
        }
    }
}

TEST(SearchWorkers, ACallFinishesWhileEveryWorkerIsBusy)
{
    // The first call's parts hold every worker until the second call is
    // done; its own part 0 waits until they do, so it cannot take one of
    // them itself and leave a worker free.
    std::atomic<bool> release{false};
    std::atomic<size_t> holding{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto first = std::async(std::launch::async, [&] {
        SearchWorkers::shared().run(2 * SearchWorkers::most, [&](size_t k) {
            if (k == 0) {
                while (holding.load() + 1 < SearchWorkers::most && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            holding.fetch_add(1);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (holding.load() + 1 < SearchWorkers::most && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<int> ran{0};
    auto second = std::async(std::launch::async, [&] {
        SearchWorkers::shared().run(4, [&](size_t) { ran.fetch_add(1); });
    });
    const bool finished = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release = true;
    first.wait();
    second.wait();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ran.load(), 4);
}

} // namespace
} // namespace qm
