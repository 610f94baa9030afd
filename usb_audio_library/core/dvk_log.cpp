/*
 * Keeps a map from channel id to open log file and writes time-stamped lines to those files. The
 * free functions at the end forward to a single Logger, whose mutex guards the folder, the level
 * and the map. SetLogFolder has to come before LogInit, because a channel's path is built from the
 * folder at that moment. LogWrite asks Wants first, formats the text outside the lock, and lets
 * Write look up the channel and check the level again.
 */
#include "core/dvk_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/c_locale.h"

namespace calderix::dvk {
namespace {

struct Channel {
    FILE* file = nullptr;
    std::string name;
};

class Logger {
public:
    // Closes the files of channels that were never given to Deinit; fclose also writes out their
    // buffered lines.
    ~Logger()
    {
        for (auto& [id, channel] : channels_) std::fclose(channel.file);
    }

    void SetFolder(const std::string& folder)
    {
        std::lock_guard guard(mutex_);
        folder_ = folder;
    }

    int Init(int id, const char* name)
    {
        std::lock_guard guard(mutex_);
        // A repeated Init of an id succeeds and keeps the file and name of the first call.
        if (channels_.count(id) != 0) return 0;
        if (folder_.empty() || name == nullptr || name[0] == '\0') return -1;
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const std::string path = folder_ + "/" + name + ".log";
        // Mode "a" keeps the lines of earlier runs, and "e" closes the descriptor on exec so that
        // child programs do not inherit it.
        FILE* file = std::fopen(path.c_str(), "ae");
        if (file == nullptr) return -1;
        channels_[id] = Channel{file, name};
        WriteLocked(channels_[id], 1, FormatC("channel %d (%s) opened", id, name), true);
        return 0;
    }

    void SetLevel(int level, int sync)
    {
        std::lock_guard guard(mutex_);
        minLevel_ = level;
        sync_ = sync != 0;
        for (auto& [id, channel] : channels_) {
            // Goes straight to WriteLocked, so the change is noted in every open channel even when
            // the new level would drop INFO lines.
            WriteLocked(channel, 1, FormatC("log level %d, sync %d", level, sync), true);
        }
    }

    bool Wants(int level) const
    {
        std::lock_guard guard(mutex_);
        return level >= minLevel_ && !channels_.empty();
    }

    void Write(int id, int level, int flag, const std::string& text)
    {
        std::lock_guard guard(mutex_);
        const auto it = channels_.find(id);
        // Level and channels may have changed since Wants released the lock, so both are tested
        // here; a line for an unknown id is dropped.
        if (it == channels_.end() || level < minLevel_) return;
        WriteLocked(it->second, level, text, sync_ || flag != 0);
    }

    void SyncAll()
    {
        std::lock_guard guard(mutex_);
        for (auto& [id, channel] : channels_) std::fflush(channel.file);
    }

    void Deinit(int id)
    {
        std::lock_guard guard(mutex_);
        const auto it = channels_.find(id);
        if (it == channels_.end()) return;
        WriteLocked(it->second, 1, FormatC("channel %d (%s) closed", id, it->second.name.c_str()), true);
        std::fclose(it->second.file);
        channels_.erase(it);
    }

private:
    // The names are five characters wide, so the columns after them line up.
    static const char* LevelName(int level)
    {
        switch (level) {
        case 0: return "DEBUG";
        case 1: return "INFO ";
        case 2: return "NOTE ";
        case 3: return "WARN ";
        case 4: return "ERROR";
        default: return "LEVEL";
        }
    }

    // The caller must hold mutex_, which also keeps lines from different threads from mixing.
    static void WriteLocked(Channel& channel, int level, const std::string& text, bool flush)
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        ::localtime_r(&seconds, &local);
        // tm_year counts from 1900 and tm_mon from 0, so 125 and 1 print as 2025-02.
        std::fprintf(channel.file, "%04d-%02d-%02d %02d:%02d:%02d.%03lld %s [%ld] %s\n", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms, LevelName(level),
                     static_cast<long>(::syscall(SYS_gettid)), text.c_str());
        if (flush) std::fflush(channel.file);
    }

    mutable std::mutex mutex_;
    std::string folder_;
    int minLevel_ = 0;
    bool sync_ = false;
    std::map<int, Channel> channels_;
};

Logger& TheLogger()
{
    static Logger logger;
    return logger;
}

}  // namespace

void LogLibraryLoad()
{
    TheLogger();
}

void SetLogFolder(const std::string& folder)
{
    TheLogger().SetFolder(folder);
}

int LogInit(int channelId, const char* name)
{
    return TheLogger().Init(channelId, name);
}

void SetLogLevel(int level, int sync)
{
    TheLogger().SetLevel(level, sync);
}

void LogWrite(int channelId, int level, int flag, const char* format, ...)
{
    Logger& logger = TheLogger();
    // Spares the cost of formatting when the level is too low or no channel is open.
    if (!logger.Wants(level)) return;
    va_list args;
    va_start(args, format);
    const std::string text = VFormatCString(format, args);
    va_end(args);
    logger.Write(channelId, level, flag, text);
}

void LogSyncAll()
{
    TheLogger().SyncAll();
}

void LogDeinit(int channelId)
{
    TheLogger().Deinit(channelId);
}

}  // namespace calderix::dvk
