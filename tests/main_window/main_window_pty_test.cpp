// The whole main road through the real shell and the program's own serial
// pipeline, at its real timing, against the dongle simulator on a
// pseudo-terminal: refresh, choose, search, stop, connect, and the dongle's
// IDLE.  With TESSARA_SHOT_DIR set (the run under a private X server), the
// main window is saved as main_window_searched.png and
// main_window_connected.png in that folder.

#include "checkout_paths.h"
#include "home_presenter_fixture.h"

#include "dongle_simulator.h"
#include "modal_helper.h"

#include "common/serial/serial_port_list.h"
#include "components/search_blue_table/search_blue_table.h"
#include "presenters/main_presenter.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace tessara::test {
namespace {

class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        lay_out_quick_command_files(root);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "logo.ico")),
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

// The dongle unplugged mid-search: the window says so with the port's name
// (a picture of it as main_window_dongle_lost.png with TESSARA_SHOT_DIR) and
// is back to "unconnected"; the search's stop never reaches the dongle
// plugged in again, which "Refresh" and a choice connect as the first time.
TEST_F(MainWindowEndToEnd, AnUnplugMidSearchIsToldAndTheReplugChosenAgainGetsNoStaleCommand)
{
    singleton<Message>().clear();
    LogCapture log;
    shell = std::make_unique<MainPresenter>();
    shell->show();
    HomeView* v = shell->main_window();
    const QString label = QStringLiteral("Zolten@ZT2024000117");
    const auto refresh_and_choose = [&] {
        // With an interface object, the refill's empty text asks for the
        // connected device on the closed port: chosen once that has ended,
        // so its query never lands on the new connection.
        const bool asks = shell->home_presenter()->get_api() != nullptr;
        const qsizetype asked = log.matching(QStringLiteral("No equipment connected")).size();
        QTest::mouseClick(v->get_sn_refresh_btn(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(v->get_sn_select_cb()->findText(label) > 0, 30000);
        QTRY_VERIFY(v->isEnabled());
        QTRY_VERIFY(!asks || log.matching(QStringLiteral("No equipment connected")).size() > asked);
        v->get_spp_ch_lineedit()->clear();
        v->get_sn_select_cb()->setCurrentIndex(v->get_sn_select_cb()->findText(label));
        QTRY_VERIFY_WITH_TIMEOUT(v->get_spp_ch_lineedit()->text() != "" && v->isEnabled(), 30000);
    };
    refresh_and_choose();
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(v->get_search_blue_table()->rowCount() == 2, 10000);

    tessara::testing::ModalHelper modal;
    const QString folder = qEnvironmentVariable("TESSARA_SHOT_DIR");
    modal.arm([folder](QWidget* box) {
        // Seen a moment after it appeared, on the screen with the window.
        QTimer::singleShot(folder.isEmpty() ? 0 : 500, box, [box, folder] {
            if (!folder.isEmpty()) {
                const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
                EXPECT_TRUE(screen.save(QDir(folder).filePath("main_window_dongle_lost.png")));
            }
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
    });
    sim.unplug();
    ASSERT_TRUE(modal.wait_answered(1, 10000));
    const auto& box = modal.seen().at(0);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains(sim.port_path())) << box.text.toStdString();
    EXPECT_EQ(v->get_sn_select_cb()->currentText(), "unconnected");
    EXPECT_FALSE(v->get_search_blue_btn()->isChecked());
    EXPECT_EQ(v->get_search_blue_btn()->text(), "Search");
    EXPECT_FALSE(v->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_FALSE(shell->home_presenter()->has_current_blue());
    EXPECT_TRUE(console().contains("Stopping search..."));
    QTRY_VERIFY(log.contains(QStringLiteral("已丢失,命令丢弃: '>SEARCH STOP'")));
    // A console line now asks for a port, as the combo says.
    v->get_interaction_lineedit()->setText(QStringLiteral("STATUS"));
    QTest::mouseClick(v->get_interaction_send_btn(), Qt::LeftButton);
    QTRY_VERIFY(console().contains("Please connect to the equipment first!"));

    // Plugged in again, "Refresh" and the choice: the first command the
    // dongle receives is the choice's own query.
    sim.replug();
    sim.clear_received();
    refresh_and_choose();
    const QList<QByteArray> received = sim.received_bytes();
    const qsizetype first = received.indexOf(">GET_CONN_INFO\r\n");
    ASSERT_GE(first, 0);
    for (qsizetype i = 0; i < first; ++i) {
        EXPECT_TRUE(received[i].startsWith(">SYS_INFO_GET") || received[i].startsWith(">SN_INFO_GET"))
            << "before the choice's query: " << received[i].toStdString();
    }
    EXPECT_FALSE(received.contains(">SEARCH STOP\r\n"));
    EXPECT_EQ(v->get_a2dp_lineedit()->text(), "AAC A2DP")
        << log.matching(QStringLiteral("A2DP")).join('\n').toStdString();
}

}  // namespace
}  // namespace tessara::test
