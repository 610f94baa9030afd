// HomeModel against the dongle simulator on pseudo-terminals: the port
// probe, choosing one dongle after another, and the refresh runners.  Each
// case runs in a process of its own.

#include "home_model_fixture.h"

#include "dongle_simulator.h"
#include "models/home/abandoned_step_registry.h"
#include "models/home/refresh_connection_info_thread.h"
#include "models/home/refresh_profiles_and_power_thread.h"
#include "tavrelle/future.h"

#include <QElapsedTimer>

namespace tessara::test {
namespace {

using sim::DongleKind;
using sim::DongleSimulator;

/// A model over a pipeline of its own with a short quiet time.
class PtyModel : public ::testing::Test {
protected:
    // The model is built on the pipeline and the pipeline on the manager, so they are made in that
    // order. quiet_time() is virtual and may be asked here because gtest calls SetUp() on the
    // finished object; from the fixture's constructor a subclass's override would not be reached.
    void SetUp() override
    {
        SerialManagerOptions options = SerialManagerOptions::zolten();
        // Of the zolten() options only the quiet time is changed. At 0.05 s a query ends soon
        // after its last line, which keeps the cases built on this fixture quick.
        options.response_wait_time = quiet_time();
        manager = std::make_unique<SerialManager>(QtSerialPort::factory(), PipelineClock::steady(), options);
        pipeline = std::make_unique<SerialPipeline>(*manager);
        model = std::make_unique<HomeModel>(*pipeline);
    }
    // Takes things down in the reverse of the order they were made: the model goes while its
    // pipeline still exists, and the pipeline is closed before it is destroyed, with the manager
    // still there beneath it.
    void TearDown() override
    {
        model.reset();
        pipeline->close();
        pipeline.reset();
        manager.reset();
    }
    /// Seconds of silence that complete a query: short here, the real 1 s in
    /// the one case per flow that runs at the real timing.
    virtual double quiet_time() const { return 0.05; }

    // The default rules and the line rate are in place before start(), so nothing can reach the
    // simulator without them. The caller owns the result and must keep it for as long as its port
    // is in use; a case may still add or replace replies afterwards with on(), or silence it.
    std::unique_ptr<DongleSimulator> start_sim(int line_rate = 0)
    {
        auto sim = std::make_unique<DongleSimulator>(DongleKind::Zolten);
        sim->install_default_rules();
        sim->set_line_rate(line_rate);
        sim->start();
        return sim;
    }
    // The path serves as both name and system location, and the serial number stays empty, so a
    // case can tell ports apart only by path and description.
    static SerialPortInfo port(const QString& path, const QString& description = QStringLiteral("USB Serial"))
    {
        return {.name = path, .serial_number = {}, .description = description, .system_location = path};
    }
    // Runs one probe to its end and hands back what it found. The check on the wait is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value; after a
    // time-out the helper therefore still goes on to ask for the result.
    QList<ProbedDongle> probe(const QList<SerialPortInfo>& ports)
    {
        // The list is captured by value because the lister stays in the model after this function
        // has returned.
        model->set_port_lister([ports] { return ports; });
        // As the presenter runs it: on a worker of a future.
        auto future = tavrelle::make_future(nullptr, [this] { return model->get_all_sn(); });
        future->start();
        // Waiting this way keeps the test thread's event loop turning while the worker probes, so
        // signals queued to this thread are still delivered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return future->done(); }, 20000));
        return future->result(0);
    }

    // Members are destroyed from the last to the first, so the simulated root, the log and the bus
    // recorder outlive the model, the pipeline and the manager, even when a case ends early.
    SimProgramRoot root;
    LogCapture log;
    BusRecorder bus;
    std::unique_ptr<SerialManager> manager;
    std::unique_ptr<SerialPipeline> pipeline;
    std::unique_ptr<HomeModel> model;
};

// Five ports go in and two dongles come out. The silent one, the one described as a Bluetooth
// serial port and the path that does not exist each drop out without spoiling the others. The list
// is compared in order, and the late serial number of the slow dongle is what fixes that order.
TEST_F(PtyModel, ProbeFindsTheDonglesInFinishingOrder)
{
    auto fast = start_sim(921600);
    auto slow = start_sim(115200);
    // Of this reply only "zirel" reaches the result, where it is joined to the serial number as
    // "zirel@ZR-77".
    slow->on(">SYS_INFO_GET=?", {">SYS_INFO_GET=quorlix zirel V2.0"});
    slow->on(">SN_INFO_GET=?", {"ZR-77"}, 150);  // no "=": taken whole; late, so it finishes second
    auto silent = start_sim();
    silent->set_silent(true);
    auto chinese = start_sim();

    const QList<ProbedDongle> found =
        probe({port(fast->port_path()), port(slow->port_path()), port(silent->port_path()),
               port(chinese->port_path(), "蓝牙串口"), port("/nonexistent/ttyZ9")});
    EXPECT_EQ(found, (QList<ProbedDongle>{{fast->port_path(), "Zolten@ZT2024000117", 921600},
                                          {slow->port_path(), "zirel@ZR-77", 115200}}));
    // The running flag goes up and down once for the whole probe, not once for each port.
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false"}));
    // This simulator has the default rules and would have answered, so an empty record shows that
    // the port was skipped by its description before a byte was written.
    EXPECT_TRUE(chinese->received_bytes().isEmpty());
    // The silent one was asked at every rate.
    EXPECT_EQ(silent->received_bytes().size(), 3);
    EXPECT_TRUE(log.contains("/nonexistent/ttyZ9"));
}

// The same held dongle is listed under two different paths. Comparing path texts alone would let
// the second one through, and probe bytes would then mix with the traffic of the open connection.
TEST_F(PtyModel, ThePipelinesOwnPortGetsNoProbeBytes)
{
    auto held = start_sim();
    auto other = start_sim();
    model->connect_equipment(held->port_path());
    ASSERT_TRUE(model->get_api()->is_open());
    // The held dongle under its link and under its device path.
    const QList<ProbedDongle> found =
        probe({port(held->port_path()), port(held->pty_path()), port(other->port_path())});
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front().port, other->port_path());
    EXPECT_TRUE(held->received_bytes().isEmpty());
}

// With nothing to probe the running flag still goes to true and back to false, so a listener that
// waits for the end is not left waiting.
TEST_F(PtyModel, NoProbeWithoutPorts)
{
    EXPECT_TRUE(probe({}).isEmpty());
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false"}));
}

// Covers two ways a command could reach the wrong dongle: switching while one is connected, and
// queueing while an open has failed. In the first the old dongle must get its disconnect before
// the new one gets anything.
TEST_F(PtyModel, ASecondDongleGetsNothingMeantForTheFirst)
{
    auto first = start_sim();
    auto second = start_sim();
    model->connect_equipment(first->port_path());
    model->connect_equipment(second->port_path());
    ASSERT_TRUE(first->wait_for_command(">DISC\r\n", 3000));
    // Taken right after the wait, while the disconnect is the newest entry; it is compared below
    // with the first thing the second dongle received.
    const double disc_at = first->received().back().time;
    model->connect_blue("a1b2c3d4e5f6");
    ASSERT_TRUE(second->wait_for_command(">CONN=A1B2C3D4E5F6\r\n", 3000));
    EXPECT_LT(disc_at, second->received().front().time);
    EXPECT_EQ(bus.with("normal-system:"), (QStringList{"Equipment Connected!", "Equipment Connected!"}));

    // A failed open: what is queued for it never reaches the next dongle.
    model->connect_equipment("/nonexistent/ttyZ9");
    EXPECT_EQ(bus.with("normal-system:").last(),
              QStringLiteral("Equipment Connected Failed: 无法连接到串口: /nonexistent/ttyZ9"));
    EXPECT_EQ(model->get_api()->port(), "/nonexistent/ttyZ9");
    model->connect_blue("0a0b0c0d0e0f");
    // The first dongle still has the earlier disconnect on record; clearing it lets the exact
    // comparison below cover only what arrives after the reconnect.
    first->clear_received();
    model->connect_equipment(first->port_path());
    model->reset_blue();
    ASSERT_TRUE(first->wait_for_command(">RST\r\n", 3000));
    // Commands go out in order, so a surviving connect command would stand before the reset.
    // Having waited for the reset, the list can be compared at once.
    EXPECT_EQ(first->received_bytes(), QList<QByteArray>{">RST\r\n"});
    EXPECT_TRUE(log.contains(">CONN=0A0B0C0D0E0F"));
}

/// Everything a runner emits, in order, as text.
template <typename Runner>
QStringList record_runner(Runner& runner, QObject& context, QStringList& events)
{
    // Each connection names `context` as its receiver, so a signal emitted on the runner's thread
    // is queued and its lambda runs on the test's thread. That is why the list needs no lock. The
    // lambdas hold a reference to the list, which must outlive the run.
    const auto add = [&events](const QString& e) { events << e; };
    QObject::connect(&runner, &Runner::status_message_signal, &context, [add](const QString& t) { add(t); });
    QObject::connect(&runner, &Runner::running_signal, &context,
                     [add](bool r) { add(r ? "running:true" : "running:false"); });
    QObject::connect(&runner, &Runner::a2dp_codec_signal, &context, [add](const QString& t) { add("a2dp:" + t); });
    QObject::connect(&runner, &Runner::a2dp_codec_error_signal, &context,
                     [add](const QString& t) { add("a2dp-error:" + t); });
    QObject::connect(&runner, &Runner::hfp_codec_signal, &context, [add](const QString& t) { add("hfp:" + t); });
    QObject::connect(&runner, &Runner::hfp_codec_error_signal, &context,
                     [add](const QString& t) { add("hfp-error:" + t); });
    QObject::connect(&runner, &Runner::sample_rate_signal, &context,
                     [add](int v) { add("rate:" + QString::number(v)); });
    QObject::connect(&runner, &Runner::sample_rate_error_signal, &context,
                     [add](const QString& t) { add("rate-error:" + t); });
    QObject::connect(&runner, &Runner::avrcp_version_signal, &context, [add](const QString& t) { add("avrcp:" + t); });
    QObject::connect(&runner, &Runner::avrcp_version_error_signal, &context,
                     [add](const QString& t) { add("avrcp-error:" + t); });
    QObject::connect(&runner, &Runner::spp_ch_signal, &context, [add](int v) { add("spp:" + QString::number(v)); });
    QObject::connect(&runner, &Runner::spp_ch_error_signal, &context,
                     [add](const QString& t) { add("spp-error:" + t); });
    // This is a copy taken before the runner has started; the cases read the list they passed in.
    return events;
}

// Only the quiet time differs; the base SetUp() picks it up through the virtual call.
class PtyModelAtRealTiming : public PtyModel {
protected:
    double quiet_time() const override { return SerialManagerOptions::zolten().response_wait_time; }
};

// Each step announces itself with a status line and then reports its value, so the whole sequence
// can be compared at once. The count stops at 06 of 09: after the SPP step comes the no-blue
// signal and then the end of the run.
TEST_F(PtyModelAtRealTiming, FullRefreshWithoutADeviceEndsAfterTheSppStep)
{
    auto sim = start_sim();
    model->connect_equipment(sim->port_path());
    RefreshConnectionInfoThread runner(model.get(), std::nullopt);
    QObject context;
    QStringList events;
    record_runner(runner, context, events);
    // These three signals are connected here because record_runner() takes only those it can find
    // on both runners.
    QObject::connect(&runner, &RefreshConnectionInfoThread::device_name_address_signal, &context,
                     [&](const QString& name, const QString& address) { events << "device:" + name + "|" + address; });
    QObject::connect(&runner, &RefreshConnectionInfoThread::connection_state_signal, &context,
                     [&](const QString& t) { events << "state:" + t; });
    QObject::connect(&runner, &RefreshConnectionInfoThread::no_blue_signal, &context, [&] { events << "no-blue"; });
    runner.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("running:false"); }, 40000));
    const QStringList expected{"running:true",
                               "(00/09)Refreshing connection info...",
                               "device:Bench Headset|A1B2C3D4E5F6",
                               "(01/09)Refreshing connection info...",
                               "state:A2DP",
                               "(02/09)Refreshing connection info...",
                               "a2dp:AAC A2DP",
                               "(03/09)Refreshing connection info...",
                               "hfp:CVSD 8K",
                               "(04/09)Refreshing connection info...",
                               "rate:48000",
                               "(05/09)Refreshing connection info...",
                               "avrcp:1.6",
                               "(06/09)Refreshing connection info...",
                               "spp:3",
                               "no-blue",
                               "running:false"};
    EXPECT_EQ(events, expected);
    // The events cannot show a command that was sent without a report, so the bytes the dongle
    // received are checked as well.
    for (const QByteArray& bytes : sim->received_bytes()) {
        EXPECT_NE(bytes, ">BATT\r\n");
        EXPECT_NE(bytes, ">START RSSI UPLOAD\r\n");
    }
}

/// A quiet time ten times the gap between the lines of a busy reply: only a
/// stall of the simulator far beyond any scheduling delay ends the reply early.
class PtyModelWithLongerQuiet : public PtyModel {
protected:
    double quiet_time() const override { return 0.2; }
};

// The first query is kept busy past its time-out. The runner must report that once, move on, and
// still finish the other steps, while the abandoned query runs out in the background without a
// second report.
TEST_F(PtyModelWithLongerQuiet, AStepKeptBusyTimesOutAndIsAbandoned)
{
    auto sim = start_sim();
    // A reply that goes on for 4.8 s: the query ends only at its time-out.
    sim::SimReply stream;
    for (int i = 0; i < 240; ++i) {
        // The first line comes at once and the other 239 follow 20 ms apart, about 4.8 s in all.
        // Each gap is far below the 0.2 s of quiet that would complete the query.
        stream.push_back({QByteArray("NOISE ") + QByteArray::number(i) + "\r\n", i == 0 ? 0 : 20});
    }
    sim->on_raw(">GET A2DP", stream);
    model->connect_equipment(sim->port_path());
    RefreshProfilesAndPowerThread runner(model.get(), 600);
    QObject context;
    QStringList events;
    QElapsedTimer clock;
    // Stays at -1 if the second status line never comes, so the lower bound checked below fails in
    // that case too.
    qint64 second_status_at = -1;
    record_runner(runner, context, events);
    QObject::connect(&runner, &RefreshProfilesAndPowerThread::status_message_signal, &context, [&](const QString& t) {
        if (t.startsWith("(01/05)")) {
            second_status_at = clock.elapsed();
        }
    });
    clock.start();
    runner.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("running:false"); }, 60000));
    EXPECT_EQ(events.mid(0, 3), (QStringList{"running:true", "(00/05)Refreshing profiles...", "a2dp-error:Timeout"}));
    // Abandoned only after the two joins.
    EXPECT_GE(second_status_at, 2100);
    // Every later step still reported once.
    for (const QString step : {"hfp", "rate", "avrcp", "spp"}) {
        // The pattern takes either outcome, for example "hfp:" or "hfp-error:", since the busy
        // dongle may spoil a later step. What counts is that each step reports exactly once.
        EXPECT_EQ(events.filter(QRegularExpression("^" + QString(step) + "(-error)?:")).size(), 1)
            << step.toStdString();
    }
    EXPECT_EQ(events.last(), "running:false");
    EXPECT_EQ(events.filter("(04/05)").size(), 1);
    // The abandoned query ends by itself; nothing of it comes later.
    ASSERT_TRUE(QTest::qWaitFor([] { return AbandonedStepRegistry::instance().pending() == 0; }, 10000));
    // Gives a late signal time to be delivered; without it the count below could pass too early.
    QTest::qWait(100);
    // The one entry is the time-out error seen at the start.
    EXPECT_EQ(events.filter("a2dp").size(), 1);
}

}  // namespace
}  // namespace tessara::test
