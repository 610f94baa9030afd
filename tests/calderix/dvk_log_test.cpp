// The library's logging channel.

#include "core/dvk_log.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace calderix::test {
namespace {

// Writes through the logging channel into a temporary folder and reads the resulting file back.
// SetUp chooses folder and level first, each test then opens channel 666 itself, and Messages
// returns the lines without their stamps. The channel sits behind free functions and outlives a
// single test, so TearDown closes it, also when the test never opened it or closed it already.
class DvkLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dvk::SetLogFolder(dir.path() + "/Log");
        dvk::SetLogLevel(0, 0);
    }
    // Runs before the dir member is destroyed, so the channel is closed before its folder is
    // removed.
    void TearDown() override { dvk::LogDeinit(666); }
    std::string file() const { return dir.path() + "/Log/Calderix.log"; }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const std::string& line : SplitAtLf(ReadFile(file()))) {
            // The first "] " ends the stamp. Later ones belong to the message, as in
            // "DeviceIndex[0] XferData Error", and stay in it.
            const std::size_t at = line.find("] ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return out;
    }
    TempDir dir;
};

TEST_F(DvkLogTest, LinesBelowTheLevelAreDroppedAndClosedChannelsWriteNothing)
{
    dvk::LogWrite(666, 1, 0, "before init %d", 1);
    ASSERT_EQ(dvk::LogInit(666, "Calderix"), 0);
    dvk::SetLogLevel(1, 1);
    // Level 0 is below the 1 just set and is dropped, while the next line, at exactly 1, is
    // written.
    dvk::LogWrite(666, 0, 0, "Fun:%s  : detail %.4f", "SetSampleRate", 0.5);
    dvk::LogWrite(666, 1, 0, "Fun:%s  : Open DeviceID[%d] OK", "OpenDevice", 2);
    dvk::LogWrite(666, 4, 1, "Fun:%s  : DeviceIndex[%d] XferData Error", "WriteRegister", 0);
    dvk::LogWrite(667, 4, 1, "another channel");
    dvk::LogDeinit(666);
    dvk::LogWrite(666, 4, 1, "after deinit");
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "channel 666 (Calderix) opened",
                              "log level 1, sync 1",
                              "Fun:OpenDevice  : Open DeviceID[2] OK",
                              "Fun:WriteRegister  : DeviceIndex[0] XferData Error",
                              "channel 666 (Calderix) closed",
                          }));
}

TEST_F(DvkLogTest, InitFailsWhenTheFolderCannotBeMade)
{
    // A plain file in the place of the folder makes its creation fail.
    WriteFile(dir.path() + "/Log", "not a folder");
    EXPECT_NE(dvk::LogInit(666, "Calderix"), 0);
    // Writing and syncing after the failed init have nothing to check but that they return.
    dvk::LogWrite(666, 1, 0, "dropped");
    dvk::LogSyncAll();
}

TEST_F(DvkLogTest, ConcurrentWritersLoseNoLine)
{
    ASSERT_EQ(dvk::LogInit(666, "Calderix"), 0);
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) dvk::LogWrite(666, 1, 0, "Fun:%s  : %d/%d", "Worker", t, i);
        });
    }
    for (auto& th : threads) th.join();
    // The channel is still open here, so the lines must be flushed before the file is read.
    dvk::LogSyncAll();
    std::set<std::string> seen;
    for (const std::string& m : Messages()) {
        // Keeps out the channel's own opening line. Each worker message is unique, so one lost
        // line leaves fewer than 8 * 500 = 4000 entries.
        if (m.rfind("Fun:Worker  : ", 0) == 0) seen.insert(m);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace calderix::test
