#include "core/dongle_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/library.h"
#include "core/text_codec.h"

namespace brennock {
namespace {

// The writers of this process take turns, so a line of a worker and one of
// the caller written at the same moment both arrive.
std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string StampNow(StampStyle style)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return FormatLogStamp(local, static_cast<int>(ms), style);
}

// Text mode: every LF goes out as CR LF.  (GBK never uses the byte 0x0A
// inside a character, so this is safe on the converted bytes.)
void AppendWithCrLf(std::string& line, const std::string& gbk)
{
    for (const char c : gbk) {
        if (c == '\n') line += '\r';
        line += c;
    }
}

}  // namespace

std::string FormatLogStamp(const std::tm& local, int millisecond, StampStyle style)
{
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, style == StampStyle::Colon ? "[%02d:%02d:%02d:%03d] " : "[%02d:%02d:%02d.%03d] ",
                  local.tm_hour, local.tm_min, local.tm_sec, millisecond);
    return stamp;
}

int AppendDongleLogLine(const std::string& folder, StampStyle style, const std::string& text)
{
    if (folder.empty()) return 0;
    // The line is made before the file is touched.
    std::string gbk;
    const bool whole = Utf8ToGbk(text, gbk);
    std::string line = StampNow(style);
    AppendWithCrLf(line, gbk);
    line += "\r\n";

    std::lock_guard guard(LogMutex());
    const std::string path = folder + "/" + kDongleLogName;
    // Never waits: a Dongle.log that is a FIFO without a reader fails the
    // open, and anything that is no regular file loses the line below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return 0;
    // Shared with nobody while it is open: another process writing now
    // makes this line lose.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size > kMaxDongleLogBytes && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return 0;
    }
    const bool written = WriteAll(fd, line);
    const bool closed = ::close(fd) == 0;
    return written && closed && whole ? 1 : 0;
}

int WriteDongleLog(std::string text)
{
    return AppendDongleLogLine(ModuleFolder(), StampStyle::Colon, text);
}

int WriteAirohaLog(std::string text)
{
    return AppendDongleLogLine(ModuleFolder(), StampStyle::FullStop, text);
}

std::string LogText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string result;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        result.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return result;
}

}  // namespace brennock
