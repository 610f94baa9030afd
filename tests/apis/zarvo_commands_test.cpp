// ZarvoAPI against the Zarvo simulator: the fixed commands with their exact
// bytes and their echo on the BLE bus.

#include "api_fixture.h"
#include "bus_recorder.h"

#include "apis/zarvo_api.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <QTest>

namespace tessara::test {
namespace {

// Base set-up runs first and base tear-down last, so the api is opened and closed while the
// simulator's port is available.
class ZarvoCommands : public SimulatedDongle {
protected:
    ZarvoCommands() : SimulatedDongle(sim::DongleKind::Zarvo) {}
    void SetUp() override
    {
        SimulatedDongle::SetUp();
        api = std::make_unique<ZarvoAPI>(sim.port_path());
        ASSERT_TRUE(api->connect());
    }
    void TearDown() override
    {
        api->close();
        SimulatedDongle::TearDown();
    }
    std::unique_ptr<ZarvoAPI> api;
};

TEST_F(ZarvoCommands, FixedCommandsAreEchoedAndSentAsTheyStand)
{
    // In place before the first command so that every echo is recorded.
    BusRecorder bus;
    EXPECT_EQ(api->sys_info_get(), QString("2.0.1"));
    EXPECT_EQ(api->get_connected_ble_rssi(), -60);
    api->start_search();
    api->stop_search();
    api->connect_ble_blue("1_C01122334455");
    api->disconnect();
    api->reset();
    api->set_conencted_ble_mtu(247);
    api->set_tx_power(-4);
    // Line ends differ by command: ">SD:Connect_Cancel" goes out without one. The sign of -4 is
    // kept.
    const QList<QByteArray> wire{
        ">Fireware_Version_Get\r\n",      ">SD:Get_Rssi\r\n",   ">SD:Scan_Start\r\n", ">SD:Scan_Stop\r\n",
        ">SD:Connect=1_C01122334455\r\n", ">SD:Connect_Cancel", ">SD:Reset\r\n",      ">SD:Update_MTU=247\r\n",
        ">SD:Set_Tx_Power=-4\r\n"};
    EXPECT_EQ(received(wire.size()), wire);
    // The echo must equal the sent text exactly, line ends included.
    QStringList echoed;
    for (const QByteArray& bytes : wire) {
        echoed.append(QString::fromUtf8(bytes));
    }
    // Echoes may arrive after the calls return, so the count is awaited before the order is
    // compared.
    ASSERT_TRUE(bus.wait_until([&] { return bus.with("ble-sent:").size() == echoed.size(); }));
    EXPECT_EQ(bus.with("ble-sent:"), echoed);
    EXPECT_TRUE(bus.all_codes());
    // The RSSI reply was shown: that query waits with its replies visible.
    EXPECT_TRUE(bus.wait_until([&] { return bus.with("ble:").contains("Rssi= -60"); }));
    // Checked only after the RSSI reply was seen. The firmware query came earlier, so its reply
    // would be on the bus by now if it were shown.
    EXPECT_FALSE(bus.with("ble:").contains("Fireware_Version= V2.0.1"));
}

TEST_F(ZarvoCommands, ACommandOnAClosedPortIsWrittenAfterTheNextOpen)
{
    api->close();
    EXPECT_FALSE(api->is_open());
    ZarvoAPI other(sim.port_path());  // every object shares the one port
    // Queued while the port is closed: no error is raised and the command is kept.
    other.reset();
    // Opening through one object opens the port for the other as well, and the kept command goes
    // out.
    EXPECT_TRUE(other.connect());
    EXPECT_TRUE(api->is_open());
    EXPECT_EQ(received(1), QList<QByteArray>{">SD:Reset\r\n"});
    // A path that does not exist fails at connect, not when the object is built.
    ZarvoAPI missing(sim.port_path() + ".missing");
    EXPECT_THROW(missing.connect(), ConnectionError);
}

}  // namespace
}  // namespace tessara::test
