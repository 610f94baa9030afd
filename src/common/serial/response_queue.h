#pragma once
// The one-shot hand-over of a command's reply lines to the caller that waits
// for them.

#include "common/serial/pipeline_clock.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tessara {

/// Hands a command's reply lines over once; also tells the port thread when
/// the caller has given up.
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

}  // namespace tessara
