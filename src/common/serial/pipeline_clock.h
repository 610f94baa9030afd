#pragma once
// The clock the serial pipeline measures time-outs and silences with.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tessara {

/// Monotonic seconds.  The pipeline takes every time from one of these, so
/// tests can drive its timing rules with a clock of their own.
class PipelineClock {
public:
    virtual ~PipelineClock() = default;
    virtual double now() const = 0;
    /// Waits up to `seconds` on `cv` (early on a notification or spuriously).
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds) const = 0;

    /// The process's steady clock.
    static const std::shared_ptr<const PipelineClock>& steady();
};

/// The longest single wait: a day.  Longer (or infinite) time-outs wait this
/// long, rather than overflowing the clock's arithmetic.
inline constexpr double kLongestWaitSeconds = 86400.0;

inline double bounded_wait_seconds(double seconds)
{
    if (!(seconds > 0)) {
        return 0.0;
    }
    return seconds < kLongestWaitSeconds ? seconds : kLongestWaitSeconds;
}

/// The process's steady clock, as the pipeline sees it.
class SteadyPipelineClock final : public PipelineClock {
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds) const override
    {
        if (seconds > 0) {
            cv.wait_for(lock, std::chrono::duration<double>(bounded_wait_seconds(seconds)));
        }
    }
};

inline const std::shared_ptr<const PipelineClock>& PipelineClock::steady()
{
    static const std::shared_ptr<const PipelineClock> clock = std::make_shared<SteadyPipelineClock>();
    return clock;
}

}  // namespace tessara
