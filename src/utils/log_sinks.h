#pragma once
// Sinks of the application log.  The log keeps one distributing sink; the
// file sink and test capture sinks are added to it.

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/sink.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessara::logging {

/// The record layout: "YYYY-MM-DD HH:MM:SS.mmm | LEVEL    | module:function:line - text".
std::unique_ptr<spdlog::formatter> make_record_formatter();

/// Adds or removes a sink of every record (thread-safe).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

/// `log.log` as the current file: a record at or past the file's creation time
/// plus one day sets the file aside and begins a fresh one; after each change
/// and at close, log files last modified 30 or more days ago are deleted.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Clock = std::chrono::system_clock;
    /// Creation time of a file; tests substitute their own.
    using CreationTime = std::function<Clock::time_point(const std::filesystem::path&)>;

    /// Opens `file` for appending; throws spdlog::spdlog_ex when it cannot.
    explicit DailyFileSink(std::filesystem::path file, CreationTime creation_time = {},
                           std::function<Clock::time_point()> now = {});
    ~DailyFileSink() override;

    /// The name a file created at `created` is set aside under (before the
    /// counter for names already taken).
    static std::string aside_name(Clock::time_point created);
    /// Deletes log files of `folder` last modified 30 days or more before `now`.
    static void remove_old_files(const std::filesystem::path& folder, Clock::time_point now);
    /// True for "log.log", "log.<anything>.log" and either with a further suffix.
    static bool is_log_file_name(const std::string& name);

    /// Creation time of a file as the file system reports it (birth time when
    /// known, else the last change of its data).
    static Clock::time_point file_creation_time(const std::filesystem::path& file);

    /// Records are handed to the file at once and flushed when `idle` says no
    /// more are waiting (by default after every record), so a flood of records
    /// is written in large pieces and the file is up to date whenever the
    /// writer has caught up.
    void set_flush_when_idle(std::function<bool()> idle);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open_();
    void rotate_(Clock::time_point record_time);

    std::filesystem::path file_;
    CreationTime creation_time_;
    std::function<Clock::time_point()> now_;
    std::FILE* out_ = nullptr;
    std::optional<Clock::time_point> change_time_;
    Clock::time_point created_{};
    std::function<bool()> idle_;
};

}  // namespace tessara::logging
