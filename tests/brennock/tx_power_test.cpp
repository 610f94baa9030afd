// SetTxPower and GetTxPower through the exports over the stand-ins.

#include "support/burn_fixture.h"

namespace brennock::test {
namespace {

// Gives each test one port with a device on it. The base set-up has to run first, because the port
// and device are added through what it prepares.
class TxPowerTest : public BurnTest {
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        OnePort();
        AddDevice();
    }
    std::string StoredTable()
    {
        char text[2048];
        return TE_FN(lib, TeSim_GetItem)("100", "bt2:TX_POWER_CTRL_TX_POWER_TABLE", text, sizeof text) >= 0 ? text : "";
    }
};

TEST_F(TxPowerTest, SetThenGetGivesTheDbmOfEachLevel)
{
    const int expected[] = {-16, -12, -8, -4, 0, 4, 10, 15};
    for (int level = 1; level <= 8; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(BK_FN(lib, SetTxPower)("0c0b0a", level), 0);
        EXPECT_EQ(StoredTable().size(), level == 5 || level == 6 ? 1031u : level == 7 ? 1033u : 1035u);
        // No level yields 12345, so an output that was never written cannot pass.
        int dBm = 12345;
        EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 0);
        EXPECT_EQ(dBm, expected[level - 1]);
        // The library must hold no open engine handle between calls, whichever level was written.
        EXPECT_NE(lib.Snapshot().find("hTestEngine=0\n"), std::string::npos);
    }
    EXPECT_EQ(TE_FN(lib, TeSim_OpenConnections)(), 0);
}

TEST_F(TxPowerTest, TheWriteUsesDiscoverysConnectionAndLogsItsSteps)
{
    // Level 0 is accepted as well and reads back as 15 dBm, the same as level 8.
    EXPECT_EQ(BK_FN(lib, SetTxPower)("0c0b0a", 0), 0);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"打开驱动成功", "写入DBM", "写入功率：0", "写入设备参数成功", "关闭连接"}));
    // Discovery and the write together open the engine once, which shows that the write did not
    // connect again.
    EXPECT_EQ(TraceOf("openTestEngine").size(), 1u);
    EXPECT_EQ(TraceOf("closeTestEngineEx"), std::vector<std::string>{"closeTestEngineEx(101,1)"});
    int dBm = 0;
    EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 0);
    EXPECT_EQ(dBm, 15);
    EXPECT_EQ(logLines().back(), "关闭连接");
    // The get closes a different connection, 102 after 101, so nothing was carried over from the
    // set.
    EXPECT_EQ(TraceOf("closeTestEngineEx").back(), "closeTestEngineEx(102,2)");
}

TEST_F(TxPowerTest, AFailedCacheReadWritesNothingBackAndGives16)
{
    // Discovery's cache read succeeds, the table's fails.
    TE_FN(lib, TeSim_FailCacheReadsAfter)("100", 1, 0);
    EXPECT_EQ(BK_FN(lib, SetTxPower)("0c0b0a", 3), 16);
    EXPECT_TRUE(TraceOf("teConfigCacheWriteItem").empty());
    // The parenthesis keeps this prefix from also matching teConfigCacheWriteItem, which is
    // checked separately.
    EXPECT_TRUE(TraceOf("teConfigCacheWrite(").empty());
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"写入设备参数失败", "关闭连接"}));
    EXPECT_EQ(TE_FN(lib, TeSim_OpenConnections)(), 0);
}

// The code is 16, as after a failed cache read; the logged level is what shows that the call got
// as far as the item write.
TEST_F(TxPowerTest, AFailedItemWriteStillLogsTheLevel)
{
    TE_FN(lib, TeSim_SetItemWriteResult)("100", "bt2:TX_POWER_CTRL_TX_POWER_TABLE", 0);
    EXPECT_EQ(BK_FN(lib, SetTxPower)("0c0b0a", 7), 16);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"写入功率：7", "写入设备参数失败", "关闭连接"}));
}

TEST_F(TxPowerTest, AnUnreadableTableGives17)
{
    std::string braces37;
    for (int i = 0; i < 37; ++i) braces37 += "{0x1, 0x2, 0x3, 0x0, 5}";
    std::string braces36;
    for (int i = 0; i < 36; ++i) braces36 += "{0x1, 0x2, 0x3, 0x0, 5}";
    // Three ways to fail: 37 entries without the outer braces, an empty text, and a braced table
    // of 37 entries whose last value is itself -100. In all of them the output ends as -100, and
    // the log still reports a successful read, since fetching the item worked.
    for (const std::string& table : {braces37, std::string(), "{" + braces36 + "{0x0, 0x0, 0x0, 0x0, -100}}"}) {
        TE_FN(lib, TeSim_SetItem)("100", "bt2:TX_POWER_CTRL_TX_POWER_TABLE", table.c_str());
        int dBm = 1;
        EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 17);
        EXPECT_EQ(dBm, -100);
        const std::vector<std::string> lines = logLines();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
                  (std::vector<std::string>{table, "读取设备参数成功", "关闭连接"}));
    }
}

TEST_F(TxPowerTest, AFailedItemReadGives17AndALongTableIsReadWithinItsBuffer)
{
    TE_FN(lib, TeSim_SetItem)("100", "bt2:TX_POWER_CTRL_TX_POWER_TABLE", std::string(3000, '{').c_str());
    int dBm = 1;
    EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 17);
    // Of the 3000 characters 2047 are logged, which fits a 2048-byte buffer with its terminator.
    EXPECT_EQ(logLines().at(logLines().size() - 3), std::string(2047, '{'));

    // A refused read returns 17 just like an unusable table, so the log line is what tells them
    // apart.
    TE_FN(lib, TeSim_SetItemReadResult)("100", "bt2:TX_POWER_CTRL_TX_POWER_TABLE", 0);
    EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 17);
    EXPECT_EQ(logLines().at(logLines().size() - 2), "读取设备参数失败");
}

TEST_F(TxPowerTest, NoDeviceGivesTheDiscoveryCode)
{
    TF_FN(lib, TfSim_SetPorts)("", "", 0, 0);
    int dBm = 77;
    EXPECT_EQ(BK_FN(lib, GetTxPower)("0c0b0a", &dBm), 4);
    // When discovery fails the output keeps its old value, unlike the -100 left by an unreadable
    // table.
    EXPECT_EQ(dBm, 77);
    EXPECT_EQ(BK_FN(lib, SetTxPower)("0c0b0a", 1), 4);
}

}  // namespace
}  // namespace brennock::test
