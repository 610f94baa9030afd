// Dongle.log: stamps, GBK with CR LF, the size bound, lost lines and
// writers on several threads.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "core/dongle_log.h"
#include "support/core_fixture.h"

namespace brennock::test {
namespace {

// Checks the log writer from several sides: the stamp as plain text, the bytes of a line, the
// cases in which a line is lost, and writers racing each other. The fixture's tests write through
// WriteDongleLog and WriteAirohaLog, then read the file back raw or through logLines(), whose
// entries come without stamp and line end. A result of 1 stands for a whole line, 0 for one that
// was lost or cut short.
std::tm Time(int h, int m, int s)
{
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(DongleLogStamp, ColonForTheLibraryFullStopForTheAirohaSteps)
{
    EXPECT_EQ(FormatLogStamp(Time(9, 5, 7), 42, StampStyle::Colon), "[09:05:07:042] ");
    EXPECT_EQ(FormatLogStamp(Time(9, 5, 7), 42, StampStyle::FullStop), "[09:05:07.042] ");
    EXPECT_EQ(FormatLogStamp(Time(23, 59, 59), 999, StampStyle::Colon), "[23:59:59:999] ");
    EXPECT_EQ(FormatLogStamp(Time(0, 0, 0), 0, StampStyle::FullStop), "[00:00:00.000] ");
}

using DongleLogTest = CoreTest;

TEST_F(DongleLogTest, ALineIsGbkWithCrLfAndEveryLfInsideBecomesCrLf)
{
    EXPECT_EQ(WriteDongleLog("打开串口COM5失败"), 1);
    // The text brings its own LF, which becomes CR LF, and the line's end follows it, so this
    // entry closes with two CR LF pairs.
    EXPECT_EQ(WriteDongleLog("准备 SQL 语句失败\n"), 1);
    EXPECT_EQ(WriteAirohaLog("a\nb"), 1);
    const std::string raw = Slurp(logPath());
    const std::string text = FromGbk(raw);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] 打开串口COM5失败\r\n"
                                                  "\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] 准备 SQL 语句失败\r\n\r\n"
                                                  "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] a\r\nb\r\n")))
        << text;
    // The bytes are GBK, not UTF-8.
    EXPECT_NE(raw.find("\xB4\xF2\xBF\xAA"), std::string::npos);  // 打开
}

TEST_F(DongleLogTest, ACharacterGbkCannotHoldEndsTheLineThere)
{
    EXPECT_EQ(WriteDongleLog("前\xF0\x9F\x98\x80后"), 0);  // an emoji
    // The literal is split because a hex escape swallows the hex digits after it: unsplit,
    // "\xFFcd" would be one escape.
    EXPECT_EQ(WriteDongleLog("ab\xFF"
                             "cd"),
              0);  // not UTF-8
    // The cut lines still get their line end; otherwise "next" would run on in the entry before
    // it.
    EXPECT_EQ(WriteDongleLog("next"), 1);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"前", "ab", "next"}));
}

TEST_F(DongleLogTest, AFileLongerThan131072BytesIsEmptiedBeforeTheLine)
{
    // 131072 is 128 * 1024. A file of exactly that length is still appended to; with one byte
    // more, below, it is emptied first.
    Spit(logPath(), std::string(131072, 'x'));
    EXPECT_EQ(WriteDongleLog("kept"), 1);
    const std::string kept = Slurp(logPath());
    EXPECT_EQ(kept.substr(0, 131072), std::string(131072, 'x'));
    // The stamp takes 15 bytes: "[HH:MM:SS:mmm]" is 14, the blank after it one more.
    EXPECT_EQ(FromGbk(kept.substr(131072 + 15)), "kept\r\n");

    Spit(logPath(), std::string(131073, 'x'));
    EXPECT_EQ(WriteDongleLog("alone"), 1);
    EXPECT_EQ(logLines(), std::vector<std::string>{"alone"});
    EXPECT_EQ(SizeOf(logPath()), 15 + 5 + 2);
}

TEST_F(DongleLogTest, AMissingFileIsCreatedByTheFirstLine)
{
    ASSERT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(WriteAirohaLog("first"), 1);
    EXPECT_EQ(logLines(), std::vector<std::string>{"first"});
}

TEST_F(DongleLogTest, AFileHeldByAnotherWriterLosesTheLine)
{
    Spit(logPath(), "");
    const int fd = ::open(logPath().c_str(), O_WRONLY);
    // A flock belongs to the open file description, so it conflicts with another open of the same
    // file even within one process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(WriteDongleLog("lost"), 0);
    ::close(fd);
    EXPECT_EQ(WriteDongleLog("written"), 1);
    EXPECT_EQ(logLines(), std::vector<std::string>{"written"});
}

TEST(DongleLogFolder, NoModuleFolderLosesEveryLine)
{
    EXPECT_EQ(AppendDongleLogLine("", StampStyle::Colon, "x"), 0);
    ScratchFolder folder;
    EXPECT_EQ(AppendDongleLogLine(folder.path() + "/missing", StampStyle::Colon, "x"), 0);
    // Not attached: no module folder either.
    EXPECT_EQ(WriteDongleLog("x"), 0);
}

TEST_F(DongleLogTest, EightThreadsLoggingAtOnceLoseNoLine)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Both writers share the file, so even and odd lines make them compete for it.
                if (i % 2 == 0) {
                    WriteDongleLog(LogText("线程%d 行%d", t, i));
                } else {
                    WriteAirohaLog(LogText("线程%d 行%d", t, i));
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const std::vector<std::string> lines = logLines();
    // 8 * 150 = 1200 lines. The count shows a lost line, the set below one written twice, since
    // thread and line number make each text unique.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), lines.size());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(distinct.count(LogText("线程%d 行%d", t, kLines - 1))) << t;
    }
}

}  // namespace
}  // namespace brennock::test
