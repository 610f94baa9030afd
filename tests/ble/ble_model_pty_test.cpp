// The BLE tool model against the dongle simulator on pseudo-terminals: port
// choices and a scan.  Each case runs in a process of its own.

#include "ble_store_test_support.h"
#include "bus_recorder.h"
#include "dongle_simulator.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "models/ble_model.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/singleton.h"

#include <QTest>

namespace tessara::test {
namespace {

class ModelOnDongle : public StoreFolder {
protected:
    void SetUp() override
    {
        StoreFolder::SetUp();
        model = std::make_unique<BLEModel>(std::shared_ptr<BLEDeviceStorage>(open_store()));
    }
    void TearDown() override
    {
        if (model && model->get_api()) {
            model->get_api()->close();
        }
        model.reset();
    }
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
    const QString missing = dir.filePath("no-such-port");
    model->connect_equipment(missing);
    ASSERT_NE(model->get_api(), nullptr);
    EXPECT_FALSE(model->get_api()->is_open());
    model->send_command_to_equipment(">SD:Custom");
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").size() == 2; }));
    EXPECT_EQ(bus.with("ble-system:"), (QStringList{"Equipment Connected Failed: 无法连接到串口: " + missing,
                                                    "Please connect to the equipment first!"}));
    model->disconnect_api();
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").contains("Port Closed!"); }));
}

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
    model->send_command_to_equipment(">SD:Marker");
    ASSERT_TRUE(second.wait_for_command(">SD:Marker", 3000));
    EXPECT_EQ(second.received_bytes(), QList<QByteArray>{">SD:Marker"});
    EXPECT_EQ(first.received_bytes(), QList<QByteArray>{">SD:Connect_Cancel"});
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble-system:").size() == 2; }));
    EXPECT_EQ(bus.with("ble-system:"), (QStringList{"Equipment Connected!", "Equipment Connected!"}));
    first.stop();
    second.stop();
}

TEST_F(ModelOnDongle, AScanStartedAndStoppedThroughTheModelFillsTheStore)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    started(dongle);
    // The BLE console adds every shown line to the log.
    QObject console;
    QObject::connect(
        &NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::receive_msg_signal, &console,
        [](const QString& text, DisplayModeEnum mode) { singleton<Message>().add_message(text, std::nullopt, mode); });
    int found = 0;
    QObject::connect(model.get(), &BLEModel::blue_found_signal, &console, [&] { ++found; });
    model->connect_equipment(dongle.port_path());
    model->search_blue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->filter_blue_by_rssi(-100).size() >= 3; }, 10000));
    EXPECT_TRUE(model->is_search_running());
    emit model->stop_search_signal();
    emit model->stop_search_signal();
    EXPECT_FALSE(model->is_search_running());
    ASSERT_TRUE(dongle.wait_for_command(">SD:Scan_Stop\r\n", 3000));
    EXPECT_GE(found, 1);
    EXPECT_GE(model->get_search_performance_stats()->total_processed, 3);
    dongle.stop();
}

}  // namespace
}  // namespace tessara::test
