/*
 * Runs a whole burn as one sequence over the library-wide state. Starting a burn fixes the
 * database path, sends the unlock command, stores the firmware path and searches for the device;
 * the search leaves the matched port and the saved device values in the state. The run then opens
 * the flash connection on that port, programs it, closes it, writes the saved values back and
 * sends the lock command. The steps depend on this order, because each reads what an earlier one
 * stored.
 */
#include "core/qualcomm_burn.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/module_folder.h"
#include "core/platform.h"
#include "core/qualcomm_discovery.h"
#include "core/result_codes.h"
#include "core/serial_communication.h"
#include "core/settings.h"
#include "vendor/test_flash.h"

namespace brennock {
namespace {

constexpr int kQualcommDeviceWaitMs = 3000;
constexpr int kAfterProgrammingWaitMs = 5000;
constexpr int kFlashOpenRetries = 20;
constexpr int kFlashOpenGapMs = 1000;
constexpr int kProgressPollMs = 1000;

// The root the first burn puts in front of strSdbPath: the setting when it
// is an absolute folder ending in "/" other than "/" itself (which the path
// always contains), else the home folder.
std::string SdbRoot()
{
    const auto usable = [](const std::string& root) {
        return root.size() > 1 && root.front() == '/' && root.back() == '/';
    };
    const std::string setting = ReadSetting(kSdbRootKey, "");
    if (usable(setting)) return setting;
    // Trailing slashes are cut before one is added, so "/home/u//" becomes "/home/u/". An empty
    // home folder becomes "/", which is refused, and the path then gets no prefix.
    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    home += "/";
    return usable(home) ? home : std::string();
}

void LogUnlock(bool ok)
{
    WriteDongleLog(ok ? "解锁成功" : "解锁失败");
}

}  // namespace

long LeadingNumber(const char* text)
{
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    const long n = std::strtol(text, nullptr, 10);
    return errno == ERANGE ? (n < 0 ? LONG_MIN : LONG_MAX) : n;
}

int BurnQualcommFirmwareBody(const char* deviceId, const char* firmwarePath, const char* serialPortName)
{
    // Must be stored before the burn starts, since the unlock and lock commands take their port
    // from the state.
    State().strLockPort = serialPortName;
    WriteDongleLog("设备类型2");
    Wait(kQualcommDeviceWaitMs);
    return StartQualcommBurn(deviceId, firmwarePath);
}

int BurnFirmwareBody(const char* deviceId, const char* firmwarePath)
{
    WriteDongleLog("设备类型2");
    return StartQualcommBurn(deviceId, firmwarePath);
}

int StartQualcommBurn(const char* deviceId, const char* firmwarePath)
{
    LibraryState& st = State();
    // The root is worked out once and kept, so a later change of the setting has no effect while
    // this flag is set.
    if (!st.sdbRootTaken) {
        st.sdbRoot = SdbRoot();
        st.sdbRootTaken = true;
    }
    // Keeps a second burn from adding the prefix again: with root "/home/u/", "a.sdb" becomes
    // "/home/u/a.sdb", which already contains the root next time.
    if (!st.sdbRoot.empty() && st.strSdbPath.find(st.sdbRoot) == std::string::npos) {
        st.strSdbPath = st.sdbRoot + st.strSdbPath;
    }
    WriteDongleLog(st.strSdbPath);
    LogUnlock(SendUnlockCommand());
    // Only the pointer is kept, so the caller's text must live until ProgramFirmware has read it.
    st.pCharFirmwarePath = firmwarePath;
    // Cleared for each burn, which allows DiscoverDevice one driver installation per call.
    st.bDriverInstalled = 0;
    const int found = DiscoverDevice(deviceId);
    if (found != code::kSuccess) return found;
    return RunQualcommBurn();
}

int RunQualcommBurn()
{
    const int opened = OpenFlashDevice();
    if (opened != code::kSuccess) return opened;
    int result = ProgramFirmware();
    // Closed after failed programming too, and before TestEngine connects to the device again.
    flClose();
    Wait(kAfterProgrammingWaitMs);
    LogUnlock(SendUnlockCommand());
    // A programming error keeps its own code and skips the write-back; only a success can turn
    // into kWriteBackFailed.
    if (result == code::kSuccess && !WriteBackDeviceConfig(State().strFoundPort)) result = code::kWriteBackFailed;
    WriteDongleLog(SendLockCommand() ? "上锁成功" : "上锁失败");
    return result;
}

int OpenFlashDevice()
{
    const LibraryState& st = State();
    if (st.strFoundPort.empty() || st.strFoundTransport.empty()) {
        WriteDongleLog("设备为空");
        return code::kNoMatchedPort;
    }
    // An entry such as "TRB (7)" gives the port text "7" and so the number 7.
    const auto port = static_cast<std::uint32_t>(LeadingNumber(ParsePortEntry(st.strFoundPort).port.c_str()));
    int rc = flOpen(port, 0, 0, 4);
    for (int i = 0; i < kFlashOpenRetries && rc != 0; ++i) {
        Wait(kFlashOpenGapMs);
        rc = flOpen(port, 0, 0, 4);
    }
    if (rc != 0) {
        WriteDongleLog("打开设备失败");
        return code::kFlashOpenFailed;
    }
    return code::kSuccess;
}

int ProgramFirmware()
{
    const char* path = State().pCharFirmwarePath;
    if (path == nullptr) {
        WriteDongleLog("文件路径为空");
        return code::kNoFirmwarePath;
    }
    // The chain stops at the first call that fails, so later steps never run on a half-prepared
    // flash setup.
    const char* failure = nullptr;
    if (flReadProgramFiles(path) != 0) {
        failure = "读取固件失败";
    } else if (flSetFlashType(2) != 0) {
        failure = "设置闪存失败";
    } else if (flSetSubsysChipSel(4, 0) != 0) {
        failure = "设置子芯片选择失败";
    } else if (flProgramSpawn() != 0) {
        failure = "flProgramSpawn烧录固件失败";
    }
    if (failure == nullptr) {
        while (flGetProgress() < 100) Wait(kProgressPollMs);
        // Read only once progress has reached 100, since the spawn call's own result covers just
        // the start of programming.
        if (flGetLastError() == 0) {
            WriteDongleLog("烧录固件成功");
            return code::kSuccess;
        }
    } else {
        WriteDongleLog(failure);
    }
    WriteDongleLog("烧录固件失败");
    return code::kProgrammingFailed;
}

}  // namespace brennock
