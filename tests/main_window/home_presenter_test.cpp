// The main window presenter over a scripted dongle: construction, the choice
// of a dongle, the tab guard, searches, connections and the console lines.

#include "home_presenter_fixture.h"

#include "dongle_simulator.h"
#include "modal_helper.h"

#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

namespace tessara::test {
namespace {

using tessara::testing::ModalHelper;

// SppConnectOnBothTabsAndOffSendsNothing cuts exactly twelve characters back out of the command it
// expects, so another address here must also have twelve.
const QString kAddress = QStringLiteral("A1B2C3D4E5F6");

// Adds to the shared fixture the means to read what reached the dongle and the console, and to put
// one selected device in either result table. The buttons act on the selected row, so most
// connection tests begin with one of the select helpers.
class HomePresenterFlow : public HomePresenterTest {
protected:
    // Converts the dongle's record afresh on each call, so a list a test has kept does not grow
    // with later writes. Entries keep their line end, and QStringList::contains() compares whole
    // entries: ">RST\r\n" is found where ">RST" alone is not.
    QStringList written() const
    {
        QStringList out;
        for (const QByteArray& bytes : dongle.written()) {
            out << QString::fromUtf8(bytes);
        }
        return out;
    }
    /// Waits until `command` has been written.
    void expect_written(const QString& command) { QTRY_VERIFY_WITH_TIMEOUT(written().contains(command), 5000); }
    // Reads the plain text, so tags the console had taken for markup would be missing here.
    // ReceivedMarkupIsShownLiterallyAndSystemLinesToo depends on that.
    QString console() const { return view()->get_interaction_textedit()->toPlainText(); }
    /// One classic row, selected.
    void select_classic_row(const QString& address = kAddress, const QString& name = QStringLiteral("Buds"))
    {
        // Filling comes before selecting, because set_blue() replaces the rows, the "Enter
        // Address" row included; the new device is then row 0.
        view()->get_search_blue_table()->set_blue({BlueVO(address, -50, name, QStringLiteral("240404"))});
        view()->get_search_blue_table()->selectRow(0);
    }
    void select_le_row(const QString& address = kAddress, const QString& name = QStringLiteral("LE Buds"))
    {
        // LE devices have a value type and a table of their own, so this leaves the classic
        // table's rows as they are.
        view()->get_search_le_blue_table()->set_blue({LEBlueVO(address, -60, name, QStringLiteral("0x1"))});
        view()->get_search_le_blue_table()->selectRow(0);
    }
    // Sends a press and a release through the widget's event handling, so a disabled button
    // ignores it as it would for a user. Tests therefore wait until the window is enabled again
    // before the next click.
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(HomePresenterFlow, StartsWithOnlyUnconnectedAndTheStartLine)
{
    QComboBox* combo = view()->get_sn_select_cb();
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), HomeView::DefaultSNSelectCBValue);
    EXPECT_FALSE(presenter->has_current_blue());
    EXPECT_EQ(presenter->blue_mode(), "classic");
    EXPECT_EQ(presenter->get_current_equipment_version(), "");
    EXPECT_FALSE(presenter->is_equipment_connected());
    // The interface object first appears with the choice of a dongle. Going back to "unconnected"
    // later closes the port but keeps the object, which
    // EncToolNeedsAnInterfaceObjectAndKeepsTheNewest shows.
    EXPECT_FALSE(presenter->get_api());
    EXPECT_TRUE(console().contains("System: System Start, Waiting for command")) << console().toStdString();
    EXPECT_GT(view()->get_quick_cmd_table()->rowCount(), 0);
    // No probe at start.
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(HomePresenterFlow, AConnectedDongleFillsTheTableAndTheProfilesWhileTheWindowIsBusy)
{
    // Replies are scripted before choose_dongle(), because the choice itself starts the refresh,
    // whose first command is ">GET_CONN_INFO".
    dongle.on(">GET_CONN_INFO", {"DEVICE=" + kAddress + " NAME=Studio Buds"});
    script_profiles(dongle);
    QList<bool> enabled_while_busy;
    // Declared after the list, so it is destroyed before it and takes the connection along. The
    // signal bus outlives the test and would otherwise go on calling a lambda whose references are
    // gone.
    QObject context;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, &context,
                     [&](bool running) {
                         // Notes the window's state only when a busy period starts. There may be
                         // several such starts, so the check further down asks for one entry that
                         // is false rather than for a fixed list.
                         if (running) enabled_while_busy << view()->isEnabled();
                     });
    choose_dongle();

    EXPECT_EQ(presenter->get_current_equipment_version(), "Zolten");
    EXPECT_TRUE(presenter->is_equipment_connected());
    EXPECT_TRUE(console().contains("Equipment Connected!"));
    EXPECT_EQ(written().value(0), ">GET_CONN_INFO\r\n");
    SearchBlueTable* table = view()->get_search_blue_table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(table, 0, DeviceSearchTable::address_column), kAddress);
    // The reply carries an address and a name but no signal strength; the row shows -1 in its
    // place.
    EXPECT_EQ(cell(table, 0, DeviceSearchTable::rssi_column), "-1");
    // A current device does not imply a selected row: the refresh sets the one without the other,
    // and the connect buttons look at the selection.
    EXPECT_TRUE(table->selectedItems().isEmpty());
    // The classic row is the current device; the LE table keeps its row.
    ASSERT_TRUE(presenter->has_current_blue());
    EXPECT_EQ(presenter->current_blue_address(), kAddress);
    EXPECT_EQ(presenter->current_blue_name(), "Studio Buds");
    EXPECT_EQ(cell(view()->get_search_le_blue_table(), 0, DeviceSearchTable::address_column), "Enter Address");
    // A device the dongle reports by itself neither turns "Connect" on nor enables the control
    // dock; in ConnectGuardsBothDirectionsAndDisconnectNeedsASelectedRow a click does both.
    EXPECT_FALSE(view()->get_connect_blue_btn()->isChecked());
    EXPECT_FALSE(view()->get_a2dp_hfp_control_dock()->isEnabled());

    EXPECT_EQ(view()->get_a2dp_lineedit()->text(), "A2DP=SBC");
    EXPECT_EQ(view()->get_hfp_lineedit()->text(), "CVSD");
    EXPECT_EQ(view()->get_sample_rate_lineedit()->text(), "48000");
    EXPECT_EQ(view()->get_avrcp_lineedit()->text(), "1.6");
    EXPECT_EQ(view()->get_spp_ch_lineedit()->text(), "3");
    // Busy from the refresh's start to its end: the window was disabled.
    EXPECT_EQ(bus.with("normal-running:").last(), "false");
    EXPECT_TRUE(enabled_while_busy.contains(false));
    EXPECT_TRUE(view()->isEnabled());
}

TEST_F(HomePresenterFlow, OnTheLETabTheConnectedDeviceGoesToTheLETable)
{
    dongle.on(">GET_CONN_INFO", {"DEVICE=" + kAddress + " NAME=LE Buds"});
    // Switched before the dongle is chosen: the refresh picks its table by the tab shown at that
    // time, and with a current device the tab guard would refuse the switch and open a box.
    view()->get_blue_connect_tab()->setCurrentIndex(1);
    choose_dongle();
    ASSERT_TRUE(presenter->has_current_blue());
    EXPECT_EQ(presenter->current_blue_name(), "LE Buds");
    EXPECT_EQ(view()->get_search_le_blue_table()->rowCount(), 1);
    EXPECT_EQ(cell(view()->get_search_le_blue_table(), 0, DeviceSearchTable::address_column), kAddress);
    EXPECT_EQ(cell(view()->get_search_le_blue_table(), 0, DeviceSearchTable::rssi_column), "-1");
    // The classic table keeps its row.
    EXPECT_EQ(cell(view()->get_search_blue_table(), 0, DeviceSearchTable::address_column), "Enter Address");
}

TEST_F(HomePresenterFlow, AProbeFindingNothingKeepsTheComboAndTheOpenPort)
{
    choose_dongle();
    // With no ports to probe, the refresh ends with nothing found. The list and the open port must
    // survive that, unlike after a probe that finds dongles, which rebuilds the list and closes
    // the port.
    presenter->model()->set_port_lister([] { return QList<SerialPortInfo>{}; });
    click(view()->get_sn_refresh_btn());
    ASSERT_TRUE(log.wait_for("No SN found, please check the connection."));
    QComboBox* combo = view()->get_sn_select_cb();
    // Two entries: "unconnected" and the dongle chosen at the start.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), kLabel);
    EXPECT_TRUE(presenter->get_api()->is_open());
    // The dongle found before can still be chosen.
    combo->setCurrentText(HomeView::DefaultSNSelectCBValue);
    EXPECT_FALSE(presenter->get_api()->is_open());
    combo->setCurrentText(kLabel);
    EXPECT_TRUE(presenter->get_api()->is_open());
    settle(*presenter);
}

// "Refresh" with a dongle open: its port is left unprobed (the program
// holds it), and the dongle stays in the list the refresh builds.
TEST_F(HomePresenterFlow, ARefreshWithTheDongleOpenKeepsItInTheList)
{
    // The port lister below keeps a reference to this local object, so no refresh may still be
    // probing when the test body ends.
    sim::DongleSimulator sim(sim::DongleKind::Zolten);
    sim.install_default_rules();
    sim.start();
    presenter->model()->set_port_lister([&sim] {
        return QList<SerialPortInfo>{{sim.port_path(), {}, QStringLiteral("Extra serial port"), sim.port_path()}};
    });
    const QString label = QStringLiteral("Zolten@ZT2024000117");
    QComboBox* combo = view()->get_sn_select_cb();
    // Clicks "Refresh" and waits for the given condition and for the end of the busy state.
    // Without the second part the next click could meet a window that is still disabled and be
    // lost.
    const auto refresh_until = [&](const std::function<bool()>& done) {
        click(view()->get_sn_refresh_btn());
        QTRY_VERIFY_WITH_TIMEOUT(done() && bus.with("normal-running:").last() == "false" && view()->isEnabled(), 10000);
    };
    refresh_until([&] { return combo->findText(label) > 0; });
    // Index 0 is "unconnected", so the only dongle found has index 1.
    ASSERT_EQ(combo->findText(label), 1);
    // Chosen: the scripted pipeline opens it by the simulator's name.
    combo->setCurrentIndex(1);
    ASSERT_TRUE(presenter->get_api()->is_open());
    // The channel field is empty until the refresh that follows the choice fills it. Its text
    // therefore shows that this refresh has run, while the last "false" alone could still be the
    // probe's.
    QTRY_VERIFY_WITH_TIMEOUT(view()->isEnabled() && bus.with("normal-running:").last() == "false" &&
                                 !view()->get_spp_ch_lineedit()->text().isEmpty(),
                             10000);
    // Drops what the probe and the first choice sent, so that an empty record further down speaks
    // for the second refresh alone.
    sim.clear_received();

    const QString none_found = QStringLiteral("No SN found, please check the connection.");
    // The last busy signal is already "false" before this click, so the condition itself must show
    // that the refresh took place. Either outcome ends the wait, and the checks below then tell
    // which one it was.
    refresh_until([&] { return combo->currentText() != label || log.contains(none_found); });
    EXPECT_TRUE(sim.received().empty()) << "the open port is not probed";
    EXPECT_FALSE(log.contains(none_found));
    // "unconnected" and the label once: keeping the open dongle must not list it twice.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), label);
    // As after every probe that found a dongle: none chosen, the port closed.
    EXPECT_EQ(combo->currentText(), HomeView::DefaultSNSelectCBValue);
    EXPECT_FALSE(presenter->get_api()->is_open());
    // Emptied so that the wait at the end cannot be satisfied by the text the first choice left
    // there.
    view()->get_spp_ch_lineedit()->clear();
    combo->setCurrentIndex(1);
    EXPECT_TRUE(presenter->get_api()->is_open());
    // The choice's refresh ends before the window goes.
    QTRY_VERIFY_WITH_TIMEOUT(view()->isEnabled() && bus.with("normal-running:").last() == "false" &&
                                 !view()->get_spp_ch_lineedit()->text().isEmpty(),
                             10000);
}

TEST_F(HomePresenterFlow, AProbeFindingTwoSelectsUnconnectedAndClosesThePort)
{
    dongle.on(">GET_CONN_INFO", {"DEVICE=" + kAddress + " NAME=Buds"});
    choose_dongle();
    ASSERT_TRUE(presenter->has_current_blue());
    // Found in this order.
    probe_dongles(*presenter, probed, {"Zolten@A1", "Zirel@B2"}, 200);
    QComboBox* combo = view()->get_sn_select_cb();
    // "unconnected" comes first, then the two dongles; the one chosen before was not found again
    // and is gone.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), "Zolten@A1");
    EXPECT_EQ(combo->itemText(2), "Zirel@B2");
    EXPECT_EQ(combo->currentText(), HomeView::DefaultSNSelectCBValue);
    EXPECT_FALSE(presenter->get_api()->is_open());
    EXPECT_TRUE(console().contains("Port Closed!"));
    // The current device stays.
    EXPECT_TRUE(presenter->has_current_blue());
    // The two states are separate: this one follows the port, while the current device outlives
    // the closing of the port.
    EXPECT_FALSE(presenter->is_equipment_connected());
}

TEST_F(HomePresenterFlow, PlayButtonFollowsTheLowerCasedModelWord)
{
    // Case does not matter, since "ZUVREL@3" turns the button off just as "Zuvrel@1" does.
    // Beginning with that word is not enough, though: "Zuvrel-Zirel@7" leaves the button on.
    const struct {
        QString label;
        bool enabled;
    } cases[] = {
        {"Zuvrel@1", false}, {"Zirel@2", true},  {"ZUVREL@3", false},      {"Zolten@4", true},
        {"zuvrel@5", false}, {"Zandor@6", true}, {"Zuvrel-Zirel@7", true},
    };
    QStringList labels;
    for (const auto& c : cases) {
        labels << c.label;
    }
    // One probe puts the whole set of labels into the combo, and the loop then only chooses among
    // them.
    probe_dongles(*presenter, probed, labels);
    for (const auto& c : cases) {
        // setCurrentText() on a combo that is not editable ignores a text it does not hold. A
        // missing label would leave the previous dongle chosen and the check would be made on the
        // wrong one.
        ASSERT_GE(view()->get_sn_select_cb()->findText(c.label), 0) << c.label.toStdString();
        view()->get_sn_select_cb()->setCurrentText(c.label);
        // The dock around it is disabled while no device is connected.
        EXPECT_EQ(!view()->get_play_device_btn()->testAttribute(Qt::WA_ForceDisabled), c.enabled)
            << c.label.toStdString();
        // Each choice starts a refresh, which has to end before the next choice.
        settle(*presenter);
    }
}

TEST_F(HomePresenterFlow, TabGuardsRefuseInTheirOrderAndRevertAfterTheBox)
{
    choose_dongle_quietly();
    HomeView* v = view();
    QTabWidget* tab = v->get_blue_connect_tab();
    // Turns a button on or off with its signals blocked, so it counts as searching without a
    // search being started or a command being sent.
    const auto checked_quietly = [](ToggleButton* button, bool on) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    };
    // The first case has both a device and a running search and expects the message about the
    // device, which fixes the order of the guards. The others have one search button on and no
    // device.
    const struct {
        const char* name;
        int start_tab;
        bool device;
        ToggleButton* search;
        QString text;
    } cases[] = {
        {"device set, searching too", 0, true, v->get_quick_search_blue_btn(),
         "There is currently a Bluetooth device connected. Please disconnect before switching modes."},
        {"classic quick search", 0, false, v->get_quick_search_blue_btn(),
         "Please stop searching for Bluetooth devices before switching to LE mode."},
        {"classic search", 0, false, v->get_search_blue_btn(),
         "Please stop searching for Bluetooth devices before switching to LE mode."},
        {"LE search", 1, false, v->get_search_le_blue_btn(),
         "Please stop searching for LE Bluetooth devices before switching to classic mode."},
        {"LE quick search", 1, false, v->get_quick_search_le_blue_btn(),
         "Please stop searching for LE Bluetooth devices before switching to classic mode."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Blocked, so that moving to the case's start tab does not run the guard that is under
            // test.
            const QSignalBlocker blocker(tab);
            tab->setCurrentIndex(c.start_tab);
        }
        clear_current_device();
        if (c.device) {
            set_current_device(BlueVO(kAddress, -1, "Buds", ""));
        }
        checked_quietly(c.search, true);
        // Read here instead of written as a fixed text, because the blocked move to the start tab
        // bypasses the renaming and the caption need not match the tab.
        const QString radio_text = v->get_a2dp_radio_btn()->text();
        ModalHelper modal;
        int index_while_box_open = -1;
        modal.arm([&](QWidget* box) {
            // Read before OK is pressed: while the box is open the tab widget already shows the
            // page that is about to be refused.
            index_while_box_open = tab->currentIndex();
            tessara::testing::modal::press(QMessageBox::Ok)(box);
        });
        // Returns only once the box has been closed, so the helper has to be armed before it. 1 -
        // start_tab is the other page: 0 gives 1, and 1 gives 0.
        tab->setCurrentIndex(1 - c.start_tab);
        // Exactly one box: going back to the start tab is a tab change as well and must not set
        // off the guard again.
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen().at(0).title, "Warning");
        EXPECT_EQ(modal.seen().at(0).text, c.text);
        // Reverted only once the box had closed.
        EXPECT_EQ(index_while_box_open, 1 - c.start_tab);
        EXPECT_EQ(tab->currentIndex(), c.start_tab);
        EXPECT_EQ(v->get_a2dp_radio_btn()->text(), radio_text);
        checked_quietly(c.search, false);
    }
}

TEST_F(HomePresenterFlow, AllowedTabSwitchesRenameTheRadioButtonsAndTheDock)
{
    HomeView* v = view();
    QTabWidget* tab = v->get_blue_connect_tab();
    // The second round starts from the names the first one restored, so a renaming that worked
    // only once would fail here.
    for (int round = 0; round < 2; ++round) {
        tab->setCurrentIndex(1);
        EXPECT_EQ(v->get_a2dp_radio_btn()->text(), "LEA");
        EXPECT_EQ(v->get_hfp_radio_btn()->text(), "LEV");
        EXPECT_EQ(v->get_a2dp_hfp_control_dock()->windowTitle(), "2.LEA&&LEV Control");
        EXPECT_EQ(presenter->blue_mode(), "le");
        tab->setCurrentIndex(0);
        EXPECT_EQ(v->get_a2dp_radio_btn()->text(), "A2DP");
        EXPECT_EQ(v->get_hfp_radio_btn()->text(), "HFP");
        EXPECT_EQ(v->get_a2dp_hfp_control_dock()->windowTitle(), "2.A2DP&&HFP Control");
        EXPECT_EQ(presenter->blue_mode(), "classic");
    }
}

TEST_F(HomePresenterFlow, SearchWithoutADongleShowsTheErrorAndTurnsOff)
{
    // The LE buttons are on the page that is not shown. The click goes straight to the widget, so
    // no switch of tabs is needed.
    for (ToggleButton* button : {view()->get_search_blue_btn(), view()->get_quick_search_blue_btn(),
                                 view()->get_search_le_blue_btn(), view()->get_quick_search_le_blue_btn()}) {
        ModalHelper modal;
        modal.arm();
        click(button);
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen().at(0).title, "Error");
        EXPECT_EQ(modal.seen().at(0).text, "Please select a COM port first.");
        EXPECT_FALSE(button->isChecked());
        // The click had toggled the button on, so its caption has to return together with its
        // state.
        EXPECT_EQ(button->text(), button->uncheck_text());
    }
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(HomePresenterFlow, QuickThenNormalSearchStopsTheQuickOneFirst)
{
    choose_dongle();
    // Removes the commands of the refresh that choose_dongle() ran; the order checked below then
    // concerns the searches only.
    dongle.clear_written();
    click(view()->get_quick_search_blue_btn());
    expect_written(">SCAN_RSSI\r\n");
    click(view()->get_search_blue_btn());
    expect_written(">SEARCH=5\r\n");
    QTRY_VERIFY(console().contains("Stopping search..."));
    // One snapshot serves both position checks, so they compare places in the same list.
    const QStringList sent = written();
    EXPECT_LT(sent.indexOf(">SCAN_RSSI_STOP\r\n"), sent.indexOf(">SEARCH=5\r\n"));
    // indexOf() gives -1 for a missing entry, and -1 would pass the comparison above; this check
    // makes sure the stop was really sent.
    EXPECT_GE(sent.indexOf(">SCAN_RSSI_STOP\r\n"), 0);
    EXPECT_FALSE(view()->get_quick_search_blue_btn()->isChecked());
    EXPECT_EQ(view()->get_quick_search_blue_btn()->text(), view()->get_quick_search_blue_btn()->uncheck_text());
    EXPECT_TRUE(view()->get_search_blue_btn()->isChecked());
    // A second click on a running search stops it, with ">SEARCH STOP" where the quick search uses
    // ">SCAN_RSSI_STOP".
    click(view()->get_search_blue_btn());
    expect_written(">SEARCH STOP\r\n");
}

TEST_F(HomePresenterFlow, FoundDevicesFillTheirTables)
{
    // As the search workers report them.
    HomeModel* model = presenter->model();
    emit model->blue_found_signal({BlueVO(kAddress, -40, "One", "240404"), BlueVO("0011223344AA", -70, "Two", "")});
    EXPECT_EQ(view()->get_search_blue_table()->rowCount(), 2);
    // An empty result leaves the rows already shown in place instead of clearing the table.
    emit model->blue_found_signal({});
    EXPECT_EQ(view()->get_search_blue_table()->rowCount(), 2);
    emit model->le_blue_found_signal({LEBlueVO(kAddress, -40, "LE", "0x1")});
    EXPECT_EQ(view()->get_search_le_blue_table()->rowCount(), 1);
}

TEST_F(HomePresenterFlow, ConnectGuardsBothDirectionsAndDisconnectNeedsASelectedRow)
{
    choose_dongle();
    dongle.clear_written();
    ToggleButton* connect = view()->get_connect_blue_btn();
    // No row selected: stays off.
    click(connect);
    EXPECT_FALSE(connect->isChecked());

    select_classic_row();
    click(connect);
    EXPECT_TRUE(connect->isChecked());
    EXPECT_EQ(connect->text(), "Disconnect");
    // This is the second of the two commands, so once it is there the order of both can be checked
    // without a further wait.
    expect_written(">OPEN A2DP\r\n");
    EXPECT_EQ(written().mid(0, 2), (QStringList{">CONN=" + kAddress + "\r\n", ">OPEN A2DP\r\n"}));
    EXPECT_TRUE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_TRUE(view()->get_a2dp_stream_checkbox()->isEnabled());
    EXPECT_TRUE(view()->get_hfp_wideband_checkbox()->isEnabled());
    EXPECT_EQ(view()->get_name_lineedit()->text(), "Buds");
    EXPECT_EQ(view()->get_address_lineedit()->text(), kAddress);
    EXPECT_TRUE(presenter->is_blue_connected());

    // The selection lost: "Disconnect" only turns the button off.
    view()->get_search_blue_table()->clearSelection();
    dongle.clear_written();
    click(connect);
    EXPECT_FALSE(connect->isChecked());
    EXPECT_TRUE(presenter->has_current_blue());
    EXPECT_TRUE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    // A command still on its way would be missed, so the dongle has to be idle before the record
    // can show that nothing was sent.
    ASSERT_TRUE(dongle.wait_until_idle());
    EXPECT_FALSE(written().contains(">DISC\r\n"));
}

TEST_F(HomePresenterFlow, DisconnectWithARowSelectedEndsTheLink)
{
    choose_dongle();
    select_classic_row();
    ToggleButton* connect = view()->get_connect_blue_btn();
    click(connect);
    // Moves the choice away from A2DP; otherwise the return to A2DP on disconnect could not be
    // told from a button that was left alone.
    view()->get_hfp_radio_btn()->setChecked(true);
    dongle.clear_written();
    click(connect);
    expect_written(">DISC\r\n");
    EXPECT_FALSE(connect->isChecked());
    EXPECT_FALSE(presenter->has_current_blue());
    EXPECT_TRUE(view()->get_a2dp_radio_btn()->isChecked());
    EXPECT_FALSE(view()->get_hfp_radio_btn()->isChecked());
    EXPECT_FALSE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_FALSE(view()->get_a2dp_stream_checkbox()->isEnabled());
    EXPECT_FALSE(view()->get_hfp_wideband_checkbox()->isEnabled());
    EXPECT_FALSE(view()->get_a2dp_widget()->isEnabled());
}

TEST_F(HomePresenterFlow, OnlyAnExactIdleLineEndsTheConnection)
{
    choose_dongle();
    select_classic_row();
    click(view()->get_connect_blue_btn());
    ASSERT_TRUE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    // Contains the word IDLE but is not equal to it, so it must count as an ordinary line.
    dongle.inject_line("STATE IDLE NOW");
    QTRY_VERIFY(console().contains("STATE IDLE NOW"));
    EXPECT_TRUE(view()->get_connect_blue_btn()->isChecked());
    EXPECT_TRUE(presenter->has_current_blue());

    // Emptied before the exact line arrives, so that the last check covers what the program does
    // in answer to it.
    dongle.clear_written();
    dongle.inject_line("IDLE");
    QTRY_VERIFY(!view()->get_connect_blue_btn()->isChecked());
    EXPECT_FALSE(presenter->has_current_blue());
    EXPECT_FALSE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_EQ(view()->get_connect_blue_btn()->text(), view()->get_connect_blue_btn()->uncheck_text());
    // No command goes out for it.
    ASSERT_TRUE(dongle.wait_until_idle());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(HomePresenterFlow, SppConnectOnBothTabsAndOffSendsNothing)
{
    choose_dongle();
    const struct {
        int tab;
        QString command;
    } cases[] = {{0, ">SPP_CONN=" + kAddress + "\r\n"}, {1, ">SPP_CONN=0011223344AA\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // The switch to the LE page passes the tab guard only because the first round ended
        // without a current device. The assertion below stops the case if the page has not
        // changed.
        view()->get_blue_connect_tab()->setCurrentIndex(c.tab);
        ASSERT_EQ(view()->get_blue_connect_tab()->currentIndex(), c.tab);
        ToggleButton* spp = c.tab == 0 ? view()->get_spp_connect_blue_btn() : view()->get_spp_connect_le_blue_btn();
        c.tab == 0 ? select_classic_row() : select_le_row("0011223344AA");
        dongle.clear_written();
        click(spp);
        expect_written(c.command);
        EXPECT_TRUE(spp->isChecked());
        EXPECT_TRUE(presenter->has_current_blue());
        // ">SPP_CONN=" is ten characters long, so the address starts at index 10; taking twelve
        // leaves the line end out.
        EXPECT_EQ(view()->get_address_lineedit()->text(), c.command.mid(10, 12));
        // An SPP connection leaves the control dock disabled, unlike one made with "Connect".
        EXPECT_FALSE(view()->get_a2dp_hfp_control_dock()->isEnabled());
        dongle.clear_written();
        click(spp);
        EXPECT_FALSE(spp->isChecked());
        EXPECT_FALSE(presenter->has_current_blue());
        ASSERT_TRUE(dongle.wait_until_idle());
        EXPECT_TRUE(written().isEmpty());
    }
}

TEST_F(HomePresenterFlow, ResetEmptiesOnlyItsOwnTableAndResetsTheDongle)
{
    // Without a dongle nothing happens.
    select_classic_row();
    click(view()->get_reset_connect_blue_btn());
    EXPECT_EQ(view()->get_search_blue_table()->rowCount(), 1);
    EXPECT_EQ(cell(view()->get_search_blue_table(), 0, DeviceSearchTable::address_column), kAddress);

    choose_dongle();
    select_classic_row();
    // Two rows, so that a reset of this table, which leaves one, can be told from a table that was
    // not touched.
    view()->get_search_le_blue_table()->set_blue(
        {LEBlueVO(kAddress, -60, "A", "0x1"), LEBlueVO("0011223344AA", -61, "B", "0x2")});
    dongle.clear_written();
    click(view()->get_reset_connect_blue_btn());
    expect_written(">RST\r\n");
    // An emptied table still has one row, as it had before, so the count alone proves nothing; the
    // "Enter Address" cell below does.
    EXPECT_EQ(view()->get_search_blue_table()->rowCount(), 1);
    EXPECT_EQ(cell(view()->get_search_blue_table(), 0, DeviceSearchTable::address_column), "Enter Address");
    EXPECT_EQ(view()->get_search_le_blue_table()->rowCount(), 2);

    dongle.clear_written();
    click(view()->get_reset_connect_le_blue_btn());
    expect_written(">RST\r\n");
    EXPECT_EQ(view()->get_search_le_blue_table()->rowCount(), 1);
}

TEST_F(HomePresenterFlow, TypedNormalCommandIsLoggedAndSentWithItsLineEnd)
{
    choose_dongle();
    dongle.clear_written();
    view()->get_interaction_lineedit()->setText("SYS_INFO_GET=?");
    QTest::keyClick(view()->get_interaction_lineedit(), Qt::Key_Return);
    // The typed text gets ">" in front and "\r\n" behind it.
    expect_written(">SYS_INFO_GET=?\r\n");
    EXPECT_TRUE(console().contains("Send: >SYS_INFO_GET=?")) << console().toStdString();
    // The send line keeps its text.
    EXPECT_EQ(view()->get_interaction_lineedit()->text(), "SYS_INFO_GET=?");

    // Blanks add nothing and send nothing.
    const QString before = console();
    dongle.clear_written();
    view()->get_interaction_lineedit()->setText("   ");
    // Goes through the button this time, where the first command was sent with Return.
    click(view()->get_interaction_send_btn());
    EXPECT_EQ(console(), before);
    ASSERT_TRUE(dongle.wait_until_idle());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(HomePresenterFlow, ATextOfSeveralLinesSendsOnlyTheNewest)
{
    choose_dongle();
    dongle.clear_written();
    // Typed in the Normal mode with the escape text between the two commands.
    ASSERT_EQ(view()->get_send_cmd_mode_btn()->get_current_mode(), DisplayModeEnum::Normal);
    // A raw string: the backslashes, the r and the n are ordinary characters here, as a user would
    // type them. The program splits the text at them into STATUS and BATT.
    view()->get_interaction_lineedit()->setText(R"(STATUS\r\nBATT)");
    QTest::keyClick(view()->get_interaction_lineedit(), Qt::Key_Return);
    expect_written(">BATT\r\n");
    ASSERT_TRUE(dongle.wait_until_idle());
    // The whole record is compared after the dongle has gone idle, which shows that STATUS was not
    // sent either before or after BATT.
    EXPECT_EQ(written(), QStringList{">BATT\r\n"});
    // Both lines are in the message log although only one went out. The list runs from the newest
    // back, so BATT, the second line, is at index 0.
    const auto recent = singleton<Message>().get_recent_messages(2, MsgInOrOutTypeEnum::Send);
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).original_msg(), "BATT");
    EXPECT_EQ(recent.at(1).original_msg(), "STATUS");
}

// Over a day of lines the console shows what the log holds, the newest 100,
// as a full refresh does; also after "Clear".
TEST_F(HomePresenterFlow, TheConsoleKeepsTheNewestHundredLines)
{
    QTextEdit* view_console = view()->get_interaction_textedit();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 1; i <= 250; ++i) {
            emit NormalWidgetSignalBus::instance().system_msg_signal(QStringLiteral("line %1 of %2").arg(i).arg(round));
        }
        // The console takes up new lines with a delay, so the last line is waited for before the
        // lines are counted.
        QTRY_VERIFY(console().contains(QStringLiteral("line 250 of %1").arg(round)));
        EXPECT_EQ(view_console->document()->blockCount(), 100);
        // Of 250 lines the newest 100 remain, so the first one shown is 250 - 100 + 1 = 151.
        EXPECT_TRUE(view_console->document()->firstBlock().text().contains(QStringLiteral("line 151 of %1").arg(round)))
            << view_console->document()->firstBlock().text().toStdString();
        // The second round then starts from an empty console, so a limit that worked only before
        // the first "Clear" would show.
        click(view()->get_interaction_textedit_clear_btn());
        EXPECT_TRUE(console().isEmpty());
    }
}

TEST_F(HomePresenterFlow, ReceivedMarkupIsShownLiterallyAndSystemLinesToo)
{
    choose_dongle();
    dongle.inject_line("<b>KEY</b> & <i>more</i>");
    // Had the console taken the line as markup, its plain text would hold KEY and more without
    // their tags.
    QTRY_VERIFY(console().contains("Received: <b>KEY</b> & <i>more</i>"));
    emit NormalWidgetSignalBus::instance().system_msg_signal("<u>note</u>");
    QTRY_VERIFY(console().contains("System: <u>note</u>"));
}

TEST_F(HomePresenterFlow, AFailedOpenShowsErrorFieldsAndNothingReachesTheNextDongle)
{
    {
        // The lock covers just this block and is released before choose_dongle(), which works on
        // the same wire.
        std::lock_guard lock(dongle.wire().mutex);
        // Only one open fails, so the second choose_dongle() further down succeeds.
        dongle.wire().fail_next_opens = 1;
    }
    choose_dongle();
    EXPECT_TRUE(console().contains("Equipment Connected Failed: ")) << console().toStdString();
    for (QLineEdit* field : {view()->get_a2dp_lineedit(), view()->get_hfp_lineedit(), view()->get_avrcp_lineedit(),
                             view()->get_sample_rate_lineedit()}) {
        EXPECT_EQ(field->text(), "Error") << field->objectName().toStdString();
    }
    // This field shows its error in capitals, unlike the four above, and is therefore checked
    // apart from them.
    EXPECT_EQ(view()->get_spp_ch_lineedit()->text(), "ERROR");
    EXPECT_TRUE(written().isEmpty());

    // The next dongle gets only what is asked of it.
    dongle.on(">GET_CONN_INFO", {"DEVICE=" + kAddress + " NAME=Buds"});
    script_profiles(dongle);
    choose_dongle(QStringLiteral("Zolten@SN0002"));
    // Any command left over from the failed open would stand in front of this one in the record.
    EXPECT_EQ(written().value(0), ">GET_CONN_INFO\r\n");
    EXPECT_EQ(view()->get_a2dp_lineedit()->text(), "A2DP=SBC");
}

TEST_F(HomePresenterFlow, EncToolNeedsAnInterfaceObjectAndKeepsTheNewest)
{
    view()->get_enc_tool_action()->trigger();
    QTRY_VERIFY(console().contains("Please select a COM port first."));
    EXPECT_EQ(presenter->enc_presenter(), nullptr);

    choose_dongle();
    // "unconnected" again: the interface object stays, so the tool opens.
    view()->get_sn_select_cb()->setCurrentText(HomeView::DefaultSNSelectCBValue);
    // What counts is that an interface object exists, not that its port is open: the port was
    // closed by the line above.
    view()->get_enc_tool_action()->trigger();
    ENCPresenter* first = presenter->enc_presenter();
    ASSERT_NE(first, nullptr);
    view()->get_enc_tool_action()->trigger();
    // Each trigger puts a new presenter in place of the one before. The earlier pointer serves for
    // this comparison only.
    EXPECT_NE(presenter->enc_presenter(), first);
}

}  // namespace
}  // namespace tessara::test
