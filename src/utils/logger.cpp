#include "utils/logger.h"

#include "utils/log_sinks.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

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
    while (path.starts_with("./")) {
        path.remove_prefix(2);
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
        append_module(dest, msg.source.filename);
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
    std::time_t second_ = 0;
    char second_stamp_[32] = {};
    std::size_t second_length_ = 0;
};

/// The file writer's idle check: the length of the pool's queue.  The check
/// runs on the pool's own thread (and, while the file log closes, on threads
/// that write directly), so it holds no reference to the pool: had it one, a
/// close at that moment could leave the pool's last reference to its own
/// thread, whose destructor would then join itself.  The close forgets the
/// pool under the lock before destroying it.
class PoolWatch {
public:
    explicit PoolWatch(spdlog::details::thread_pool* pool) : pool_(pool) {}
    bool idle()
    {
        std::lock_guard lock(mutex_);
        return pool_ == nullptr || pool_->queue_size() == 0;
    }
    void forget()
    {
        std::lock_guard lock(mutex_);
        pool_ = nullptr;
    }

private:
    std::mutex mutex_;
    spdlog::details::thread_pool* pool_;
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
    std::shared_ptr<spdlog::logger> sync_logger;
    std::atomic<std::shared_ptr<spdlog::logger>> current;

    std::mutex file_mutex;  // guards the members below
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<PoolWatch> pool_watch;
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
    state().dist->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    state().dist->remove_sink(sink);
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
        s.pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto async =
            std::make_shared<spdlog::async_logger>("tessara", s.dist, s.pool, spdlog::async_overflow_policy::block);
        // Flushed once the writer has caught up, not after each of a flood of records.
        s.pool_watch = std::make_shared<PoolWatch>(s.pool.get());
        sink->set_flush_when_idle([watch = s.pool_watch] { return watch->idle(); });
        async->set_level(spdlog::level::debug);
        s.file_sink = sink;
        add_sink(sink);
        s.current.store(async);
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
        // From here on the file is flushed after every record.
        s.pool_watch->forget();
        s.pool_watch.reset();
        // The pool's destructor lets its writer thread finish every queued
        // record, then joins it.
        s.pool.reset();
        s.dist->remove_sink(s.file_sink);
        s.file_sink.reset();
    } catch (...) {}
}

}  // namespace tessara::logging
