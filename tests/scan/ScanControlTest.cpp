/*
 * Checks the pause and cancel flags that steer a running scan from another thread, and the value
 * semantics of its progress.
 */
#include "ScanControl.h"
#include "ScanProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace qm;

TEST(ScanControl, CancelClearsPauseAndSticks)
{
    ScanControl c;
    EXPECT_FALSE(c.paused());
    EXPECT_FALSE(c.cancelled());
    c.setPaused(true);
    c.cancel();
    EXPECT_FALSE(c.paused());
    EXPECT_TRUE(c.cancelled());
    // Ending a pause must not undo the cancel.
    c.setPaused(false);
    EXPECT_TRUE(c.cancelled());
    c.setPaused(true);
    EXPECT_TRUE(c.paused());
    EXPECT_TRUE(c.cancelled()) << "a cancelled scan stays cancelled, paused or not";
}

TEST(ScanControl, ReaderInAPauseLoopSeesTheCancel)
{
    auto control = std::make_shared<ScanControl>();
    control->setPaused(true);
    std::atomic<bool> stopped{false};
    std::thread runner([&] {
        // The runner's pause loop: sleep while paused, stop when cancelled.
        while (!control->cancelled()) {
            // A paused runner polls, so cancelling must be visible without a wake-up.
            if (control->paused())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control->cancel();
    // Joined before the locals captured by reference go away. If the cancel went unseen, this
    // would hang rather than fail.
    runner.join();
    EXPECT_TRUE(stopped);
}

TEST(ScanProgress, FreshValueAndEquality)
{
    const ScanProgress a = ScanProgress::fresh();
    EXPECT_EQ(a.phase, "Scanning");
    EXPECT_EQ(a.filesFound + a.dirsFound + a.bytes + a.errors, 0);
    EXPECT_TRUE(a.currentPath.isEmpty());
    EXPECT_FALSE(a.pausedForSpace);
    EXPECT_TRUE(a.startedAt.isValid());

    ScanProgress b = a;
    EXPECT_EQ(a, b);
    b.currentPath = "x";
    EXPECT_NE(a, b);
    // The start time counts in the comparison, so the test varies copies of one value; two calls
    // of fresh() could differ.
    ScanProgress later = a;
    later.startedAt = a.startedAt.addMSecs(1);
    EXPECT_NE(a, later);
}
