/*
 * Lets an owner wait for a worker's loop to end; the end is remembered, so a late wait returns at
 * once.
 */
#include "utils/loop_latch.h"

namespace tessara {

void LoopLatch::mark_started()
{
    std::lock_guard lock(mutex_);
    started_ = true;
}

void LoopLatch::mark_ended()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    ended_cv_.notify_all();
}

bool LoopLatch::wait_for_end(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return !started_ || ended_cv_.wait_for(lock, timeout, [this] { return ended_; });
}

}  // namespace tessara
