#pragma once
// Calderix.log: occasional lines (settings and failures) written beside the
// library whether logging is on or not.  Each line is a local-time stamp, the
// caller's bytes as given and CR LF.  The file is emptied when it is longer
// than 512 KiB at the start of a call.

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace calderix {

class FileLog {
public:
    static constexpr long long kMaxBytes = 524288;

    FileLog() = default;
    explicit FileLog(std::string path) : path_(std::move(path)) {}

    void SetPath(std::string path);
    std::string path() const;

    /// Appends one line; false when the file cannot be opened or written.
    /// Appends from several threads are serialised, so no line is lost or
    /// torn.
    bool Append(std::string_view text);

private:
    mutable std::mutex mutex_;
    std::string path_;
};

/// "[MM/DD hh:mm:ss.mmm] " for a local time and its millisecond.
std::string FormatLogStamp(const std::tm& local, int millisecond);

/// The library's own Calderix.log (set up at load); false before that.
FileLog& LibraryFileLog();
bool AppendFileLog(std::string_view text);

}  // namespace calderix
