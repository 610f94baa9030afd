// SetLock through the export over the stand-ins.

#include "support/burn_fixture.h"

namespace brennock::test {
namespace {

// Drives SetLock through its sequence and through a failure at its steps: argument check,
// discovery, opening the flash connection, taking the key, switching security on. The fixture
// prepares a port and a matching device, so a test breaks one step with a simulator control and
// then checks the result, the last log line and the traced calls. Once the flash connection is
// open, it is closed whether the later steps work or not.
constexpr const char* kKey = "SECRET-KEY-0123";

class FlashSecurityTest : public BurnTest {
protected:
    // Leaves a state in which the lock succeeds; each failure is set on top of it.
    void SetUp() override
    {
        BurnTest::SetUp();
        OnePort();
        AddDevice();
    }
    int Lock(const char* key = kKey) { return BK_FN(lib, SetLock)("0c0b0a", key); }
    std::vector<std::string> SecurityCalls() { return TraceOf("fl"); }
};

TEST_F(FlashSecurityTest, TheKeyIsTakenAndSecuritySwitchedOn)
{
    EXPECT_EQ(Lock(), 0);
    EXPECT_EQ(SecurityCalls(),
              (std::vector<std::string>{"flGetAvailablePorts(len=256)=0 len=256 count=1", "flOpen(100,0,0,4)=0",
                                        std::string("flSetSecurityKey(") + kKey + ")=0", "flEnableSecurity(1)=0",
                                        "flClose()=0"}));
    // Discovery's connection stays open; the next discovery closes it.
    EXPECT_NE(lib.Snapshot().find("hTestEngine=101\n"), std::string::npos);
    EXPECT_EQ(Lock(""), 0);
    EXPECT_EQ(TraceOf("closeTestEngineEx"), std::vector<std::string>{"closeTestEngineEx(101,2)"});
    EXPECT_EQ(TraceOf("flSetSecurityKey").back(), "flSetSecurityKey()=0");
    // The key never reaches the log.
    EXPECT_EQ(Slurp(lib.logPath()).find(kKey), std::string::npos);
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(FlashSecurityTest, ARefusedKeyIsNotFollowedBySwitchingSecurityOn)
{
    // The library's 2 does not reach the caller. A refused key and a failed switch-on both give
    // 14, and only the log line tells them apart.
    TF_FN(lib, TfSim_SetResult)("flSetSecurityKey", 2);
    EXPECT_EQ(Lock(), 14);
    EXPECT_TRUE(TraceOf("flEnableSecurity").empty());
    EXPECT_EQ(TraceOf("flClose").size(), 1u);
    EXPECT_EQ(logLines().back(), "写入安全密钥失败");
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "启用加密失败"), 0);
}

TEST_F(FlashSecurityTest, SecurityThatDoesNotSwitchOnGives14)
{
    TF_FN(lib, TfSim_SetResult)("flEnableSecurity", 1);
    EXPECT_EQ(Lock(), 14);
    EXPECT_EQ(logLines().back(), "启用加密失败");
    EXPECT_EQ(TraceOf("flClose").size(), 1u);
}

TEST_F(FlashSecurityTest, AFailedDiscoveryEndsWithItsLine)
{
    // The port still answers, but its device's address no longer matches "0c0b0a", so discovery
    // gives 18.
    TE_FN(lib, TeSim_SetItem)("100", "bt2:BD_ADDRESS", "[ 0f 0f 0f ]");
    EXPECT_EQ(Lock(), 18);
    EXPECT_EQ(logLines().back(), "搜索设备失败");
    EXPECT_TRUE(TraceOf("flOpen").empty());
    EXPECT_TRUE(TraceOf("flSetSecurityKey").empty());
}

TEST_F(FlashSecurityTest, AFlashConnectionThatDoesNotOpenIsReturnedWithoutClose)
{
    TF_FN(lib, TfSim_FailOpens)(-1);
    EXPECT_EQ(Lock(), 1);
    // No connection was made, so there is none to close.
    EXPECT_TRUE(TraceOf("flClose").empty());
    EXPECT_EQ(logLines().back(), "打开设备失败");
}

TEST_F(FlashSecurityTest, ANullKeyRefusesWithoutDiscovery)
{
    EXPECT_EQ(BK_FN(lib, SetLock)("0c0b0a", nullptr), 6);
    // The check comes before any library call: even discovery's port query is missing from the
    // trace.
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(logLines(), std::vector<std::string>{"传入参数为空"});
}

}  // namespace
}  // namespace brennock::test
