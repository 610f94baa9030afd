// The dongle serial link on a pseudo-terminal with the dongle simulator on
// the other end.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/dongle_log.h"
#include "core/serial_communication.h"
#include "dongle_simulator.h"
#include "support/core_fixture.h"

namespace brennock::test {
namespace {

using tessara::sim::DongleKind;
using tessara::sim::DongleSimulator;

const QByteArray kUnlock(">Start_Dow_Pro\r\n");
const QByteArray kLock(">Stop_Dow_Pro\r\n");

class SerialLinkTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        sim.start();
        port = sim.port_path().toStdString();
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        sim.stop();
    }

    // The output speed of the terminal, read on a descriptor of our own.
    speed_t TerminalSpeed() const
    {
        const int fd = ::open(sim.pty_path().toStdString().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        termios t{};
        ::tcgetattr(fd, &t);
        ::close(fd);
        return ::cfgetospeed(&t);
    }

    // Bytes waiting on the terminal's input side, seen through a descriptor
    // of our own (the queue is the terminal's, shared by its descriptors).
    int Waiting() const
    {
        const int fd = ::open(sim.pty_path().toStdString().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int n = -1;
        ::ioctl(fd, FIONREAD, &n);
        ::close(fd);
        return n;
    }

    bool WaitUntilWaiting(int bytes) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (Waiting() >= bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    SerialCommunication& link() { return State().serialCommunication; }

    DongleSimulator sim{DongleKind::Zolten};
    std::string port;
};

TEST_F(SerialLinkTest, UnlockWritesItsSixteenBytesThenHoldsThePortFiveSeconds)
{
    State().strLockPort = port;
    EXPECT_TRUE(SendUnlockCommand());
    ASSERT_TRUE(sim.wait_for_command(kUnlock, 5000));
    EXPECT_FALSE(link().serialPort.IsOpen());
    EXPECT_EQ(Waits(), std::vector<int>{5000});
    unsigned long long thread = 0;
    BkSim_WaitAt(0, nullptr, &thread);
    EXPECT_EQ(thread, BkSim_ThisThread());

    EXPECT_TRUE(SendLockCommand());
    ASSERT_TRUE(sim.wait_for_command(kLock, 5000));
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{kUnlock, kLock}));
    EXPECT_EQ(kUnlock.size(), 16);
    EXPECT_EQ(kLock.size(), 15);
    EXPECT_EQ(Waits(), std::vector<int>{5000});  // the lock does not wait
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(SerialLinkTest, AFailedWriteIsTriedOnceMore)
{
    State().strLockPort = port;
    BkSim_FailSerialWrites(1);
    EXPECT_TRUE(SendLockCommand());
    ASSERT_TRUE(sim.wait_for_command(kLock, 5000));

    BkSim_FailSerialWrites(2);
    EXPECT_FALSE(SendUnlockCommand());
    EXPECT_EQ(Waits(), std::vector<int>{5000});
    // Nothing of the failed command went out: the next one arrives alone.
    EXPECT_TRUE(SendLockCommand());
    ASSERT_TRUE(sim.wait_for_received(2, 5000));
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{kLock, kLock}));
}

TEST_F(SerialLinkTest, AShortWriteIsContinuedToTheWholeCommand)
{
    State().strLockPort = port;
    BkSim_ShortSerialWrites(1, 5);
    EXPECT_TRUE(SendUnlockCommand());
    ASSERT_TRUE(sim.wait_for_received(1, 5000));
    EXPECT_EQ(sim.received_bytes(), QList<QByteArray>{kUnlock});
}

TEST_F(SerialLinkTest, AnEmptyLockPortFailsAtTheOpen)
{
    ASSERT_EQ(State().strLockPort, "");
    EXPECT_FALSE(SendUnlockCommand());
    EXPECT_FALSE(SendLockCommand());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"打开串口失败", "打开串口失败"}));
    EXPECT_TRUE(Waits().empty());
}

TEST_F(SerialLinkTest, AFailedOpenLogsThePortName)
{
    State().strLockPort = folder.path() + "/no-such-port";
    EXPECT_FALSE(SendLockCommand());
    EXPECT_EQ(logLines(), std::vector<std::string>{"打开串口" + folder.path() + "/no-such-port失败"});
}

TEST_F(SerialLinkTest, TheRateIsReadAtEachOpen)
{
    ASSERT_EQ(link().OpenPort(port.c_str()), 0);
    EXPECT_EQ(TerminalSpeed(), static_cast<speed_t>(B921600));
    State().nBaudRate = 115200;
    // An open port keeps its rate until it is reopened.
    EXPECT_EQ(TerminalSpeed(), static_cast<speed_t>(B921600));
    ASSERT_EQ(link().OpenPort(port.c_str()), 0);
    EXPECT_EQ(TerminalSpeed(), static_cast<speed_t>(B115200));
    // A rate the terminal driver does not know, and 0, fail the open.
    for (const int rate : {250000, 0, -1}) {
        State().nBaudRate = rate;
        EXPECT_EQ(link().OpenPort(port.c_str()), 1) << rate;
        EXPECT_FALSE(link().serialPort.IsOpen());
    }
}

TEST_F(SerialLinkTest, AnOpenPortIsReopenedAndDropsWhatWasNotRead)
{
    ASSERT_EQ(link().OpenPort(port.c_str()), 0);
    // A read before the dongle said anything: 0, the reply buffer untouched.
    EXPECT_EQ(link().serialPort.ReadData(link().szReply, 1024), 0);
    EXPECT_EQ(std::memcmp(link().szReply, "0000\0", 5), 0);

    sim.inject_bytes("unread reply\r\n");
    ASSERT_TRUE(WaitUntilWaiting(14));
    // A null name leaves the open port open, with its bytes.
    EXPECT_EQ(link().OpenPort(nullptr), 1);
    EXPECT_TRUE(link().serialPort.IsOpen());
    EXPECT_EQ(Waiting(), 14);
    // The same name again: closed first, so the unread bytes are gone.
    EXPECT_EQ(link().OpenPort(port.c_str()), 0);
    EXPECT_TRUE(link().serialPort.IsOpen());
    EXPECT_EQ(Waiting(), 0);
    EXPECT_EQ(link().serialPort.ReadData(link().szReply, 1024), 0);

    sim.inject_bytes("OK\r\n");
    ASSERT_TRUE(WaitUntilWaiting(4));
    char buffer[3] = {};
    EXPECT_EQ(link().serialPort.ReadData(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "OK");
    EXPECT_EQ(link().serialPort.ReadData(buffer, 3), 2);
    EXPECT_EQ(std::string(buffer, 2), "\r\n");

    link().serialPort.Close();
    EXPECT_EQ(link().serialPort.ReadData(buffer, 3), -1);
    EXPECT_EQ(link().serialPort.WriteData("x", 1), -1);
}

TEST_F(SerialLinkTest, ARegularFileOrAFolderIsNoPortAndIsLeftAlone)
{
    const std::string file = folder.path() + "/not-a-port";
    Spit(file, "content");
    EXPECT_EQ(link().OpenPort(file.c_str()), 1);
    EXPECT_EQ(link().OpenPort(folder.path().c_str()), 1);
    EXPECT_EQ(link().OpenPort(""), 1);
    EXPECT_FALSE(link().serialPort.IsOpen());
    EXPECT_EQ(Slurp(file), "content");
}

}  // namespace
}  // namespace brennock::test
