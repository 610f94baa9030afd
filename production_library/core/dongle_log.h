#pragma once
// Dongle.log in the module folder: one time-stamped line per call, in GBK
// with CR LF.  The file is emptied when it is longer than 131072 bytes before
// a line is added.  A line that cannot be written is lost; the writers never
// fail the operation that logs.

#include <ctime>
#include <string>

namespace brennock {

inline constexpr long long kMaxDongleLogBytes = 131072;
inline constexpr const char* kDongleLogName = "Dongle.log";

enum class StampStyle {
    Colon,    ///< "[hh:mm:ss:mmm] " of WriteDongleLog
    FullStop  ///< "[hh:mm:ss.mmm] " of WriteAirohaLog
};

/// The stamp that begins a line, for a local time and its millisecond.
std::string FormatLogStamp(const std::tm& local, int millisecond, StampStyle style);

/// Appends the stamp of now, `text` and CR LF to Dongle.log in `folder`
/// (every LF inside the text also becomes CR LF).  1 when the whole line was
/// written; 0 when there is no folder, the file cannot be opened, or the
/// text holds a character GBK cannot hold (the line then ends before it).
int AppendDongleLogLine(const std::string& folder, StampStyle style, const std::string& text);

/// A line of the library's operations, in the module folder's Dongle.log.
int WriteDongleLog(std::string text);
/// A line of a step of the Airoha burn.
int WriteAirohaLog(std::string text);

/// printf-style formatting of a log text.
std::string LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brennock
