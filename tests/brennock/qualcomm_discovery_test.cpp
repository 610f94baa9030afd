// Discovery of a Qualcomm device by its address, the working copy of the
// configuration database, and the write-back of the saved values, over the
// TestFlash and TestEngine stand-ins.

#include <filesystem>
#include <functional>

#include "core/qualcomm_discovery.h"
#include "support/qualcomm_fixture.h"
#include "vendor/test_engine.h"

namespace brennock::test {
namespace {

// Calls the discovery code directly and checks what it leaves in the shared State, the log and the
// recorded calls. The parsing tests fix how a port entry becomes a transport code and port name,
// and how a raw address becomes the form compared with the wanted number. DiscoveryTest runs
// DiscoverDevice over simulated ports; a match leaves its connection open and its values in State.
// WriteBackTest starts from such a match, because WriteBackDeviceConfig relies on both. Faults are
// set before the call they affect, and several failing searches preset bDriverInstalled to keep
// the installation out.
TEST(PortEntryParsing, TransportWordAndPortName)
{
    // The transport word ends at the first blank, and the port lies between the first "(" and the
    // first ")". In "USBDBG )(100)" the ")" stands before the "(", so the port is empty; in "A B
    // (x) (y)" the first pair wins.
    const struct {
        const char* entry;
        const char* transport;
        const char* port;
    } cases[] = {
        {"USBDBG (100)", "USBDBG", "100"},
        {"H4DS (COM5) extra", "H4DS", "COM5"},
        {"USBDBG(100)", "", "100"},       // no blank: no transport word
        {"100)", "", "100"},              // no "(": from the start
        {"USBDBG 100", "USBDBG", ""},     // no ")"
        {"USBDBG )(100)", "USBDBG", ""},  // ")" first
        {"", "", ""},
        {"A B (x) (y)", "A", "x"},
    };
    for (const auto& c : cases) {
        const PortEntry e = ParsePortEntry(c.entry);
        EXPECT_EQ(e.transport, c.transport) << c.entry;
        EXPECT_EQ(e.port, c.port) << c.entry;
    }
}

TEST(PortEntryParsing, TransportCodes)
{
    // Words are matched whole and with their case, and anything else gives -1, even "H4 " with its
    // trailing blank. The code becomes the first argument of openTestEngine, 256 for USBDBG in the
    // traces below.
    const struct {
        const char* word;
        int code;
    } cases[] = {{"BCSP", 1},  {"USB", 2},      {"H4", 4},    {"H5", 8},      {"H4DS", 16}, {"PTAP", 64},
                 {"TRB", 128}, {"USBDBG", 256}, {"h4ds", -1}, {"usbdbg", -1}, {"", -1},     {"H4 ", -1}};
    for (const auto& c : cases) EXPECT_EQ(GetTransportCode(c.word), c.code) << c.word;
}

TEST(PortEntryParsing, SplitByComma)
{
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"a", {"a"}}, {"a,b", {"a", "b"}},      {"a,b,", {"a", "b", ""}},
        {"", {""}},   {"a,,b", {"a", "", "b"}}, {",", {"", ""}},
    };
    for (const auto& c : cases) {
        // The list starts with an old element to show that it is replaced, not extended. The count
        // is one more than the commas, so an empty text gives one empty part.
        std::vector<std::string> list{"old"};
        EXPECT_EQ(SplitByComma(c.text, ',', list), static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(list, c.parts) << c.text;
    }
}

TEST(PortEntryParsing, AddressDerivation)
{
    // Blanks are dropped and the opening bracket skipped, then up to three pairs are put in
    // reverse order. "[0a0b0" has the pairs 0a and 0b and a lone 0, giving 0 + 0b + 0a = 00b0a;
    // bytes after the third do not count.
    const struct {
        const char* raw;
        const char* address;
    } cases[] = {
        {"[ 0a 0b 0c 0d 0e 0f ]", "0c0b0a"},
        {"[0a0b0c]", "0c0b0a"},
        {"[0a0b0", "00b0a"},
        {"[0a0", "00a"},
        {"[0", "0"},
        {"", ""},
        {"x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DeriveAddress(c.raw), c.address) << c.raw;
}

using DiscoveryTest = QualcommTest;

TEST_F(DiscoveryTest, TheDeviceWhoseAddressMatchesIsFoundAndItsConnectionStaysOpen)
{
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c 0d 0e 0f ]");
    // The wanted number is in capitals and the derived address is not: the comparison ignores
    // case, while the log keeps both as they are.
    EXPECT_EQ(DiscoverDevice("0C0B0A"), 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "flGetAvailablePorts(len=256)=0 len=256 count=1",
                           "openTestEngine(256,100,921600,1000,0)=101",
                           "teConfigCacheInit(101,Quorlix/518x.sdb,QCC518X_CONFIG)=1",
                           "teConfigCacheRead(101)=1",
                           "teConfigCacheReadItem(101,bt2:BD_ADDRESS,len=128)=1",
                           "teConfigCacheReadItem(101,system3:XtalLoadCapacitance,len=128)=1",
                           "teConfigCacheReadItem(101,system3:XtalFreqTrim,len=128)=1",
                       }));
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              moduleLine(),
                              "打开驱动成功",
                              "读取设备参数",
                              "读入地址：[ 0a 0b 0c 0d 0e 0f ]; 读入粗调频偏：0x10; 读入精调频偏：0x20",
                              "SN码为：0C0B0A, 地址为：0c0b0a",
                              "匹配SN码成功",
                          }));
    const LibraryState& st = State();
    EXPECT_EQ(st.strFoundPort, "USBDBG (100)");
    EXPECT_EQ(st.strFoundTransport, "USBDBG");
    EXPECT_EQ(st.hTestEngine, 101u);
    // The raw text is stored, brackets and blanks included, because the write-back sends it to the
    // device again unchanged.
    EXPECT_EQ(st.strBdAddress, "[ 0a 0b 0c 0d 0e 0f ]");
    EXPECT_EQ(st.strXtalLoadCapacitance, "0x10");
    EXPECT_EQ(st.strXtalFreqTrim, "0x20");
    EXPECT_EQ(TeSim_OpenConnections(), 1);
    EXPECT_TRUE(Waits().empty());
}

TEST_F(DiscoveryTest, TheFirstOfTwoMatchingEntriesWinsAndTheSecondIsNeverOpened)
{
    TfSim_SetPorts("USBDBG (100),H4DS (200)", "USBDBG,H4DS", 2, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    AddDevice("200", "[ 0a 0b 0c ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(TraceOf("openTestEngine"), std::vector<std::string>{"openTestEngine(256,100,921600,1000,0)=101"});
    EXPECT_EQ(State().strFoundPort, "USBDBG (100)");
}

TEST_F(DiscoveryTest, AnEntryThatNeverOpensCosts21Calls500msApartAndLogsNothing)
{
    State().bDriverInstalled = 1;  // no installation in this case
    State().nBaudRate = 115200;
    TfSim_SetPorts("USB (100)", "USB", 1, 0);
    TeSim_AddDevice("100");
    TeSim_SetOpenFailures("100", -1);
    // 4 is given when no entry could be opened; once one opens without matching, the result is 18.
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 4);
    const std::vector<std::string> opens = TraceOf("openTestEngine");
    EXPECT_EQ(opens, std::vector<std::string>(21, "openTestEngine(2,100,115200,1000,0)=0"));
    EXPECT_EQ(Waits(), std::vector<int>(20, 500));
    EXPECT_EQ(logLines(), std::vector<std::string>{moduleLine()});
}

TEST_F(DiscoveryTest, AnOpenAtThe21stCallStillCounts)
{
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    TeSim_SetOpenFailures("100", 20);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(TraceOf("openTestEngine").size(), 21u);
    EXPECT_EQ(Waits(), std::vector<int>(20, 500));
}

TEST_F(DiscoveryTest, AFailingInitialisationIsTried21TimesThenTheEntryFails)
{
    State().bDriverInstalled = 1;
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    TeSim_SetInitFailures("100", -1, 7);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 18);
    EXPECT_EQ(TraceOf("teConfigCacheInit").size(), 21u);
    // The retries stay on one connection, which is closed once after the last failure. Its handle
    // goes back to 0, so State does not keep a closed connection.
    EXPECT_EQ(TraceOf("closeTestEngineEx"), std::vector<std::string>{"closeTestEngineEx(101,2)"});
    EXPECT_EQ(Waits(), std::vector<int>(20, 500));
    EXPECT_EQ(logLines(), (std::vector<std::string>{moduleLine(), "打开驱动成功", "初始化失败，返回值：7",
                                                    "获取参数失败", "匹配SN码失败"}));
    EXPECT_EQ(State().hTestEngine, 0u);
    EXPECT_EQ(TeSim_OpenConnections(), 0);
}

TEST_F(DiscoveryTest, AllThreeItemsAreReadAndStoredWhenOneFails)
{
    State().bDriverInstalled = 1;
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]", "0x11", "0x22");
    TeSim_SetItemReadResult("100", "bt2:BD_ADDRESS", 2);  // lowest bit clear: failed
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 18);
    // A failed item does not end the reading: its own value stays empty and the two after it are
    // still fetched and stored, though the entry as a whole fails.
    EXPECT_EQ(TraceOf("teConfigCacheReadItem").size(), 3u);
    EXPECT_EQ(logLines(), (std::vector<std::string>{moduleLine(), "打开驱动成功", "读取设备参数",
                                                    "读入地址：; 读入粗调频偏：0x11; 读入精调频偏：0x22",
                                                    "获取参数失败", "匹配SN码失败"}));
    EXPECT_EQ(State().strXtalFreqTrim, "0x22");
}

TEST_F(DiscoveryTest, AFailedCacheReadSkipsTheItems)
{
    State().bDriverInstalled = 1;
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    // 3 has its lowest bit set and would pass as an item result, but the cache read is compared
    // with exactly 1.
    TeSim_SetCacheReadResult("100", 3);  // only 1 is success
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 18);
    EXPECT_TRUE(TraceOf("teConfigCacheReadItem").empty());
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{moduleLine(), "打开驱动成功", "读取设备参数", "获取参数失败", "匹配SN码失败"}));
}

TEST_F(DiscoveryTest, ALongItemIsCutToTheBufferAndEveryReadIsGiven128)
{
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]", std::string(200, 'L').c_str(), "0x20");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    // The buffer holds 128 bytes, so of the 200 characters 127 fit beside the closing zero.
    EXPECT_EQ(State().strXtalLoadCapacitance, std::string(127, 'L'));
    for (const std::string& read : TraceOf("teConfigCacheReadItem")) {
        EXPECT_NE(read.find(",len=128)"), std::string::npos) << read;
    }
}

TEST_F(DiscoveryTest, AMismatchFollowedByAnEntryThatNeverOpensGives18)
{
    State().bDriverInstalled = 1;
    TfSim_SetPorts("USBDBG (100),USBDBG (200)", "USBDBG,USBDBG", 2, 0);
    // The address on port 100 derives to 0d0b0a and does not match. Port 200 has no device, so its
    // entry uses up 21 open calls; the one opened entry is enough for 18 instead of 4.
    AddDevice("100", "[ 0a 0b 0d ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 18);
    EXPECT_EQ(logLines(), (std::vector<std::string>{moduleLine(), "打开驱动成功", "读取设备参数",
                                                    "读入地址：[ 0a 0b 0d ]; 读入粗调频偏：0x10; 读入精调频偏：0x20",
                                                    "SN码为：0c0b0a, 地址为：0d0b0a", "匹配SN码失败"}));
    EXPECT_EQ(TraceOf("openTestEngine(256,200").size(), 21u);
}

TEST_F(DiscoveryTest, AFailedDiscoveryKeepsTheEarlierMatch)
{
    State().bDriverInstalled = 1;
    // An earlier match is put in place by hand. The two fields are written on a match and not
    // cleared when a search fails.
    State().strFoundPort = "USBDBG (100)";
    State().strFoundTransport = "USBDBG";
    TfSim_SetPorts("USBDBG (300)", "USBDBG", 1, 0);
    AddDevice("300", "[ 0a 0b 0d ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 18);
    EXPECT_EQ(State().strFoundPort, "USBDBG (100)");
    EXPECT_EQ(State().strFoundTransport, "USBDBG");
}

TEST_F(DiscoveryTest, AShortTransportListLeavesTheTransportEmpty)
{
    // Two ports but one transport: the second entry has no partner in that list and gets an empty
    // one. Its own word USBDBG still supplies the code for opening.
    TfSim_SetPorts("USBDBG (100),USBDBG (200)", "USBDBG", 2, 0);
    AddDevice("200", "[ 0a 0b 0c ]");
    TeSim_AddDevice("100");
    TeSim_SetOpenFailures("100", -1);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(State().strFoundPort, "USBDBG (200)");
    EXPECT_EQ(State().strFoundTransport, "");
}

TEST_F(DiscoveryTest, AConnectionLeftOpenIsClosedBeforeANewSearch)
{
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    ASSERT_EQ(DiscoverDevice("0c0b0a"), 0);
    ASSERT_EQ(State().hTestEngine, 101u);
    QcSim_TraceClear();
    ASSERT_EQ(DiscoverDevice("0c0b0a"), 0);
    // Index 0 is the port query, so the old connection is closed right after it and before the new
    // one opens. The count of 1 below confirms that 101 is gone.
    EXPECT_EQ(Trace()[1], "closeTestEngineEx(101,2)");
    EXPECT_EQ(State().hTestEngine, 102u);
    EXPECT_EQ(TeSim_OpenConnections(), 1);
}

TEST_F(DiscoveryTest, ABufferTooSmallRepeatsTheQueryOnceWithTheLengthNeeded)
{
    // 300 bytes needed: two 300-byte buffers, a second query, the line.
    const std::string ports = "USBDBG (100)," + std::string(280, 'x');
    TfSim_SetPorts(ports.c_str(), "USBDBG", 2, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    // The queued answer serves the first query alone: result 1, length 300, count 0. The second
    // query then gets the lists set above.
    TfSim_QueuePortAnswer(1, 300, 0);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(TraceOf("flGetAvailablePorts"),
              (std::vector<std::string>{"flGetAvailablePorts(len=256)=1 len=300 count=0",
                                        "flGetAvailablePorts(len=300)=0 len=300 count=2"}));
    EXPECT_EQ(logLines().at(0), "数组长度不够");
}

TEST_F(DiscoveryTest, TheSecondQueryFollowsEvenALengthLeftAt256AndItsResultIsLogged)
{
    State().bDriverInstalled = 1;
    // -1 leaves the length at 256. A non-zero result with a non-zero length leads to the second
    // query, and the logged value is the 9 of that query, not the 5.
    TfSim_QueuePortAnswer(5, -1, 0);
    TfSim_QueuePortAnswer(9, -1, 0);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 4);
    EXPECT_EQ(TraceOf("flGetAvailablePorts"),
              (std::vector<std::string>{"flGetAvailablePorts(len=256)=5 len=256 count=0",
                                        "flGetAvailablePorts(len=256)=9 len=256 count=0"}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"数组长度不够", "搜索数量为0, 返回值：9"}));
}

TEST_F(DiscoveryTest, ANonZeroResultWithLengthZeroGivesNoSecondQuery)
{
    State().bDriverInstalled = 1;
    // Here the length is set to 0, which gives no size for new buffers, so the first result, 3, is
    // the one logged.
    TfSim_QueuePortAnswer(3, 0, 0);
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 4);
    EXPECT_EQ(TraceOf("flGetAvailablePorts").size(), 1u);
    EXPECT_EQ(logLines(), std::vector<std::string>{"搜索数量为0, 返回值：3"});
    // No port matching: no copy of the database either.
    EXPECT_FALSE(std::filesystem::exists("Quorlix"));
}

TEST_F(DiscoveryTest, ListsThatFillTheBufferWithoutTheirZeroAreReadWithinIt)
{
    // 256 bytes exactly, so no zero arrives: the list is read within them.
    const std::string ports = std::string(243, 'y') + ",USBDBG (100)" + "TAIL";
    // 243 characters and the 13 of ",USBDBG (100)" fill the 256 bytes, so the four of TAIL fall
    // outside and must not turn up in the entry.
    ASSERT_EQ(ports.size(), 260u);
    TfSim_SetPorts(ports.c_str(), (std::string(243, 'y') + ",USBDBG").c_str(), 2, 0);
    // The reported count is 1, yet the match is the second entry, so the entries come from
    // splitting the text.
    TfSim_QueuePortAnswer(0, -1, 1);
    AddDevice("100", "[ 0a 0b 0c ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(State().strFoundPort, "USBDBG (100)");
}

TEST_F(DiscoveryTest, EveryPortMatchingCopiesTheDatabaseFirst)
{
    Spit(folder.path() + "/518x.sdb", "database v1");
    TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
    AddDevice("100", "[ 0a 0b 0c ]");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(Slurp(work.path() + "/Quorlix/518x.sdb"), "database v1");
    // An existing working copy is overwritten, so a changed database takes effect at the next
    // search.
    Spit(folder.path() + "/518x.sdb", "database v2");
    EXPECT_EQ(DiscoverDevice("0c0b0a"), 0);
    EXPECT_EQ(Slurp(work.path() + "/Quorlix/518x.sdb"), "database v2");
}

TEST(SdbCopy, CreatesOneFolderLevelAndFailsQuietly)
{
    ScratchFolder dir;
    Spit(dir.path() + "/518x.sdb", "db");
    EXPECT_TRUE(CopySdbFile(dir.path() + "/518x.sdb", dir.path() + "/one/518x.sdb"));
    EXPECT_EQ(Slurp(dir.path() + "/one/518x.sdb"), "db");
    EXPECT_FALSE(CopySdbFile(dir.path() + "/518x.sdb", dir.path() + "/a/b/518x.sdb"));  // one level only
    Spit(dir.path() + "/file", "not a folder");
    EXPECT_FALSE(CopySdbFile(dir.path() + "/518x.sdb", dir.path() + "/file/518x.sdb"));
    EXPECT_FALSE(CopySdbFile(dir.path() + "/missing.sdb", dir.path() + "/one/518x.sdb"));
}

// ---- write-back

class WriteBackTest : public QualcommTest {
protected:
    // Brings the state to the point where a write-back starts: connection 101 open and the values
    // saved. The discovery has to run before the device's values are emptied, or it would find no
    // matching address. Trace, log and waits are cleared last so that the tests see the write-back
    // alone.
    void SetUp() override
    {
        QualcommTest::SetUp();
        TfSim_SetPorts("USBDBG (100)", "USBDBG", 1, 0);
        AddDevice("100", "[ 0a 0b 0c ]", "0x10", "0x20");
        ASSERT_EQ(DiscoverDevice("0c0b0a"), 0);
        // Programming wiped the device's values.
        AddDevice("100", "", "", "");
        QcSim_TraceClear();
        std::filesystem::remove(logPath());
        BkSim_ClearWaits();
    }
    // Reads the value the simulated device holds; "(none)" tells a failed lookup from an item that
    // is present but empty.
    static std::string Item(const char* key)
    {
        char value[256];
        return TeSim_GetItem("100", key, value, sizeof value) >= 0 ? value : "(none)";
    }
};

TEST_F(WriteBackTest, TheSavedValuesGoBackOverANewConnectionAndBothAreClosed)
{
    EXPECT_TRUE(WriteBackDeviceConfig(State().strFoundPort));
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "openTestEngine(256,100,921600,1000,0)=102",
                           "teConfigCacheInit(102,Quorlix/518x.sdb,QCC518X_CONFIG)=1",
                           "teConfigCacheRead(102)=1",
                           "teConfigCacheWriteItem(102,bt2:BD_ADDRESS,[ 0a 0b 0c ])=1",
                           "teConfigCacheWriteItem(102,system3:XtalLoadCapacitance,0x10)=1",
                           "teConfigCacheWriteItem(102,system3:XtalFreqTrim,0x20)=1",
                           "teConfigCacheWrite(102)=1",
                           "closeTestEngineEx(102,1)",
                           "closeTestEngineEx(101,1)",
                       }));
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "打开驱动成功",
                              "写入设备参数",
                              "写入地址：[ 0a 0b 0c ]; 写入粗调频偏：0x10; 写入精调频偏：0x20",
                              "写入设备参数成功",
                              "关闭连接",
                              "关闭连接",
                          }));
    // These waits come with the two closes; where nothing is closed, no wait of 1000 is recorded.
    EXPECT_EQ(Waits(), (std::vector<int>{1000, 1000}));
    EXPECT_EQ(Item("bt2:BD_ADDRESS"), "[ 0a 0b 0c ]");
    EXPECT_EQ(Item("system3:XtalFreqTrim"), "0x20");
    EXPECT_EQ(State().hTestEngine, 0u);
    EXPECT_EQ(TeSim_OpenConnections(), 0);
}

TEST_F(WriteBackTest, WithoutANewConnectionDiscoverysOwnIsUsedAndClosedOnce)
{
    TeSim_SetOpenFailures("100", -1);
    EXPECT_TRUE(WriteBackDeviceConfig(State().strFoundPort));
    EXPECT_EQ(TraceOf("openTestEngine").size(), 21u);
    // The open bracket in the search text keeps the teConfigCacheWriteItem calls out of the
    // result.
    EXPECT_EQ(TraceOf("teConfigCacheWrite("), std::vector<std::string>{"teConfigCacheWrite(101)=1"});
    // Handle 101 serves for the writing here and is also discovery's connection; it must not be
    // closed once for each role.
    EXPECT_EQ(TraceOf("closeTestEngineEx"), std::vector<std::string>{"closeTestEngineEx(101,1)"});
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "打开驱动失败",
                              "打开驱动成功",
                              "写入设备参数",
                              "写入地址：[ 0a 0b 0c ]; 写入粗调频偏：0x10; 写入精调频偏：0x20",
                              "写入设备参数成功",
                              "关闭连接",
                          }));
}

TEST_F(WriteBackTest, WithNoConnectionAtAllNothingIsClosed)
{
    closeTestEngineEx(State().hTestEngine, 2);
    // With the handle at 0 there is no connection to fall back on after the 21 failed opens.
    State().hTestEngine = 0;
    QcSim_TraceClear();
    TeSim_SetOpenFailures("100", -1);
    EXPECT_FALSE(WriteBackDeviceConfig(State().strFoundPort));
    EXPECT_EQ(logLines(), std::vector<std::string>{"打开驱动失败"});
    EXPECT_TRUE(TraceOf("closeTestEngineEx").empty());
    EXPECT_EQ(Waits(), std::vector<int>(20, 500));
}

TEST_F(WriteBackTest, AFailedStepGivesFalseAndClosesBoth)
{
    // itemWrites tells how far the write gets: 0 when initialisation or the cache read fails, 3
    // when the second item fails, since the third is still written.
    const struct {
        const char* what;
        std::function<void()> fault;
        std::size_t itemWrites;
    } cases[] = {
        {"initialisation", [] { TeSim_SetInitFailures("100", -1, 0); }, 0},
        {"cache read", [] { TeSim_SetCacheReadResult("100", 0); }, 0},
        {"an item write", [] { TeSim_SetItemWriteResult("100", "system3:XtalLoadCapacitance", 0); }, 3},
        {"the cache write", [] { TeSim_SetCacheWriteResult("100", 2); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // The fixture is rebuilt for each case because faults and closed connections last. The
        // fault comes after SetUp, whose discovery needs a working device.
        SetUp();
        c.fault();
        EXPECT_FALSE(WriteBackDeviceConfig(State().strFoundPort));
        EXPECT_EQ(TraceOf("teConfigCacheWriteItem").size(), c.itemWrites);
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "写入设备参数失败");
        EXPECT_EQ(lines[lines.size() - 2], "关闭连接");
        EXPECT_EQ(lines[lines.size() - 1], "关闭连接");
        EXPECT_EQ(TeSim_OpenConnections(), 0);
        // Item writes reach the device with the cache write. In the item case the address itself
        // is accepted, but its value stays empty because no cache write succeeds.
        EXPECT_EQ(Item("bt2:BD_ADDRESS"), "");
    }
}

}  // namespace
}  // namespace brennock::test
