// Calderix's configuration layer on a Tool_Cfg.ini made from the input: the
// reads and write-backs the library makes at load, then the frame sizes the
// WAV entry points read.

#include "fuzz_support.h"

#include "core/ini_file.h"

#include <QFile>

#include <cmath>
#include <string>

using calderix::IniFile;

namespace {

/// What a read gives back after the value was written back: the same,
/// except that every read takes one pair of enclosing quotes off again and
/// trims the blanks that the quotes kept inside (as the Windows profile
/// functions do).
bool survives_write_back(const std::string& value)
{
    if (value.empty()) {
        return true;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const bool quoted = value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                              (value.front() == '\'' && value.back() == '\''));
    return !quoted && !blank(value.front()) && !blank(value.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = (tessara::fuzz::scratch_folder() + QStringLiteral("/Tool_Cfg.ini")).toStdString();
    {
        QFile file(QString::fromStdString(path));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }
    IniFile ini(path);
    const std::string level_before = ini.ReadString("LogSetting", "LogLevel", "0");

    // The load sequence.
    FUZZ_CHECK(ini.WriteString("Calderix", "LogId", "666"));
    const std::string status = ini.ReadString("Calderix", "LogStatus", "OFF");
    FUZZ_CHECK(status.size() <= IniFile::kMaxValueBytes);
    FUZZ_CHECK(ini.WriteString("Calderix", "LogStatus", status));
    const std::string sync = ini.ReadString("LogSetting", "LogSync", "0");
    FUZZ_CHECK(ini.WriteString("LogSetting", "LogSync", sync));

    FUZZ_CHECK(ini.ReadString("Calderix", "LogId", "") == "666");
    if (survives_write_back(status)) {
        FUZZ_CHECK(ini.ReadString("Calderix", "LogStatus", "OFF") == status);
    }
    if (survives_write_back(sync)) {
        FUZZ_CHECK(ini.ReadString("LogSetting", "LogSync", "0") == sync);
    }
    // A key that nobody writes keeps its value.
    FUZZ_CHECK(ini.ReadString("LogSetting", "LogLevel", "0") == level_before);

    (void)ini.ReadDouble("Calderix", "PlayFrameSize", "0.5");
    (void)ini.ReadDouble("Calderix", "AcqFrameSize", "0.5");
    return 0;
}
