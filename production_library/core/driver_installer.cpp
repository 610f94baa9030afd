/*
 * Runs two programs from the module folder in turn, the driver installer and the unlock tool, and
 * then sends the unlock command to the dongle. InstallDriver stops at the first program that
 * RunStep reports as not started or timed out; both get the same time limit, read once.
 */
#include "core/driver_installer.h"

#include <cstdlib>

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/platform.h"
#include "core/program_runner.h"
#include "core/result_codes.h"
#include "core/serial_communication.h"
#include "core/settings.h"

namespace brennock {
namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Falls back to 600 unless the setting begins with a positive number: "90" gives 90, while "abc",
// "0" and "-5" give 600.
double ProgramTimeLimit()
{
    const std::string text = ReadSetting(kProgramTimeLimitKey, kDefaultProgramTimeLimit);
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    return end != text.c_str() && seconds > 0 ? seconds : std::strtod(kDefaultProgramTimeLimit, nullptr);
}

// Runs one program; false (with its line) when it did not run to its end.
bool RunStep(const std::string& name, const std::vector<std::string>& argv, const std::string& commandLine,
             double limit)
{
    switch (RunProgram(argv, limit)) {
    case ProgramRun::NotStarted: WriteDongleLog("执行" + name + "失败"); return false;
    case ProgramRun::TimedOut:
        WriteDongleLog(commandLine);
        WriteDongleLog(LogText("执行%s超时（%g秒），已终止", name.c_str(), limit));
        return false;
    case ProgramRun::Ended: break;
    }
    WriteDongleLog(commandLine);
    WriteDongleLog("执行" + name + "成功");
    return true;
}

}  // namespace

int InstallDriver()
{
    const std::string& folder = ModuleFolder();
    if (folder.empty()) return code::kFailed;
    const double limit = ProgramTimeLimit();

    const std::string installer = folder + "/" + kInstallerName;
    // The arguments go to RunProgram unquoted, one per element; the quoted command line is only
    // for the log.
    if (!RunStep(kInstallerName, {installer, "/VERYSILENT", "/COMPONENTS=USBDEBUG"},
                 Quoted(installer) + " /VERYSILENT /COMPONENTS=USBDEBUG", limit)) {
        return code::kFailed;
    }
    const std::string tool = folder + "/" + kUnlockToolName;
    const std::string key = folder + "/" + kUnlockKeyFileName;
    if (!RunStep(kUnlockToolName, {tool, "writeunlockkey", key}, Quoted(tool) + " writeunlockkey " + Quoted(key),
                 limit)) {
        return code::kFailed;
    }
    // A failed unlock command only raises a notice: the result reports the two programs, which
    // have both ended by now.
    if (!SendUnlockCommand()) Notice("重启设备失败");
    return code::kDone;
}

}  // namespace brennock
