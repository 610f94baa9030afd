/*
 * Writes log records to one file and sets that file aside under a timestamped name once it is a
 * day old. The constructor opens the file; each record then passes through sink_it_, which may
 * call rotate_ before it formats and writes. Rotation closes, renames, reopens and then deletes
 * expired files, a clean-up the destructor repeats. The handle, creation time and next change time
 * are shared by these steps, under the base sink's mutex while logging.
 */
#include "utils/log_sinks.h"

#include <spdlog/common.h>
#include <spdlog/pattern_formatter.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <regex>
#include <system_error>

namespace tessara::logging {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr auto kDay = 24h;
constexpr auto kRetention = 30 * kDay;

DailyFileSink::Clock::time_point to_system(fs::file_time_type t)
{
    return std::chrono::time_point_cast<DailyFileSink::Clock::duration>(std::chrono::file_clock::to_sys(t));
}
}  // namespace

DailyFileSink::DailyFileSink(fs::path file, CreationTime creation_time, std::function<Clock::time_point()> now)
    : file_(std::move(file)),
      creation_time_(creation_time ? std::move(creation_time) : CreationTime(&DailyFileSink::file_creation_time)),
      now_(now ? std::move(now) : std::function<Clock::time_point()>([] { return Clock::now(); }))
{
    // Only the message text is written until another formatter is set, as add_sink does.
    set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    open_();
}

DailyFileSink::~DailyFileSink()
{
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
    try {
        remove_old_files(file_.parent_path(), now_());
    } catch (...) {}
}

void DailyFileSink::open_()
{
    out_ = std::fopen(file_.c_str(), "ab");
    if (out_ == nullptr) {
        throw spdlog::spdlog_ex("cannot open " + file_.string() + ": " + std::strerror(errno));
    }
    // Read after fopen, which creates a missing file. An existing file keeps its earlier creation
    // time, so its age carries over a restart.
    created_ = creation_time_(file_);
}

DailyFileSink::Clock::time_point DailyFileSink::file_creation_time(const fs::path& file)
{
    struct statx sx {};
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        // The call can succeed without a birth time, so the mask decides which field is valid.
        const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                             std::chrono::nanoseconds(t.tv_nsec)));
    }
    return Clock::now();
}

std::string DailyFileSink::aside_name(Clock::time_point created)
{
    // Rounding down keeps the microseconds between 0 and 999999, even before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(created);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(created - seconds).count();
    const std::time_t t = Clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::snprintf(name, sizeof name, "log.%04d-%02d-%02d_%02d-%02d-%02d_%06lld.log", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(micros));
    return name;
}

bool DailyFileSink::is_log_file_name(const std::string& name)
{
    // Matches "log.log", "log.x.log" and "log.log.1", but not "log.txt" or "catalog.log".
    static const std::regex pattern(R"(^log\.(.+\.)?log(\..*)?$)");
    return std::regex_match(name, pattern);
}

void DailyFileSink::remove_old_files(const fs::path& folder, Clock::time_point now)
{
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        if (!entry.is_regular_file(ec) || !is_log_file_name(entry.path().filename().string())) {
            continue;
        }
        const auto modified = entry.last_write_time(ec);
        if (ec) {
            continue;
        }
        if (now - to_system(modified) >= kRetention) {
            fs::remove(entry.path(), ec);
        }
    }
}

void DailyFileSink::rotate_(Clock::time_point record_time)
{
    std::fclose(out_);
    // Cleared so that, if open_ throws, the next record tries to open the file again.
    out_ = nullptr;

    const fs::path folder = file_.parent_path();
    const std::string base = aside_name(created_);
    fs::path aside = folder / base;
    for (int counter = 1; fs::exists(aside); ++counter) {
        // Drops the final ".log" to put the counter before it: "log.x.log" becomes "log.x.1.log",
        // which clean-up still recognises.
        aside = folder / (base.substr(0, base.size() - 4) + "." + std::to_string(counter) + ".log");
    }
    std::error_code ec;
    fs::rename(file_, aside, ec);

    open_();
    // Steps in whole days past the record: a change due Monday 09:00 with a record on Wednesday
    // 10:00 moves to Thursday 09:00. This also holds off another attempt when the rename failed.
    while (*change_time_ <= record_time) {
        *change_time_ += kDay;
    }
    remove_old_files(folder, now_());
    if (ec) {
        // The record still goes to the log, which carries on in the old file.
        std::fprintf(stderr, "cannot set %s aside: %s\n", file_.c_str(), ec.message().c_str());
    }
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    if (out_ == nullptr) {
        open_();
    }
    if (!change_time_) {
        // Set from the first record, so a file already a day old is changed before anything is
        // written to it.
        change_time_ = created_ + kDay;
    }
    if (msg.time >= *change_time_) {
        rotate_(msg.time);
    }
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // Without an idle callback every record is flushed.
    if (std::fwrite(formatted.data(), 1, formatted.size(), out_) != formatted.size() ||
        ((!idle_ || idle_()) && std::fflush(out_) != 0)) {
        throw spdlog::spdlog_ex("cannot write " + file_.string() + ": " + std::strerror(errno));
    }
}

void DailyFileSink::set_flush_when_idle(std::function<bool()> idle)
{
    std::lock_guard lock(mutex_);
    idle_ = std::move(idle);
}

void DailyFileSink::flush_()
{
    if (out_ != nullptr) {
        std::fflush(out_);
    }
}

}  // namespace tessara::logging
