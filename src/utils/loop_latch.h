#pragma once
// The end of a worker thread's loop, told through a standard mutex so that
// every tool (the thread sanitizer among them) sees the worker's last access
// happen before the owner goes on.
//
//   latch.mark_started();              // owner, before the thread starts
//   auto end = latch.end_guard();      // worker, first line of its loop
//   latch.wait_for_end(timeout);       // owner: true once the loop has ended

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessara {

class LoopLatch {
public:
    class EndGuard {
    public:
        explicit EndGuard(LoopLatch& latch) : latch_(latch) {}
        ~EndGuard() { latch_.mark_ended(); }
        EndGuard(const EndGuard&) = delete;
        EndGuard& operator=(const EndGuard&) = delete;

    private:
        LoopLatch& latch_;
    };

    /// The owner, before it starts the thread.
    void mark_started();

    /// Held by the loop: its end, on every path, opens the latch.
    [[nodiscard]] EndGuard end_guard() { return EndGuard(*this); }

    /// Waits up to `timeout` for the loop's end; true at once when the loop
    /// was never started.
    bool wait_for_end(std::chrono::milliseconds timeout);

private:
    void mark_ended();

    std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace tessara
