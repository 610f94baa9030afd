// The BLE scan worker with a ZarvoAPI on the dongle simulator: the scan start
// and stop bytes, and scan reports reaching the store through the console
// log.  Each case runs in a process of its own.

#include "scan_worker_fixture.h"

#include "dongle_simulator.h"

namespace tessara::test {
namespace {

class ScanWorkerOnDongle : public ScanWorker {
protected:
    void SetUp() override
    {
        ScanWorker::SetUp();
        sim.install_default_rules();
        sim.start();
        api = std::make_shared<ZarvoAPI>(sim.port_path());
        ASSERT_TRUE(api->connect());
    }
    void TearDown() override
    {
        ScanWorker::TearDown();
        api->close();
        sim.stop();
    }

    /// Lines shown in the BLE console go into the log, as the console adds them.
    void feed_log_from_console()
    {
        auto& bus = NormalBLEWidgetSignalBus::instance();
        QObject::connect(&bus, &NormalBLEWidgetSignalBus::receive_msg_signal, &receiver,
                         [](const QString& text, DisplayModeEnum mode) {
                             singleton<Message>().add_message(text, std::nullopt, mode);
                         });
        QObject::connect(&bus, &NormalBLEWidgetSignalBus::send_msg_signal, &receiver,
                         [](const QString& text, DisplayModeEnum mode) {
                             singleton<Message>().add_message(text, std::nullopt, mode, MsgInOrOutTypeEnum::Send);
                         });
    }

    sim::DongleSimulator sim{sim::DongleKind::Zarvo};
    std::shared_ptr<ZarvoAPI> api;
};

TEST_F(ScanWorkerOnDongle, StartAndStopBytesReachTheDongle)
{
    start(api);
    ASSERT_TRUE(sim.wait_for_command(">SD:Scan_Start\r\n", 5000));
    worker->force_stop();
    ASSERT_TRUE(sim.wait_for_command(">SD:Scan_Stop\r\n", 5000));
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{">SD:Scan_Start\r\n", ">SD:Scan_Stop\r\n"}));
    EXPECT_EQ(system_lines, QStringList{"Stop BLE Search..."});
}

TEST_F(ScanWorkerOnDongle, ScanReportsThroughTheConsoleFillTheStore)
{
    feed_log_from_console();
    start(api);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->get_device_count() >= 4; }, 10000));
    worker->force_stop();
    ASSERT_TRUE(sim.wait_for_command(">SD:Scan_Stop\r\n", 5000));
    EXPECT_GE(found_signals, 1);
    const QList<BLEBlueVO> devices = store->get_devices_by_rssi_threshold(-100);
    ASSERT_GE(devices.size(), 4);
    EXPECT_TRUE(devices.front().device_address().startsWith("24b2315e"));
    EXPECT_FALSE(devices.front().device_name().isEmpty());
    EXPECT_FALSE(log.contains("处理BLE设备数据时出错"));
}

TEST_F(ScanWorkerOnDongle, AStopRightAfterTheStartAlwaysFollowsTheStart)
{
    for (int round = 0; round < 5; ++round) {
        sim.clear_received();
        start(api);
        worker->force_stop();
        EXPECT_TRUE(worker->isFinished());
        ASSERT_TRUE(sim.wait_for_command(">SD:Scan_Stop\r\n", 5000));
        const QList<QByteArray> wire = sim.received_bytes();
        // Either the loop never began (no start) or its start came first.
        EXPECT_TRUE(wire == QList<QByteArray>{">SD:Scan_Stop\r\n"} ||
                    wire == (QList<QByteArray>{">SD:Scan_Start\r\n", ">SD:Scan_Stop\r\n"}))
            << "round " << round;
        worker.reset();
    }
}

}  // namespace
}  // namespace tessara::test
