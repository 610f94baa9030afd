#pragma once
// The application log.  Every layer of Tessara writes through these macros;
// they may be used from any thread, before the log file is opened (records
// then go only to the sinks added so far) and after it is closed.
//
//   TLOG_DEBUG("发送命令: {}", command);
//
// Records carry the source module (the file's path without extension, dots for
// slashes), the function and the line.  QString and QByteArray arguments print
// as UTF-8.

#include <QByteArray>
#include <QString>

#include <fmt/format.h>

#include <filesystem>
#include <string_view>

namespace tessara::logging {

enum class Level { Debug, Info, Warning, Error };

/// Writes one record.  Prefer the TLOG_* macros, which fill in the location.
void write(Level level, const char* file, int line, const char* function, std::string_view text) noexcept;

/// False when a record of `level` would reach no sink: its text need not be
/// made (the TLOG_* macros then format nothing).
bool enabled(Level level) noexcept;

/// Formats and writes; a formatting error is written as a record of its own
/// rather than thrown at the caller.
template <typename... Args>
void write_format(Level level, const char* file, int line, const char* function, fmt::format_string<Args...> format,
                  Args&&... args) noexcept
{
    try {
        write(level, file, line, function, fmt::format(format, std::forward<Args>(args)...));
    } catch (const std::exception& e) {
        write(Level::Error, file, line, function, std::string("log record could not be formatted: ") + e.what());
    }
}

/// Opens the log file (appending; created when missing) with daily change of
/// file and 30-day clean-up, written by one background thread.  Returns false
/// (and writes the reason to standard error) when the file cannot be opened.
bool open_file_log(const std::filesystem::path& file);

/// Writes every queued record and closes the file.  Called at exit; further
/// records go only to the other sinks.
void close_file_log() noexcept;

}  // namespace tessara::logging

template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const QString& s, Context& ctx) const
    {
        const QByteArray utf8 = s.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), utf8.size()), ctx);
    }
};

template <>
struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const QByteArray& s, Context& ctx) const
    {
        return fmt::formatter<std::string_view>::format(std::string_view(s.constData(), s.size()), ctx);
    }
};

#define TLOG_AT_(level, ...)                                                                                           \
    do {                                                                                                               \
        if (::tessara::logging::enabled(level)) {                                                                      \
            ::tessara::logging::write_format(level, __FILE__, __LINE__, __func__, __VA_ARGS__);                        \
        }                                                                                                              \
    } while (false)
#define TLOG_DEBUG(...) TLOG_AT_(::tessara::logging::Level::Debug, __VA_ARGS__)
#define TLOG_INFO(...) TLOG_AT_(::tessara::logging::Level::Info, __VA_ARGS__)
#define TLOG_WARNING(...) TLOG_AT_(::tessara::logging::Level::Warning, __VA_ARGS__)
#define TLOG_ERROR(...) TLOG_AT_(::tessara::logging::Level::Error, __VA_ARGS__)
/// A record whose text is already made (no formatting on the caller's thread).
#define TLOG_DEBUG_TEXT(text)                                                                                          \
    ::tessara::logging::write(::tessara::logging::Level::Debug, __FILE__, __LINE__, __func__, text)
