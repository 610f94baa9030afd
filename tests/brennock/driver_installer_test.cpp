// The driver installation: both programs from the module folder with their
// argument vectors, the unlock command, the installation that discovery runs
// once per call, and the programs' failures.

#include <cstdlib>

#include "core/driver_installer.h"
#include "core/qualcomm_discovery.h"
#include "support/qualcomm_fixture.h"

namespace brennock::test {
namespace {

// Runs InstallDriver, and the discovery that calls it, with small substitute programs put into the
// module folder. AddRecordingProgram places a program whose argument vector ProgramArguments reads
// back, the program's own path first. The class builds the expected paths and command lines; the
// tests compare them with logLines() for the order of the steps and with Notices() for what was
// announced. The order is installer, unlock tool, unlock command, and a program that fails ends
// the sequence, so a test must have its programs in place before the call.
class DriverTest : public QualcommTest {
protected:
    std::string installer() const { return folder.path() + "/QTIL_Drivers_WIN_CDA.exe"; }
    std::string unlockTool() const { return folder.path() + "/TransportUnlock.exe"; }
    // The path is quoted because it can hold blanks. This is the text of the log line, not the
    // vector the program receives.
    std::string installerLine() const { return "\"" + installer() + "\" /VERYSILENT /COMPONENTS=USBDEBUG"; }
    std::string unlockLine() const { return "\"" + unlockTool() + "\" writeunlockkey \"" + folder.path() + "/0.txt\""; }
    // Reads the notices by index into one list, so that a test can compare them as a whole, an
    // empty list included.
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> notices;
        for (int i = 0; i < BkSim_NoticeCount(); ++i) {
            char text[256];
            BkSim_NoticeAt(i, text, sizeof text);
            notices.push_back(text);
        }
        return notices;
    }
};

TEST_F(DriverTest, BothProgramsRunWithTheirArgumentsThenTheUnlockCommand)
{
    // The blank is a precondition of this test: a vector made by splitting a command line at
    // blanks would tear the paths apart.
    ASSERT_NE(folder.path().find(' '), std::string::npos);
    AddRecordingProgram("QTIL_Drivers_WIN_CDA.exe");
    AddRecordingProgram("TransportUnlock.exe");
    EXPECT_EQ(InstallDriver(), 1);
    EXPECT_EQ(ProgramArguments("QTIL_Drivers_WIN_CDA.exe"),
              (std::vector<std::string>{installer(), "/VERYSILENT", "/COMPONENTS=USBDEBUG"}));
    EXPECT_EQ(ProgramArguments("TransportUnlock.exe"),
              (std::vector<std::string>{unlockTool(), "writeunlockkey", folder.path() + "/0.txt"}));
    // No lock port yet: the command cannot open one, the notice follows and
    // the installation still counts as done.
    EXPECT_EQ(logLines(), (std::vector<std::string>{installerLine(), "执行QTIL_Drivers_WIN_CDA.exe成功", unlockLine(),
                                                    "执行TransportUnlock.exe成功", "打开串口失败"}));
    EXPECT_EQ(Notices(), std::vector<std::string>{"重启设备失败"});
}

TEST_F(DriverTest, AMissingInstallerStopsEverything)
{
    // The unlock tool is in place, so its empty record below means that it was not started, not
    // that it was missing.
    AddRecordingProgram("TransportUnlock.exe");
    EXPECT_EQ(InstallDriver(), 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{"执行QTIL_Drivers_WIN_CDA.exe失败"});
    EXPECT_TRUE(ProgramArguments("TransportUnlock.exe").empty());
    EXPECT_TRUE(Notices().empty());
}

TEST_F(DriverTest, AMissingOrNonExecutableUnlockToolFailsAfterTheInstaller)
{
    AddRecordingProgram("QTIL_Drivers_WIN_CDA.exe");
    EXPECT_EQ(InstallDriver(), 0);
    Spit(unlockTool(), "#!/bin/sh\n");  // not executable
    EXPECT_EQ(InstallDriver(), 0);
    // Both rounds read the same: the installer runs anew, and the tool's command line is not
    // logged, because no tool was started.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              installerLine(), "执行QTIL_Drivers_WIN_CDA.exe成功", "执行TransportUnlock.exe失败",
                              installerLine(), "执行QTIL_Drivers_WIN_CDA.exe成功", "执行TransportUnlock.exe失败"}));
}

TEST_F(DriverTest, AProgramSeesNoDescriptorOfTheHostButItsEnvironment)
{
    const std::string report = work.path() + "/report";
    // The script reports what it inherited: its open descriptors, one environment variable and its
    // working directory. Single quotes keep report paths with blanks whole.
    Spit(installer(), "#!/bin/sh\nls /proc/self/fd > '" + report + ".fds'\nprintf '%s' \"$BRENNOCK_PROBE\" > '" +
                          report + ".env'\npwd > '" + report + ".cwd'\n");
    ::chmod(installer().c_str(), 0755);
    AddRecordingProgram("TransportUnlock.exe");
    ::setenv("BRENNOCK_PROBE", "kept", 1);
    EXPECT_EQ(InstallDriver(), 1);
    ::unsetenv("BRENNOCK_PROBE");
    // 0, 1 and 2, and the one ls opened to list them.
    EXPECT_EQ(Slurp(report + ".fds"), "0\n1\n2\n3\n");
    EXPECT_EQ(Slurp(report + ".env"), "kept");
    EXPECT_EQ(Slurp(report + ".cwd"), work.path() + "\n");
}

TEST_F(DriverTest, AProgramThatOverrunsItsTimeLimitIsEndedAndTheInstallationFails)
{
    // exec puts sleep in the place of the shell, so that ending this one process ends the sleep
    // too; a shell's child could go on for the 60 seconds.
    Spit(installer(), "#!/bin/sh\nexec sleep 60\n");
    ::chmod(installer().c_str(), 0755);
    AddRecordingProgram("TransportUnlock.exe");
    ::setenv("BRENNOCK_ProgramTimeLimitSeconds", "0.2", 1);
    // The limit comes from the environment and may be a fraction: 0.2 seconds against a sleep of
    // 60. It is set just for this call, so that other tests keep the usual limit.
    EXPECT_EQ(InstallDriver(), 0);
    ::unsetenv("BRENNOCK_ProgramTimeLimitSeconds");
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{installerLine(), "执行QTIL_Drivers_WIN_CDA.exe超时（0.2秒），已终止"}));
    // Running out of time counts like any failed program: the unlock tool is not started.
    EXPECT_TRUE(ProgramArguments("TransportUnlock.exe").empty());
}

TEST_F(DriverTest, DiscoveryInstallsOnceAndSearchesOnceMore)
{
    AddRecordingProgram("QTIL_Drivers_WIN_CDA.exe");
    AddRecordingProgram("TransportUnlock.exe");
    // With no ports at all the first search leads to the installation, and the second finds
    // nothing either, hence the result 4 and the count of 0 logged twice.
    TfSim_SetPorts("", "", 0, 0);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 4);
    EXPECT_EQ(State().bDriverInstalled, 1);
    // The path and two arguments make 3, the record of one run.
    EXPECT_EQ(ProgramArguments("QTIL_Drivers_WIN_CDA.exe").size(), 3u);
    EXPECT_EQ(ProgramArguments("TransportUnlock.exe").size(), 3u);
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "搜索数量为0, 返回值：0", installerLine(), "执行QTIL_Drivers_WIN_CDA.exe成功",
                              unlockLine(), "执行TransportUnlock.exe成功", "打开串口失败", "搜索数量为0, 返回值：0"}));
    // One query before the installation and one after it.
    EXPECT_EQ(TraceOf("flGetAvailablePorts").size(), 2u);
    // The flag holds for the rest of the call: no second installation.
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 4);
    EXPECT_EQ(ProgramArguments("QTIL_Drivers_WIN_CDA.exe").size(), 3u);
}

TEST_F(DriverTest, TheSecondPassCanFindTheDevice)
{
    AddRecordingProgram("QTIL_Drivers_WIN_CDA.exe");
    AddRecordingProgram("TransportUnlock.exe");
    // The first query finds nothing, the one after the installation a device.
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    // The queued answer is used up by the first query; after that the ports set above answer.
    TfSim_QueuePortAnswer(0, -1, 0);
    // The device holds its address in the opposite byte order to the id searched for: "[ 0a 0b 0c
    // ]" matches "0c0b0a".
    AddDevice("100", "[ 0a 0b 0c ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(State().strFoundPort, "USBDBG (100)");
    EXPECT_EQ(ProgramArguments("QTIL_Drivers_WIN_CDA.exe").size(), 3u);
}

}  // namespace
}  // namespace brennock::test
