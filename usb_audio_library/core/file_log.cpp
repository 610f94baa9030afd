/*
 * Appends stamped lines to a log file that is opened and closed again for each line. Append holds
 * the object's mutex from the path check to the close, so the size check, the emptying and the
 * write of one thread are not interleaved with those of another. An object without a path refuses
 * lines, which is the state of the library's own log until SetPath is called.
 */
#include "core/file_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace calderix {
namespace {

bool WriteAll(int fd, const std::string& data)
{
    // write may take only part of the data or be interrupted by a signal; the loop goes on from
    // the byte after the last one written.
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

std::string StampNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The remainder is negative for a clock before 1970, so -250 becomes 750.
    return FormatLogStamp(local, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

}  // namespace

std::string FormatLogStamp(const std::tm& local, int millisecond)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d %02d:%02d:%02d.%03d] ", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, millisecond);
    return stamp;
}

void FileLog::SetPath(std::string path)
{
    std::lock_guard guard(mutex_);
    path_ = std::move(path);
}

std::string FileLog::path() const
{
    std::lock_guard guard(mutex_);
    return path_;
}

bool FileLog::Append(std::string_view text)
{
    std::lock_guard guard(mutex_);
    if (path_.empty()) return false;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    // A file of exactly 524288 bytes is kept; one byte more and it is emptied before the new line.
    if (::fstat(fd, &st) == 0 && st.st_size > kMaxBytes) {
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return false;
        }
    }
    std::string line = StampNow();
    line.append(text);
    line += "\r\n";
    // One write per line: with O_APPEND it also lands whole beside the lines
    // of another process appending to the same file.
    const bool ok = WriteAll(fd, line);
    // The file is closed even after a failed write, and an error reported by close also counts as
    // failure.
    return ::close(fd) == 0 && ok;
}

FileLog& LibraryFileLog()
{
    static FileLog log;
    return log;
}

bool AppendFileLog(std::string_view text)
{
    return LibraryFileLog().Append(text);
}

}  // namespace calderix
