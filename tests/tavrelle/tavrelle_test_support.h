#pragma once
// Small helpers for the future and pool tests: a gate a task waits at, event
// spinning, standard-error capture and the check that every worker thread
// object was released.

#include "tavrelle/worker.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tavrelle::test {

/// A task waits here until the test opens it (or 10 s pass, so a failing
/// test cannot hang the run).
class Gate {
public:
    void open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

/// Handles events for `ms`.
inline void spin(int ms)
{
    QTest::qWait(ms);
}

/// Polls the interruption request of the running thread for up to `ms`; true when asked to stop.
inline bool interrupted_within(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (QThread::currentThread()->isInterruptionRequested()) {
            return true;
        }
        QThread::msleep(1);
    }
    return false;
}

/// Blocks the calling thread without handling its events until `flag` is set
/// (at most 10 s).  A test uses it to know a task has begun before the
/// owner's timers (a time limit) get a chance to fire.
inline bool wait_without_events(const std::atomic<bool>& flag)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < until) {
        QThread::msleep(1);
    }
    return flag;
}

inline bool on_main_thread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

/// Waits (handling events) until every worker thread object is released.
inline bool all_threads_released()
{
    return QTest::qWaitFor([] { return detail::WorkerThread::live_count() == 0; }, 5000);
}

/// Every test ends with all worker thread objects released.
class TavrelleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(all_threads_released())
            << detail::WorkerThread::live_count() << " worker thread object(s) not released";
    }
};

/// Captures what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    ~StderrCapture()
    {
        if (!taken_) {
            ::testing::internal::GetCapturedStderr();
        }
    }
    std::string take()
    {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

}  // namespace tavrelle::test
