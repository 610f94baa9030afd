// The serial pipeline end to end: real port threads and QSerialPort against
// the dongle simulator on a pseudo-terminal.

#include "bus_recorder.h"

#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "dongle_simulator.h"
#include "log_capture.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tessara::test {
namespace {

using sim::DongleKind;
using sim::DongleSimulator;

// Polls the future with a zero wait inside qWaitFor, so this thread's event loop runs on while
// another thread computes the value. A time-out is recorded as a failure, and get() then still
// waits for the value or rethrows the task's exception.
template <typename T>
T wait_result(std::future<T>& future, int timeout_ms = 10000)
{
    // Qt events keep flowing meanwhile (the recorder's queued calls).
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                timeout_ms));
    return future.get();
}

double seconds_since(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The simulator runs for the length of a test; the manager is made by the test itself, because
// tests differ in port factory, manager class and reconnect pause. A test that makes none, such as
// the one on the process-wide pipeline, leaves the pointer null.
class PtyPipeline : public ::testing::Test {
protected:
    explicit PtyPipeline(DongleKind kind = DongleKind::Zolten) : sim(kind) {}

    void SetUp() override
    {
        sim.install_default_rules();
        sim.start();
    }
    void TearDown() override
    {
        // The manager stops and goes before the simulator, so that its port thread does not meet a
        // vanished terminal and take it for an unplug. The pointer is null where the test made no
        // manager.
        if (manager) {
            manager->stop();
        }
        manager.reset();
        sim.stop();
    }
    void make_manager(SerialPortFactory factory = QtSerialPort::factory())
    {
        manager = std::make_unique<SerialManager>(std::move(factory));
    }
    bool connect() { return manager->connect_to_device(sim.port_path(), 921600); }

    // Declared ahead of the manager: members are destroyed in reverse order, so the simulator
    // outlives it.
    DongleSimulator sim;
    std::unique_ptr<SerialManager> manager;
};

TEST_F(PtyPipeline, ASilentDongleGivesNoLinesAboutOneSecondAfterTheWrite)
{
    make_manager();
    ASSERT_TRUE(connect());
    sim.set_silent(true);
    QElapsedTimer timer;
    timer.start();
    const QStringList lines =
        manager->execute_command_sync(QStringLiteral(">STATUS\r\n"), {.timeout = 5.0, .show_cmd = false});
    const double took = seconds_since(timer);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 4.0);  // well before the 5 s time-out, whatever the load
    // The bytes did arrive, so the empty answer comes from the dongle's silence and not from a
    // command left unsent.
    EXPECT_EQ(sim.received_bytes(), QList<QByteArray>{">STATUS\r\n"});
}

TEST_F(PtyPipeline, AShortTimeOutCutsAStreamingReply)
{
    make_manager();
    ASSERT_TRUE(connect());
    QElapsedTimer timer;
    timer.start();
    const QStringList lines =
        manager->execute_command_sync(QStringLiteral(">START RSSI UPLOAD\r\n"), {.timeout = 0.5, .show_cmd = false});
    // The stream never falls silent: only the time-out can end the command,
    // and the caller gets the lines it cut off (an abandoned wait would give
    // none).  The bound only catches a wait that never ends.
    EXPECT_LT(seconds_since(timer), 5.0);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("RSSI:-"))) << line.toStdString();
    }
    manager->add_command(QStringLiteral(">STOP RSSI UPLOAD\r\n"));
    EXPECT_TRUE(sim.wait_for_command(">STOP RSSI UPLOAD\r\n", 2000));
}

TEST_F(PtyPipeline, LinesWhileAHiddenQueryWaitsReachNoConsole)
{
    make_manager();
    ASSERT_TRUE(connect());
    BusRecorder bus;
    sim.on(QStringLiteral(">BATT"), {QStringLiteral("POWER=80")}, 100);
    // execute_command_sync blocks its caller, so the query gets its own thread while this one
    // injects lines and runs the event loop.
    auto query = std::async(std::launch::async, [&] {
        return manager->execute_command_sync(QStringLiteral(">BATT\r\n"), {.show_cmd = false});
    });
    // Once the dongle has the command the query is pending, so the injected line cannot come too
    // early to join it. It must also follow the reply by less than the 1 s quiet time.
    ASSERT_TRUE(sim.wait_for_command(">BATT\r\n", 2000));
    sim.inject_line(QStringLiteral("DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Unasked"), 300);
    EXPECT_EQ(wait_result(query), (QStringList{"POWER=80", "DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Unasked"}));
    // Sent once the query has ended, this line is shown and marks the end of the wait: a hidden
    // line that leaked would stand before it in the events.
    sim.inject_line(QStringLiteral("after"));
    ASSERT_TRUE(bus.wait_until([&] { return bus.with(QStringLiteral("ble:")).contains(QStringLiteral("after")); }));
    EXPECT_EQ(bus.events(), (QStringList{"normal:after", "ble:after"}));
}

TEST_F(PtyPipeline, RepliesWrittenByteByByteAndSplitCharactersArriveWhole)
{
    make_manager();
    ASSERT_TRUE(connect());
    sim.on(QStringLiteral(">NAME"), {QStringLiteral("名称=耳机 Bench"), QStringLiteral("第二行")}, 50, 20);
    // The character 名 is three bytes in UTF-8, so it arrives in several pieces; decoding a piece
    // on its own would lose it, and the text must be decoded from the whole line.
    sim.set_split_writes(1, 2);
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">NAME\r\n"), {.show_cmd = false}),
              (QStringList{QStringLiteral("名称=耳机 Bench"), QStringLiteral("第二行")}));
}

TEST_F(PtyPipeline, InvalidBytesAndBlankLinesFromTheDongleAreDropped)
{
    make_manager();
    ASSERT_TRUE(connect());
    // Cut at the line ends this gives an empty line, one of two spaces and the text line. The
    // first two trim to nothing, and 0xFF and 0xFE, which occur in no UTF-8 text, vanish from the
    // third.
    sim.on_raw(QStringLiteral(">RAW"), {{QByteArray("\r\n  \r\nbad\xFF\xFEtext\r\n"), 20}});
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">RAW\r\n"), {.show_cmd = false}), QStringList{"badtext"});
}

TEST_F(PtyPipeline, AReplyLaterThanOneSecondMissesTheQueryAndReachesTheConsoles)
{
    make_manager();
    ASSERT_TRUE(connect());
    BusRecorder bus;
    // At 1.4 s the reply comes after the 1 s of silence that ends the query. No query hides lines
    // by then, so it is shown on both buses like an unasked one.
    sim.on(QStringLiteral(">SLOW"), {QStringLiteral("late")}, 1400);
    EXPECT_TRUE(manager->execute_command_sync(QStringLiteral(">SLOW\r\n"), {.show_cmd = false}).isEmpty());
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().size() == 2; }));
    EXPECT_EQ(bus.events(), (QStringList{"normal:late", "ble:late"}));
}

TEST_F(PtyPipeline, AWaitingCommandWithNoPortOpenIsNotSentToTheNextPortOpened)
{
    make_manager();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(manager->execute_command_sync(QStringLiteral(">SYS_INFO_GET=?\r\n"), {.show_cmd = false}).isEmpty());
    EXPECT_LT(seconds_since(timer), 2.0);              // at once, not after the 5 s time-out
    manager->add_command(QStringLiteral(">RST\r\n"));  // a command that does not wait stays queued
    ASSERT_TRUE(connect());
    ASSERT_TRUE(sim.wait_for_command(">RST\r\n", 2000));
    // Gives a >SYS_INFO_GET=? wrongly kept in the queue time to come out as well before the bytes
    // are compared.
    QTest::qWait(300);
    EXPECT_EQ(sim.received_bytes(), QList<QByteArray>{">RST\r\n"});
}

TEST_F(PtyPipeline, ConnectingToTheOpenPortDoesNotReopenIt)
{
    std::atomic<int> made{0};
    make_manager([&made] {
        ++made;
        return std::make_unique<QtSerialPort>();
    });
    ASSERT_TRUE(connect());
    ASSERT_TRUE(connect());
    EXPECT_EQ(made.load(), 1);
    EXPECT_TRUE(manager->is_connected());
    // Asking for a different port gives up the open one even when the new open fails: the manager
    // does not fall back to the old connection.
    EXPECT_FALSE(manager->connect_to_device(sim.port_path() + QStringLiteral(".missing"), 921600));
    EXPECT_FALSE(manager->is_connected());
}

TEST_F(PtyPipeline, AfterAnUnplugTheZoltenThreadEndsAndAConnectOpensTheReplugged)
{
    make_manager();
    ASSERT_TRUE(connect());
    BusRecorder bus;
    sim.unplug();
    // The Zolten manager makes no reconnect tries; its run ends at the failed pass. The connect
    // below therefore has to start the thread again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->is_serving(); }, 3000));
    EXPECT_FALSE(manager->is_connected());
    EXPECT_TRUE(manager->execute_command_sync(QStringLiteral(">STATUS\r\n"), {.show_cmd = false}).isEmpty());
    sim.replug();
    ASSERT_TRUE(connect());
    EXPECT_TRUE(manager->is_serving());
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">STATUS\r\n"), {.show_cmd = false}),
              QStringList{"PAIREDA2DP"});
    EXPECT_TRUE(bus.events().isEmpty());
}

TEST_F(PtyPipeline, ThePipelineOfTheProcessSendsThroughItsThread)
{
    // This object belongs to the process and not to the fixture, so TearDown does not close it.
    // The test expects to find it closed and must leave it closed for others in the same run.
    auto& pipeline = SerialPipeline::instance();
    EXPECT_FALSE(pipeline.is_open());
    EXPECT_FALSE(pipeline.disconnect_equip());
    ASSERT_TRUE(pipeline.connect_equip(sim.port_path(), 921600));
    EXPECT_TRUE(pipeline.is_open());
    EXPECT_TRUE(pipeline.execute(QStringLiteral(">DISC\r\n")).isEmpty());
    EXPECT_EQ(pipeline.execute(QStringLiteral(">SYS_INFO_GET=?\r\n"), {.read_response = true, .show_cmd = false}),
              QStringList{">SYS_INFO_GET=Quorlix Zolten FirmwareV3.1.2-7"});
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{">DISC\r\n", ">SYS_INFO_GET=?\r\n"}));
    EXPECT_TRUE(pipeline.disconnect_equip());
    EXPECT_FALSE(pipeline.is_open());
}

class ZarvoPtyPipeline : public PtyPipeline {
protected:
    ZarvoPtyPipeline() : PtyPipeline(DongleKind::Zarvo) {}
    // The pause is in seconds and is spent once for each of three tries: 0.2 gives up after about
    // 0.6 s, where 2.0 takes at least 6 s.
    void make_zarvo(double reconnect_pause)
    {
        auto options = SerialManagerOptions::zarvo();
        options.reconnect_pause = reconnect_pause;
        manager = std::make_unique<ZarvoSerialManager>(QtSerialPort::factory(), PipelineClock::steady(), options);
    }
};

TEST_F(ZarvoPtyPipeline, CutsLinesAtCarriageReturnsAndSendsUnterminatedCommandsAsTheyStand)
{
    make_zarvo(2.0);
    ASSERT_TRUE(manager->connect_to_device(sim.port_path(), 230400));
    BusRecorder bus;
    // The first cut is at the \r after A; the \n then leads the next line and is trimmed, so the
    // second line is B.
    sim.inject_bytes("A\r\nB\r");
    ASSERT_TRUE(bus.wait_until([&] { return bus.with(QStringLiteral("ble:")).size() == 2; }));
    EXPECT_EQ(bus.with(QStringLiteral("ble:")), (QStringList{"A", "B"}));
    manager->add_command(QStringLiteral(">SD:Connect_Cancel"));
    // The unasked reply to the first command arrives while the query waits.
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">SD:Get_Rssi\r\n"), {.show_cmd = false}),
              (QStringList{"SD:Disconnected", "Rssi= -60"}));
    // The first command went out without a line end, as it was given: the manager adds none.
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{">SD:Connect_Cancel", ">SD:Get_Rssi\r\n"}));
}

TEST_F(ZarvoPtyPipeline, AnUnplugIsReportedAndAReplugDuringTheTriesResumesTheLink)
{
    make_zarvo(0.3);
    ASSERT_TRUE(manager->connect_to_device(sim.port_path(), 230400));
    BusRecorder bus;
    sim.unplug();
    // This event comes before the tries, so the replug falls within their pauses, about 0.9 s in
    // all at 0.3 s each.
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().contains(QStringLiteral("ble-running:true")); }));
    sim.replug();
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().size() >= 5; }));
    EXPECT_EQ(bus.events(), (QStringList{
                                "ble-system:Error: Zarvo Serial Manager encountered an error and stopped.",
                                "ble-system:Try to reconnect the device.",
                                "ble-running:true",
                                "ble-system:Zarvo Serial Manager reconnected successfully.",
                                "ble-running:false",
                            }));
    EXPECT_TRUE(manager->is_connected());
    EXPECT_TRUE(manager->is_serving());
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">SD:Get_Rssi\r\n"), {.show_cmd = false}),
              QStringList{"Rssi= -60"});
}

TEST_F(ZarvoPtyPipeline, AnUnplugWithoutReplugEndsTheThreadUntilTheNextConnect)
{
    make_zarvo(0.2);
    ASSERT_TRUE(manager->connect_to_device(sim.port_path(), 230400));
    BusRecorder bus;
    LogCapture log;
    sim.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->is_serving(); }, 5000));
    // The thread can end before its queued signals are delivered here, so the events are awaited
    // separately.
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().size() >= 5; }));
    EXPECT_EQ(bus.events(), (QStringList{
                                "ble-system:Error: Zarvo Serial Manager encountered an error and stopped.",
                                "ble-system:Try to reconnect the device.",
                                "ble-running:true",
                                "ble-running:false",
                                "ble-running:false",
                            }));
    EXPECT_TRUE(log.contains(QStringLiteral("Zarvo Serial Manager reconnect attempt [3/3] failed.")));
    EXPECT_FALSE(manager->is_connected());
    sim.replug();
    ASSERT_TRUE(manager->connect_to_device(sim.port_path(), 230400));
    EXPECT_EQ(manager->execute_command_sync(QStringLiteral(">Fireware_Version_Get"), {.show_cmd = false}),
              QStringList{"Fireware_Version= V2.0.1"});
}

}  // namespace
}  // namespace tessara::test
