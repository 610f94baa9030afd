// Load and unload of the library: the configuration file under the user's
// Documents folder, the logging switch and the load-time failure report.
// Each test loads its own copy of the library with a fresh HOME.

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "support/loaded_library.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

// Hosts call the legacy names with arguments of their own. The C calling
// convention allows it; C++ does not, and clang's check of calls through a
// function pointer of another type says so.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int CallWithArguments(void* symbol)
{
    return reinterpret_cast<int (*)(int, int, void*)>(symbol)(7, -1, nullptr);
}

class FrameTest : public ::testing::Test {
protected:
    FrameTest() : lib(CALDERIX_LIBRARY_PATH, dir) {}

    std::string home() const { return lib.home(); }
    std::string configFolder() const { return home() + "/Documents/Dvk_Config"; }
    std::string configFile() const { return configFolder() + "/Tool_Cfg.ini"; }
    std::string channelLog() const { return configFolder() + "/Log/Calderix.log"; }

    TempDir dir;
    LoadedLibrary lib;
};

TEST_F(FrameTest, FirstLoadCreatesTheFolderAndTheFileWithItsKeys)
{
    ASSERT_FALSE(Exists(home() + "/Documents"));
    lib.Load();
    EXPECT_EQ(ReadFile(configFile()), "[Calderix]\r\nLogId=666\r\nLogStatus=OFF\r\n"
                                      "[LogSetting]\r\nLogSync=0\r\n");
    // Logging stays off: the channel was never opened.
    EXPECT_FALSE(Exists(configFolder() + "/Log"));
    lib.Unload();
    EXPECT_FALSE(Exists(configFolder() + "/Log"));
    EXPECT_FALSE(Exists(lib.fileLogPath()));
}

TEST_F(FrameTest, AnExistingFileKeepsItsOtherLinesAndLogLevelIsNeverWritten)
{
    const std::string before = "; bench settings\n"
                               "[calderix]\n"
                               "PlayFrameSize = 0.25\n"
                               "logstatus=OFF\n"
                               "\n"
                               "[LogSetting]\n"
                               "LogLevel=3\n"
                               "LogSync = 2\n"
                               "[Other]\n"
                               "LogId=1\n";
    WriteFile(configFile(), before);
    lib.Load();
    EXPECT_EQ(ReadFile(configFile()), "; bench settings\n"
                                      "[calderix]\n"
                                      "PlayFrameSize = 0.25\n"
                                      "LogStatus=OFF\n"
                                      "LogId=666\n"
                                      "\n"
                                      "[LogSetting]\n"
                                      "LogLevel=3\n"
                                      "LogSync=2\n"
                                      "[Other]\n"
                                      "LogId=1\n");
}

TEST_F(FrameTest, TheDocumentsFolderComesFromTheUserDirsFile)
{
    struct Case {
        std::string line;    // of user-dirs.dirs; empty: no file
        std::string folder;  // expected Documents folder below the test folder
    };
    const std::string h = dir.path() + "/home";
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", "/home/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"" + dir.path() + "/elsewhere/docs\"", "/elsewhere/docs"},
        {"XDG_MUSIC_DIR=\"$HOME/Musik\"", "/home/Documents"},
        {"", "/home/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove_all(h);
        std::filesystem::remove_all(dir.path() + "/elsewhere");
        if (!c.line.empty())
            WriteFile(h + "/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\n" + c.line + "\n");
        std::filesystem::create_directories(h);
        lib.Load();
        EXPECT_TRUE(Exists(dir.path() + c.folder + "/Dvk_Config/Tool_Cfg.ini"));
        lib.Unload();
    }
}

TEST_F(FrameTest, TheUserDirsFileIsReadFromXdgConfigHome)
{
    const std::string config = dir.path() + "/config";
    WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    lib.SetConfigHome(config);
    lib.Load();
    EXPECT_TRUE(Exists(home() + "/Papiers/Dvk_Config/Tool_Cfg.ini"));
}

TEST_F(FrameTest, WithoutAUsableDocumentsFolderTheLibraryLoadsWithDefaults)
{
    // HOME is a plain file: no folder can be made below it.
    WriteFile(dir.path() + "/plain-file", "x");
    lib.SetHome(dir.path() + "/plain-file");
    lib.Load();
    EXPECT_STREQ(CX_FN(lib, ParseErrCode)(1, -2953), "Device index no found");
    lib.Unload();

    // A configuration path longer than 255 bytes counts the same.
    const std::string deep = dir.path() + "/" + std::string(200, 'd') + "/" + std::string(40, 'e');
    std::filesystem::create_directories(deep);
    lib.SetHome(deep);
    lib.Load();
    EXPECT_FALSE(Exists(deep + "/Documents"));
    EXPECT_EQ(lib.loadStderr(), "");
}

// LogStatus values and whether they switch logging on.
struct LogStatusCase {
    const char* name;
    const char* written;  // the line's value as written in the file
    const char* read;     // the value as read (and written back)
    bool on;
};

void PrintTo(const LogStatusCase& c, std::ostream* os)
{
    *os << '"' << c.written << '"';
}

class LogStatusTest : public FrameTest, public ::testing::WithParamInterface<LogStatusCase> {};

TEST_P(LogStatusTest, OnlyExactlyOnSwitchesLoggingOn)
{
    const LogStatusCase& c = GetParam();
    WriteFile(configFile(), std::string("[Calderix]\r\nLogStatus=") + c.written + "\r\n");
    lib.Load();
    EXPECT_EQ(ReadFile(configFile()),
              std::string("[Calderix]\r\nLogStatus=") + c.read + "\r\nLogId=666\r\n[LogSetting]\r\nLogSync=0\r\n");
    EXPECT_EQ(Exists(channelLog()), c.on);
    if (c.on) {
        const std::string log = ReadFile(channelLog());
        EXPECT_NE(log.find("channel 666 (Calderix) opened"), std::string::npos) << log;
        EXPECT_NE(log.find("log level 1, sync 1"), std::string::npos) << log;
    }
    lib.Unload();
    if (c.on) {
        const std::vector<std::string> lines = SplitAtLf(ReadFile(channelLog()));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("channel 666 (Calderix) closed"), std::string::npos) << lines.back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, LogStatusTest,
    ::testing::Values(LogStatusCase{"Upper", "ON", "ON", true}, LogStatusCase{"BlanksAround", "  ON ", "ON", true},
                      LogStatusCase{"Lower", "on", "on", false}, LogStatusCase{"Mixed", "On", "On", false},
                      LogStatusCase{"Longer", "ONE", "ONE", false}, LogStatusCase{"Semicolon", "ON;", "ON;", false},
                      LogStatusCase{"Off", "OFF", "OFF", false}, LogStatusCase{"Empty", "", "", false}),
    [](const ::testing::TestParamInfo<LogStatusCase>& info) { return info.param.name; });

TEST_F(FrameTest, ALogInitFailureIsReportedAndLoadingGoesOn)
{
    WriteFile(configFile(), "[Calderix]\r\nLogStatus=ON\r\n");
    WriteFile(configFolder() + "/Log", "a file where the log folder should be");
    lib.Load();
    EXPECT_EQ(lib.loadStderr(), "Calderix LogInit Error\n");
    const std::string fileLog = ReadFile(lib.fileLogPath());
    EXPECT_TRUE(
        std::regex_match(fileLog, std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d\] Calderix LogInit Error\r\n)")))
        << fileLog;
    EXPECT_EQ(CX_FN(lib, FlushEP6)(), 0);
}

TEST_F(FrameTest, AHostThatExitsWithTheLibraryLoadedEndsCleanly)
{
    // Most hosts never unload the library: it goes when the process exits,
    // and its unload must still find its logging channel in place.
    WriteFile(configFile(), "[Calderix]\r\nLogStatus=ON\r\n");
    EXPECT_EXIT(
        {
            lib.Load();
            int count = -1;
            CX_FN(lib, GetUsbDeviceCount)(&count);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> lines = SplitAtLf(ReadFile(channelLog()));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("channel 666 (Calderix) closed"), std::string::npos) << lines.back();
}

TEST_F(FrameTest, LegacyNamesReturnZeroAndTouchNothing)
{
    lib.Load();
    for (const char* name : {"AddWriteData", "CheckReadBufReady", "CheckWriteBufReady", "FlushEP6", "GetReadData",
                             "ReadReg", "SetReadPktsPerTransfer", "SetWritePktsPerTransfer", "StartRead", "StartWrite",
                             "WaitWriteDone", "WriteReg"}) {
        // The arguments are ignored.
        EXPECT_EQ(CallWithArguments(lib.Symbol(name)), 0) << name;
    }
    CX_FN(lib, StopRead)();
    CX_FN(lib, StopWrite)();

    CX_FN(lib, StopAO)(0);
    CX_FN(lib, StopAI)(0);
    EXPECT_FALSE(Exists(lib.fileLogPath()));
}

}  // namespace
}  // namespace calderix::test
