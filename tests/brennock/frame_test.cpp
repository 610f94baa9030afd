// The exported frame through a loaded copy of the library: argument checks,
// SetBaudrate, a Dongle.log that cannot be written, load and unload.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loaded_brennock.h"

namespace brennock::test {
namespace {

constexpr const char* kDeviceNull = "传入参数为空";
constexpr const char* kDatabaseNull = "参数无效!";

struct NullCase {
    const char* what;
    std::function<int(const LoadedBrennock&)> call;
    int result;
    const char* line;  // the one line logged, or nullptr for none
};

std::vector<NullCase> NullCases()
{
    static char* none[] = {nullptr};
    return {
        {"BurnFirmware deviceId", [](auto& l) { return BK_FN(l, BurnFirmware)(nullptr, "fw.bin"); }, 6, kDeviceNull},
        {"BurnFirmware firmwarePath", [](auto& l) { return BK_FN(l, BurnFirmware)("dev", nullptr); }, 6, kDeviceNull},
        {"BurnQualcommFirmware deviceId",
         [](auto& l) { return BK_FN(l, BurnQualcommFirmware)(nullptr, "fw", "/dev/null"); }, 6, kDeviceNull},
        {"BurnQualcommFirmware firmwarePath",
         [](auto& l) { return BK_FN(l, BurnQualcommFirmware)("dev", nullptr, "/dev/null"); }, 6, kDeviceNull},
        {"BurnQualcommFirmware serialPortName",
         [](auto& l) { return BK_FN(l, BurnQualcommFirmware)("dev", "fw", nullptr); }, 6, kDeviceNull},
        {"BurnAirohaFirmware snInfo", [](auto& l) { return BK_FN(l, BurnAirohaFirmware)(nullptr, "cfg", "p"); }, 6,
         kDeviceNull},
        {"BurnAirohaFirmware cfgFile", [](auto& l) { return BK_FN(l, BurnAirohaFirmware)("sn", nullptr, "p"); }, 6,
         kDeviceNull},
        {"BurnAirohaFirmware serialPortName",
         [](auto& l) { return BK_FN(l, BurnAirohaFirmware)("sn", "cfg", nullptr); }, 6, kDeviceNull},
        {"SetLock deviceId", [](auto& l) { return BK_FN(l, SetLock)(nullptr, "key"); }, 6, kDeviceNull},
        {"SetLock key", [](auto& l) { return BK_FN(l, SetLock)("dev", nullptr); }, 6, kDeviceNull},
        {"SetTxPower deviceId", [](auto& l) { return BK_FN(l, SetTxPower)(nullptr, 3); }, 6, kDeviceNull},
        {"GetTxPower deviceId",
         [](auto& l) {
             int dbm = 0;
             return BK_FN(l, GetTxPower)(nullptr, &dbm);
         },
         6, kDeviceNull},
        {"GetTxPower dBm", [](auto& l) { return BK_FN(l, GetTxPower)("dev", nullptr); }, 6, kDeviceNull},
        {"UploadFile pCharDeviceType", [](auto& l) { return BK_FN(l, UploadFile)(nullptr, "v", "f", "i", "m"); }, 0,
         kDatabaseNull},
        {"UploadFile pCharVersion", [](auto& l) { return BK_FN(l, UploadFile)("t", nullptr, "f", "i", "m"); }, 0,
         kDatabaseNull},
        {"UploadFile pCharFilePath", [](auto& l) { return BK_FN(l, UploadFile)("t", "v", nullptr, "i", "m"); }, 0,
         kDatabaseNull},
        {"UploadFile pCharVersionInfo", [](auto& l) { return BK_FN(l, UploadFile)("t", "v", "f", nullptr, "m"); }, 0,
         kDatabaseNull},
        {"UploadFile pFileMD5", [](auto& l) { return BK_FN(l, UploadFile)("t", "v", "f", "i", nullptr); }, 0,
         kDatabaseNull},
        {"DownloadFile pCharSN",
         [](auto& l) {
             char path[256];
             return BK_FN(l, DownloadFile)(nullptr, "v", "/tmp", path);
         },
         0, kDatabaseNull},
        {"DownloadFile pCharVersion",
         [](auto& l) {
             char path[256];
             return BK_FN(l, DownloadFile)("sn", nullptr, "/tmp", path);
         },
         0, kDatabaseNull},
        {"DownloadFile pCharSaveDir",
         [](auto& l) {
             char path[256];
             return BK_FN(l, DownloadFile)("sn", "v", nullptr, path);
         },
         0, kDatabaseNull},
        {"DownloadFile pCharOutPath", [](auto& l) { return BK_FN(l, DownloadFile)("sn", "v", "/tmp", nullptr); }, 0,
         kDatabaseNull},
        {"DeleteRecord pCharDeviceType", [](auto& l) { return BK_FN(l, DeleteRecord)(nullptr, "v"); }, 0,
         kDatabaseNull},
        {"DeleteRecord pCharVersion", [](auto& l) { return BK_FN(l, DeleteRecord)("t", nullptr); }, 0, kDatabaseNull},
        {"QueryFileBySN pCharSN",
         [](auto& l) {
             int count = -7;
             return BK_FN(l, QueryFileBySN)(nullptr, none, none, none, nullptr, &count);
         },
         0, kDatabaseNull},
        {"UploadUserInfo pCharDeviceSN", [](auto& l) { return BK_FN(l, UploadUserInfo)(nullptr, "u", "r"); }, 0,
         kDatabaseNull},
        {"UploadUserInfo pCharUserInfo", [](auto& l) { return BK_FN(l, UploadUserInfo)("sn", nullptr, "r"); }, 0,
         kDatabaseNull},
        {"CheckUserInfo pCharUserName", [](auto& l) { return BK_FN(l, CheckUserInfo)(nullptr, "p"); }, 0,
         kDatabaseNull},
        {"CheckUserInfo pCharPassword", [](auto& l) { return BK_FN(l, CheckUserInfo)("u", nullptr); }, 0,
         kDatabaseNull},
        // The exports that test nothing.
        {"GetAvailablePorts all null",
         [](auto& l) { return BK_FN(l, GetAvailablePorts)(nullptr, nullptr, nullptr, nullptr); }, 1, nullptr},
        {"SetBaudrate", [](auto& l) { return BK_FN(l, SetBaudrate)(921600); }, 921600, nullptr},
    };
}

TEST(BrennockFrame, ANullArgumentIsRefusedWithItsOneLineAndTouchesNothing)
{
    for (const NullCase& c : NullCases()) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
        lib.Load();
        const std::string before = lib.Snapshot();
        EXPECT_EQ(c.call(lib), c.result);
        EXPECT_EQ(lib.Snapshot(), before);
        if (c.line != nullptr) {
            EXPECT_EQ(lib.logLines(), std::vector<std::string>{c.line});
        } else {
            EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
        }
        EXPECT_EQ(BK_FN(lib, BkSim_WaitCount)(), 0);
        lib.Unload();
    }
}

TEST(BrennockFrame, SetBaudrateStoresAnyRateAndReturnsIt)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    lib.Load();
    EXPECT_NE(lib.Snapshot().find("nBaudRate=921600\n"), std::string::npos);
    for (const int rate : {115200, 0, -5, 250000}) {
        EXPECT_EQ(BK_FN(lib, SetBaudrate)(rate), rate);
        EXPECT_NE(lib.Snapshot().find("nBaudRate=" + std::to_string(rate) + "\n"), std::string::npos) << rate;
    }
    EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
}

TEST(BrennockFrame, StateAtLoad)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    lib.Load();
    EXPECT_EQ(lib.Snapshot(), "nBaudRate=921600\n"
                              "strSdbPath=Quorlix/518x.sdb\n"
                              "strTableName=DONGLE_Device_Info\n"
                              "strLockPort=\n"
                              "strFoundPort=\n"
                              "strFoundTransport=\n"
                              "strBdAddress=\n"
                              "strXtalLoadCapacitance=\n"
                              "strXtalFreqTrim=\n"
                              "hTestEngine=0\n"
                              "pCharFirmwarePath=null\n"
                              "bDriverInstalled=0\n"
                              "serialCommunication=closed\n");
}

TEST(BrennockFrame, ADongleLogThatCannotBeOpenedLosesTheLineAndChangesNoResult)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    std::filesystem::create_directory(lib.logPath());
    lib.Load();
    EXPECT_EQ(BK_FN(lib, BurnFirmware)(nullptr, nullptr), 6);
    EXPECT_EQ(BK_FN(lib, DeleteRecord)(nullptr, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_directory(lib.logPath()));
    EXPECT_TRUE(std::filesystem::is_empty(lib.logPath()));
    lib.Unload();
}

TEST(BrennockFrame, TheDeliveredLibraryLoadsRefusesAndUnloads)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_LIBRARY_PATH, folder);
    lib.Load();
    EXPECT_EQ(lib.loadStderr(), "");
    EXPECT_EQ(BK_FN(lib, SetTxPower)(nullptr, 1), 6);
    EXPECT_EQ(lib.logLines(), std::vector<std::string>{kDeviceNull});
    lib.Unload();
    // Its log stays.
    EXPECT_EQ(lib.logLines(), std::vector<std::string>{kDeviceNull});
}

TEST(BrennockFrame, WithoutTheQualcommLibrariesBesideItTheLibraryDoesNotLoad)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_LIBRARY_PATH, folder, false);
    std::filesystem::copy_file(BRENNOCK_TEST_ENGINE_PATH, lib.moduleFolder() + "/libTestEngine.so");
    const std::string error = lib.TryLoad();
    EXPECT_NE(error.find("libTestFlash.so"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
}

TEST(BrennockFrame, GetAvailablePortsPassesTheFlashLibrarysQueryThrough)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_LIBRARY_PATH, folder);
    lib.Load();
    TF_FN(lib, TfSim_SetPorts)("USBDBG (100),USBDBG (101)", "USBDBG,USBDBG", 2, 0);
    unsigned short length = 64, count = 0;
    char ports[64] = {}, transports[64] = {};
    EXPECT_EQ(BK_FN(lib, GetAvailablePorts)(&length, ports, transports, &count), 0);
    EXPECT_STREQ(ports, "USBDBG (100),USBDBG (101)");
    EXPECT_STREQ(transports, "USBDBG,USBDBG");
    EXPECT_EQ(count, 2);
    // Too small: the flash library's own answer, unchanged.
    TF_FN(lib, TfSim_SetTooSmallResult)(7);
    length = 4;
    EXPECT_EQ(BK_FN(lib, GetAvailablePorts)(&length, ports, transports, &count), 7);
    EXPECT_EQ(length, 26);
    EXPECT_EQ(TF_FN(lib, QcSim_TraceCount)(), 2);
    EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
    lib.Unload();
}

TEST(BrennockFrame, InstallDriverRunsBothProgramsAndSucceedsDespiteTheFailedUnlock)
{
    ScratchFolder folder("brennock module with blanks");
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    const std::string module = lib.moduleFolder();
    for (const char* name : {"QTIL_Drivers_WIN_CDA.exe", "TransportUnlock.exe"}) {
        const std::string path = module + "/" + name;
        Spit(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + path + ".args'\n");
        ::chmod(path.c_str(), 0755);
    }
    lib.Load();
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(BK_FN(lib, InstallDriver)(), 1);
        EXPECT_EQ(BK_FN(lib, BkSim_NoticeCount)(), round);
    }
    char notice[64];
    BK_FN(lib, BkSim_NoticeAt)(0, notice, sizeof notice);
    EXPECT_STREQ(notice, "重启设备失败");
    EXPECT_EQ(Slurp(module + "/QTIL_Drivers_WIN_CDA.exe.args"),
              "/VERYSILENT\n/COMPONENTS=USBDEBUG\n/VERYSILENT\n/COMPONENTS=USBDEBUG\n");
    EXPECT_EQ(Slurp(module + "/TransportUnlock.exe.args"),
              "writeunlockkey\n" + module + "/0.txt\nwriteunlockkey\n" + module + "/0.txt\n");
    const std::vector<std::string> lines = lib.logLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4], "打开串口失败");
    // InstallDriver leaves the flag alone.
    EXPECT_NE(lib.Snapshot().find("bDriverInstalled=0\n"), std::string::npos);
    lib.Unload();
}

}  // namespace
}  // namespace brennock::test
