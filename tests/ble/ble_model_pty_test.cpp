// The BLE tool model against the dongle simulator on pseudo-terminals: port
// choices and a scan.  Each case runs in a process of its own.

#include "ble_store_test_support.h"
#include "bus_recorder.h"
#include "dongle_simulator.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "models/ble_model.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/singleton.h"

#include <QTest>

namespace tessara::test {
namespace {

// Gives each case a model over a store of its own, with no port chosen yet. The simulators belong
// to the cases, so a case closes the port and stops them itself, while TearDown covers what an
// early ASSERT leaves open.
class ModelOnDongle : public StoreFolder {
protected:
    void SetUp() override
    {
        StoreFolder::SetUp();
        model = std::make_unique<BLEModel>(std::shared_ptr<BLEDeviceStorage>(open_store()));
    }
    void TearDown() override
    {
        // Both checks are needed: a case may have reset the model already, and there is no
        // interface until a port has been chosen.
        if (model && model->get_api()) {
            model->get_api()->close();
        }
        model.reset();
    }
    // Rules go in before the start, so no command can meet a simulator that has no answers yet.
    // The reference returned is the argument itself; ownership stays with the caller.
    static sim::DongleSimulator& started(sim::DongleSimulator& sim)
    {
        sim.install_default_rules();
        sim.start();
        return sim;
    }
    std::unique_ptr<BLEModel> model;
};

TEST_F(ModelOnDongle, APortThatCannotBeOpenedLeavesAClosedInterface)
{
    BusRecorder bus;
    // A name in the test's own folder that nothing creates, so the open fails on every machine.
    const QString missing = dir.filePath("no-such-port");
    model->connect_equipment(missing);
    ASSERT_NE(model->get_api(), nullptr);
    EXPECT_FALSE(model->get_api()->is_open());
    model->send_command_to_equipment(">SD:Custom");
    // Messages may reach the recorder after the call returns, hence the wait for the count before
    // the exact list and its order are compared.
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").size() == 2; }));
    EXPECT_EQ(bus.with("ble-system:"), (QStringList{"Equipment Connected Failed: 无法连接到串口: " + missing,
                                                    "Please connect to the equipment first!"}));
    // The close is reported even though the port never opened.
    model->disconnect_api();
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").contains("Port Closed!"); }));
}

// Choosing another port must first end the Bluetooth link on the old one, so the first dongle gets
// the cancel command and nothing else.
TEST_F(ModelOnDongle, ASecondPortChoiceDropsTheOldLinkAndOpensTheNewPort)
{
    sim::DongleSimulator first(sim::DongleKind::Zarvo);
    sim::DongleSimulator second(sim::DongleKind::Zarvo);
    started(first);
    started(second);
    BusRecorder bus;
    model->connect_equipment(first.port_path());
    ASSERT_TRUE(model->get_api()->is_open());
    model->connect_equipment(second.port_path());
    ASSERT_TRUE(model->get_api()->is_open());
    EXPECT_EQ(model->get_api()->port(), second.port_path());
    EXPECT_TRUE(first.wait_for_command(">SD:Connect_Cancel", 3000));
    // A command sent after the switch shows where traffic now goes. The exact byte lists then rule
    // out a marker on the old port or a cancel on the new one.
    model->send_command_to_equipment(">SD:Marker");
    ASSERT_TRUE(second.wait_for_command(">SD:Marker", 3000));
    EXPECT_EQ(second.received_bytes(), QList<QByteArray>{">SD:Marker"});
    EXPECT_EQ(first.received_bytes(), QList<QByteArray>{">SD:Connect_Cancel"});
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").size() == 2; }));
    EXPECT_EQ(bus.with("ble-system:"), (QStringList{"Equipment Connected!", "Equipment Connected!"}));
    model->get_api()->close();  // before the dongles go away
    first.stop();
    second.stop();
}

TEST_F(ModelOnDongle, AScanStartedAndStoppedThroughTheModelFillsTheStore)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    started(dongle);
    // The BLE console adds every shown line to the log.
    QObject console;
    // The console object is the context of both connections, so they end with it and cannot reach
    // the local counter once the case is over.
    QObject::connect(
        &NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::receive_msg_signal, &console,
        [](const QString& text, DisplayModeEnum mode) { singleton<Message>().add_message(text, std::nullopt, mode); });
    int found = 0;
    QObject::connect(model.get(), &BLEModel::blue_found_signal, &console, [&] { ++found; });
    model->connect_equipment(dongle.port_path());
    model->search_blue();
    // qWaitFor keeps the event loop running while it polls, so queued signals are delivered. The
    // low threshold of -100 lets weak devices count too, and ten seconds is the limit, not the
    // usual wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->filter_blue_by_rssi(-100).size() >= 3; }, 10000));
    EXPECT_TRUE(model->is_search_running());
    emit model->stop_search_signal();
    // A second stop must leave the search stopped just as the first did.
    emit model->stop_search_signal();
    EXPECT_FALSE(model->is_search_running());
    ASSERT_TRUE(dongle.wait_for_command(">SD:Scan_Stop\r\n", 3000));
    EXPECT_GE(found, 1);
    // The figures can still be read after the search has stopped.
    EXPECT_GE(model->get_search_performance_stats()->total_processed, 3);
    model->get_api()->close();
    dongle.stop();
}

TEST_F(ModelOnDongle, TheSimulatorAnswersWhatTheReadersLookFor)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    started(dongle);
    // A Zarvo pipeline of its own with a shortened quiet time: the other
    // cases keep the real one.
    SerialManagerOptions options = SerialManagerOptions::zarvo();
    options.response_wait_time = 0.2;
    SerialManager manager(QtSerialPort::factory(), PipelineClock::steady(), options);
    SerialPipeline pipeline(manager);
    // A second database file is used because the new model is built before the assignment destroys
    // the fixture's one, so both exist for a moment.
    model = std::make_unique<BLEModel>(std::shared_ptr<BLEDeviceStorage>(open_store(path("fast.db"))), &pipeline);
    model->connect_equipment(dongle.port_path());
    // The simulator has no Bluetooth link yet, so the PHY change comes back as a readable refusal,
    // not an exception.
    EXPECT_EQ(model->set_phy(2, 2), "You must first connect to a Bluetooth device");
    EXPECT_TRUE(model->init_advertising("16", 25, 0, "000"));
    EXPECT_FALSE(model->init_advertising("16", 25, 0, "000")) << "once until a reset";
    // The handle returned here feeds the next call, and the value written to 0x000E is read back
    // with its hex form: "ok" is 6F 6B.
    const QString service = model->server_add_service("0x000b");
    EXPECT_EQ(service, "0x000C");
    EXPECT_EQ(model->server_add_characteristic(service, "0x000d", "1", "1", "0x0A", "0", "0"), "0x000E");
    EXPECT_EQ(model->server_write_characteristic("0x000E", 2, "ok"), "ok");
    EXPECT_EQ(model->server_read_characteristic("0x000E"), "ok (6F6B)");
    EXPECT_EQ(model->service_discovery().size(), 2);
    EXPECT_EQ(model->read_characteristic("0x0003").first, "hello");
    model->get_api()->close();
    // The model holds a pointer to the local pipeline, which is gone before TearDown runs, so it
    // is dropped here.
    model.reset();
    dongle.stop();
}

// Seven ports go into the probe and two come out. The silent, garbled and missing ones give no
// result, and the two already held by a pipeline must not receive a single byte.
TEST_F(ModelOnDongle, TheProbeListsTheAnsweringDongles)
{
    sim::DongleSimulator answering(sim::DongleKind::Zarvo), plain(sim::DongleKind::Zarvo),
        silent(sim::DongleKind::Zarvo), garbled(sim::DongleKind::Zarvo), held(sim::DongleKind::Zarvo),
        main_held(sim::DongleKind::Zarvo);
    for (sim::DongleSimulator* sim : {&answering, &plain, &silent, &garbled, &held, &main_held}) {
        started(*sim);
    }
    // The main window's pipeline holds a port of its own.
    SerialManager main_manager;
    SerialPipeline main_pipeline(main_manager);
    ASSERT_TRUE(main_pipeline.connect_equip(main_held.port_path(), 921600));
    model->set_main_pipeline(&main_pipeline);
    // Drops whatever connecting sent, so the emptiness check at the end speaks for the probe
    // alone.
    main_held.clear_received();
    plain.on(">Fireware_Version_Get", {"ZARVO DONGLE"});
    silent.set_silent(true);
    // The bytes FF FE are not valid UTF-8, so this reply has the right prefix but no readable
    // version.
    garbled.on_raw(">Fireware_Version_Get", {sim::SimOutput{QByteArray("Fireware_Version= V\xff\xfe\r")}});
    model->connect_equipment(held.port_path());
    ASSERT_TRUE(model->get_api()->is_open());
    held.clear_received();

    BusRecorder bus;
    const QString missing = dir.filePath("missing-port");
    const QList<BLEProbeResult> found =
        model->get_all_sn(QStringList{answering.port_path(), plain.port_path(), silent.port_path(), garbled.port_path(),
                                      held.port_path(), main_held.port_path(), missing});
    QStringList labels;
    for (const BLEProbeResult& r : found) {
        labels << r.label;
        EXPECT_EQ(r.baudrate, 230400);
    }
    // Port names are handed out by the system, so both lists are sorted and the order of results
    // is left open.
    labels.sort();
    // A label is the port, "@" and the version. A reply without the version prefix is used whole,
    // as with "ZARVO DONGLE".
    QStringList expected{answering.port_path() + "@V2.0.1", plain.port_path() + "@ZARVO DONGLE"};
    expected.sort();
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(answering.received_bytes(), QList<QByteArray>{">Fireware_Version_Get"});
    EXPECT_TRUE(held.received_bytes().isEmpty()) << "the port our pipeline holds is not probed";
    EXPECT_TRUE(main_held.received_bytes().isEmpty()) << "the main window's port is not probed";
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-running:").size() == 2; }));
    EXPECT_EQ(bus.with("ble-running:"), (QStringList{"true", "false"}));

    // An empty list still goes through the running signal, true then false, which takes the count
    // from two to four.
    const QList<BLEProbeResult> none = model->get_all_sn(QStringList{});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-running:").size() == 4; }));
    EXPECT_EQ(bus.with("ble-running:").last(), "false");
    model->get_api()->close();
    main_pipeline.close();
    for (sim::DongleSimulator* sim : {&answering, &plain, &silent, &garbled, &held, &main_held}) {
        sim->stop();
    }
}

}  // namespace
}  // namespace tessara::test
