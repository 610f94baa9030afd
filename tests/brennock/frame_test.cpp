// The exported frame through a loaded copy of the library: argument checks,
// SetBaudrate, a Dongle.log that cannot be written, load and unload.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "support/loaded_brennock.h"

namespace brennock::test {
namespace {

// Loads the library from a scratch folder and calls its exports as a host program would. The
// argument checks run from tables: TextArgumentCases makes a call for each text argument,
// NullCases and UnreadableCases fill in the bad text and add their special rows, and
// ExpectRefusedAndUntouched runs the rows and compares the library's state before and after. The
// other tests look at single exports and at loading; files that have to lie beside the library are
// put there before it is loaded.
constexpr const char* kDeviceNull = "传入参数为空";
constexpr const char* kDeviceUnreadable = "传入参数无效";
// The database exports log this one line for a null and for an unreadable text alike, while the
// device exports have a line for each.
constexpr const char* kDatabaseNull = "参数无效!";

// "版本" in GBK: bytes that are no UTF-8 text.
constexpr const char* kNotUtf8 = "\xB0\xE6\xB1\xBE";

// One row of a table. `call` takes the library as its parameter because each row runs against a
// newly loaded one that does not exist yet when the table is built.
struct ArgumentCase {
    // Names the row in a failure message; the loop that runs the rows has the same source position
    // for all of them.
    const char* what;
    std::function<int(const LoadedBrennock&)> call;
    int result;
    const char* line;  // the one line logged, or nullptr for none
};

// One case per text argument of every export: `text` in that argument, the
// others ordinary texts.
std::vector<ArgumentCase> TextArgumentCases(const char* text, const char* deviceLine, const char* databaseLine)
{
    // Static, so that the lambdas can use it without capturing it and it is still there when they
    // run, after this function has returned.
    static char* none[] = {nullptr};
    // The lambdas keep a copy of the pointer, not of the text, so the text must outlive the table.
    // A null and a constant literal both do.
    const char* t = text;
    // The two families of exports refuse differently: the device exports return 6, the database
    // exports 0. These helpers fill in result and line, so that a row states only its name and its
    // call.
    const auto device = [deviceLine](const char* what, std::function<int(const LoadedBrennock&)> call) {
        return ArgumentCase{what, std::move(call), 6, deviceLine};
    };
    const auto database = [databaseLine](const char* what, std::function<int(const LoadedBrennock&)> call) {
        return ArgumentCase{what, std::move(call), 0, databaseLine};
    };
    // A new text argument of an export needs its row here; the null test and the UTF-8 test then
    // both cover it.
    return {
        device("BurnFirmware deviceId", [t](auto& l) { return BK_FN(l, BurnFirmware)(t, "fw.bin"); }),
        device("BurnFirmware firmwarePath", [t](auto& l) { return BK_FN(l, BurnFirmware)("dev", t); }),
        device("BurnQualcommFirmware deviceId",
               [t](auto& l) { return BK_FN(l, BurnQualcommFirmware)(t, "fw", "/dev/null"); }),
        device("BurnQualcommFirmware firmwarePath",
               [t](auto& l) { return BK_FN(l, BurnQualcommFirmware)("dev", t, "/dev/null"); }),
        device("BurnQualcommFirmware serialPortName",
               [t](auto& l) { return BK_FN(l, BurnQualcommFirmware)("dev", "fw", t); }),
        device("BurnAirohaFirmware snInfo", [t](auto& l) { return BK_FN(l, BurnAirohaFirmware)(t, "cfg", "p"); }),
        device("BurnAirohaFirmware cfgFile", [t](auto& l) { return BK_FN(l, BurnAirohaFirmware)("sn", t, "p"); }),
        device("BurnAirohaFirmware serialPortName",
               [t](auto& l) { return BK_FN(l, BurnAirohaFirmware)("sn", "cfg", t); }),
        device("SetLock deviceId", [t](auto& l) { return BK_FN(l, SetLock)(t, "key"); }),
        device("SetLock key", [t](auto& l) { return BK_FN(l, SetLock)("dev", t); }),
        device("SetTxPower deviceId", [t](auto& l) { return BK_FN(l, SetTxPower)(t, 3); }),
        device("GetTxPower deviceId",
               [t](auto& l) {
                   // A valid target, so that the refusal is due to the device id; the null dBm has
                   // its own row in NullCases.
                   int dbm = 0;
                   return BK_FN(l, GetTxPower)(t, &dbm);
               }),
        database("UploadFile pCharDeviceType", [t](auto& l) { return BK_FN(l, UploadFile)(t, "v", "f", "i", "m"); }),
        database("UploadFile pCharVersion", [t](auto& l) { return BK_FN(l, UploadFile)("t", t, "f", "i", "m"); }),
        database("UploadFile pCharFilePath", [t](auto& l) { return BK_FN(l, UploadFile)("t", "v", t, "i", "m"); }),
        database("UploadFile pCharVersionInfo", [t](auto& l) { return BK_FN(l, UploadFile)("t", "v", "f", t, "m"); }),
        database("UploadFile pFileMD5", [t](auto& l) { return BK_FN(l, UploadFile)("t", "v", "f", "i", t); }),
        database("DownloadFile pCharSN",
                 [t](auto& l) {
                     // A real buffer, for the same reason: the null output path is a row of
                     // NullCases.
                     char path[256];
                     return BK_FN(l, DownloadFile)(t, "v", "/tmp", path);
                 }),
        database("DownloadFile pCharVersion",
                 [t](auto& l) {
                     char path[256];
                     return BK_FN(l, DownloadFile)("sn", t, "/tmp", path);
                 }),
        database("DownloadFile pCharSaveDir",
                 [t](auto& l) {
                     char path[256];
                     return BK_FN(l, DownloadFile)("sn", "v", t, path);
                 }),
        database("DeleteRecord pCharDeviceType", [t](auto& l) { return BK_FN(l, DeleteRecord)(t, "v"); }),
        database("DeleteRecord pCharVersion", [t](auto& l) { return BK_FN(l, DeleteRecord)("t", t); }),
        database("QueryFileBySN pCharSN",
                 [t](auto& l) {
                     int count = -7;
                     return BK_FN(l, QueryFileBySN)(t, none, none, none, nullptr, &count);
                 }),
        database("UploadUserInfo pCharDeviceSN", [t](auto& l) { return BK_FN(l, UploadUserInfo)(t, "u", "r"); }),
        database("UploadUserInfo pCharUserInfo", [t](auto& l) { return BK_FN(l, UploadUserInfo)("sn", t, "r"); }),
        database("CheckUserInfo pCharUserName", [t](auto& l) { return BK_FN(l, CheckUserInfo)(t, "p"); }),
        database("CheckUserInfo pCharPassword", [t](auto& l) { return BK_FN(l, CheckUserInfo)("u", t); }),
    };
}

std::vector<ArgumentCase> NullCases()
{
    std::vector<ArgumentCase> cases = TextArgumentCases(nullptr, kDeviceNull, kDatabaseNull);
    // These rows do not fit the helpers. A null in place of the line means that no log file may
    // appear, and the last two rows are not refused: they return 1 and the rate itself.
    const std::vector<ArgumentCase> more = {
        // The pointer arguments that are no texts.
        {"GetTxPower dBm", [](auto& l) { return BK_FN(l, GetTxPower)("dev", nullptr); }, 6, kDeviceNull},
        {"DownloadFile pCharOutPath", [](auto& l) { return BK_FN(l, DownloadFile)("sn", "v", "/tmp", nullptr); }, 0,
         kDatabaseNull},
        // The exports that test nothing.
        {"GetAvailablePorts all null",
         [](auto& l) { return BK_FN(l, GetAvailablePorts)(nullptr, nullptr, nullptr, nullptr); }, 1, nullptr},
        {"SetBaudrate", [](auto& l) { return BK_FN(l, SetBaudrate)(921600); }, 921600, nullptr},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

std::vector<ArgumentCase> UnreadableCases()
{
    // The history entry is not in the shared table because it may be left out: a null there is no
    // error, an unreadable text is.
    std::vector<ArgumentCase> cases = TextArgumentCases(kNotUtf8, kDeviceUnreadable, kDatabaseNull);
    // The optional history entry, when given, is read too.
    cases.push_back({"UploadUserInfo pCharRecord",
                     [](auto& l) { return BK_FN(l, UploadUserInfo)("sn", "u", kNotUtf8); }, 0, kDatabaseNull});
    return cases;
}

// Gives each row its own folder and a newly loaded library, so that no log line and no change of
// state carries over from the row before. Untouched means the same state text, no waits and no
// notices.
void ExpectRefusedAndUntouched(const std::vector<ArgumentCase>& cases)
{
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
        lib.Load();
        // The state is compared as one whole text, so a field added to the snapshot is covered
        // without a change here.
        const std::string before = lib.Snapshot();
        EXPECT_EQ(c.call(lib), c.result);
        EXPECT_EQ(lib.Snapshot(), before);
        // An expected line must be the only one. Where none is expected the file itself must be
        // missing, since the first line written would create it.
        if (c.line != nullptr) {
            EXPECT_EQ(lib.logLines(), std::vector<std::string>{c.line});
        } else {
            EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
        }
        EXPECT_EQ(BK_FN(lib, BkSim_WaitCount)(), 0);
        EXPECT_EQ(BK_FN(lib, BkSim_NoticeCount)(), 0);
        lib.Unload();
    }
}

TEST(BrennockFrame, ANullArgumentIsRefusedWithItsOneLineAndTouchesNothing)
{
    ExpectRefusedAndUntouched(NullCases());
}

// The callers' texts are UTF-8: one that is not is refused as a whole before
// anything is done, never read with its bytes replaced.
TEST(BrennockFrame, ATextThatIsNotUtf8IsRefusedWithItsOneLineAndTouchesNothing)
{
    ExpectRefusedAndUntouched(UnreadableCases());
}

TEST(BrennockFrame, SetBaudrateStoresAnyRateAndReturnsIt)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    lib.Load();
    // The rate at load. The rates below are stored without a range check, zero and a negative one
    // included.
    EXPECT_NE(lib.Snapshot().find("nBaudRate=921600\n"), std::string::npos);
    for (const int rate : {115200, 0, -5, 250000}) {
        EXPECT_EQ(BK_FN(lib, SetBaudrate)(rate), rate);
        // The line feed closes the match: without it a search for 115200 would also accept
        // 1152000.
        EXPECT_NE(lib.Snapshot().find("nBaudRate=" + std::to_string(rate) + "\n"), std::string::npos) << rate;
    }
    EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
}

TEST(BrennockFrame, StateAtLoad)
{
    ScratchFolder folder;
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    lib.Load();
    // The full text is pinned, names and order included. Other tests search it for single lines
    // such as "bDriverInstalled=0", so a renamed field has to be changed there too.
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
    // A folder under the log's name cannot be opened for writing even by root, whom permission
    // bits would not stop.
    std::filesystem::create_directory(lib.logPath());
    lib.Load();
    // The results are the same 6 and 0 as in the tables, where the log can be written.
    EXPECT_EQ(BK_FN(lib, BurnFirmware)(nullptr, nullptr), 6);
    EXPECT_EQ(BK_FN(lib, DeleteRecord)(nullptr, nullptr), 0);
    // The folder is neither replaced by a file nor given one.
    EXPECT_TRUE(std::filesystem::is_directory(lib.logPath()));
    EXPECT_TRUE(std::filesystem::is_empty(lib.logPath()));
    lib.Unload();
}

TEST(BrennockFrame, TheDeliveredLibraryLoadsRefusesAndUnloads)
{
    ScratchFolder folder;
    // This build has no BkSim_ controls, so the test goes by the result, the log and what loading
    // wrote to stderr.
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
    // With false the Qualcomm libraries are not put beside the copy. The test engine is then added
    // by hand, so that libTestFlash.so alone is missing and the loader's message has to name it.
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
    // `length` goes both ways: the room in the buffers on the way in and, when that is too small,
    // the length needed on the way out.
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
    // Two names of 12 characters, a comma and the closing NUL make 26, written over the 4 passed
    // in.
    EXPECT_EQ(length, 26);
    // Two calls, two traced queries: the export does not repeat a query with more room by itself.
    EXPECT_EQ(TF_FN(lib, QcSim_TraceCount)(), 2);
    EXPECT_FALSE(std::filesystem::exists(lib.logPath()));
    lib.Unload();
}

TEST(BrennockFrame, InstallDriverRunsBothProgramsAndSucceedsDespiteTheFailedUnlock)
{
    // The blanks show that each path reaches its program as one argument.
    ScratchFolder folder("brennock module with blanks");
    LoadedBrennock lib(BRENNOCK_SIM_LIBRARY_PATH, folder);
    const std::string module = lib.moduleFolder();
    for (const char* name : {"QTIL_Drivers_WIN_CDA.exe", "TransportUnlock.exe"}) {
        const std::string path = module + "/" + name;
        // Writes each argument on a line of its own; the quoted "$@" keeps one with blanks whole.
        // Appending keeps the records of both rounds.
        Spit(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + path + ".args'\n");
        ::chmod(path.c_str(), 0755);
    }
    lib.Load();
    // Called directly, InstallDriver installs each time and adds one notice per call; the flag
    // that holds discovery back from a second installation has no effect here.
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
    // Five lines a round: command line and success for each of the two programs, then the port
    // that did not open. Index 4 is the last line of the first round.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4], "打开串口失败");
    // InstallDriver leaves the flag alone.
    EXPECT_NE(lib.Snapshot().find("bDriverInstalled=0\n"), std::string::npos);
    lib.Unload();
}

}  // namespace
}  // namespace brennock::test
