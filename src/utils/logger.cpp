#include "utils/logger.h"

#include "utils/log_sinks.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <pthread.h>

namespace tessara::logging {
namespace {

spdlog::level::level_enum to_spdlog(Level level)
{
    switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

std::string_view level_name(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "CRITICAL";
    default: return "";
    }
}

// "src/common/serial/serial_pipeline.cpp" -> "src.common.serial.serial_pipeline"
void append_module(spdlog::memory_buf_t& out, const char* file)
{
    if (file == nullptr) {
        return;
    }
    std::string_view path(file);
    // A path relative to the build folder (as a compiler cache may pass it)
    // names the same module.
    for (;;) {
        if (path.starts_with("./")) {
            path.remove_prefix(2);
        } else if (path.starts_with("../")) {
            path.remove_prefix(3);
        } else {
            break;
        }
    }
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        path = path.substr(0, dot);
    }
    for (char c : path) {
        out.push_back(c == '/' || c == '\\' ? '.' : c);
    }
}

class RecordFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        const auto time = std::chrono::system_clock::to_time_t(msg.time);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count() % 1000;
        ms = ms < 0 ? ms + 1000 : ms;
        if (time != second_ || second_length_ == 0) {
            // The local date and time change once a second; records come far more often.
            std::tm local{};
            localtime_r(&time, &local);
            const int n = std::snprintf(second_stamp_, sizeof second_stamp_, "%04d-%02d-%02d %02d:%02d:%02d",
                                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                        local.tm_min, local.tm_sec);
            second_length_ = n > 0 ? static_cast<std::size_t>(n) : 0;
            second_ = time;
        }
        dest.append(second_stamp_, second_stamp_ + second_length_);
        const char millis[4] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                                static_cast<char>('0' + ms % 10)};
        dest.append(millis, millis + 4);
        dest.append(std::string_view(" | "));
        const auto name = level_name(msg.level);
        dest.append(name);
        for (std::size_t i = name.size(); i < 8; ++i) {
            dest.push_back(' ');
        }
        dest.append(std::string_view(" | "));
        append_cached_module(dest, msg.source.filename);
        dest.push_back(':');
        if (msg.source.funcname != nullptr) {
            dest.append(std::string_view(msg.source.funcname));
        }
        dest.push_back(':');
        const fmt::format_int line(msg.source.line);
        dest.append(line.data(), line.data() + line.size());
        dest.append(std::string_view(" - "));
        dest.append(msg.payload.begin(), msg.payload.end());
        dest.push_back('\n');
    }

    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<RecordFormatter>(); }

private:
    /// A source file's module, worked out once per file (a record's file
    /// name is the compiler's text for that file, the same pointer each time).
    void append_cached_module(spdlog::memory_buf_t& dest, const char* file)
    {
        auto found = modules_.find(file);
        if (found == modules_.end()) {
            spdlog::memory_buf_t module;
            append_module(module, file);
            found = modules_.emplace(file, std::string(module.data(), module.size())).first;
        }
        dest.append(found->second);
    }

    std::unordered_map<const char*, std::string> modules_;
    std::time_t second_ = 0;
    char second_stamp_[32] = {};
    std::size_t second_length_ = 0;
};

/// The file log's writer: the threads that log put their records on a
/// queue, and one background thread writes them, in the order they were
/// queued.  It writes what has gathered every kWriteInterval (so a steady
/// stream of records costs a wake-up per interval, not per record), at once
/// for a warning or an error or when many records wait, and flushes the
/// sinks after each round.  A full queue makes the logging thread wait.
class QueuedLogger final : public spdlog::logger {
    /// One queued record; its text lies in the batch's text.
    struct Record {
        spdlog::log_clock::time_point time;
        std::size_t thread_id = 0;
        spdlog::source_loc source;
        spdlog::level::level_enum level = spdlog::level::info;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    /// Records in the order they came, their texts one after the other.
    struct Batch {
        std::vector<Record> records;
        std::string text;
    };

public:
    static constexpr std::chrono::milliseconds kWriteInterval{50};
    static constexpr std::size_t kWakeAt = 1024;
    static constexpr std::size_t kCapacity = 8192;

    explicit QueuedLogger(std::shared_ptr<spdlog::sinks::sink> sink) : spdlog::logger("tessara", std::move(sink))
    {
        writer_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "LogWriter");
            run_();
        });
    }
    ~QueuedLogger() override { stop(); }

    /// Writes every queued record and ends the writer.  Records that come
    /// afterwards are written by the thread that logs them.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                return;
            }
            stopped_ = true;
        }
        wake_.notify_all();
        if (writer_.joinable()) {
            writer_.join();
        }
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.records.size() < kCapacity || stopped_; });
        if (stopped_) {
            lock.unlock();
            write_(msg);
            return;
        }
        queue_.records.push_back(
            Record{msg.time, msg.thread_id, msg.source, msg.level, queue_.text.size(), msg.payload.size()});
        queue_.text.append(msg.payload.data(), msg.payload.size());
        ++queued_;
        bool wake = false;
        if (msg.level >= spdlog::level::warn || queue_.records.size() >= kWakeAt) {
            wake = !urgent_;
            urgent_ = true;
        } else if (writer_asleep_) {
            // The first record after a quiet time: the writer starts gathering.
            wake = true;
            writer_asleep_ = false;
        }
        if (wake) {
            lock.unlock();
            wake_.notify_one();
        }
    }

    /// Returns once every record queued before the call is written.
    void flush_() override
    {
        std::unique_lock lock(mutex_);
        if (stopped_ || std::this_thread::get_id() == writer_.get_id()) {
            return;
        }
        const std::uint64_t target = queued_;
        urgent_ = true;
        wake_.notify_one();
        room_.wait(lock, [&] { return written_ >= target || stopped_; });
    }

private:
    void run_()
    {
        Batch batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (queue_.records.empty() && !stopped_ && !urgent_) {
                // Nothing to write: sleep until a record comes, then gather.
                writer_asleep_ = true;
                wake_.wait(lock, [this] { return !writer_asleep_ || urgent_ || stopped_; });
                writer_asleep_ = false;
            }
            if (!stopped_ && !urgent_) {
                wake_.wait_for(lock, kWriteInterval, [this] { return urgent_ || stopped_; });
            }
            urgent_ = false;
            if (queue_.records.empty()) {
                if (stopped_) {
                    break;
                }
                continue;
            }
            std::swap(batch, queue_);
            lock.unlock();
            room_.notify_all();
            for (const Record& record : batch.records) {
                spdlog::details::log_msg msg(record.time, record.source, name_, record.level,
                                             spdlog::string_view_t(batch.text.data() + record.offset, record.size));
                msg.thread_id = record.thread_id;
                write_(msg);
            }
            try {
                for (const auto& sink : sinks_) {
                    sink->flush();
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "log flush failed: %s\n", e.what());
            }
            const std::size_t count = batch.records.size();
            batch.records.clear();
            batch.text.clear();
            lock.lock();
            written_ += count;
            room_.notify_all();
        }
    }

    void write_(const spdlog::details::log_msg& record)
    {
        for (const auto& sink : sinks_) {
            if (!sink->should_log(record.level)) {
                continue;
            }
            try {
                sink->log(record);
            } catch (const std::exception& e) {
                // That record is lost; the log goes on.
                std::fprintf(stderr, "log record not written: %s\n", e.what());
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // the writer waits here
    std::condition_variable room_;  // threads waiting for room or for a flush
    Batch queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t written_ = 0;
    bool urgent_ = false;  // write at once
    bool writer_asleep_ = false;
    bool stopped_ = false;
    std::thread writer_;
};

struct LogState {
    LogState()
        : dist(std::make_shared<spdlog::sinks::dist_sink_mt>()),
          sync_logger(std::make_shared<spdlog::logger>("tessara", dist))
    {
        sync_logger->set_level(spdlog::level::debug);
        sync_logger->flush_on(spdlog::level::err);
        current.store(sync_logger);
    }

    std::shared_ptr<spdlog::sinks::dist_sink_mt> dist;
    /// Sinks added and not removed (the count read without a lock): with
    /// none, no record is written anywhere.
    std::mutex sinks_mutex;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> added;
    std::atomic<int> sinks{0};
    std::shared_ptr<spdlog::logger> sync_logger;
    std::atomic<std::shared_ptr<spdlog::logger>> current;

    std::mutex file_mutex;  // guards the members below
    std::shared_ptr<QueuedLogger> queued;
    std::shared_ptr<spdlog::sinks::sink> file_sink;
};

LogState& state()
{
    // Never destroyed: records may still be written by other static
    // destructors at exit.
    static auto* s = new LogState;
    return *s;
}

}  // namespace

std::unique_ptr<spdlog::formatter> make_record_formatter()
{
    return std::make_unique<RecordFormatter>();
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    sink->set_formatter(make_record_formatter());
    sink->set_level(spdlog::level::trace);
    auto& s = state();
    std::lock_guard lock(s.sinks_mutex);
    s.added.push_back(sink);
    s.sinks = static_cast<int>(s.added.size());
    s.dist->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    auto& s = state();
    std::lock_guard lock(s.sinks_mutex);
    s.dist->remove_sink(sink);
    std::erase(s.added, sink);
    s.sinks = static_cast<int>(s.added.size());
}

bool enabled(Level level) noexcept
{
    // Both loggers write every level from debug up.
    return level >= Level::Debug && state().sinks.load(std::memory_order_relaxed) > 0;
}

void write(Level level, const char* file, int line, const char* function, std::string_view text) noexcept
{
    try {
        const auto logger = state().current.load();
        logger->log(spdlog::source_loc{file, line, function}, to_spdlog(level), text);
    } catch (...) {
        // A record that cannot be written is lost; the caller goes on.
    }
}

bool open_file_log(const std::filesystem::path& file)
{
    auto& s = state();
    std::lock_guard lock(s.file_mutex);
    if (s.file_sink) {
        return true;
    }
    try {
        auto sink = std::make_shared<DailyFileSink>(file);
        // The writer flushes after each round of records, not after each record.
        sink->set_flush_when_idle([] { return false; });
        auto queued = std::make_shared<QueuedLogger>(s.dist);
        queued->set_level(spdlog::level::debug);
        s.queued = queued;
        s.file_sink = sink;
        add_sink(sink);
        s.current.store(queued);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open the log file %s: %s\n", file.string().c_str(), e.what());
        return false;
    }
}

void close_file_log() noexcept
{
    auto& s = state();
    std::lock_guard lock(s.file_mutex);
    if (!s.file_sink) {
        return;
    }
    try {
        s.current.store(s.sync_logger);
        // Every queued record is written before the writer ends; a thread
        // still inside the queued logger writes its record itself.
        s.queued->stop();
        s.queued.reset();
        // From here on the file is flushed after every record.
        std::static_pointer_cast<DailyFileSink>(s.file_sink)->set_flush_when_idle({});
        remove_sink(s.file_sink);
        s.file_sink.reset();
    } catch (...) {}
}

}  // namespace tessara::logging
