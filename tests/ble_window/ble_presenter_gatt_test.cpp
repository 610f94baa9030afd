// The BLE tool's lower half over a scripted Zarvo dongle: link settings,
// the advertising buttons, the GATT client and server, the pending dialog
// confirmations, and tasks held past their time limit.

#include "ble_presenter_fixture.h"
#include "scripted_dongle.h"

#include "components/search_blue_table/search_ble_blue_table.h"
#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/write_gatt_vo.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/add_character_list_widget.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessara::test {
namespace {

namespace modal = tessara::testing::modal;

// The box text expected whenever an operation is refused because no port is open.
const QString kNoPort = QStringLiteral("Please select a COM port first.");
// Discovery replies as the dongle words them. The start and end handles of the first, 0x0001 and
// 0x0007, come back in the characteristic discovery command when that service is chosen.
const QString kServices[] = {
    QStringLiteral("Service UUID: 0x1800, Service UUID Type: 0x01, Service Start Handle: 0x0001, Service End Handle: "
                   "0x0007"),
    QStringLiteral("Service UUID: 0x180F, Service UUID Type: 0x01, Service Start Handle: 0x0008, Service End Handle: "
                   "0x000B"),
};

// Puts the presenter on a scripted dongle. A test registers a command and its reply lines with
// dongle.on(), works the widgets as a user would, and then compares the boxes, the widget states
// and the bytes the dongle was sent. An empty reply list stands for a dongle that does not answer.
// Boxes must be armed before the action that opens them, because they are modal and block until
// answered.
class GattTest : public PresenterRoot {
protected:
    void SetUp() override
    {
        PresenterRoot::SetUp();
        // The presenter gets the dongle's own pipeline, so its tasks and the scripted replies meet
        // there.
        make(&dongle.pipeline());
        v = presenter->view();
        // With the variable set, the text of a box is printed as it is seen. The flush keeps the
        // last one visible even when a test then hangs.
        if (qEnvironmentVariableIsSet("BLE_TEST_TRACE")) {
            modal_helper.set_observer([](const auto& seen) {
                std::printf("BOX %s\n", qPrintable(seen.text));
                std::fflush(stdout);
            });
        }
    }
    // Opens the port the way a user does, by choosing it in the list. The entry's label carries a
    // version while its data holds the bare port name.
    void connect_port()
    {
        QComboBox* box = v->get_sn_select_cb();
        box->addItem(dongle.port_name() + "@V2.0.1", dongle.port_name());
        // The new entry lands at index 1, behind the one already in the list; changing to it is
        // what opens the port.
        box->setCurrentIndex(1);
        ASSERT_TRUE(presenter->model()->get_api() && presenter->model()->get_api()->is_open());
        // Whatever connecting wrote is dropped, so that tests compare their own commands only.
        dongle.clear_written();
    }
    /// Clicks `button` and waits until the window is usable again, with the
    /// boxes armed before answered.
    void click_and_settle(QAbstractButton* button)
    {
        button->click();
        // The window is disabled while a task runs. Both waits are needed: the first sees the task
        // end, the second sees that an armed box was really shown and answered.
        QTRY_VERIFY(v->isEnabled());
        QTRY_COMPARE(modal_helper.pending(), 0);
    }
    /// The texts of the boxes answered since `from`.
    QStringList boxes_since(qsizetype from) const
    {
        QStringList texts;
        for (qsizetype i = from; i < modal_helper.seen().size(); ++i) {
            texts << modal_helper.seen().at(i).text;
        }
        return texts;
    }
    // Commands may still be on their way when a click returns, so reading written() without this
    // wait could miss the last ones.
    QList<QByteArray> written_when_idle()
    {
        EXPECT_TRUE(dongle.wait_until_idle());
        return dongle.written();
    }
    void show_server_tab() { v->get_advertising_tabwidget()->setCurrentIndex(1); }
    // Brings the server side to "Init ADV" checked, which adding a service requires. Needs an open
    // port. The 16, 25, 0 and 000 in the expected command are the values typed into the dialog
    // here; with other values the rule would not match and no reply would come.
    void init_advertising()
    {
        dongle.on(">SD:Advertising_Init=16_3_25_0_000", {"Advertising Init OK"});
        show_server_tab();
        v->get_init_advertising_btn()->click();
        InitAdvDialog* dialog = presenter->init_adv_dialog();
        ASSERT_TRUE(dialog->isVisible());
        dialog->get_data_type_le()->setText("16");
        dialog->get_delay_time_spinbox()->setValue(25);
        dialog->get_duration_time_spinbox()->setValue(0);
        dialog->get_data_le()->setText("000");
        modal_helper.arm(modal::press(QMessageBox::Ok));
        click_and_settle(dialog->get_apply_btn());
        ASSERT_TRUE(v->get_init_advertising_btn()->isChecked());
    }
    /// Adds the server service 0x000C and selects it.
    void add_server_service()
    {
        dongle.on(">SD:Gatts_Service_Add=0x000b", {"Service Added", "Service Handle: 0x000C"});
        v->get_server_add_service_btn()->click();
        AddServiceDialog* dialog = presenter->add_service_dialog();
        ASSERT_TRUE(dialog->isVisible());
        dialog->get_service_uuid_le()->setText("0x000b");
        click_and_settle(dialog->get_apply_btn());
        ServerServiceListWidget* list = v->get_server_service_listwidget();
        ASSERT_EQ(list->count(), 1);
        // The list does not get a selection from the add, and a characteristic is added to the
        // selected service.
        list->setCurrentRow(0);
    }
    /// Adds a server characteristic with the property rows `rows` checked.
    void add_server_characteristic(const QString& uuid, std::initializer_list<int> rows, const QString& handle)
    {
        v->get_server_add_characteristic_btn()->click();
        AddCharacterDialog* dialog = presenter->add_character_dialog();
        ASSERT_TRUE(dialog->isVisible());
        dialog->get_uuid_le()->setText(uuid);
        dialog->get_read_permission_sb()->setValue(1);
        dialog->get_write_permission_sb()->setValue(1);
        dialog->get_encrypt_1_le()->setText("0");
        dialog->get_encrypt_2_le()->setText("0");
        AddCharacterListWidget* props = dialog->get_prop_listwidget();
        // Rows checked in an earlier opening may still be set, so they are cleared before `rows`
        // is applied.
        for (int row = 0; row < props->count(); ++row) {
            props->item(row)->setCheckState(Qt::Unchecked);
        }
        for (int row : rows) {
            props->item(row)->setCheckState(Qt::Checked);
        }
        const QString value = props->get_combined_value();
        // The list gives the flags as hex text, with or without "0x", while the command carries
        // them in decimal: a text of 0x0A becomes "0A", then 10, then "10".
        const QString bits = QString::number(value.mid(value.startsWith("0x") ? 2 : 0).toInt(nullptr, 16));
        dongle.on(">SD:Gatts_Char_Add=0x000C_" + uuid + "_" + bits + "_1_1_0,0,0,0,0,0",
                  {"Charecteristic Handle: " + handle});
        click_and_settle(dialog->get_apply_btn());
    }

    // The presenter works on this object's pipeline through a pointer. The base TearDown() resets
    // the presenter while the dongle still exists; leaving that to the destructors would be the
    // wrong way round, as members of this class go before those of the base.
    ScriptedDongle dongle{ScriptedDongle::Kind::Zarvo};
    // Belongs to the presenter; set in SetUp() and valid until the presenter is reset.
    BLEView* v = nullptr;
};

// Without a port an operation must end in a single box, start no task and leave the toggle buttons
// as they were.
TEST_F(GattTest, EveryDongleOperationNeedsAnOpenPort)
{
    show_server_tab();
    QAbstractButton* buttons[] = {
        v->get_rssi_get_btn(),
        v->get_mtu_set_btn(),
        v->get_tx_power_set_btn(),
        v->get_phy_set_btn(),
        v->get_client_service_refresh_btn(),
        v->get_client_characteristic_refresh_btn(),
        v->get_client_gattc_read_btn(),
        v->get_client_gattc_write_btn(),
        v->get_client_gattc_notify_btn(),
        v->get_server_add_service_btn(),
        v->get_server_add_characteristic_btn(),
        v->get_server_gatts_read_btn(),
        v->get_server_gatts_write_btn(),
        v->get_start_advertising_btn(),
    };
    for (QAbstractButton* button : buttons) {
        // Taken anew for each button, so the comparison below demands exactly one box per click,
        // neither none nor two.
        const qsizetype before = modal_helper.seen().size();
        modal_helper.arm(modal::press(QMessageBox::Ok));
        button->click();
        EXPECT_EQ(boxes_since(before), QStringList{kNoPort}) << button->objectName().toStdString();
        // No task was started, so the window must not have been disabled.
        EXPECT_TRUE(v->isEnabled());
    }
    EXPECT_FALSE(v->get_start_advertising_btn()->isChecked());

    // The advertising dialog confirmed without a port: "Init ADV" unchecked.
    v->get_init_advertising_btn()->click();
    // The button is checked and the dialog opens although no port is open; the port is looked at
    // when the dialog is confirmed.
    EXPECT_TRUE(v->get_init_advertising_btn()->isChecked());
    InitAdvDialog* dialog = presenter->init_adv_dialog();
    ASSERT_TRUE(dialog->isVisible());
    dialog->get_data_type_le()->setText("16");
    dialog->get_data_le()->setText("000");
    modal_helper.arm(modal::press(QMessageBox::Ok));
    dialog->get_apply_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, kNoPort);
    EXPECT_FALSE(v->get_init_advertising_btn()->isChecked());

    // "Deinit" answered Yes without a port: once for the reset, once more
    // from the still checked "Start Advertising".
    for (ToggleButton* button : {v->get_init_advertising_btn(), v->get_start_advertising_btn()}) {
        // The blocker keeps the handlers from running, which gives the state of a running
        // advertiser without a dongle having been asked for anything.
        const QSignalBlocker blocker(button);
        button->set_checked();
    }
    const qsizetype before = modal_helper.seen().size();
    // The first box is answered Yes, the two armed after it take the two refusals that follow. The
    // order of arming is the order of the boxes.
    modal_helper.arm(modal::press(QMessageBox::Yes)).arm().arm();
    v->get_init_advertising_btn()->click();
    EXPECT_EQ(boxes_since(before),
              (QStringList{"You cant turn off advertising directly. You need to reset it. Do you want to reset now?",
                           kNoPort, kNoPort}));
    EXPECT_EQ(modal_helper.seen().at(before).title, "Stop advertising?");
    // Both buttons end up unchecked even though neither the reset nor the stop could be sent.
    EXPECT_FALSE(v->get_init_advertising_btn()->isChecked());
    EXPECT_FALSE(v->get_start_advertising_btn()->isChecked());
}

// Reads the signal strength and sets the PHY, going through good replies, refusals and silence.
TEST_F(GattTest, LinkSettingsAndThePhyResults)
{
    connect_port();
    struct Rssi {
        QStringList reply;
        QString shown;
    };
    // A reading of 0 is a valid value and must not be taken for a missing one; "Failed" is left
    // for the case without a reply.
    for (const Rssi& c : {Rssi{{"Rssi= -58"}, "-58"}, Rssi{{"Rssi= 0"}, "0"}, Rssi{{}, "Failed"}}) {
        dongle.on(">SD:Get_Rssi", c.reply);
        v->get_rssi_get_btn()->click();
        // Read without a wait, so the value has to be in the field when click() returns. The PHY
        // button below works differently and needs the event loop.
        EXPECT_EQ(v->get_rssi_value_le()->text(), c.shown);
    }
    // Removes the three strength queries, so that the first command found at the end is the PHY
    // one.
    dongle.clear_written();

    v->get_phy_tx_cb()->setCurrentText("Coded");
    v->get_phy_rx_cb()->setCurrentText("Auto");
    // The list positions go into the command: index 3 for sending and 0 for receiving give
    // 0x03_0x00.
    ASSERT_EQ(v->get_phy_tx_cb()->currentIndex(), 3);
    ASSERT_EQ(v->get_phy_rx_cb()->currentIndex(), 0);
    struct Phy {
        QStringList reply;
        QString box;  // empty: no box
    };
    // Codes 0x3002 and 0x000D have texts of their own. No reply and an unreadable code both end in
    // the general text, which is compared by its beginning because details follow it. The case
    // with markup has to stay last: the check after the loop looks at the last box shown.
    const Phy cases[] = {
        {{"Update PHY OK"}, ""},
        {{"Set PHY Failed, Code: 0x3002"}, "You must first connect to a Bluetooth device"},
        {{"Set PHY Failed, Code: 0x000D"}, "Set PHY Failed: Operation timed out"},
        {{}, "Failed to set phy: "},
        {{"Set PHY Failed, Code: <b>0x00zz</b>"}, "Failed to set phy: "},
    };
    for (const Phy& c : cases) {
        dongle.on(">SD:Update_PHY=0x03_0x00", c.reply);
        const qsizetype before = modal_helper.seen().size();
        if (!c.box.isEmpty()) {
            modal_helper.arm(modal::press(QMessageBox::Ok));
        }
        // Created inside the loop, so it counts the busy notices of one case.
        QSignalSpy busy(&NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::is_running_signal);
        v->get_phy_set_btn()->click();
        // Checked before any events are handled: the window must already be disabled when click()
        // returns, or a second click could start another task.
        EXPECT_FALSE(v->isEnabled()) << "busy while the task runs";
        QTRY_VERIFY(v->isEnabled());
        QTRY_COMPARE(modal_helper.pending(), 0);
        const QStringList shown = boxes_since(before);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1) << c.reply.join("|").toStdString();
            EXPECT_TRUE(shown.at(0).startsWith(c.box)) << shown.at(0).toStdString();
            // A reply goes into the box text, so the format has to be plain; otherwise its markup
            // would be rendered.
            EXPECT_EQ(modal_helper.seen().last().text_format, Qt::PlainText);
        }
        // One notice when the task starts and one when it ends, also when it fails.
        EXPECT_EQ(busy.count(), 2);
    }
    EXPECT_TRUE(modal_helper.seen().last().text.contains("<b>")) << "a reply's markup is shown as text";
    const QList<QByteArray> written = written_when_idle();
    // Guards first(), which must not be called on an empty list.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written.first(), ">SD:Update_PHY=0x03_0x00\r\n");
}

TEST_F(GattTest, LinkCommandsReachTheDongle)
{
    connect_port();
    v->get_mtu_spinbox()->setValue(247);
    v->get_mtu_set_btn()->click();
    v->get_tx_power_cb()->setCurrentText("-4");
    v->get_tx_power_set_btn()->click();
    // The list is compared as a whole, so order and line ends count too: the MTU command first,
    // then the power command with the sign kept.
    EXPECT_EQ(written_when_idle(), (QList<QByteArray>{">SD:Update_MTU=247\r\n", ">SD:Set_Tx_Power=-4\r\n"}));
}

// Follows the two toggle buttons through tab changes, a cancelled dialog, failed and successful
// set-up, and the reset.
TEST_F(GattTest, TheAdvertisingButtonsFollowTheTabAndTheDongle)
{
    connect_port();
    ToggleButton* init = v->get_init_advertising_btn();
    ToggleButton* start = v->get_start_advertising_btn();
    // The client tab is shown at the start, and there both buttons are disabled even with an open
    // port.
    EXPECT_FALSE(init->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    show_server_tab();
    EXPECT_TRUE(init->isEnabled());
    EXPECT_TRUE(start->isEnabled());

    modal_helper.arm(modal::press(QMessageBox::Ok));
    // Starting is refused until the parameters have been set, and the toggle must fall back to
    // unchecked.
    start->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Please initialize advertising parameters first!");
    EXPECT_FALSE(start->isChecked());

    // Pressed: checked while the dialog is open; a rejection unchecks it.
    init->click();
    EXPECT_TRUE(init->isChecked());
    EXPECT_EQ(init->text(), "Deinit");
    InitAdvDialog* dialog = presenter->init_adv_dialog();
    ASSERT_TRUE(dialog->isVisible());
    dialog->get_cancel_btn()->click();
    EXPECT_FALSE(init->isChecked());

    // Refused, then no reply, then accepted.
    dialog->get_data_type_le()->setText("16");
    // The fields are filled once, while the dialog is closed. The three rounds below open it again
    // without typing, so its entries have to survive an opening for the command to match the rule.
    dialog->get_delay_time_spinbox()->setValue(25);
    dialog->get_duration_time_spinbox()->setValue(0);
    dialog->get_data_le()->setText("000");
    struct Init {
        QStringList reply;
        QString text;
        QString title;
        bool checked;
    };
    // The accepted case comes last because it leaves the button checked, and the next click would
    // then ask about a reset instead of opening the dialog.
    const Init cases[] = {
        {{"Advertising Init Failed"},
         "The advertising failed to initialize. It may have already been initialized. Please reset and try again.",
         "Error",
         false},
        {{}, "Failed to initialize advertising parameters: ", "Error", false},
        {{"Advertising Init OK"},
         "Advertising parameters initialized successfully. You can start advertising now.",
         "Success",
         true},
    };
    for (const Init& c : cases) {
        dongle.on(">SD:Advertising_Init=16_3_25_0_000", c.reply);
        // A failed round has unchecked the button, so this click opens the dialog again.
        init->click();
        ASSERT_TRUE(dialog->isVisible());
        modal_helper.arm(modal::press(QMessageBox::Ok));
        click_and_settle(dialog->get_apply_btn());
        EXPECT_TRUE(modal_helper.seen().last().text.startsWith(c.text))
            << modal_helper.seen().last().text.toStdString();
        EXPECT_EQ(modal_helper.seen().last().title, c.title);
        EXPECT_EQ(init->isChecked(), c.checked);
    }

    // Leaves the start command as the one expected entry; the tab changes that follow must not
    // write anything.
    dongle.clear_written();
    start->click();
    EXPECT_TRUE(start->isChecked());
    EXPECT_EQ(start->text(), "Stop Advertising");
    // The client tab disables both, in the state they have.
    v->get_advertising_tabwidget()->setCurrentIndex(0);
    EXPECT_FALSE(init->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(init->isChecked());
    EXPECT_TRUE(start->isChecked());
    show_server_tab();
    // Sent without a line end, unlike the reset command further down.
    EXPECT_EQ(written_when_idle(), QList<QByteArray>{">SD:Advertising_Start"});

    // "Deinit": No keeps everything; Yes resets and stops advertising.
    dongle.clear_written();
    // Answering No must put the toggle back to checked, although the click had switched it, and
    // must send nothing.
    modal_helper.arm(modal::press(QMessageBox::No));
    init->click();
    EXPECT_TRUE(init->isChecked());
    EXPECT_TRUE(written_when_idle().isEmpty());
    modal_helper.arm(modal::press(QMessageBox::Yes));
    init->click();
    EXPECT_FALSE(init->isChecked());
    EXPECT_FALSE(start->isChecked());
    // The reset goes first; the stop follows from unchecking the start button.
    EXPECT_EQ(written_when_idle(), (QList<QByteArray>{">SD:Reset\r\n", ">SD:Advertising_Stop"}));
}

// Goes through the client side in the order a user needs: services, the characteristics of one
// service, then read, write and notify on a chosen characteristic.
TEST_F(GattTest, ClientDiscoveryReadWriteAndNotify)
{
    connect_port();
    // The middle line is no service and must be skipped, so three reply lines give two rows.
    dongle.on(">SD:Service_Discovery", {kServices[0], "Discovery running", kServices[1]});
    // The properties are the Bluetooth bits: 0x1A is 0x10 + 0x08 + 0x02, that is notify, write and
    // read, while 0x02 is read alone. The third line has no properties at all and must still be
    // listed.
    dongle.on(">SD:Char_Discovery=0x0001_0x0007",
              {"Char Handle: 0x0003, Char UUID: 0x2A00, Char Props: 0x1A",
               "Char Handle: 0x0005, Char UUID: 0x2A01, Char Props: 0x02", "Char Handle: 0x0007, Char UUID: 0x2A02"});
    modal_helper.arm(modal::press(QMessageBox::Ok));
    v->get_client_characteristic_refresh_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Please select a service first!");

    ClientServiceListWidget* services = v->get_client_service_listwidget();
    ClientCharacterListWidget* characters = v->get_client_characteristic_listwidget();
    click_and_settle(v->get_client_service_refresh_btn());
    ASSERT_EQ(services->count(), 2);
    // A selection made by the refill would start a characteristic discovery nobody asked for.
    EXPECT_EQ(services->currentRow(), -1) << "the refill selects nothing";

    // Choosing a service starts its characteristic discovery.
    services->setCurrentRow(0);
    QTRY_VERIFY(v->isEnabled());
    ASSERT_EQ(characters->count(), 3);
    EXPECT_EQ(characters->currentRow(), -1);
    // Counts the discovery commands written since the port was opened; nothing has been cleared in
    // between.
    const auto discoveries = [&] {
        int n = 0;
        for (const QByteArray& bytes : dongle.written()) {
            n += bytes.startsWith(">SD:Char_Discovery") ? 1 : 0;
        }
        return n;
    };
    // One choice gives one discovery; filling the characteristic list must not start another.
    EXPECT_EQ(discoveries(), 1);

    modal_helper.arm(modal::press(QMessageBox::Ok));
    v->get_client_gattc_read_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Please select a Characteristic first!");

    dongle.on(">SD:Gattc_Read=0x0003", {"Read Data = hello"});
    characters->setCurrentRow(0);
    click_and_settle(v->get_client_gattc_read_btn());
    EXPECT_EQ(v->get_client_value_le()->text(), "hello");
    // The same value in hex: h e l l o is 68 65 6C 6C 6F.
    EXPECT_EQ(v->get_client_hex_value_le()->text(), "68656C6C6F");

    // 0x0005 may only be read: writing asks first; a cancelled dialog writes nothing.
    characters->setCurrentRow(1);
    // The No answer ends the action before the write dialog is opened.
    modal_helper.arm(modal::press(QMessageBox::No));
    v->get_client_gattc_write_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Write is not supported. Are you sure you want to continue?");
    WriteGATTDialog* dialog = presenter->write_gatt_dialog();
    EXPECT_FALSE(dialog->isVisible());
    // Yes opens the dialog in spite of the missing property. Cancelling it must also drop the
    // pending write to 0x0005, or the confirmation further down could reach the wrong
    // characteristic.
    modal_helper.arm(modal::press(QMessageBox::Yes));
    v->get_client_gattc_write_btn()->click();
    ASSERT_TRUE(dialog->isVisible());
    dialog->get_cancel_btn()->click();
    EXPECT_FALSE(dialog->isVisible());

    // A later opening on 0x0003, confirmed: one write, to 0x0003.
    dongle.clear_written();
    characters->setCurrentRow(0);
    v->get_client_gattc_write_btn()->click();
    ASSERT_TRUE(dialog->isVisible());
    // A write request is sent as type 1, the first number behind the handle.
    dialog->get_request_radio_btn()->setChecked(true);
    dialog->get_hex_check_box()->setChecked(false);
    dialog->get_send_data_le()->setText("hé");
    dialog->get_apply_btn()->click();
    // The length counts characters, not bytes: "hé" is 2, although it takes 3 bytes in UTF-8.
    EXPECT_EQ(written_when_idle(), QList<QByteArray>{QString(">SD:Gattc_Write=0x0003_1_2_hé").toUtf8()});
    // Sent by hand while no opening is pending, so there is nothing left for it to confirm.
    emit dialog->confirm_signal(WriteGATTVO(1, "again", false));
    EXPECT_EQ(written_when_idle().size(), 1) << "a confirmation runs its opening once";

    // Hex data: half the digits; a command write is type 2.
    dongle.clear_written();
    v->get_client_gattc_write_btn()->click();
    // Five digits give 5 / 2 = 2 as the length, rounded down, while all five digits are sent as
    // typed.
    emit dialog->confirm_signal(WriteGATTVO(2, "68690", true));
    EXPECT_EQ(written_when_idle(), QList<QByteArray>{">SD:Gattc_Write=0x0003_2_2_68690"});

    // A line break in the value is refused by the model and shown.
    dongle.clear_written();
    v->get_client_gattc_write_btn()->click();
    // Armed after the dialog has opened, because the box comes from the confirmation and not from
    // the click.
    modal_helper.arm(modal::press(QMessageBox::Ok));
    emit dialog->confirm_signal(WriteGATTVO(1, "a\nb", false));
    EXPECT_EQ(modal_helper.seen().last().title, "Error");
    EXPECT_TRUE(written_when_idle().isEmpty());

    // Notify on 0x0005 (no NOTIFY, no INDICATE): asked, then sent.
    characters->setCurrentRow(1);
    modal_helper.arm(modal::press(QMessageBox::Yes));
    v->get_client_gattc_notify_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Notify/Indicate is not supported. Are you sure you want to continue?");
    // The command is sent after a Yes although the characteristic lists neither property; the
    // question is a warning, not a barrier.
    EXPECT_EQ(written_when_idle(), QList<QByteArray>{">SD:Enable_Notify=0x0005"});

    // A characteristic without properties counts as having none.
    characters->setCurrentRow(2);
    // Row 2 is 0x2A02, whose reply line had no properties. Reading it therefore asks first, and No
    // starts no task.
    modal_helper.arm(modal::press(QMessageBox::No));
    v->get_client_gattc_read_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text, "Read is not supported. Are you sure you want to continue?");
    EXPECT_TRUE(v->isEnabled());

    // A discovery without a usable reply shows the empty list.
    dongle.clear_rules();
    // With the rules gone the dongle stays silent. The three rows of the first service must
    // disappear, as they do not belong to the one now chosen.
    services->setCurrentRow(1);
    QTRY_VERIFY(v->isEnabled());
    EXPECT_EQ(characters->count(), 0);
    // isHidden() looks at the label's own state, so the check does not depend on its parents being
    // shown.
    EXPECT_FALSE(characters->empty_label->isHidden());
}

// Builds up a service and its characteristics on the server side, reads and writes them, converts
// values with the "Hex" box, and ends with a disconnect that clears it all.
TEST_F(GattTest, ServerServicesCharacteristicsReadWriteAndHex)
{
    connect_port();
    show_server_tab();
    modal_helper.arm(modal::press(QMessageBox::Ok));
    v->get_server_add_service_btn()->click();
    EXPECT_EQ(modal_helper.seen().last().text,
              "Please initialize advertising before adding services, and remember to start advertising after all "
              "operations are completed, so that Bluetooth can discover the services.");
    init_advertising();

    // An empty handle and no reply add nothing.
    ServerServiceListWidget* services = v->get_server_service_listwidget();
    AddServiceDialog* service_dialog = presenter->add_service_dialog();
    struct Add {
        QStringList reply;
        QString text;
    };
    // A reply without a handle and no reply at all get different texts, and neither may leave a
    // row behind.
    for (const Add& c :
         {Add{{"Done"}, "Failed to add service. It may already exist."}, Add{{}, "Failed to add service: "}}) {
        dongle.on(">SD:Gatts_Service_Add=0x000b", c.reply);
        v->get_server_add_service_btn()->click();
        service_dialog->get_service_uuid_le()->setText("0x000b");
        modal_helper.arm(modal::press(QMessageBox::Ok));
        click_and_settle(service_dialog->get_apply_btn());
        EXPECT_TRUE(modal_helper.seen().last().text.startsWith(c.text))
            << modal_helper.seen().last().text.toStdString();
        EXPECT_EQ(services->count(), 0);
    }
    // The same command now succeeds: the helper replaces the silent rule with one that returns a
    // handle.
    add_server_service();

    // Adding a characteristic needs a chosen service only, not "Init ADV".
    {
        // Without the blocker, unchecking would run the button's handler. Here just the state is
        // to change, so that the additions below run with "Init ADV" off.
        const QSignalBlocker blocker(v->get_init_advertising_btn());
        v->get_init_advertising_btn()->set_unchecked();
    }
    ServerCharacterListWidget* characters = v->get_server_characteristic_listwidget();
    // Gives row 0 with handle 0x000E, and the next line row 1 with 0x0010; the selections below
    // rely on this order.
    add_server_characteristic("0x000d", {1, 3}, "0x000E");  // READ, WRITE
    add_server_characteristic("0x000f", {}, "0x0010");      // none: "0"
    // The reply has no handle, so nothing is added. The dialog is given just a new UUID here: the
    // permissions, the zeros and the unchecked property rows are those left by the call above, and
    // the expected command depends on them.
    dongle.on(">SD:Gatts_Char_Add=0x000C_0x0011_0_1_1_0,0,0,0,0,0", {"Nothing"});
    v->get_server_add_characteristic_btn()->click();
    presenter->add_character_dialog()->get_uuid_le()->setText("0x0011");
    modal_helper.arm(modal::press(QMessageBox::Ok));
    click_and_settle(presenter->add_character_dialog()->get_apply_btn());
    EXPECT_EQ(modal_helper.seen().last().text, "Failed to add characteristic. It may already exist.");
    ASSERT_EQ(characters->count(), 2);

    // The buttons' look follows the flags; both stay usable.
    QPushButton* read = v->get_server_gatts_read_btn();
    QPushButton* write = v->get_server_gatts_write_btn();
    // Row 1 was added without properties, so both buttons are greyed by style alone. They stay
    // enabled, and the read that follows must work.
    characters->setCurrentRow(1);
    EXPECT_TRUE(read->styleSheet().contains("color: #A0A0A0"));
    EXPECT_TRUE(write->styleSheet().contains("border: 1px solid #D0D0D0"));
    EXPECT_TRUE(read->styleSheet().contains(":hover"));
    EXPECT_TRUE(read->isEnabled() && write->isEnabled());
    dongle.on(">SD:Gatts_Value_Get=0x0010", {"Value: hi"});
    click_and_settle(read);
    // The field shows the text with its hex form behind it: h is 68 and i is 69.
    EXPECT_EQ(v->get_server_value_le()->text(), "hi (6869)");
    characters->setCurrentRow(0);
    // Row 0 has READ and WRITE, so the grey style is taken off again.
    EXPECT_TRUE(read->styleSheet().isEmpty());
    EXPECT_TRUE(write->styleSheet().isEmpty());

    // A reply without a value means the characteristic is empty, which must be told apart from a
    // dongle that did not answer.
    for (const auto& [reply, shown] : std::vector<std::pair<QStringList, QString>>{
             {{"Value: hi"}, "hi (6869)"}, {{"Nothing stored"}, "Empty"}, {{}, "No Any Response"}}) {
        dongle.on(">SD:Gatts_Value_Get=0x000E", reply);
        click_and_settle(read);
        EXPECT_EQ(v->get_server_value_le()->text(), shown);
    }

    // Writes: "ok" quietly, anything else in a box; untrimmed value.
    QLineEdit* field = v->get_server_value_le();
    // The leading space belongs to the value. It is sent as it is and counted, which makes the
    // length 3 instead of 2.
    field->setText(" hi");
    dongle.on(">SD:Gatts_Value_Set=0x000E_1_3_ hi", {"OK"});
    const qsizetype before = modal_helper.seen().size();
    click_and_settle(write);
    EXPECT_TRUE(boxes_since(before).isEmpty());
    // Registering the same command again replaces its reply, so an unchanged write now fails.
    dongle.on(">SD:Gatts_Value_Set=0x000E_1_3_ hi", {"Error Code: 0x0008"});
    modal_helper.arm(modal::press(QMessageBox::Ok));
    click_and_settle(write);
    EXPECT_EQ(modal_helper.seen().last().text, "Failed to write characteristic.Beacuse Notify is not open!");

    // The "Hex" box converts the field.
    QCheckBox* hex = v->get_server_gatts_hex_cb();
    field->setText("hi");
    hex->setChecked(true);
    EXPECT_EQ(field->text(), "6869");
    hex->setChecked(false);
    EXPECT_EQ(field->text(), "hi");
    // These digits already are valid hex, so checking the box keeps them. Converting them as text
    // would give 31323334.
    field->setText("1234");
    hex->setChecked(true);
    EXPECT_EQ(field->text(), "1234");
    field->setText("ff");
    modal_helper.arm(modal::press(QMessageBox::Ok));
    // The single byte FF is not valid UTF-8 and cannot be shown as text. The box goes back to
    // checked and the field keeps its digits, so no input is lost.
    hex->setChecked(false);
    EXPECT_EQ(modal_helper.seen().last().text, "The current text is not a valid hex string.");
    EXPECT_TRUE(hex->isChecked());
    EXPECT_EQ(field->text(), "ff");
    field->setText("12345");  // typed while "Hex" is checked
    dongle.clear_written();
    // The length is again the digits halved and rounded down, 5 / 2 = 2, with all five digits
    // sent.
    dongle.on(">SD:Gatts_Value_Set=0x000E_1_2_12345", {"OK"});
    click_and_settle(write);
    // value(0) gives an empty array when nothing was written, so a failure shows up as a mismatch
    // and not as a crash.
    EXPECT_EQ(dongle.written().value(0), ">SD:Gatts_Value_Set=0x000E_1_2_12345");
    field->clear();
    hex->setChecked(false);
    EXPECT_FALSE(hex->isChecked()) << "an empty field changes nothing";

    // A device disconnect ("Connect" unchecked on a connected row) clears the
    // server side without a reset command; only the checked "Start
    // Advertising" sends its stop.
    ASSERT_TRUE(storage->add_or_update_device(BLEBlueVO("24B2315E0001", "0", "0", -40, "Bench")));
    // A slider reports only changes of its value, so two different values make sure that at least
    // one is reported. Ending at -150 lets the row at -40 through the filter.
    v->get_rssi_slider()->setValue(0);
    v->get_rssi_slider()->setValue(-150);  // the table refills from the store
    SearchBLEBlueTable* table = v->get_search_blue_table();
    ASSERT_EQ(table->rowCount(), 1);
    table->selectRow(0);
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    ASSERT_TRUE(v->get_connect_blue_btn()->isChecked());
    for (ToggleButton* button : {v->get_init_advertising_btn(), v->get_start_advertising_btn()}) {
        // Set without handlers, so that both buttons are checked while the dongle has been sent no
        // set-up or start for it.
        const QSignalBlocker blocker(button);
        button->set_checked();
    }
    // The connect command has to be out before the list is cleared, or it could turn up among
    // those of the disconnect.
    EXPECT_TRUE(dongle.wait_until_idle());
    dongle.clear_written();
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());
    EXPECT_EQ(services->count(), 0);
    EXPECT_EQ(characters->count(), 0);
    EXPECT_FALSE(v->get_init_advertising_btn()->isChecked());
    EXPECT_FALSE(v->get_start_advertising_btn()->isChecked());
    // The connection is cancelled first, then advertising is stopped. A reset command in this list
    // would mean that the disconnect took the path of "Deinit".
    EXPECT_EQ(written_when_idle(), (QList<QByteArray>{">SD:Connect_Cancel", ">SD:Advertising_Stop"}));
}

// A task held past its limit: the window comes back with the time-out box;
// the late result changes nothing.  Held by the scripted clock, released
// either afterwards or as soon as the limit has struck (the task then ends
// within the 300 ms in which no finished notice comes).
TEST_F(GattTest, ATaskPastItsLimitReEnablesTheWindow)
{
    // The set-up runs with the normal time limit and a free clock; the short limit is set
    // afterwards, so that none of these steps can hit it.
    connect_port();
    show_server_tab();
    init_advertising();
    add_server_service();
    add_server_characteristic("0x000d", {1, 3}, "0x000E");
    v->get_server_characteristic_listwidget()->setCurrentRow(0);
    // Short enough to keep the test quick; with the clock held, the task cannot finish before it.
    presenter->set_task_time_limit_ms(200);
    dongle.on(">SD:Gatts_Value_Get=0x000E", {"Value: late"});

    // First round: the clock is freed after the window has come back. Second round: it is freed
    // the moment the task is cancelled.
    for (const bool release_at_limit : {false, true}) {
        v->get_server_value_le()->setText("before");
        // While the clock is held the dongle's reply does not get through, so the task stays open
        // until the limit strikes.
        dongle.clock().hold(true);
        modal_helper.arm(modal::press(QMessageBox::Ok));
        const qsizetype before = modal_helper.seen().size();
        v->get_server_gatts_read_btn()->click();
        // Keeping a share of the task lets the test look at it and wait for it after the presenter
        // has given it up.
        const std::shared_ptr<tavrelle::Tavrelle> task = presenter->latest_task();
        ASSERT_TRUE(task);
        QSignalSpy finished(task.get(), &tavrelle::Tavrelle::finished_signal);
        // Lets the helper thread leave its loop even if the task is never cancelled, so that
        // join() cannot wait forever.
        std::atomic<bool> stop{false};
        std::thread releaser;
        if (release_at_limit) {
            releaser = std::thread([&] {
                // cancelled() turning true marks the limit; freeing the clock right then lets the
                // late reply race with the time-out handling.
                while (!task->cancelled() && !stop) {
                    std::this_thread::yield();
                }
                dongle.clock().hold(false);
            });
        }
        EXPECT_FALSE(v->isEnabled());
        // The waiting time is far above the 200 ms limit, so a slow machine does not fail the
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(v->isEnabled(), 10000);
        QTRY_COMPARE(modal_helper.pending(), 0);
        stop = true;
        if (releaser.joinable()) {
            releaser.join();
        }
        EXPECT_EQ(boxes_since(before), QStringList{"The dongle did not answer in time."});
        EXPECT_TRUE(task->cancelled());
        // In the first round this is the release. In the second the thread has already done it,
        // and the repeated call changes nothing.
        dongle.clock().hold(false);
        // The cancelled task still has to run to its end before the next round, or it would
        // overlap with the next task on the same dongle.
        EXPECT_TRUE(task->wait(5000));
        ASSERT_TRUE(dongle.wait_until_idle());
        QTest::qWait(50);  // room for a late callback that must not come
        // The reply "late" has arrived by now, but the field keeps the text set before the click.
        EXPECT_EQ(v->get_server_value_le()->text(), "before");
        if (release_at_limit) {
            // Recorded and not checked, since whether the notice comes depends on timing.
            RecordProperty("finished_notices", static_cast<int>(finished.count()));
        }
    }
    // With a normal limit and a free clock the same read succeeds, which shows that two expired
    // tasks have not blocked the pipeline. The text "late" is 6C 61 74 65 in hex.
    presenter->set_task_time_limit_ms(10000);
    click_and_settle(v->get_server_gatts_read_btn());
    EXPECT_EQ(v->get_server_value_le()->text(), "late (6C617465)");
}

}  // namespace
}  // namespace tessara::test
