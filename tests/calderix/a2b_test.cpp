// The A2B loader against a simulated board on a pseudo-terminal (the dongle
// simulator's A2B board kind, framed by an idle gap).  Standard output is
// captured around each call.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "dongle_simulator.h"
#include "support/loaded_library.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

using tessara::sim::DongleKind;
using tessara::sim::DongleSimulator;
using tessara::sim::SimReply;

const std::string kKey = "ADI_A2B_DISCOVERY_CONFIG gaA2BConfig[CONFIG_LEN] =";

// Standard output of this process goes to a file for one scope.
class CapturedStdout {
public:
    explicit CapturedStdout(std::string path) : path_(std::move(path))
    {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::close(fd);
    }
    std::string Finish()
    {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        return ReadFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

class A2bTest : public ::testing::Test {
protected:
    A2bTest() : lib(CALDERIX_LIBRARY_PATH, dir), board(DongleKind::A2bBoard) {}
    void SetUp() override
    {
        lib.Load();
        board.start();
    }
    void TearDown() override { board.stop(); }

    // Runs the loader on a header with `prefix` before the key and `payload`
    // after its line; what it printed goes to `out`.
    int Load(const std::string& prefix, const std::string& payload, std::string* out = nullptr)
    {
        const std::string header = dir.path() + "/config.h";
        WriteFile(header, "#include \"a2b.h\"\r\n" + prefix + kKey + "\r\n" + payload);
        CapturedStdout capture(dir.path() + "/stdout.txt");
        const int rc = CX_FN(lib, Write_h_File)(board.port_path().toLocal8Bit().constData(), header.c_str());
        const std::string printed = capture.Finish();
        if (out) *out = printed;
        return rc;
    }
    // Every chunk acknowledged; the last one also gets the node pieces.
    void AcknowledgeAll(const std::string& nodes)
    {
        board.on_pattern("(?s).*", [nodes](const QString&) {
            return SimReply{{QByteArray("OK\r\n"), 20}, {QByteArray::fromStdString(nodes), 5}};
        });
    }
    std::vector<QByteArray> Chunks() const
    {
        std::vector<QByteArray> chunks;
        for (const auto& c : board.received()) chunks.push_back(c.bytes);
        return chunks;
    }

    TempDir dir;
    LoadedLibrary lib;
    DongleSimulator board;
};

std::string Payload(int size)
{
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < size; ++i) text += "0x" + std::to_string(i % 97) + ",\r\n";
    text.resize(static_cast<std::size_t>(size));
    return text;
}

TEST_F(A2bTest, ChunksOf3800BytesEachAcknowledgedAndTheNodesReported)
{
    AcknowledgeAll("0x17:18 node\r\n");
    const std::string payload = Payload(10000);
    std::string printed;
    ASSERT_EQ(Load("", payload, &printed), 0);
    const auto chunks = Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 3800);
    EXPECT_EQ(chunks[1].size(), 3800);
    EXPECT_EQ(chunks[2].size(), 2400);
    // The bytes arrive unchanged, CR included.
    EXPECT_EQ(chunks[0].toStdString() + chunks[1].toStdString() + chunks[2].toStdString(), payload);
    // Three node pieces, all with ":18".
    EXPECT_NE(printed.find("Node 0 OK\nNode 1 OK\nNode 2 OK\n"), std::string::npos) << printed;
}

TEST_F(A2bTest, BytesInFrontOfTheKeyAreSentFirstAndANodeWithoutItsMarkIsAnError)
{
    board.on_pattern("(?s).*", [](const QString&) {
        return SimReply{{QByteArray("OK"), 10}, {QByteArray(" 0x17:00 0x17:18"), 10}};
    });
    std::string printed;
    ASSERT_EQ(Load("static ", "{1,2};\n", &printed), 0);
    const auto chunks = Chunks();
    ASSERT_EQ(chunks.size(), 1u);
    // The last 7 bytes of the key line, its CR LF included, then the rest.
    EXPECT_EQ(chunks[0].toStdString(), std::string("EN] =\r\n{1,2};\n"));
    EXPECT_NE(printed.find("Node 0 Error\nNode 1 OK\n"), std::string::npos) << printed;
}

TEST_F(A2bTest, RefusalsAndASilentBoard)
{
    const std::string header = dir.path() + "/nokey.h";
    WriteFile(header, "int x;\n");
    EXPECT_EQ(CX_FN(lib, Write_h_File)(board.port_path().toLocal8Bit().constData(), header.c_str()), -995);
    EXPECT_TRUE(board.received().empty());
    EXPECT_EQ(CX_FN(lib, Write_h_File)(board.port_path().toLocal8Bit().constData(), "/nonexistent/config.h"), -997);
    EXPECT_EQ(CX_FN(lib, Write_h_File)("/nonexistent/tty", "/nonexistent/config.h"), -5000);

    // Nothing answers: one chunk costs 2 to 3 s, and no node was found.
    board.set_silent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load("", "{0};\r\n"), -4999);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(A2bTest, ABoardUnpluggedBetweenChunksEndsTheTransfer)
{
    board.set_silent(true);
    std::atomic<int> rc{1};
    std::thread loader([&] { rc = Load("", Payload(8000)); });
    // The first chunk arrives and waits for its acknowledgement: the board
    // goes away meanwhile, and the next chunk cannot be written.
    ASSERT_TRUE(board.wait_for_received(1, 5000));
    board.unplug();
    loader.join();
    EXPECT_EQ(rc, -994);
}

TEST_F(A2bTest, APortInUseIsRefused)
{
    // Another holder of the port's lock.
    const int fd = ::open(board.port_path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Load("", "{0};\r\n"), -5000);
    ::close(fd);
}

}  // namespace
}  // namespace calderix::test
