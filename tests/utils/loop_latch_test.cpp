/*
 * Checks that the owner of a worker loop can wait, with a time limit, until the loop has ended, be
 * it normally, by an exception or because it never started.
 */
#include "utils/loop_latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tessara::test {
namespace {

using namespace std::chrono_literals;

TEST(LoopLatchTest, ALoopNeverStartedCountsAsEnded)
{
    LoopLatch latch;
    EXPECT_TRUE(latch.wait_for_end(0ms));
}

TEST(LoopLatchTest, TheOwnerWaitsUntilTheLoopHasEndedAndSeesItsLastWrite)
{
    LoopLatch latch;
    // Marked before the thread exists, so a wait that beats the worker's first instruction does
    // not take the loop for ended.
    latch.mark_started();
    EXPECT_FALSE(latch.wait_for_end(20ms)) << "the loop has not begun";

    std::atomic<bool> go{false};
    int last_write = 0;  // plain on purpose: the latch orders it
    std::thread worker([&] {
        // Destroyed on leaving the lambda, after last_write is set.
        const auto end = latch.end_guard();
        while (!go) std::this_thread::yield();
        last_write = 42;
    });
    EXPECT_FALSE(latch.wait_for_end(20ms)) << "the loop still runs";
    go = true;
    EXPECT_TRUE(latch.wait_for_end(10s));
    EXPECT_EQ(last_write, 42);
    worker.join();
}

TEST(LoopLatchTest, ALoopLeftByAnExceptionStillEnds)
{
    LoopLatch latch;
    latch.mark_started();
    std::thread worker([&] {
        try {
            const auto end = latch.end_guard();
            throw 1;
        } catch (int) {}
    });
    EXPECT_TRUE(latch.wait_for_end(10s));
    worker.join();
}

}  // namespace
}  // namespace tessara::test
