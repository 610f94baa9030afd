// The port thread's pass, reply collection by time and the display decision,
// driven pass by pass with a scripted port and a hand-driven clock.

#include "bus_recorder.h"
#include "fake_port.h"

#include "common/serial/serial_manager.h"
#include "log_capture.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <QTest>
#include <QThread>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessara::test {
namespace {

// Plays the port thread on the test's own thread: make() begins a run and each run_pass() does one
// round of the loop, so requests, reads, writes and time-outs happen in a known order. The passes
// move the fake clock forward themselves, so the seconds below cost no real time. One wire serves
// the ports that the factory makes, so faults and bytes set by a test reach a reopened port too.
class PipelineUnit : public ::testing::Test {
protected:
    void make(SerialManagerOptions options = SerialManagerOptions::zolten())
    {
        // The terminator picks the class: '\r' makes a Zarvo manager, anything else the plain one.
        // A second call in a test replaces the manager from SetUp, on the same clock and on
        // whatever wire is then set.
        if (options.terminator == '\r') {
            manager = std::make_unique<ZarvoSerialManager>(ScriptedPort::factory(wire), clock, options);
        } else {
            manager = std::make_unique<SerialManager>(ScriptedPort::factory(wire), clock, options);
        }
        manager->begin_run();
    }
    void SetUp() override { make(); }

    bool connect(const QString& port = QStringLiteral("COM7"), qint32 baud = 921600)
    {
        // Posting leaves a request and the next pass serves it. The pass must come before get(),
        // which would otherwise block for good, as no other thread runs passes.
        auto answer = manager->post_connect(port, baud);
        manager->run_pass();
        return answer.get();
    }
    bool disconnect()
    {
        auto answer = manager->post_disconnect();
        manager->run_pass();
        return answer.get();
    }
    /// Runs passes until `done` holds; false when `limit` seconds of clock pass first.
    bool run_until(const std::function<bool()>& done, double limit = 10.0)
    {
        // The end of the loop depends on run_pass moving the clock. The condition is looked at
        // before the clock, so one that already holds costs no pass.
        const double end = clock->now() + limit;
        while (!done()) {
            if (clock->now() > end) {
                return false;
            }
            manager->run_pass();
        }
        return true;
    }
    QList<QByteArray> written()
    {
        std::lock_guard lock(wire->mutex);
        return wire->written;
    }

    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<SerialManager> manager;
    LogCapture log;
};

TEST_F(PipelineUnit, ACommandWithoutReplyCompletesAfterOneSecondOfSilence)
{
    ASSERT_TRUE(connect());
    auto cmd = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = false});
    const double written_at = clock->now();
    manager->run_pass();
    ASSERT_EQ(written(), QList<QByteArray>{">STATUS\r\n"});
    // No value means the command is still open, while an empty list means it ended without lines.
    // take() leaves the value in place, so it can be read again below.
    ASSERT_TRUE(run_until([&] { return cmd->response_queue->take().has_value(); }));
    const double took = clock->now() - written_at;
    EXPECT_GT(took, 1.0);
    EXPECT_LE(took, 1.12);  // silence of 1 s, noticed by a check every 0.1 s
    EXPECT_TRUE(cmd->response_queue->take()->isEmpty());
}

TEST_F(PipelineUnit, ACommandCompletesOneSecondAfterItsLastLine)
{
    ASSERT_TRUE(connect());
    auto cmd =
        manager->queue_command(QStringLiteral(">A2DP_AUDIO_RESET\r\n"), {.read_response = true, .show_cmd = false});
    manager->run_pass();
    // The last line comes 1.8 s after the write, yet the command is still open, because the 1 s of
    // silence is counted anew from each line.
    for (const char* line : {"A2DP SUSPEND\r\n", "A2DP RESUME\r\n", "SAMPLE_RATE=48000\r\n"}) {
        clock->advance(0.6);  // lines closer than 1 s keep the command open
        wire->feed(line);
        manager->run_pass();
    }
    const double last_line_at = clock->now();
    ASSERT_TRUE(run_until([&] { return cmd->response_queue->take().has_value(); }));
    EXPECT_GT(clock->now() - last_line_at, 1.0);
    EXPECT_LE(clock->now() - last_line_at, 1.12);
    EXPECT_EQ(*cmd->response_queue->take(), (QStringList{"A2DP SUSPEND", "A2DP RESUME", "SAMPLE_RATE=48000"}));
}

TEST_F(PipelineUnit, ALineAfterTheTimeOutCompletesTheCommandWithoutJoiningIt)
{
    ASSERT_TRUE(connect());
    auto short_cmd = manager->queue_command(QStringLiteral(">START RSSI UPLOAD\r\n"),
                                            {.read_response = true, .timeout = 0.5, .show_cmd = false});
    manager->run_pass();
    auto long_cmd =
        manager->queue_command(QStringLiteral(">BATT\r\n"), {.read_response = true, .timeout = 5.0, .show_cmd = false});
    manager->run_pass();
    // Each pending command collects each line while it is open. The three lines come at about 0,
    // 0.3 and 0.6 s: the short command, ended at 0.5 s, keeps two, and the long one gets three.
    wire->feed("RSSI:-60\r\n");
    manager->run_pass();
    clock->advance(0.3);
    wire->feed("RSSI:-61\r\n");
    manager->run_pass();
    clock->advance(0.3);  // now past the short command's 0.5 s
    wire->feed("RSSI:-62\r\n");
    manager->run_pass();

    ASSERT_TRUE(short_cmd->response_queue->take().has_value());
    EXPECT_EQ(*short_cmd->response_queue->take(), (QStringList{"RSSI:-60", "RSSI:-61"}));
    EXPECT_TRUE(log.contains(QStringLiteral("命令超时: >START RSSI UPLOAD (ID: ") + short_cmd->id.left(8) + ")"));
    EXPECT_TRUE(log.contains(QStringLiteral("命令 '>START RSSI UPLOAD' 超时,返回已收集的 2 行响应")));
    ASSERT_TRUE(run_until([&] { return long_cmd->response_queue->take().has_value(); }));
    EXPECT_EQ(*long_cmd->response_queue->take(), (QStringList{"RSSI:-60", "RSSI:-61", "RSSI:-62"}));
}

TEST_F(PipelineUnit, OneCommandLeavesPerPassInQueueOrder)
{
    ASSERT_TRUE(connect());
    manager->add_command(QStringLiteral(">RST\r\n"));
    manager->add_command(QStringLiteral(">OPEN A2DP\r\n"));
    manager->add_command(QStringLiteral(">"));
    manager->run_pass();
    // Three are queued, but a pass writes at most one, which lets reads and requests come between
    // two writes.
    EXPECT_EQ(written().size(), 1);
    manager->run_pass();
    manager->run_pass();
    EXPECT_EQ(written(), (QList<QByteArray>{">RST\r\n", ">OPEN A2DP\r\n", ">"}));
}

TEST_F(PipelineUnit, CommandsQueuedWhileClosedWaitForTheNextConnect)
{
    manager->add_command(QStringLiteral(">RST\r\n"));
    // Passes without a port must leave the queue as it is: the command is neither sent nor thrown
    // away.
    manager->run_pass();
    manager->run_pass();
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(manager->queued_count(), 1u);
    ASSERT_TRUE(connect());
    manager->run_pass();
    EXPECT_EQ(written(), QList<QByteArray>{">RST\r\n"});
}

TEST_F(PipelineUnit, AWaitingCommandWithNoPortOpenReturnsAtOnceAndIsNeverSent)
{
    // No pass runs during this call, so it returns only if it does not wait for the port thread.
    // Afterwards nothing may be left in the queue, or the connect below would send a query whose
    // caller has gone.
    EXPECT_TRUE(
        manager->execute_command_sync(QStringLiteral(">STATUS\r\n"), {.timeout = 5.0, .show_cmd = false}).isEmpty());
    EXPECT_EQ(manager->queued_count(), 0u);
    ASSERT_TRUE(connect());
    manager->run_pass();
    manager->run_pass();
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(PipelineUnit, ACommandWhoseCallerGaveUpIsDroppedWhenDequeued)
{
    ASSERT_TRUE(connect());
    manager->add_command(QStringLiteral(">RST\r\n"));
    auto cmd = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = false});
    // The caller's wait ends while the command is still behind another.
    EXPECT_TRUE(manager->response_collector().get_response(cmd, 0.0).isEmpty());
    manager->run_pass();
    manager->run_pass();
    EXPECT_EQ(written(), QList<QByteArray>{">RST\r\n"});
    EXPECT_EQ(manager->response_collector().pending_count(), 0u);
}

TEST_F(PipelineUnit, AFailedWriteHandsTheCallerNothingAndTheThreadGoesOn)
{
    ASSERT_TRUE(connect());
    wire->fail_next_write = true;
    auto cmd = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = false});
    manager->add_command(QStringLiteral(">RST\r\n"));
    // A failed write is no failure of the loop: true means the run goes on, and the next command
    // is still written by the next pass.
    EXPECT_TRUE(manager->run_pass());
    // The answer is there right after the failed write, so the caller does not sit out the 1 s of
    // silence.
    ASSERT_TRUE(cmd->response_queue->take().has_value());
    EXPECT_TRUE(cmd->response_queue->take()->isEmpty());
    EXPECT_EQ(manager->response_collector().pending_count(), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("发送命令失败: write timed out")));
    manager->run_pass();
    EXPECT_EQ(written(), QList<QByteArray>{">RST\r\n"});
}

TEST_F(PipelineUnit, AFailedReadKeepsTheBufferAndThePassGoesOn)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    wire->feed("HAL");
    manager->run_pass();
    wire->fail_next_read = true;
    // These two bytes wait on the wire while the read fails. The buffer keeps HAL, later reads add
    // xx and F with its line end, and the line comes out in one piece.
    wire->feed("xx");
    EXPECT_TRUE(manager->run_pass());
    EXPECT_TRUE(log.contains(QStringLiteral("读取数据错误: read failed")));
    wire->feed("F\r\n");
    manager->run_pass();
    manager->run_pass();
    // What was buffered before the failure still leads the line.
    EXPECT_EQ(bus.with(QStringLiteral("normal:")), QStringList{"HALxxF"});
}

// Each case: the chunks that successive reads return, and the lines cut.
struct CutCase {
    // Becomes the last part of the test's name, so GoogleTest requires letters, digits and
    // underscores, and a different one for each case.
    const char* name;
    char terminator;
    // Fed one per pass, so a boundary between two chunks is a boundary between two reads.
    QList<QByteArray> chunks;
    QStringList lines;
    // Bytes still without a terminator at the end: A\r\nB\r\nC leaves 1, the C.
    qsizetype left_in_buffer;
};

class LineCutting : public PipelineUnit, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LineCutting, CutsLinesAcrossReads)
{
    const CutCase& c = GetParam();
    make(c.terminator == '\r' ? SerialManagerOptions::zarvo() : SerialManagerOptions::zolten());
    ASSERT_TRUE(connect());
    BusRecorder bus;
    for (const QByteArray& chunk : c.chunks) {
        wire->feed(chunk);
        manager->run_pass();
    }
    EXPECT_EQ(bus.with(QStringLiteral("normal:")), c.lines);
    EXPECT_EQ(bus.with(QStringLiteral("ble:")), c.lines);
    EXPECT_TRUE(bus.all_codes());
    EXPECT_EQ(manager->receive_buffer_size(), c.left_in_buffer);
}

// Bad UTF-8 loses just the bytes that do not fit. In invalid_bytes_dropped 0xFF goes, 0xC3 goes
// because ( cannot continue it while the ( stays, and 0xE4 0xB8 goes because the line ends before
// its third byte, leaving A(B. The overlong C0 AF and the surrogate ED A0 80 go whole. A \n is
// trimmed at the edge of a Zarvo line but stays inside one, as in P\nQ. The case with a NUL gives
// its length, since a plain string would end there.
INSTANTIATE_TEST_SUITE_P(
    Replies, LineCutting,
    ::testing::Values(
        CutCase{"crlf", '\n', {"OK\r\n"}, {"OK"}, 0}, CutCase{"split_over_reads", '\n', {"O", "K\r", "\n"}, {"OK"}, 0},
        CutCase{"several_in_one_read", '\n', {"A\r\nB\r\nC"}, {"A", "B"}, 1},
        CutCase{"blank_lines_give_nothing", '\n', {"\r\n", "   \r\n\t\r\n", "X\r\n"}, {"X"}, 0},
        CutCase{"white_space_trimmed", '\n', {"  padded \t\r\n"}, {"padded"}, 0},
        CutCase{"utf8_character_split_between_reads",
                '\n',
                {"\xE4\xB8", "\xAD\xE6\x96\x87\r\n"},
                {QString::fromUtf8("中文")},
                0},
        CutCase{"invalid_bytes_dropped", '\n', {"A\xFF\xC3(B\xE4\xB8\r\n"}, {"A(B"}, 0},
        CutCase{"overlong_and_surrogate_dropped", '\n', {"x\xC0\xAFy\xED\xA0\x80z\r\n"}, {"xyz"}, 0},
        CutCase{"partial_line_waits", '\n', {"WAIT"}, {}, 4},
        CutCase{"zarvo_cr_then_lf", '\r', {"A\r\nB\r"}, {"A", "B"}, 0},
        CutCase{"zarvo_split", '\r', {"X\r", "\nY", "\r"}, {"X", "Y"}, 0},
        CutCase{"zarvo_lf_is_no_terminator", '\r', {"P\nQ\r"}, {"P\nQ"}, 0},
        // Every ASCII space QString::trimmed knows, and none it does not.
        CutCase{"ascii_spaces_trimmed", '\n', {"\v\f \tA B\x1f\v\r\n"}, {"A B\x1f"}, 0},
        CutCase{"nul_kept_inside", '\n', {QByteArray("A\0B\r\n", 5)}, {QString("A") + QChar(0) + "B"}, 0},
        // Beyond ASCII, the wider white space is trimmed too.
        CutCase{
            "ideographic_space_trimmed", '\n', {"\xE3\x80\x80\xE4\xB8\xAD\xC2\xA0\r\n"}, {QString::fromUtf8("中")}, 0}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(PipelineUnit, AnEndlessLineIsDroppedAtTheBufferBound)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    // Longer than the 65536 byte bound and without a line end. The whole buffer is dropped, not
    // just the excess, so the next line starts afresh as tail.
    wire->feed(QByteArray(70000, 'a'));
    manager->run_pass();
    EXPECT_EQ(manager->receive_buffer_size(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("接收缓冲区超过 65536 字节仍无行结束符,丢弃 70000 字节")));
    wire->feed("tail\r\n");
    manager->run_pass();
    EXPECT_EQ(bus.with(QStringLiteral("normal:")), QStringList{"tail"});
}

TEST_F(PipelineUnit, HiddenQueriesHideEveryLineWhileTheyWait)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    wire->feed("before\r\n");
    manager->run_pass();
    // From here until it ends, the hidden query keeps lines off the buses, whether they answer it
    // or not, unless a shown query is pending too.
    auto hidden = manager->queue_command(QStringLiteral(">BATT\r\n"), {.read_response = true, .show_cmd = false});
    manager->run_pass();
    wire->feed("POWER=80\r\n");
    manager->run_pass();
    wire->feed("unasked\r\n");
    manager->run_pass();
    EXPECT_TRUE(log.contains(QStringLiteral("[隐藏数据] unasked")));
    // A shown query pending beside the hidden one shows every line.
    auto shown = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = true});
    manager->run_pass();
    wire->feed("IDLE\r\n");
    manager->run_pass();
    ASSERT_TRUE(run_until([&] { return shown->response_queue->take().has_value(); }));
    wire->feed("after\r\n");
    manager->run_pass();
    EXPECT_EQ(bus.with(QStringLiteral("normal:")), (QStringList{"before", "IDLE", "after"}));
    // Display and collection are separate: the hidden query also gets IDLE, though that line was
    // shown because of the other query.
    EXPECT_EQ(*hidden->response_queue->take(), (QStringList{"POWER=80", "unasked", "IDLE"}));
}

TEST_F(PipelineUnit, EveryShownLineReachesTheMainBusThenTheBleBus)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    wire->feed("one\r\ntwo\r\n");
    manager->run_pass();
    // Both lines came in one read, yet each goes to both buses before the next line follows; the
    // order is by line and not by bus.
    EXPECT_EQ(bus.events(), (QStringList{"normal:one", "ble:one", "normal:two", "ble:two"}));
}

TEST_F(PipelineUnit, TheLinesOfAReadOnThePortThreadReachTheBusesOnTheirThreadTogether)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    QObject context;
    std::vector<QThread*> emitted_on;
    // A direct connection runs the lambda on the emitting thread, so it records where the signal
    // was emitted and not where a queued call arrived.
    QObject::connect(
        &NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::receive_msg_signal, &context,
        [&](const QString&, DisplayModeEnum) { emitted_on.push_back(QThread::currentThread()); }, Qt::DirectConnection);
    wire->feed("one\r\ntwo\r\nthree\r\n");
    std::thread port([&] { manager->run_pass(); });
    port.join();
    // Nothing is emitted on the thread that cut the lines; the three wait together.
    EXPECT_TRUE(bus.events().isEmpty());
    // This thread has run no event loop since the pass, so the lines are still waiting when they
    // are counted.
    EXPECT_EQ(manager->polling_handler().gui_backlog().waiting, 3);
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().size() == 6; }));
    EXPECT_EQ(bus.events(),
              (QStringList{"normal:one", "ble:one", "normal:two", "ble:two", "normal:three", "ble:three"}));
    EXPECT_EQ(emitted_on, std::vector<QThread*>(3, QThread::currentThread()));
    EXPECT_EQ(manager->polling_handler().gui_backlog().waiting, 0);
    EXPECT_EQ(manager->polling_handler().gui_backlog().largest, 3);
}

TEST_F(PipelineUnit, LinesKeepTheirPlaceBeforeWhatThePortThreadTellsAfterThem)
{
    make(SerialManagerOptions::zarvo());
    ASSERT_TRUE(connect());
    // A window's slots: queued calls on this thread, in the order they were sent.
    QObject window;
    QStringList seen;
    auto& ble = NormalBLEWidgetSignalBus::instance();
    QObject::connect(&ble, &NormalBLEWidgetSignalBus::receive_msg_signal, &window,
                     [&](const QString& line, DisplayModeEnum) { seen << QStringLiteral("line:") + line; });
    QObject::connect(&ble, &NormalBLEWidgetSignalBus::system_msg_signal, &window,
                     [&](const QString& text) { seen << QStringLiteral("system:") + text; });
    wire->feed("before the unplug\r");
    // Lines and system texts leave the port thread as different signals, and both must reach the
    // window in the order in which they arose.
    std::thread port([&] {
        manager->run_pass();
        wire->gone = true;
        wire->fail_open = true;
        manager->run_pass();  // fails: the reconnect texts
    });
    port.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen.mid(0, 3), (QStringList{"line:before the unplug",
                                           "system:Error: Zarvo Serial Manager encountered an error and stopped.",
                                           "system:Try to reconnect the device."}));
}

TEST_F(PipelineUnit, TheLogTellsACommandsWayInTheProgramsTexts)
{
    ASSERT_TRUE(connect());
    auto cmd = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = false});
    const QString id8 = cmd->id.left(8);
    manager->run_pass();
    wire->feed("IDLE\r\n");
    manager->run_pass();
    ASSERT_TRUE(run_until([&] { return cmd->response_queue->take().has_value(); }));
    // The texts appear as the log holds them: commands without their line end, the id cut to eight
    // characters, and the display flag as True or False.
    for (const QString& text : {
             QStringLiteral("串口连接成功: COM7@921600"),
             QStringLiteral("添加命令等待响应: >STATUS (ID: ") + id8 + ")",
             QStringLiteral("命令已发送: '>STATUS' (显示: False)"),
             QStringLiteral("接收到数据: 'IDLE' (显示: False)"),
             QStringLiteral("命令 ") + id8 + QStringLiteral(" 收到响应: 'IDLE'"),
             QStringLiteral("[隐藏数据] IDLE"),
             QStringLiteral("命令响应完成: >STATUS (ID: ") + id8 + QStringLiteral(") - 收到 1 行响应"),
         }) {
        EXPECT_TRUE(log.contains(text)) << text.toStdString();
    }
}

TEST_F(PipelineUnit, ConnectingToTheOpenPortDoesNotReopenIt)
{
    ASSERT_TRUE(connect(QStringLiteral("COM7"), 921600));
    ASSERT_TRUE(connect(QStringLiteral("COM7"), 921600));
    EXPECT_EQ(wire->opened.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("设备已连接: COM7@921600")));
    // Another rate or another port closes the first.
    ASSERT_TRUE(connect(QStringLiteral("COM7"), 115200));
    ASSERT_TRUE(connect(QStringLiteral("COM8"), 115200));
    // The list holds port names without rates, so COM7 stands twice: once for 921600 and once for
    // 115200. Three opens with two closes leave one port open.
    EXPECT_EQ(wire->opened, (QStringList{"COM7", "COM7", "COM8"}));
    EXPECT_EQ(wire->close_count, 2);
    EXPECT_EQ(manager->port(), QStringLiteral("COM8"));
}

TEST_F(PipelineUnit, AFailedOpenLeavesThePortClosed)
{
    wire->fail_open = true;
    EXPECT_FALSE(connect());
    EXPECT_FALSE(manager->is_connected());
    EXPECT_TRUE(log.contains(QStringLiteral("串口连接失败: No such file or directory")));
}

TEST_F(PipelineUnit, DisconnectClosesThePortAndKeepsTheQueue)
{
    EXPECT_FALSE(disconnect());
    EXPECT_TRUE(log.contains(QStringLiteral("警告: 当前没有设备连接")));
    ASSERT_TRUE(connect());
    manager->add_command(QStringLiteral(">RST\r\n"));
    manager->add_command(QStringLiteral(">DISC\r\n"));
    auto answer = manager->post_disconnect();
    manager->run_pass();  // serves the request first: nothing is written
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(log.contains(QStringLiteral("设备连接已断开")));
    EXPECT_FALSE(manager->is_connected());
    // An asked-for disconnect keeps both commands for the next connect, unlike a lost port, which
    // drops its queue.
    EXPECT_EQ(manager->queued_count(), 2u);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(PipelineUnit, ZoltenLoopFailureEndsTheRunSilently)
{
    ASSERT_TRUE(connect());
    BusRecorder bus;
    wire->gone = true;
    // False tells the thread to end its run. The test then calls finish_run itself, as no thread
    // is there to do it.
    EXPECT_FALSE(manager->run_pass());
    manager->finish_run();
    EXPECT_FALSE(manager->is_connected());
    EXPECT_TRUE(bus.events().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("串口管理器运行错误: Resource temporarily unavailable")));
}

TEST_F(PipelineUnit, AGivenUpPortDropsItsCommandsAndWhatIsQueuedForItUntilTheNextConnect)
{
    for (const bool zarvo : {false, true}) {
        SCOPED_TRACE(zarvo ? "Zarvo" : "Zolten");
        // A new wire for each round empties the list of written bytes. It must be set before
        // make(), whose factory takes the wire.
        wire = std::make_shared<FakeWire>();
        make(zarvo ? SerialManagerOptions::zarvo() : SerialManagerOptions::zolten());
        ASSERT_TRUE(connect(QStringLiteral("COM7")));
        QSignalSpy given_up(manager.get(), &SerialManager::port_given_up);
        auto query = manager->queue_command(QStringLiteral(">STATUS\r\n"), {.read_response = true, .show_cmd = false});
        manager->run_pass();  // written and pending
        wire->feed("PAIRED\r\n");
        manager->run_pass();
        manager->add_command(QStringLiteral(">SEARCH STOP\r\n"));
        auto withdrawn = std::make_shared<WriteNotice>();
        // The notice lets the sender learn whether its command was written; here it must report
        // that it was not.
        manager->add_command(QStringLiteral(">SCAN_RSSI_STOP\r\n"), {.write_notice = withdrawn});
        wire->gone = true;
        wire->fail_open = true;  // the Zarvo tries fail
        EXPECT_FALSE(manager->run_pass());
        ASSERT_EQ(given_up.size(), 1);
        EXPECT_EQ(given_up[0][0].toString(), QStringLiteral("COM7"));
        EXPECT_TRUE(manager->is_port_lost());
        EXPECT_EQ(manager->queued_count(), 0u);
        EXPECT_EQ(manager->response_collector().pending_count(), 0u);
        // The caller that waited has what came, at once.
        ASSERT_TRUE(query->response_queue->take().has_value());
        EXPECT_EQ(*query->response_queue->take(), QStringList{"PAIRED"});
        EXPECT_FALSE(withdrawn->wait_written(std::chrono::milliseconds(0)));
        // What the windows send while they learn of it is dropped as well.
        manager->add_command(QStringLiteral(">SEARCH STOP\r\n"));
        EXPECT_EQ(manager->queued_count(), 0u);
        manager->finish_run();
        EXPECT_TRUE(log.contains(QStringLiteral("串口 COM7 已丢失,命令丢弃: '>SEARCH STOP'")));

        // The dongle plugged in again under the same name: a first connection.
        wire->gone = false;
        wire->fail_open = false;
        // The earlier run ended with the failed pass, so a new one has to begin before requests
        // are served.
        manager->begin_run();
        ASSERT_TRUE(connect(QStringLiteral("COM7")));
        EXPECT_FALSE(manager->is_port_lost());
        manager->add_command(QStringLiteral(">GET_CONN_INFO\r\n"));
        manager->run_pass();
        // One command leaves per pass, so the second pass would bring out a >SEARCH STOP that had
        // survived the loss.
        manager->run_pass();
        EXPECT_EQ(written(), (QList<QByteArray>{">STATUS\r\n", ">GET_CONN_INFO\r\n"}));
    }
}

TEST_F(PipelineUnit, AZarvoPortReopenedByItsTriesIsNotGivenUp)
{
    make(SerialManagerOptions::zarvo());
    ASSERT_TRUE(connect());
    QSignalSpy given_up(manager.get(), &SerialManager::port_given_up);
    manager->add_command(QStringLiteral(">SD:Reset\r\n"));
    wire->gone = true;
    wire->fail_next_opens = 1;
    // One failed try out of three is not a loss. The run goes on, and the signal that would tell
    // of a given-up port stays away.
    EXPECT_TRUE(manager->run_pass());
    EXPECT_TRUE(given_up.isEmpty());
    EXPECT_FALSE(manager->is_port_lost());
}

TEST_F(PipelineUnit, ZarvoLoopFailureTriesThreeTimesThenEnds)
{
    make(SerialManagerOptions::zarvo());
    ASSERT_TRUE(connect());
    BusRecorder bus;
    wire->gone = true;
    wire->fail_open = true;
    const double failed_at = clock->now();
    // All three tries happen inside this one pass, and their pauses run on the fake clock.
    EXPECT_FALSE(manager->run_pass());
    manager->finish_run();
    EXPECT_GE(clock->now() - failed_at, 6.0);  // three tries, 2 s apart
    EXPECT_EQ(bus.events(), (QStringList{
                                "ble-system:Error: Zarvo Serial Manager encountered an error and stopped.",
                                "ble-system:Try to reconnect the device.",
                                "ble-running:true",
                                "ble-running:false",
                                "ble-running:false",
                            }));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(log.contains(QStringLiteral("Zarvo Serial Manager reconnect attempt [%1/3] failed.").arg(i)));
    }
    EXPECT_FALSE(manager->is_connected());
}

TEST_F(PipelineUnit, ZarvoReconnectKeepsTheReopenedPortAndServesOn)
{
    make(SerialManagerOptions::zarvo());
    ASSERT_TRUE(connect());
    BusRecorder bus;
    // This piece belongs to the old connection. If it stayed in the buffer, the ne sent after the
    // reconnect would come out as half a line.
    wire->feed("half a li");
    manager->run_pass();
    wire->gone = true;
    wire->fail_next_opens = 1;  // the second try succeeds
    EXPECT_TRUE(manager->run_pass());
    EXPECT_EQ(bus.events(), (QStringList{
                                "ble-system:Error: Zarvo Serial Manager encountered an error and stopped.",
                                "ble-system:Try to reconnect the device.",
                                "ble-running:true",
                                "ble-system:Zarvo Serial Manager reconnected successfully.",
                                "ble-running:false",
                            }));
    EXPECT_TRUE(manager->is_connected());
    EXPECT_EQ(manager->receive_buffer_size(), 0);
    manager->add_command(QStringLiteral(">SD:Reset\r\n"));
    wire->feed("ne\r");
    manager->run_pass();
    EXPECT_EQ(written(), QList<QByteArray>{">SD:Reset\r\n"});
    EXPECT_EQ(bus.with(QStringLiteral("ble:")), QStringList{"ne"});
    EXPECT_EQ(wire->opened.size(), 2);
}

TEST_F(PipelineUnit, SecretCommandsAndTheirRepliesAreMaskedInTheLog)
{
    ASSERT_TRUE(connect());
    manager->add_command(QStringLiteral(">SET_BIS_CODE=Secret42\r\n"),
                         {.read_response = false, .timeout = 5.0, .show_cmd = true, .sensitive = true});
    manager->run_pass();
    // The echo comes when no command is waiting, so masking cannot depend on a pending sensitive
    // query.
    wire->feed(">SET_BIS_CODE=Secret42 OK\r\n");
    manager->run_pass();
    auto cmd = manager->queue_command(QStringLiteral(">GET_CUR_LINK_KEY\r\n"),
                                      {.read_response = true, .timeout = 5.0, .show_cmd = false, .sensitive = true});
    manager->run_pass();
    // The second line is a bare value without a name in front, and must be masked as well.
    wire->feed("LINK_KEY=00112233445566778899AABBCCDDEEFF\r\nA1B2C3D4\r\n");
    manager->run_pass();
    ASSERT_TRUE(run_until([&] { return cmd->response_queue->take().has_value(); }));
    // Masking touches the log alone: the caller and the port get the real text.
    EXPECT_EQ(*cmd->response_queue->take(), (QStringList{"LINK_KEY=00112233445566778899AABBCCDDEEFF", "A1B2C3D4"}));
    EXPECT_EQ(written()[0], QByteArray(">SET_BIS_CODE=Secret42\r\n"));
    const QString all = log.lines().join('\n');
    EXPECT_FALSE(all.contains(QStringLiteral("Secret42")));
    EXPECT_FALSE(all.contains(QStringLiteral("00112233445566778899AABBCCDDEEFF")));
    EXPECT_FALSE(all.contains(QStringLiteral("A1B2C3D4")));
    EXPECT_TRUE(log.contains(QStringLiteral("命令已发送: '>SET_BIS_CODE=******' (显示: True)")));
    EXPECT_TRUE(log.contains(QStringLiteral("命令已发送: '>GET_CUR_LINK_KEY' (显示: False)")));
    EXPECT_TRUE(log.contains(QStringLiteral("接收到数据: 'LINK_KEY=******' (显示: False)")));
}

// The port thread itself, started and stopped for real.
class PortThread : public ::testing::Test {
protected:
    // Pauses of 1 ms and 0.5 ms instead of the preset ones, so that the many rounds below finish
    // quickly.
    static SerialManagerOptions quick()
    {
        auto options = SerialManagerOptions::zolten();
        options.idle_pause = 0.001;
        options.pause = 0.0005;
        return options;
    }
    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
};

TEST_F(PortThread, AStopRightAfterTheStartEndsTheThread)
{
    // The stop may come before the new thread has begun its loop, and must not be lost then. How
    // the two threads meet varies, hence many rounds.
    for (int i = 0; i < 100; ++i) {
        SerialManager manager(ScriptedPort::factory(wire), PipelineClock::steady(), quick());
        manager.ensure_started();
        manager.stop();
        ASSERT_TRUE(manager.isFinished()) << "round " << i;
        ASSERT_FALSE(manager.is_serving());
    }
}

TEST_F(PortThread, AConnectWhileTheRunEndsOnAFailureIsAlwaysAnswered)
{
    SerialManager manager(ScriptedPort::factory(wire), PipelineClock::steady(), quick());
    // The second connect may reach the manager before the failing pass, during the end of the run
    // or after it, and has to be answered in each case. The many rounds vary this timing.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(manager.connect_to_device(QStringLiteral("COM7"), 921600));
        {
            std::lock_guard lock(wire->mutex);
            wire->gone = true;  // the next pass fails and the run ends
        }
        std::promise<bool> answer;
        auto answered = answer.get_future();
        // connect_to_device blocks until it is answered, so it runs on a helper thread while this
        // one limits the wait to 3 s. The helper has to be joined in any case, since destroying a
        // joinable std::thread ends the program.
        std::thread caller([&] { answer.set_value(manager.connect_to_device(QStringLiteral("COM7"), 921600)); });
        const bool in_time = answered.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        if (!in_time) {
            // A request left behind by the ended run: a new run answers it.
            manager.ensure_started();
        }
        caller.join();
        ASSERT_TRUE(in_time) << "round " << i << ": the connect was never answered";
        ASSERT_TRUE(answered.get()) << "round " << i;
    }
    manager.stop();
}

TEST(DataDistributor, AFailingSubscriberDoesNotStopTheNext)
{
    LogCapture log;
    DataDistributor distributor;
    QStringList seen;
    // Subscribed ahead of the other: an exception that left distribute() here would keep the line
    // from the next subscriber.
    distributor.subscribe(DataDistributor::LineConsumer([](const QString&) { throw std::runtime_error("boom"); }));
    const auto id = distributor.subscribe(DataDistributor::LineAndVisibilityConsumer(
        [&](const DistributedLine& line) { seen.append(line.text + (line.show_to_user ? "+" : "-")); }));
    distributor.distribute(QStringLiteral("a"), false);
    distributor.unsubscribe(id);
    distributor.unsubscribe(id);
    distributor.distribute(QStringLiteral("b"));
    EXPECT_EQ(seen, QStringList{"a-"});
    // Two errors, one for each line: the failing subscriber stays subscribed.
    EXPECT_EQ(log.matching(QStringLiteral("数据分发错误: boom")).size(), 2);
}

}  // namespace
}  // namespace tessara::test

namespace tessara::test {

TEST(ResponseQueueWait, AnEndlessTimeOutWaitsForTheLinesInsteadOfReturningAtOnce)
{
    // 1e12 s is 1e21 ns, beyond the 9.2e18 or so that a signed 64-bit count can hold, so a plain
    // conversion would overflow and could make the wait end at once.
    for (double timeout : {std::numeric_limits<double>::infinity(), 1e300, 1e12}) {
        ResponseQueue queue;
        std::thread giver([&] {
            // The delay lets wait() begin on an empty queue, so a wait that returns at once would
            // show as a missing value.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            queue.put({QStringLiteral("OK")});
        });
        EXPECT_EQ(queue.wait(timeout), QStringList{QStringLiteral("OK")}) << timeout;
        giver.join();
    }
    ResponseQueue empty;
    EXPECT_FALSE(empty.wait(-1.0).has_value());
    // A comparison with NaN is false, so a test for a value below zero would not catch it; here it
    // must also end the wait without a value.
    EXPECT_FALSE(empty.wait(std::numeric_limits<double>::quiet_NaN()).has_value());
}

}  // namespace tessara::test
