// The Qualcomm burns through the exports: every result code with its log
// lines, flash calls, waits and the commands on the dongle's port.

#include "support/burn_fixture.h"

namespace brennock::test {
namespace {

// Runs whole burns through the library's exported functions against simulated flash and
// test-engine calls, with a dongle simulator at the other end of the serial port. A test sets up
// ports and devices, calls Burn, then compares the return code, log, recorded calls and recorded
// waits. MatchLines and WriteBackLines supply parts of the expected log, which follows the order
// unlock, discovery, programming, second unlock, write-back, lock. The simulator receives the
// serial bytes on its own time, so WaitForCommands comes before a comparison with expected
// commands.
class QualcommBurnTest : public BurnTest {
protected:
    int Burn(const char* firmware = "/fw/dongle.xuv")
    {
        return BK_FN(lib, BurnQualcommFirmware)("0c0b0a", firmware, port.c_str());
    }
    // The discovery lines of a match on "USBDBG (100)".
    std::vector<std::string> MatchLines() const
    {
        // The number passed by Burn is the address with its bytes reversed: [ 0a 0b 0c ] becomes
        // 0c0b0a, so both values in the SN line agree.
        return {moduleLine(),
                "打开驱动成功",
                "读取设备参数",
                "读入地址：[ 0a 0b 0c ]; 读入粗调频偏：0x10; 读入精调频偏：0x20",
                "SN码为：0c0b0a, 地址为：0c0b0a",
                "匹配SN码成功"};
    }
    std::vector<std::string> WriteBackLines() const
    {
        // The closing line comes twice because the write-back closes its own connection and then
        // the one discovery left open.
        return {"打开驱动成功",     "写入设备参数", "写入地址：[ 0a 0b 0c ]; 写入粗调频偏：0x10; 写入精调频偏：0x20",
                "写入设备参数成功", "关闭连接",     "关闭连接"};
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    bool WaitForCommands(int count) { return sim.wait_for_received(static_cast<std::size_t>(count), 5000); }
};

TEST_F(QualcommBurnTest, ASuccessfulBurnUnlocksProgramsWritesBackAndLocks)
{
    OnePort();
    AddDevice();
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(logLines(), Join({{"设备类型2", sdbLine(), "解锁成功"},
                                MatchLines(),
                                {"烧录固件成功", "解锁成功"},
                                WriteBackLines(),
                                {"上锁成功"}}));
    EXPECT_EQ(FlashCalls(),
              (std::vector<std::string>{"flGetAvailablePorts(len=256)=0 len=256 count=1", "flOpen(100,0,0,4)=0",
                                        "flReadProgramFiles(/fw/dongle.xuv)=0", "flSetFlashType(2)=0",
                                        "flSetSubsysChipSel(4,0)=0", "flProgramSpawn()=0", "flGetProgress()=100",
                                        "flGetLastError()=0", "flClose()=0"}));
    // The two unlocks hold the port 5000 each, and the burn itself waits a third 5000 that remains
    // when no lock port is set. The two waits of 1000 belong to the write-back. Progress is 100 at
    // the first poll, so no polling wait appears.
    EXPECT_EQ(Waits(), (std::vector<int>{3000, 5000, 5000, 5000, 1000, 1000}));
    ASSERT_TRUE(WaitForCommands(3));
    EXPECT_EQ(Commands(), (QList<QByteArray>{kUnlockBytes, kUnlockBytes, kLockBytes}));
    EXPECT_NE(lib.Snapshot().find("strLockPort=" + port + "\n"), std::string::npos);
    // A zero handle and no open connection in the simulator show that neither discovery's
    // connection nor the write-back's is left behind.
    EXPECT_NE(lib.Snapshot().find("hTestEngine=0\n"), std::string::npos);
    EXPECT_EQ(TE_FN(lib, TeSim_OpenConnections)(), 0);
}

TEST_F(QualcommBurnTest, TheRootIsPutInFrontOfTheDatabasePathOnce)
{
    OnePort();
    AddDevice();
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(BK_FN(lib, BurnFirmware)("0c0b0a", "/fw/dongle.xuv"), 0);
    const std::vector<std::string> lines = logLines();
    // Both burns log the same path; a root added again by the second burn would change its line
    // and leave the count at 1.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), sdbLine()), 2);
    EXPECT_NE(lib.Snapshot().find("strSdbPath=" + sdbLine() + "\n"), std::string::npos);
    EXPECT_EQ(TraceOf("teConfigCacheInit").at(0), "teConfigCacheInit(101," + sdbLine() + ",QCC518X_CONFIG)=1");
}

TEST_F(QualcommBurnTest, BurnFirmwareBeforeAnyQualcommBurnHasNoLockPort)
{
    OnePort();
    AddDevice();
    EXPECT_EQ(BK_FN(lib, BurnFirmware)("0c0b0a", "/fw/dongle.xuv"), 0);
    // Failed unlocks and a failed lock are logged but neither stop the burn nor change its result
    // of 0.
    EXPECT_EQ(logLines(), Join({{"设备类型2", sdbLine(), "打开串口失败", "解锁失败"},
                                MatchLines(),
                                {"烧录固件成功", "打开串口失败", "解锁失败"},
                                WriteBackLines(),
                                {"打开串口失败", "上锁失败"}}));
    EXPECT_EQ(Waits(), (std::vector<int>{5000, 1000, 1000}));  // no 3000, no unlock holds
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(QualcommBurnTest, ANullPortNameRefusesAtOnce)
{
    EXPECT_EQ(BK_FN(lib, BurnQualcommFirmware)("0c0b0a", "/fw", nullptr), 6);
    EXPECT_EQ(logLines(), std::vector<std::string>{"传入参数为空"});
    EXPECT_TRUE(Waits().empty());
    // The refusal comes before the first wait and the first recorded call, and the stored lock
    // port stays empty.
    EXPECT_NE(lib.Snapshot().find("strLockPort=\n"), std::string::npos);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(QualcommBurnTest, NoPortAnswersGives4AfterOneInstallationAndNoLock)
{
    TF_FN(lib, TfSim_SetPorts)("", "", 0, 0);
    EXPECT_EQ(Burn(), 4);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"设备类型2", sdbLine(), "解锁成功", "搜索数量为0, 返回值：0",
                                                    "执行QTIL_Drivers_WIN_CDA.exe失败", "搜索数量为0, 返回值：0"}));
    ASSERT_TRUE(WaitForCommands(1));
    EXPECT_EQ(Commands(), QList<QByteArray>{kUnlockBytes});
    // The flag is set although running the installer failed, so it marks an attempt and not a
    // success.
    EXPECT_NE(lib.Snapshot().find("bDriverInstalled=1\n"), std::string::npos);
}

TEST_F(QualcommBurnTest, ADeviceWithAnotherAddressGives18)
{
    OnePort();
    AddDevice("100", "[ 0a 0b 0d ]");
    // The second pass follows the failed installation.
    EXPECT_EQ(Burn(), 18);
    EXPECT_EQ(logLines().back(), "匹配SN码失败");
    EXPECT_EQ(FlashCalls().size(), 2u);  // two port queries, no flash connection
}

TEST_F(QualcommBurnTest, AnEmptyTransportGives5)
{
    // The entry itself names USBDBG, so the device opens and matches; the separate transport list
    // is empty, and the burn stops on that before flOpen.
    TF_FN(lib, TfSim_SetPorts)("USBDBG (100)", "", 1, 0);
    AddDevice();
    EXPECT_EQ(Burn(), 5);
    EXPECT_EQ(logLines().back(), "设备为空");
    EXPECT_TRUE(TraceOf("flOpen").empty());
}

TEST_F(QualcommBurnTest, TheFlashConnectionIsTried21Times1000msApart)
{
    OnePort();
    AddDevice();
    TF_FN(lib, TfSim_FailOpens)(-1);
    EXPECT_EQ(Burn(), 1);
    EXPECT_EQ(TraceOf("flOpen"), std::vector<std::string>(21, "flOpen(100,0,0,4)=1"));
    EXPECT_TRUE(TraceOf("flClose").empty());
    EXPECT_EQ(logLines().back(), "打开设备失败");
    // 21 calls have 20 gaps, so the total is 3000 + 5000 + 20000 = 28000; the burn ends before the
    // second unlock and its hold.
    EXPECT_EQ(TotalWait(), 3000 + 5000 + 20 * 1000);
    ASSERT_TRUE(WaitForCommands(1));
    EXPECT_EQ(Commands(), QList<QByteArray>{kUnlockBytes});  // stays unlocked
}

TEST_F(QualcommBurnTest, AFlashConnectionAtThe21stCallGoesOn)
{
    OnePort();
    AddDevice();
    TF_FN(lib, TfSim_FailOpens)(20);
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(TraceOf("flOpen").size(), 21u);
}

TEST_F(QualcommBurnTest, AFailedProgrammingStepGives11AndStillUnlocksAndLocks)
{
    const struct {
        const char* operation;
        const char* line;
    } cases[] = {{"flReadProgramFiles", "读取固件失败"},
                 {"flSetFlashType", "设置闪存失败"},
                 {"flSetSubsysChipSel", "设置子芯片选择失败"},
                 {"flProgramSpawn", "flProgramSpawn烧录固件失败"},
                 {"flGetLastError", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // State outlives a case inside one test, so simulators, trace, received bytes and log are
        // cleared; otherwise the counts below would add up over the cases.
        TF_FN(lib, TfSim_Reset)();
        TE_FN(lib, TeSim_Reset)();
        TF_FN(lib, QcSim_TraceClear)();
        sim.clear_received();
        std::filesystem::remove(lib.logPath());
        OnePort();
        AddDevice();
        TF_FN(lib, TfSim_SetResult)(c.operation, 3);
        EXPECT_EQ(Burn(), 11);
        std::vector<std::string> tail;
        if (c.line != nullptr) tail.push_back(c.line);
        tail.insert(tail.end(), {"烧录固件失败", "解锁成功", "上锁成功"});
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
        EXPECT_EQ(TraceOf("flClose").size(), 1u);
        EXPECT_EQ(TraceOf("openTestEngine").size(), 1u);  // no write-back
        ASSERT_TRUE(WaitForCommands(3));
        EXPECT_EQ(Commands(), (QList<QByteArray>{kUnlockBytes, kUnlockBytes, kLockBytes}));
    }
}

TEST_F(QualcommBurnTest, TheProgressIsPolledEverySecondUntil100)
{
    OnePort();
    AddDevice();
    // 120 ends the polling just as 100 does, so the limit is "at least 100". Two polls have one
    // wait of 1000 between them.
    const int jump[] = {50, 120};
    TF_FN(lib, TfSim_SetProgress)(jump, 2);
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(TraceOf("flGetProgress").size(), 2u);
    EXPECT_EQ(Waits(), (std::vector<int>{3000, 5000, 1000, 5000, 5000, 1000, 1000}));

    // 40 polls at 99 and one at 100 make 41 polls with 40 waits, 60000 in total with the fixed
    // waits; slow progress does not end the burn within that time.
    std::vector<int> slow(40, 99);
    slow.push_back(100);
    TF_FN(lib, QcSim_TraceClear)();
    BK_FN(lib, BkSim_ClearWaits)();
    TF_FN(lib, TfSim_SetProgress)(slow.data(), static_cast<int>(slow.size()));
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(TraceOf("flGetProgress").size(), 41u);
    EXPECT_EQ(TotalWait(), 3000 + 5000 + 40 * 1000 + 5000 + 5000 + 2000);
}

TEST_F(QualcommBurnTest, AFailedWriteBackGives15AndStillLocks)
{
    OnePort();
    AddDevice();
    TE_FN(lib, TeSim_SetCacheWriteResult)("100", 0);
    EXPECT_EQ(Burn(), 15);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"写入设备参数失败", "关闭连接", "关闭连接", "上锁成功"}));
    ASSERT_TRUE(WaitForCommands(3));
}

TEST_F(QualcommBurnTest, AFailingLockLeavesTheResult)
{
    OnePort();
    AddDevice();
    // Two failed writes for the lock command, the last one of the burn.
    EXPECT_EQ(BK_FN(lib, BurnQualcommFirmware)("0c0b0a", "/fw", port.c_str()), 0);
    sim.clear_received();
    std::filesystem::remove(lib.logPath());
    // Both unlocks write once each; then the lock fails twice.
    BK_FN(lib, BkSim_ShortSerialWrites)(2, 16);
    BK_FN(lib, BkSim_FailSerialWrites)(2);
    EXPECT_EQ(Burn(), 0);
    EXPECT_EQ(logLines().back(), "上锁失败");
}

}  // namespace
}  // namespace brennock::test
