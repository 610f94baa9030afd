// The connection refresh and the RSSI query of the main window against the
// dongle simulator on a pseudo-terminal, at the real quiet time: one run end
// to end.

#include "dongle_simulator.h"
#include "home_presenter_fixture.h"

#include "common/console/message.h"
#include "common/serial/pipeline_clock.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "components/search_blue_table/search_blue_table.h"
#include "presenters/home_presenter.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/home_view.h"
#include "widgets/toggle_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
// Must follow <QTest>: a wait that never comes fails the case.
#include "qtry_gtest.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessara::test {
namespace {

class RefreshOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        singleton<Message>().clear();
        lay_out_quick_command_files(root);
        sim.install_default_rules();
        sim.start();
        presenter = std::make_unique<HomePresenter>(pipeline);
        QObject::connect(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_status_message, &context,
                         [this](const QString& text) { statuses << text; });
    }
    void TearDown() override
    {
        presenter.reset();
        pipeline.close();
        sim.stop();
    }

    SimProgramRoot root;
    LogCapture log;
    BusRecorder bus;
    sim::DongleSimulator sim{sim::DongleKind::Zolten};
    SerialManager manager{QtSerialPort::factory(), PipelineClock::steady(), SerialManagerOptions::zolten()};
    SerialPipeline pipeline{manager};
    std::unique_ptr<HomePresenter> presenter;
    QObject context;
    QStringList statuses;
};

TEST_F(RefreshOnPty, RefreshWithADeviceThenRssi)
{
    HomeView* view = presenter->view();
    QComboBox* combo = view->get_sn_select_cb();
    {
        const QSignalBlocker blocker(combo);
        combo->addItem(QStringLiteral("Zolten@ZT2024000117"));
        combo->setCurrentIndex(1);
    }
    presenter->model()->connect_equipment(sim.port_path());
    ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
    // The headset made the current device with "SPP Connect" on its row.
    view->get_search_blue_table()->set_blue({BlueVO("A1B2C3D4E5F6", -45, "Bench Headset", "240404")});
    view->get_search_blue_table()->selectRow(0);
    QTest::mouseClick(view->get_spp_connect_blue_btn(), Qt::LeftButton);
    ASSERT_TRUE(presenter->has_current_blue());

    view->get_refresh_btn()->click();
    // Busy arrives from the runner's thread.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isEnabled(), 5000);
    // Nine queries of about 1.2 s each, the HFP codec twice that.
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:") == QStringList({"true", "false"}) && view->isEnabled(), 60000);
    EXPECT_EQ(view->get_name_lineedit()->text(), "Bench Headset");
    EXPECT_EQ(view->get_address_lineedit()->text(), "A1B2C3D4E5F6");
    EXPECT_EQ(view->get_a2dp_lineedit()->text(), "AAC A2DP");
    EXPECT_EQ(view->get_hfp_lineedit()->text(), "CVSD 8K");
    EXPECT_EQ(view->get_avrcp_lineedit()->text(), "1.6");
    EXPECT_EQ(view->get_sample_rate_lineedit()->text(), "48000");
    EXPECT_EQ(view->get_spp_ch_lineedit()->text(), "3");
    EXPECT_EQ(view->get_power_lineedit()->text(), "80");
    const int rssi = view->get_rssi_lineedit()->text().toInt();
    EXPECT_TRUE(rssi <= -60 && rssi >= -67) << view->get_rssi_lineedit()->text().toStdString();
    ASSERT_EQ(statuses.size(), 9);
    EXPECT_EQ(statuses.first(), "(00/09)Refreshing connection info...");
    EXPECT_EQ(statuses.last(), "(08/09)Refreshing connection info...");
    EXPECT_FALSE(log.contains("Failed to get"));

    // The single query reads the simulator's RSSI stream again.
    view->get_rssi_lineedit()->clear();
    statuses.clear();
    view->get_rssi_btn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 4 && view->isEnabled(), 20000);
    const int again = view->get_rssi_lineedit()->text().toInt();
    EXPECT_TRUE(again <= -60 && again >= -67) << view->get_rssi_lineedit()->text().toStdString();
    EXPECT_EQ(statuses, QStringList{"(08/10)Refreshing connection info..."});
    // It has ended: the next click reads again.
    sim.clear_received();
    view->get_rssi_lineedit()->clear();
    view->get_rssi_btn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 6 && view->isEnabled(), 20000);
    EXPECT_TRUE(sim.wait_for_command(">START RSSI UPLOAD\r\n", 0));
    EXPECT_FALSE(view->get_rssi_lineedit()->text().isEmpty());
}

}  // namespace
}  // namespace tessara::test
