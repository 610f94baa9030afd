#pragma once
// One queued dongle command, its one-shot reply hand-over, and the clock the
// serial pipeline measures time-outs and silences with.

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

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

/// The one-shot hand-over of a command's reply lines to the caller that
/// waits for them.  Also tells the port thread when that caller has given up.
class ResponseQueue {
public:
    /// Hands `lines` over; only the first call counts.  `holds_secret`: some
    /// of them may carry a secret (logs show them masked).
    void put(const QStringList& lines, bool holds_secret = false)
    {
        {
            std::lock_guard lock(mutex_);
            if (lines_) {
                return;
            }
            lines_ = lines;
            holds_secret_ = holds_secret;
        }
        cv_.notify_all();
    }

    /// Waits up to `seconds` (steady time) for the lines.
    std::optional<QStringList> wait(double seconds)
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::duration<double>(bounded_wait_seconds(seconds)),
                     [this] { return lines_.has_value(); });
        return lines_;
    }

    /// The lines when they are there, without waiting.
    std::optional<QStringList> take()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    /// True when the lines handed over may carry a secret.
    bool holds_secret() const
    {
        std::lock_guard lock(mutex_);
        return holds_secret_;
    }

    void abandon()
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    bool abandoned() const
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<QStringList> lines_;
    bool holds_secret_ = false;
    bool abandoned_ = false;
};

/// One queued command.
struct Command {
    /// Random (version 4) UUID, 36 characters.
    QString id;
    /// The exact text to send, terminator included.
    QString command;
    /// A caller waits for the reply lines.
    bool need_response = false;
    /// Reply lines are shown to the user while this command waits.
    bool show_cmd = true;
    /// Seconds, counted from `timestamp`.
    double timeout = 5.0;
    /// Present only when `need_response`.
    std::shared_ptr<ResponseQueue> response_queue;
    /// Monotonic seconds at which the command was queued.
    double timestamp = 0.0;
    /// The text and its reply lines carry a secret: logs show them masked.
    bool sensitive = false;
};

using CommandPtr = std::shared_ptr<Command>;

namespace pipeline_text {
/// The first 8 characters of a command id, as the log shows it.
inline QString id8(const QString& id)
{
    return id.left(8);
}
/// A command text as the log shows it: trimmed, the value after the first
/// "=" masked when it is a secret.
QString command_for_log(const QString& command, bool sensitive);
/// A reply line as the log shows it: masked after its first "=" (wholly when
/// it has none) when it may carry a secret.
QString line_for_log(const QString& line, bool sensitive);
/// A list of lines as the log shows it: ['a', 'b'].
QString lines_for_log(const QStringList& lines, bool sensitive);
}  // namespace pipeline_text

}  // namespace tessara
