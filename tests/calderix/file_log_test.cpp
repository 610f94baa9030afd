// Calderix.log: stamp, line end, emptying past 512 KiB, concurrent appends.

#include "core/file_log.h"

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace calderix::test {
namespace {

// Appends lines to a log file in a temporary folder and reads the file back to check stamp, line
// end and size limit. FileLog gets its path when constructed, and Append reports success as a
// bool.
class FileLogTest : public ::testing::Test {
protected:
    std::string path() const { return dir.path() + "/Calderix.log"; }
    TempDir dir;
};

// Groups 1 to 6 are the parts of the stamp and group 7 is the text. The dot does not match a
// carriage return, so only the one at the end is accepted.
const std::regex kLine(R"(\[(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)\r)");

TEST(FileLogStamp, MonthDayTimeAndMillisecond)
{
    std::tm t{};
    // tm_mon counts from 0, so 1 prints as 02, and the 42 milliseconds are padded to 042.
    t.tm_mon = 1;  // February
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(FormatLogStamp(t, 42), "[02/03 09:05:07.042] ");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(FormatLogStamp(t, 999), "[12/31 23:59:59.999] ");
}

TEST_F(FileLogTest, EachLineIsTheStampTheBytesAsGivenAndCrLf)
{
    FileLog log(path());
    const std::string gbk = "\xc9\xe8\xb1\xb8";  // two GBK characters
    ASSERT_TRUE(log.Append("nDeviceIndex : -2953"));
    ASSERT_TRUE(log.Append(gbk));
    const std::vector<std::string> lines = SplitAtLf(ReadFile(path()));
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine)) << lines[0];
    EXPECT_EQ(m[7], "nDeviceIndex : -2953");
    ASSERT_TRUE(std::regex_match(lines[1], m, kLine));
    EXPECT_EQ(m[7], gbk);

    // The stamp is the local time of the write.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char today[32];
    std::snprintf(today, sizeof today, "%02d/%02d", local.tm_mon + 1, local.tm_mday);
    // Skips the opening bracket and takes the five characters of month and day.
    EXPECT_EQ(lines[1].substr(1, 5), today);
}

TEST_F(FileLogTest, AFileLongerThan512KiBIsEmptiedBeforeTheNextLine)
{
    // 600000 bytes are above the limit of 512 * 1024 = 524288, so none of the old content may
    // remain.
    WriteFile(path(), std::string(600000, 'x'));
    FileLog log(path());
    ASSERT_TRUE(log.Append("after"));
    const std::vector<std::string> lines = SplitAtLf(ReadFile(path()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kLine));

    // Exactly 512 KiB is not yet too long.
    WriteFile(path(), std::string(FileLog::kMaxBytes, 'x'));
    ASSERT_TRUE(log.Append("kept"));
    // At exactly the limit the line is added behind the old content, which makes the file longer
    // than the limit until the next append.
    EXPECT_GT(FileSize(path()), FileLog::kMaxBytes);
    EXPECT_EQ(ReadFile(path()).substr(0, 10), std::string(10, 'x'));
}

TEST_F(FileLogTest, AFileThatCannotBeOpenedGivesFalse)
{
    // Append does not create the missing folder.
    FileLog log(dir.path() + "/missing-folder/Calderix.log");
    EXPECT_FALSE(log.Append("line"));
    // A log constructed without a path has no file to open.
    FileLog none;
    EXPECT_FALSE(none.Append("line"));
}

TEST_F(FileLogTest, ConcurrentAppendsLoseNoLine)
{
    FileLog log(path());
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) log.Append("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();

    std::set<std::string> seen;
    for (const std::string& line : SplitAtLf(ReadFile(path()))) {
        std::smatch m;
        // Two appends mixed within one line would break the pattern.
        ASSERT_TRUE(std::regex_match(line, m, kLine)) << "torn line: " << line;
        seen.insert(m[7]);
    }
    // Each text is unique, so 8 * 300 = 2400 different ones mean that no line was lost.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace calderix::test
