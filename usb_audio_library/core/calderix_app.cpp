/*
 * Starts and ends the library. InitInstance resets the logging flag, the transfer sizes and the
 * configuration path, then looks for a usable folder under Documents; without one it returns early
 * with the path still empty. Otherwise it reads the settings, writes them back and sets up the log
 * channel that ExitInstance later closes.
 */
#include "core/calderix_app.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/device_tables.h"
#include "core/file_log.h"
#include "core/ini_file.h"
#include "core/library.h"
#include "core/log.h"
#include "core/user_folders.h"

namespace calderix {

bool LogEnabled = false;

void ReportLoadProblem(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    AppendFileLog(text);
}

bool CalderixApp::InitInstance()
{
    LogEnabled = false;
    Tables().ResetTransferSizes();
    configFilePath_.clear();

    const std::string documents = DocumentsFolder();
    if (documents.empty()) return true;
    const std::string path = documents + "/" + kConfigSubPath;
    // A path that does not fit the configuration buffer counts as no
    // Documents folder: no configuration, logging off.
    if (path.size() >= kConfigPathBytes) return true;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return true;
    configFilePath_ = path;

    IniFile ini(configFilePath_);
    // LogId is written unconditionally, while the settings below are read first and written back:
    // a value already there is kept, and a missing one appears in the file with its default.
    ini.WriteString("Calderix", "LogId", "666");
    const std::string logStatus = ini.ReadString("Calderix", "LogStatus", "OFF");
    ini.WriteString("Calderix", "LogStatus", logStatus);
    const std::string logSync = ini.ReadString("LogSetting", "LogSync", "0");
    ini.WriteString("LogSetting", "LogSync", logSync);
    const std::string logLevel = ini.ReadString("LogSetting", "LogLevel", "0");
    (void)logLevel;  // read for the logging library's sake; not used

    // The comparison is exact, so "on" or "1" leaves logging off.
    if (logStatus != "ON") return true;
    LogEnabled = true;
    dvk::SetLogFolder(folder + "/Log");
    const int rc = dvk::LogInit(kLogChannelId, "Calderix");
    dvk::SetLogLevel(1, 1);
    // A failed LogInit is only reported; the load still succeeds.
    if (rc != 0) ReportLoadProblem("Calderix LogInit Error");
    return true;
}

int CalderixApp::ExitInstance()
{
    dvk::LogSyncAll();
    dvk::LogDeinit(kLogChannelId);
    return 0;
}

}  // namespace calderix
