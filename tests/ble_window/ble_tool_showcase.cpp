// Shows the BLE tool window driven by its real presenter, in one of three
// states, and prints "READY <state>" once it is there (for screenshots):
//   scan     devices scanned from a simulated Zarvo dongle on a pty
//   client   the "Client" tab after a service and characteristic discovery
//            and a read, over a scripted dongle
//   server   the "Server" tab with a service and a characteristic added
// The program root (TESSARA_ROOT) must hold dependences/default_zarvo_cmd.json.
#include "dongle_simulator.h"
#include "modal_helper.h"
#include "scripted_dongle.h"

#include "components/search_blue_table/search_ble_blue_table.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/add_character_list_widget.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "models/ble_model.h"
#include "models/ble_scan/ble_device_storage.h"
#include "presenters/ble_presenter.h"
#include "views/ble_view.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tessara;

namespace {

/// Runs `steps` one after the other, each once `ready` holds for it.
class Script : public QObject {
public:
    // `ready` is polled and may be called many times; `act` runs once, after the first poll that
    // finds `ready` true.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps))
    {
        // At most one step runs per tick, so the event loop turns between two steps even when the
        // next one is ready at once. `next_` moves on before `act` is entered, so a step can't run
        // twice. After the last step the ticks do nothing, and a step whose `ready` never holds
        // keeps the script waiting without an error.
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (next_ < steps_.size() && steps_[next_].ready()) {
                steps_[next_++].act();
            }
        });
        timer_.start(30);
    }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

// Global so that ready_line() needs no captures or arguments and can serve directly as a step's
// `act`.
QString g_mode;

void ready_line()
{
    std::printf("READY %s\n", qPrintable(g_mode));
    // The program keeps running after this line, so without the flush a reader on a pipe might not
    // see it.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("scan");
    g_mode = mode;
    QTemporaryDir store;
    testing::ModalHelper modal;
    for (int i = 0; i < 8; ++i) {
        modal.arm();  // the "Success" box of the advertising set-up
    }

    std::unique_ptr<sim::DongleSimulator> pty;
    std::unique_ptr<test::ScriptedDongle> scripted;
    // Stays null in scan mode, where the simulator is known to the window only by its port path.
    SerialPipeline* pipeline = nullptr;
    QString port;
    if (mode == QLatin1String("scan")) {
        pty = std::make_unique<sim::DongleSimulator>(sim::DongleKind::Zarvo);
        pty->install_default_rules();
        pty->start();
        port = pty->port_path();
    } else {
        scripted = std::make_unique<test::ScriptedDongle>(test::ScriptedDongle::Kind::Zarvo);
        pipeline = &scripted->pipeline();
        port = scripted->port_name();
        // The replies are keyed by the command text, so they have to agree with what the steps
        // below select and type. For example, the first service spans handles 0x0001 to 0x0007,
        // and selecting row 0 asks for Char_Discovery=0x0001_0x0007; its first characteristic has
        // handle 0x0003, which the read then names.
        scripted->on(">SD:Service_Discovery",
                     {"Service UUID: 0x1800, Service UUID Type: 0x01, Service Start Handle: 0x0001, Service End "
                      "Handle: 0x0007",
                      "Service UUID: 0x180F, Service UUID Type: 0x01, Service Start Handle: 0x0008, Service End "
                      "Handle: 0x000B"});
        scripted->on(">SD:Char_Discovery=0x0001_0x0007", {"Char Handle: 0x0003, Char UUID: 0x2A00, Char Props: 0x1A",
                                                          "Char Handle: 0x0005, Char UUID: 0x2A01, Char Props: 0x02"});
        scripted->on(">SD:Gattc_Read=0x0003", {"Read Data = hello"});
        // 16, 25, 0 and 000 are the values the server script enters in the dialog. The 3 is not
        // set by the script, so it depends on the dialog's own default.
        scripted->on(">SD:Advertising_Init=16_3_25_0_000", {"Advertising Init OK"});
        scripted->on(">SD:Gatts_Service_Add=0x180D", {"Service Handle: 0x000C"});
        // 0x000C is the handle returned for the service above, and 0x2A37 and the two 1s come from
        // the dialog fields. 26 is the sum of the checked properties: READ 2 + WRITE 8 + NOTIFY
        // 16. The handle 0x000E in this reply is the one the value request below uses.
        scripted->on(">SD:Gatts_Char_Add=0x000C_0x2A37_26_1_1_0,0,0,0,0,0", {"Charecteristic Handle: 0x000E"});
        scripted->on(">SD:Gatts_Value_Get=0x000E", {"Value: hi"});
    }

    // Declared after the store folder and both dongles, so it is destroyed before them; it works
    // on a pipeline that `scripted` owns.
    BLEPresenter presenter(std::make_shared<BLEDeviceStorage>(store.filePath("ble.db")), pipeline);
    BLEView* v = presenter.view();
    v->move(0, 0);
    presenter.show();
    // The label carries the version, while the item data holds the bare port. Index 1 is the new
    // item because the box already has one entry.
    v->get_sn_select_cb()->addItem(port + QStringLiteral("@V2.0.1"), port);
    v->get_sn_select_cb()->setCurrentIndex(1);
    const auto always = [] { return true; };

    std::vector<Script::Step> steps;
    if (mode == QLatin1String("scan")) {
        v->get_rssi_slider()->setValue(-100);
        steps = {
            {always, [v] { v->get_search_blue_btn()->click(); }},
            {[v] { return v->get_search_blue_table()->rowCount() >= 8; }, ready_line},
        };
    } else if (mode == QLatin1String("client")) {
        // Each later step waits for the window to be enabled as well as for its result, because
        // click() does nothing on a disabled button. The count of 2 matches the two scripted lines
        // of each discovery.
        steps = {
            {always, [v] { v->get_client_service_refresh_btn()->click(); }},
            {[v] { return v->isEnabled() && v->get_client_service_listwidget()->count() == 2; },
             [v] { v->get_client_service_listwidget()->setCurrentRow(0); }},
            {[v] { return v->isEnabled() && v->get_client_characteristic_listwidget()->count() == 2; },
             [v] {
                 // The row has to be current before the click, since the read is for the selected
                 // characteristic.
                 v->get_client_characteristic_listwidget()->setCurrentRow(0);
                 v->get_client_gattc_read_btn()->click();
             }},
            {[v] { return v->isEnabled() && !v->get_client_value_le()->text().isEmpty(); }, ready_line},
        };
    } else {
        // These steps capture locals of main() by reference, which holds because they run only
        // inside app.exec() below. Each waits for what the one before it produced: advertising set
        // up, then a service, then a characteristic, then its value.
        steps = {
            {always,
             [&] {
                 v->get_advertising_tabwidget()->setCurrentIndex(1);
                 v->get_init_advertising_btn()->click();
                 InitAdvDialog* d = presenter.init_adv_dialog();
                 // Changing a value here changes the command sent, so the scripted
                 // Advertising_Init key has to change with it.
                 d->get_data_type_le()->setText("16");
                 d->get_delay_time_spinbox()->setValue(25);
                 d->get_duration_time_spinbox()->setValue(0);
                 d->get_data_le()->setText("000");
                 d->get_apply_btn()->click();
             }},
            {[v] { return v->isEnabled() && v->get_init_advertising_btn()->isChecked(); },
             [&] {
                 v->get_server_add_service_btn()->click();
                 presenter.add_service_dialog()->get_service_uuid_le()->setText("0x180D");
                 presenter.add_service_dialog()->get_apply_btn()->click();
             }},
            {[v] { return v->isEnabled() && v->get_server_service_listwidget()->count() == 1; },
             [&] {
                 v->get_server_service_listwidget()->setCurrentRow(0);
                 v->get_server_add_characteristic_btn()->click();
                 AddCharacterDialog* d = presenter.add_character_dialog();
                 d->get_uuid_le()->setText("0x2A37");
                 d->get_read_permission_sb()->setValue(1);
                 d->get_write_permission_sb()->setValue(1);
                 d->get_encrypt_1_le()->setText("0");
                 d->get_encrypt_2_le()->setText("0");
                 // The row number is also the property's bit position: rows 1, 3 and 4 give 2 + 8
                 // + 16 = 26, the number in the scripted Gatts_Char_Add command.
                 for (int row : {1, 3, 4}) {  // READ, WRITE, NOTIFY
                     d->get_prop_listwidget()->item(row)->setCheckState(Qt::Checked);
                 }
                 d->get_apply_btn()->click();
             }},
            {[v] { return v->isEnabled() && v->get_server_characteristic_listwidget()->count() == 1; },
             [v] {
                 v->get_server_characteristic_listwidget()->setCurrentRow(0);
                 v->get_server_gatts_read_btn()->click();
             }},
            {[v] { return v->isEnabled() && !v->get_server_value_le()->text().isEmpty(); }, ready_line},
        };
    }
    // Nothing runs yet: the timer can fire only once app.exec() is processing events.
    Script script(std::move(steps));
    const int code = app.exec();
    // Called while the dongle, the pipeline and the store folder still exist; they go only when
    // main() returns.
    presenter.shutdown();
    return code;
}
