// The Airoha burn through the export, over the btapi stand-in and the pty
// dongle simulator: the transaction sequence, the reset workers, the
// serial-number step, the log folder clean-up.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "awkward_paths.h"
#include "checkout_paths.h"
#include "support/burn_fixture.h"

namespace brennock::test {
namespace {

const QByteArray kReset(">RST\r\n");

class AirohaBurnTest : public BurnTest {
protected:
    void SetUp() override
    {
        // Has to come first: the library, the folders and the simulator used below belong to the
        // base fixture.
        BurnTest::SetUp();
        // A copy for each test, because some tests delete it or put something else in its place.
        // copy_file throws if the target already exists.
        std::filesystem::copy_file(BRENNOCK_BTAPI_PATH, lib.moduleFolder() + "/btapi.so");
        trace = folder.path() + "/btapi-trace.txt";
        ::setenv("BTAPI_STANDIN_TRACE", trace.c_str(), 1);
        ::setenv("BTAPI_STANDIN_SCRIPT", "", 1);
        // The dongle answers within the 500 ms before the reply is read.
        BK_FN(lib, BkSim_SetWaitRealMs)(500, 300);
        // The default answer lets the serial-number step succeed. Tests that want other replies
        // call clear_rules() first.
        sim.on_pattern(">SN_INFO_SET=.*", [this](const QString&) { return sim.lines({"SN_INFO_SET OK"}); });
    }
    void TearDown() override
    {
        ::unsetenv("BTAPI_STANDIN_TRACE");
        ::unsetenv("BTAPI_STANDIN_SCRIPT");
        // The variables belong to the whole process, so they are removed above before the base
        // fixture goes, and the next test does not inherit them.
        BurnTest::TearDown();
    }

    // A null commandPort means the simulator's own port; only a test that wants a wrong port
    // passes one.
    int Burn(const char* sn = "SN-0001", const char* cfg = "/cfg/flash.cfg", const char* commandPort = nullptr)
    {
        return BK_FN(lib, BurnAirohaFirmware)(sn, cfg, commandPort != nullptr ? commandPort : port.c_str());
    }
    // Cuts the trace at its line feeds. "load\nunload\n" gives two entries: after the last line
    // feed pos equals the size and the loop ends, so no empty entry follows.
    std::vector<std::string> BtApiTrace() const
    {
        std::vector<std::string> lines;
        const std::string text = Slurp(trace);
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t nl = text.find('\n', pos);
            lines.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        return lines;
    }
    std::vector<std::string> Stamps() const { return LogLines(Slurp(lib.logPath()), true); }
    // Builds the trace lines expected from one transaction in call order: start, task name,
    // further parameters, completion with its value, then one query per result. The erase task,
    // with one parameter and one result, gives five lines. A value of 0 is success.
    static std::vector<std::string> Task(const std::string& task, std::vector<std::string> params,
                                         std::vector<std::string> results, int value = 0)
    {
        std::vector<std::string> t{"transactStart(h,5)", "transactParam(h,airoha_task=" + task + ")"};
        for (const std::string& p : params) t.push_back("transactParam(h," + p + ")");
        t.push_back("transactComplete(h)=" + std::to_string(value));
        for (const std::string& r : results) t.push_back("transactResult(h," + r + ",4096)");
        return t;
    }
    std::vector<std::string> ConnectTask(int value = 0) const
    {
        return Task("ConnectSerialHost", {"host=serial", "action=connect", "device_name=DUT", "connected_by_usb=true"},
                    {"result"}, value);
    }
    // Expected in two places: as the filename parameter of WriteDa and as a line of the log.
    std::string agent() const { return lib.moduleFolder() + "/DaCode/ab1565_da.bin"; }
    // Counts in the raw bytes and includes the line end, so only a complete reset command is
    // counted.
    int Resets() const { return static_cast<int>(sim.received_bytes().count(kReset)); }
    // Bytes cross the pty on their own time, so the simulator may not have read a reset yet when
    // the burn returns. This waits up to five seconds for at least n; a caller that needs exactly
    // n checks Resets() afterwards.
    bool WaitForResets(int n)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The 50 ms limit matters when the last reset arrives between the count and the wait:
        // nothing further would come to end the wait, and the loop has to look again.
        while (Resets() < n && std::chrono::steady_clock::now() < end)
            sim.wait_for_received(sim.received().size() + 1, 50);
        return Resets() >= n;
    }

    // Tests that burn repeatedly and read the trace delete this file before the next burn, so that
    // it holds that burn alone.
    std::string trace;
};

TEST_F(AirohaBurnTest, ASuccessfulBurnRunsTheFourTasksThenWritesTheSerialNumber)
{
    EXPECT_EQ(Burn(), 0);
    std::vector<std::string> expected{"load", "globalInitResource()", "getHandler()"};
    // The connect comes first, then the four tasks. The chip_id differs between WriteDa and the
    // flash step, and both values are pinned here.
    for (const auto& part :
         {ConnectTask(),
          Task("WriteDa",
               {"device_name=DUT", "filename=" + agent(), "bypass_handshake=true", "tcb_reset_dut=true",
                "chip_id=AB1565"},
               {"da_size", "result"}),
          Task("RaceDaEraseFlash", {"device_name=DUT"}, {"result"}),
          Task("RaceDaWriteFlashFromCfg",
               {"device_name=DUT", "cfg_filename=/cfg/flash.cfg", "chip_id=AB1588", "reboot=true"}, {"result"}),
          Task("RaceDaReboot", {"device_name=DUT"}, {"result"})}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    expected.insert(expected.end(), {"destroyHandler(h)", "globalFreeResource()", "unload"});
    // Compared as a whole, so an extra, missing or reordered call fails, including the release
    // calls at the end.
    EXPECT_EQ(BtApiTrace(), expected);

    const std::vector<std::string> lines = logLines();
    // Erasing, flashing and rebooting leave no line of their own when they succeed: the
    // serial-number step follows directly on the agent's path.
    EXPECT_EQ(lines, (std::vector<std::string>{"设备类型1", lib.moduleFolder() + "/btapi.so", "加载DLL成功", agent(),
                                               "开始写入蓝牙地址", "写入蓝牙地址成功", "Download successful"}));
    // The export's own line has a colon before the milliseconds, the steps a full stop.
    const std::vector<std::string> stamps = Stamps();
    EXPECT_EQ(stamps.at(0).substr(9, 1), ":");
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_EQ(stamps[i].substr(9, 1), ".") << stamps[i];

    // Waits for the first reset, then the next line makes sure that there was no second one.
    ASSERT_TRUE(WaitForResets(1));
    EXPECT_EQ(Resets(), 1);
    EXPECT_TRUE(sim.received_bytes().contains(QByteArray(">SN_INFO_SET=SN-0001\r\n")));
    // One reset worker (2000 ms, not the caller), the reboot, the reply wait.
    std::multiset<int> waits;
    // Sorted into a multiset, because the worker's wait can be recorded before, between or after
    // those of the burn itself.
    for (const int w : Waits()) waits.insert(w);
    EXPECT_EQ(waits, (std::multiset<int>{2000, 8000, 500}));
    EXPECT_TRUE(Notices().empty());
    // The port must not stay open once the export has returned.
    EXPECT_NE(lib.Snapshot().find("serialCommunication=closed\n"), std::string::npos);
}

// The script makes each connect complete with 4. Five attempts log the retry line and the sixth
// logs the final failure, which makes six attempts, each with a reset worker of its own.
TEST_F(AirohaBurnTest, SixFailedConnectsHaveSixResetWorkersEach2000msAfterItStarts)
{
    ::setenv("BTAPI_STANDIN_SCRIPT", "ConnectSerialHost=4", 1);
    EXPECT_EQ(Burn(), 11);
    std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "连接设备失败,重试"), 5);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"连接设备失败", "Download failed"}));
    const std::vector<std::string> t = BtApiTrace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "transactComplete(h)=4"), 6);
    EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
              (std::vector<std::string>{"destroyHandler(h)", "globalFreeResource()", "unload"}));
    // Six resets, no more.
    ASSERT_TRUE(WaitForResets(6));
    EXPECT_EQ(Resets(), 6);
    std::set<unsigned long long> threads;
    for (int i = 0; i < BK_FN(lib, BkSim_WaitCount)(); ++i) {
        int ms = 0;
        unsigned long long thread = 0;
        BK_FN(lib, BkSim_WaitAt)(i, &ms, &thread);
        // No other length may appear: the burn ends before the reboot wait and the reply wait of a
        // successful run.
        EXPECT_EQ(ms, 2000);
        // The export is called on this thread, so a different id shows that the wait did not hold
        // up the burn.
        EXPECT_NE(thread, BK_FN(lib, BkSim_ThisThread)());
        threads.insert(thread);
    }
    // The workers were joined before the export returned: all six waited.
    EXPECT_EQ(BK_FN(lib, BkSim_WaitCount)(), 6);
    EXPECT_EQ(threads.size(), 6u);
}

TEST_F(AirohaBurnTest, EachFailingTaskHasItsLine)
{
    // The script names a task and the value its transactComplete returns; the line is what the log
    // must then say.
    const struct {
        const char* script;
        const char* line;
    } cases[] = {{"WriteDa=5", "写入DA文件失败"},
                 {"RaceDaEraseFlash=5", "擦除失败"},
                 {"RaceDaWriteFlashFromCfg=5", "下载固件失败"},
                 {"RaceDaReboot=5", "重启设备失败"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Both files are removed so that the checks below see this case's burn and not the one
        // before.
        std::filesystem::remove(lib.logPath());
        std::filesystem::remove(trace);
        ::setenv("BTAPI_STANDIN_SCRIPT", c.script, 1);
        EXPECT_EQ(Burn(), 11);
        const std::vector<std::string> lines = logLines();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{c.line, "Download failed"}));
        const std::vector<std::string> t = BtApiTrace();
        // Wherever the sequence breaks off, the handler, the global resources and the library are
        // still released, in this order.
        EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
                  (std::vector<std::string>{"destroyHandler(h)", "globalFreeResource()", "unload"}));
    }
    // A failed WriteDa reads no "da_size".
    ::setenv("BTAPI_STANDIN_SCRIPT", "WriteDa=5", 1);
    std::filesystem::remove(trace);
    Burn();
    const std::vector<std::string> t = BtApiTrace();
    // Results are read only after a transaction that completed with 0; a successful WriteDa does
    // ask for this one.
    EXPECT_EQ(std::count(t.begin(), t.end(), "transactResult(h,da_size,4096)"), 0);
}

TEST_F(AirohaBurnTest, TheSerialNumberCommandIsSentWholeWithCrLf)
{
    sim.clear_rules();
    sim.on_pattern(">SN_INFO_SET.*", [this](const QString&) { return sim.lines({"OK"}); });
    // An empty serial number is not an error: the command goes out with nothing after the equals
    // sign.
    EXPECT_EQ(Burn(""), 0);
    EXPECT_TRUE(sim.received_bytes().contains(QByteArray(">SN_INFO_SET=\r\n")));
    // 13 characters of command plus CR and LF.
    EXPECT_EQ(QByteArray(">SN_INFO_SET=\r\n").size(), 15);
    // Drops what the first burn sent, so that the next check can be met only by the long command
    // of 13 + 300 + 2 = 315 bytes.
    sim.clear_received();
    const std::string longSn(300, 'S');
    EXPECT_EQ(Burn(longSn.c_str()), 0);
    EXPECT_TRUE(sim.received_bytes().contains(QByteArray::fromStdString(">SN_INFO_SET=" + longSn + "\r\n")));
}

TEST_F(AirohaBurnTest, OkInsideALongerReplyCountsAndNoReplyFails)
{
    sim.clear_rules();
    sim.on_pattern(">SN_INFO_SET=A", [this](const QString&) { return sim.lines({"result: write OK done"}); });
    // A reply without content leaves the dongle silent, so the step finds no "OK" and the burn
    // fails.
    sim.on_pattern(">SN_INFO_SET=B", [](const QString&) { return tessara::sim::SimReply{}; });
    sim.on_pattern(">SN_INFO_SET=C", [this](const QString&) { return sim.lines({"SN_INFO_SET ERR"}); });
    // 1024 bytes ending in "OK": the buffer holds no zero.
    sim.on_pattern(">SN_INFO_SET=D", [](const QString&) {
        // 1022 + 2 = 1024 bytes, with "OK" in the last two. A search that relied on a closing zero
        // or stopped one byte short would not find it reliably.
        return tessara::sim::SimReply{{QByteArray(1022, 'x') + "OK", 0}};
    });
    EXPECT_EQ(Burn("A"), 0);
    EXPECT_EQ(Burn("B"), 11);
    EXPECT_EQ(logLines().back(), "Download failed");
    EXPECT_EQ(Burn("C"), 11);
    EXPECT_EQ(Burn("D"), 0);
}

TEST_F(AirohaBurnTest, AWrongPortGivesNoticesThenFailsAtTheSerialNumber)
{
    const std::string wrong = folder.path() + "/no-such-port";
    EXPECT_EQ(Burn("SN", "/cfg", wrong.c_str()), 11);
    EXPECT_EQ(Notices(), std::vector<std::string>{"自动重启设备失败，请手动重启"});
    std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "重启设备失败"), 1);
    // The worker's line falls anywhere among the burn's own.
    lines.erase(std::remove(lines.begin(), lines.end(), "重启设备失败"), lines.end());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"开始写入蓝牙地址", "打开串口失败", "Download failed"}));
}

TEST_F(AirohaBurnTest, WithoutBtApiOnlyThePathAndTheFailureAreLogged)
{
    std::filesystem::remove(lib.moduleFolder() + "/btapi.so");
    // Shows that the log folder is not cleaned when the library cannot be loaded: a text file
    // would otherwise be removed.
    Spit(lib.moduleFolder() + "/log/keep.txt", "kept");
    EXPECT_EQ(Burn(), 11);
    // The list ends with the load failure; "Download failed" appears only when the burn breaks off
    // later.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"设备类型1", lib.moduleFolder() + "/btapi.so", "加载DLL失败"}));
    EXPECT_EQ(Resets(), 0);
    // No reset worker was started either, as that would have recorded a 2000 ms wait.
    EXPECT_EQ(BK_FN(lib, BkSim_WaitCount)(), 0);
    EXPECT_EQ(Slurp(lib.moduleFolder() + "/log/keep.txt"), "kept");
}

// A btapi.so that is no regular file is never opened: the burn fails at once
// as without one.
TEST_F(AirohaBurnTest, ABtApiThatIsNoRegularFileIsAsMissing)
{
    using tessara::test::PathKind;
    const std::string btapi = lib.moduleFolder() + "/btapi.so";
    for (const PathKind kind :
         {PathKind::Folder, PathKind::Fifo, PathKind::DeviceNode, PathKind::DanglingLink, PathKind::LinkLoop}) {
        SCOPED_TRACE(tessara::test::kind_name(kind));
        std::filesystem::remove_all(btapi);
        std::filesystem::remove(btapi + ".loop");
        std::filesystem::remove(lib.logPath());
        tessara::test::make_path(kind, btapi);
        // Neither 0 nor 11, so a burn that has not returned cannot pass for a failed one.
        int result = -1;
        // Opening a FIFO can block until another process opens its far end, so the call is run
        // under a time limit.
        EXPECT_TRUE(tessara::test::returns_within(tessara::test::kCallBound, {btapi}, [&] { result = Burn(); }));
        EXPECT_EQ(result, 11);
        EXPECT_EQ(logLines(), (std::vector<std::string>{"设备类型1", btapi, "加载DLL失败"}));
    }
    EXPECT_EQ(Resets(), 0);
}

TEST_F(AirohaBurnTest, ABtApiLackingAFunctionItCallsIsNotUsed)
{
    // SetUp has already put the complete library there, so the copy must be allowed to overwrite
    // it.
    std::filesystem::copy_file(BRENNOCK_BTAPI_INCOMPLETE_PATH, lib.moduleFolder() + "/btapi.so",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Burn(), 11);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"设备类型1", lib.moduleFolder() + "/btapi.so", "加载DLL失败"}));
    // Loaded and unloaded with nothing in between: the functions are looked up before the first
    // one is called.
    EXPECT_EQ(BtApiTrace(), (std::vector<std::string>{"load", "unload"}));
}

TEST_F(AirohaBurnTest, ALineEndInTheSerialNumberIsRefused)
{
    // Covers the pair in the middle, a line feed at the end and a carriage return at the start.
    // Sent as it stands, the first would put >RST on the wire as a command of its own.
    for (const char* sn : {"SN\r\n>RST", "SN\n", "\rSN"}) {
        std::filesystem::remove(lib.logPath());
        EXPECT_EQ(Burn(sn), 11);
        // The only line in the log, without even the device type, so the check comes before
        // everything else.
        EXPECT_EQ(logLines(), std::vector<std::string>{"参数不能包含回车、换行或空字符"});
    }
    // The library was not even loaded, as loading alone would have written to the trace.
    EXPECT_FALSE(std::filesystem::exists(trace));
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(AirohaBurnTest, TheLogFolderLosesOnlyItsTextFilesAndNeverLeavesIt)
{
    const std::string log = lib.moduleFolder() + "/log";
    Spit(log + "/a.txt", "a");
    // The ending is matched without regard to case.
    Spit(log + "/B.TXT", "b");
    Spit(log + "/keep.bin", "k");
    // A folder whose name ends like a text file is entered and not deleted as a whole: its .txt
    // goes, while inner.bin stays and keeps the folder alive.
    Spit(log + "/sub.txt/inner.txt", "i");
    Spit(log + "/sub.txt/inner.bin", "j");
    // A link that looks like a text file and points outside.
    Spit(work.path() + "/outside/precious.txt", "p");
    std::filesystem::create_directory_symlink(work.path() + "/outside", log + "/linked.txt");
    EXPECT_EQ(Burn(), 0);
    EXPECT_FALSE(std::filesystem::exists(log + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(log + "/B.TXT"));
    EXPECT_FALSE(std::filesystem::exists(log + "/sub.txt/inner.txt"));
    EXPECT_TRUE(std::filesystem::exists(log + "/sub.txt/inner.bin"));
    EXPECT_TRUE(std::filesystem::exists(log + "/keep.bin"));
    // The link itself is removed but not followed, so the file it leads to survives.
    EXPECT_FALSE(std::filesystem::is_symlink(log + "/linked.txt"));
    EXPECT_EQ(Slurp(work.path() + "/outside/precious.txt"), "p");

    // Only other files: nothing goes, the folder stays.
    EXPECT_EQ(Burn(), 0);
    EXPECT_TRUE(std::filesystem::exists(log + "/keep.bin"));
    // Only text files: the folder goes too.
    std::filesystem::remove_all(log);
    // The folder goes only when removing the text files leaves it empty.
    Spit(log + "/only.txt", "x");
    EXPECT_EQ(Burn(), 0);
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace brennock::test
