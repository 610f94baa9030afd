#pragma once
// Helpers of the equipment tests.

#include "cores/sample_matrix.h"
#include "log_capture.h"
#include "signal_bus/audio_signal_bus.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tessara::test {

/// The captured records as "LEVEL text" (level name, one blank, the text).
inline QStringList records(const LogCapture& log)
{
    QStringList out;
    for (const QString& line : log.lines()) {
        const QString level = line.section(QStringLiteral(" | "), 1, 1).trimmed();
        const qsizetype text = line.indexOf(QStringLiteral(" - "));
        out.append(level + QLatin1Char(' ') + (text < 0 ? QString() : line.mid(text + 3)));
    }
    return out;
}

/// Records of one level, text only.
inline QStringList records_at(const LogCapture& log, const QString& level)
{
    QStringList out;
    for (const QString& record : records(log)) {
        if (record.startsWith(level + QLatin1Char(' '))) {
            out.append(record.mid(level.size() + 1));
        }
    }
    return out;
}

/// Records what AudioSignalBus announces, as it is emitted (on the emitting
/// thread), in order.
class BusRecorder {
public:
    BusRecorder()
    {
        auto& bus = AudioSignalBus::instance();
        QObject::connect(
            &bus, &AudioSignalBus::audio_playing, &context_,
            [this](bool playing) {
                std::lock_guard lock(mutex_);
                events_.push_back(playing ? "playing" : "ended");
                changed_.notify_all();
            },
            Qt::DirectConnection);
        QObject::connect(
            &bus, &AudioSignalBus::audio_received_signal, &context_,
            [this](const SampleMatrix& buffer) {
                std::lock_guard lock(mutex_);
                events_.push_back("buffer");
                buffers_.push_back(buffer);
                changed_.notify_all();
            },
            Qt::DirectConnection);
    }

    /// "playing", "ended" and "buffer", in the order they came.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<SampleMatrix> buffers() const
    {
        std::lock_guard lock(mutex_);
        return buffers_;
    }
    int count(const std::string& event) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), event));
    }
    /// Waits until `event` has come `times` times; false after `timeout`.
    bool wait_for(const std::string& event, int times,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
    }

private:
    QObject context_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<SampleMatrix> buffers_;
};

}  // namespace tessara::test
