// The whole main road through the real shell and the program's own serial
// pipeline, at its real timing, against the dongle simulator on a
// pseudo-terminal: refresh, choose, search, stop, connect, and the dongle's
// IDLE.  With TESSARA_SHOT_DIR set (the run under a private X server), the
// main window is saved as main_window_searched.png and
// main_window_connected.png in that folder.

#include "home_presenter_fixture.h"

#include "dongle_simulator.h"

#include "common/serial/serial_port_list.h"
#include "presenters/main_presenter.h"
#include "widgets/search_blue_table.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace tessara::test {
namespace {

class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        lay_out_quick_command_files(root);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSARA_SOURCE_DEPENDENCES "/logo.ico"),
                                QDir(root.root()).filePath("dependences/logo.ico")));
        sim.install_default_rules();
        sim.on(">GET_CONN_INFO", {"NO CONNECTION"});
        sim.start();
        SerialPortList::set_extra_ports({sim.port_path()});
    }
    void TearDown() override
    {
        shell.reset();
        SerialPortList::set_extra_ports({});
        sim.stop();
    }
    QString console() const { return shell->main_window()->get_interaction_textedit()->toPlainText(); }
    bool received_in_order(const QList<QByteArray>& commands) const
    {
        qsizetype at = 0;
        const QList<QByteArray> got = sim.received_bytes();
        for (const QByteArray& command : commands) {
            at = got.indexOf(command, at);
            if (at < 0) {
                return false;
            }
            ++at;
        }
        return true;
    }
    void save_picture(const QString& name)
    {
        const QString folder = qEnvironmentVariable("TESSARA_SHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        QApplication::processEvents();
        EXPECT_TRUE(shell->main_window()->grab().save(QDir(folder).filePath(name))) << name.toStdString();
    }

    SimProgramRoot root;
    sim::DongleSimulator sim{sim::DongleKind::Zolten};
    std::unique_ptr<MainPresenter> shell;
};

TEST_F(MainWindowEndToEnd, RefreshChooseSearchConnectAndIdle)
{
    singleton<Message>().clear();
    shell = std::make_unique<MainPresenter>();
    shell->show();
    HomeView* v = shell->main_window();
    QList<bool> enabled_while_busy;
    QObject context;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, &context,
                     [&](bool running) { enabled_while_busy << (running ? v->isEnabled() : true); });

    // 1. "Refresh" lists the simulator's label.
    const QString label = QStringLiteral("Zolten@ZT2024000117");
    QTest::mouseClick(v->get_sn_refresh_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(v->get_sn_select_cb()->findText(label) > 0, 30000);
    QTRY_VERIFY(v->isEnabled());

    // 2. Choosing it opens the port and fills the five profile fields while
    // the window is disabled.
    enabled_while_busy.clear();
    v->get_sn_select_cb()->setCurrentIndex(v->get_sn_select_cb()->findText(label));
    QTRY_VERIFY(console().contains("Equipment Connected!"));
    QTRY_VERIFY_WITH_TIMEOUT(v->get_spp_ch_lineedit()->text() != "" && v->isEnabled(), 30000);
    EXPECT_EQ(v->get_a2dp_lineedit()->text(), "AAC A2DP");
    EXPECT_EQ(v->get_hfp_lineedit()->text(), "CVSD 8K");
    EXPECT_EQ(v->get_sample_rate_lineedit()->text(), "48000");
    EXPECT_EQ(v->get_avrcp_lineedit()->text(), "1.6");
    EXPECT_NE(v->get_spp_ch_lineedit()->text(), "ERROR");
    EXPECT_TRUE(enabled_while_busy.contains(false));
    EXPECT_FALSE(shell->home_presenter()->has_current_blue());

    // 3. "Search" on: rows and "Found device: " lines.
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY(sim.wait_for_command(">SEARCH=5\r\n", 0));
    QTRY_VERIFY_WITH_TIMEOUT(v->get_search_blue_table()->rowCount() == 2, 10000);
    QTRY_VERIFY(console().contains("Found device: A1B2C3D4E5F6, Name: Bench Headset"));
    QTRY_VERIFY(console().contains("Found device: 112233445566, Name: Desk Speaker"));
    save_picture("main_window_searched.png");

    // 4. "Search" off: the simulator sees the stop.
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    EXPECT_TRUE(sim.wait_for_command(">SEARCH STOP\r\n", 5000));
    EXPECT_FALSE(v->get_search_blue_btn()->isChecked());

    // 5. A row selected, "Connect": the connect and the A2DP open, in order.
    sim.clear_received();
    v->get_search_blue_table()->selectRow(0);
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_TRUE(sim.wait_for_command(">OPEN A2DP\r\n", 5000));
    EXPECT_TRUE(received_in_order({">CONN=A1B2C3D4E5F6\r\n", ">OPEN A2DP\r\n"}));
    EXPECT_TRUE(v->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_EQ(v->get_name_lineedit()->text(), "Bench Headset");
    EXPECT_EQ(v->get_address_lineedit()->text(), "A1B2C3D4E5F6");
    EXPECT_TRUE(v->get_connect_blue_btn()->isChecked());
    save_picture("main_window_connected.png");

    // 6. "IDLE" from the dongle ends the connection.
    sim.inject_line("IDLE");
    QTRY_VERIFY(!v->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());
    EXPECT_FALSE(shell->home_presenter()->has_current_blue());
}

}  // namespace
}  // namespace tessara::test
