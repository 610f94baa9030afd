// The BLE tool's presenter: construction, the signal wiring, the close
// question, the dongle check the handlers share, and the busy state and
// error boxes of the operations.  The handlers of each concern are in the
// ble_presenter_*.cpp files beside this one.

#include "presenters/ble_presenter.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "components/search_blue_table/search_ble_blue_table.h"
#include "cores/constants.h"
#include "cores/paths.h"
#include "cores/vo/add_character_vo.h"
#include "cores/vo/add_service_vo.h"
#include "cores/vo/init_adv_vo.h"
#include "cores/vo/write_gatt_vo.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"
#include "models/ble_model.h"
#include "models/quick_command_file.h"
#include "presenters/console_dock.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <functional>
#include <utility>

namespace tessara {
namespace {

/// A dialog's confirmation runs `slot` once and clears it; its rejection
/// clears it.  `slot` lives as long as `context`.
template <typename Dialog, typename Vo>
void connect_pending(QObject* context, Dialog* dialog, std::function<void(const Vo&)>& slot)
{
    // The slot is captured by reference, so this single connection serves every later opening of
    // the dialog: it reads whatever action the slot holds when the confirmation arrives, not what
    // it held when the connection was made.
    QObject::connect(dialog, &Dialog::confirm_signal, context, [&slot](const Vo& vo) {
        // The slot is emptied before the action runs. An action that opens the dialog again can
        // therefore note a new one without having it wiped afterwards, and a second confirmation
        // finds nothing to run.
        if (auto action = std::exchange(slot, nullptr)) {
            action(vo);
        }
    });
    QObject::connect(dialog, &QDialog::rejected, context, [&slot] { slot = nullptr; });
}

// Decodes what() as UTF-8, so exception texts that reach the error box have to be UTF-8 encoded.
QString error_of(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

// The order of the steps matters. The console set-up uses the view's widgets and the message log,
// so both come first; the dialogs must exist before _connect_signal takes their addresses. The
// quick-command table is filled before anything is wired, so loading it cannot call a handler. An
// exception from _setup leaves the constructor, and the members built so far are released by their
// owners.
BLEPresenter::BLEPresenter(std::shared_ptr<BLEDeviceStorage> storage, SerialPipeline* pipeline, QObject* parent)
    : QObject(parent), _current_json_file_path(paths::DEAFULE_ZARVO_CMD_FILE())
{
    _view = std::make_unique<BLEView>();
    _model = std::make_unique<BLEModel>(std::move(storage), pipeline);
    // The message box helper and the log below are shared instances held as plain pointers; the
    // presenter never deletes them.
    _message_widget = &MessageWidget::instance();
    _message = &singleton<Message>();
    _message->add_message(QStringLiteral("System Start, Waiting for command"), DisplayModeEnum::Codes,
                          DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    _setup_console();
    _init_adv_dialog = std::make_unique<InitAdvDialog>();
    _write_gatt_dialog = std::make_unique<WriteGATTDialog>();
    _add_service_dialog = std::make_unique<AddServiceDialog>();
    _add_character_dialog = std::make_unique<AddCharacterDialog>();
    _setup();
    _connect_signal();
    // The start-up line went into the log before the console was there, so this first refresh is
    // what brings it into the window.
    _fresh_interaction_textedit();
}

// Runs while the model and the view still exist, since members are destroyed only after this body.
// After an explicit shutdown() at program exit this is a second call, so the model's shutdown has
// to accept being called twice.
BLEPresenter::~BLEPresenter()
{
    shutdown();
}

void BLEPresenter::show()
{
    _view->show();
}

void BLEPresenter::shutdown()
{
    _model->shutdown();
}

void BLEPresenter::_setup()
{
    // A missing or unreadable default file stops the start-up.
    _view->get_quick_cmd_table()->loads(QuickCommandFile::read(_current_json_file_path));
    // Starts with an empty device table; rows come later through _blue_found.
    _view->get_search_blue_table()->clear_blue();
}

void BLEPresenter::_connect_signal()
{
    BLEView* v = _view.get();
    // The view asks this handler before it closes, and the returned bool is the answer: false
    // keeps the window open.
    v->set_close_handler([this] { return _on_close_requested(); });
    // toggled fires on every change of the check state, whether by a click or from code, unlike
    // clicked. Handlers that set such a button back themselves must block its signals, or they are
    // entered again.
    connect(v->get_search_blue_btn(), &QPushButton::toggled, this, &BLEPresenter::_search_blue);
    // A burst of store changes gives one re-query per pass of the event loop.
    connect(_model.get(), &BLEModel::blue_found_signal, this, [this] {
        // Example: five signals before the loop comes round give one query. The first sets the
        // flag and posts the timer, the other four return here.
        if (_blue_found_pending) {
            return;
        }
        _blue_found_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the query, so a store change signalled while _blue_found runs posts
            // another pass instead of being lost.
            _blue_found_pending = false;
            _blue_found();
        });
    });
    connect(v->get_refresh_btn(), &QPushButton::clicked, this, &BLEPresenter::_refresh_sn_list);
    connect(v->get_rssi_slider(), &QSlider::valueChanged, this, &BLEPresenter::_on_rssi_slider_value_changed);
    // currentTextChanged also fires when code changes the current entry, for example while the
    // list is refilled, so _connect_to_equipment is not called for user choices only.
    connect(v->get_sn_select_cb(), &QComboBox::currentTextChanged, this, &BLEPresenter::_connect_to_equipment);
    connect(_model.get(), &BLEModel::equipment_lost_signal, this, &BLEPresenter::_equipment_lost);
    connect(v->get_connect_blue_btn(), &QPushButton::toggled, this, &BLEPresenter::_connect_to_blue);
    connect(v->get_reset_connect_blue_btn(), &QPushButton::clicked, this, &BLEPresenter::_reset_blue);
    connect(v->get_send_cmd_mode_btn(), &DisplayModeButton::mode_selected, this,
            &BLEPresenter::_interaction_send_cmd_mode_changed);
    connect(v->get_interaction_lineedit(), &QLineEdit::returnPressed, this, &BLEPresenter::_send_typed_command);
    connect(v->get_interaction_send_btn(), &QPushButton::clicked, this, &BLEPresenter::_send_typed_command);
    // The bus is a shared instance. With this as the context object, Qt drops these connections
    // when the presenter is destroyed, so later console lines do not reach a dead object.
    auto& bus = NormalBLEWidgetSignalBus::instance();
    connect(&bus, &ConsoleSignalBus::send_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { _send_text_to_interaction_textedit(text, mode); });
    // The mode that comes with a received line is not used.
    connect(&bus, &ConsoleSignalBus::receive_msg_signal, this,
            [this](const QString& text) { _receive_text_to_interaction_textedit(text); });
    connect(&bus, &ConsoleSignalBus::system_msg_signal, this, &BLEPresenter::_system_text_to_interaction_textedit);
    connect(v->get_scroll_to_latest_log_cb(), &QCheckBox::toggled, this,
            &BLEPresenter::_scroll_to_latest_status_changed);
    connect(v->get_interaction_textedit_hex_cb(), &QCheckBox::toggled, this,
            &BLEPresenter::_interaction_textedit_hex_cb_changed);
    connect(v->get_interaction_wrap_cb(), &QCheckBox::toggled, this,
            &BLEPresenter::_interaction_textedit_wrap_cb_changed);
    connect(v->get_interaction_textedit_clear_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_interaction_textedit_clear_btn_clicked);
    connect(v->get_quick_cmd_table(), &CMDBtnTable::clicked_signal, this, &BLEPresenter::_on_quick_table_btn_clicked);
    connect(v->get_quick_cmd_open_btn(), &QToolButton::clicked, this, &BLEPresenter::_open_quick_cmd_json_btn_clicked);
    connect(v->get_quick_cmd_save_btn(), &QToolButton::clicked, this, &BLEPresenter::_save_quick_cmd_btn_clicked);
    connect(v->get_quick_cmd_save_as_btn(), &QToolButton::clicked, this,
            &BLEPresenter::_save_as_quick_cmd_json_btn_clicked);

    connect(v->get_rssi_get_btn(), &QPushButton::clicked, this, &BLEPresenter::_rssi_get_btn_clicked);
    connect(v->get_mtu_set_btn(), &QPushButton::clicked, this, &BLEPresenter::_mtu_set_btn_clicked);
    connect(v->get_tx_power_set_btn(), &QPushButton::clicked, this, &BLEPresenter::_tx_power_set_btn_clicked);
    connect(v->get_phy_set_btn(), &QPushButton::clicked, this, &BLEPresenter::_phy_set_btn_clicked);
    connect(v->get_advertising_tabwidget(), &QTabWidget::currentChanged, this, &BLEPresenter::_on_tab_widget_toggle);
    connect(v->get_init_advertising_btn(), &QPushButton::toggled, this, &BLEPresenter::_on_init_adv_btn_toggle);
    connect(v->get_start_advertising_btn(), &QPushButton::toggled, this,
            &BLEPresenter::_on_start_advertising_btn_toggle);
    // This dialog does not go through connect_pending: its confirmation does the same thing each
    // time and needs no selection noted at opening. Both answers matter, because the init button
    // stays checked until one of them arrives.
    connect(_init_adv_dialog.get(), &InitAdvDialog::confirm_signal, this, &BLEPresenter::_init_ad_dialog_emited);
    connect(_init_adv_dialog.get(), &QDialog::rejected, this, &BLEPresenter::_on_init_adv_btn_dialog_closed);
    connect(v->get_client_service_refresh_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_service_refresh_btn_clicked);
    connect(v->get_client_characteristic_refresh_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_character_refresh_btn_clicked);
    // Picking a service takes the same path as the characteristic refresh button, so a change to
    // that handler affects both.
    connect(v->get_client_service_listwidget(), &ClientServiceListWidget::service_selected_signal, this,
            [this] { _on_client_character_refresh_btn_clicked(); });
    connect(v->get_client_characteristic_listwidget(), &ClientCharacterListWidget::character_selected_signal, this,
            [this] { _on_client_character_listwidget_item_clicked(); });
    connect(v->get_client_gattc_read_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_read_character_btn_clicked);
    connect(v->get_client_gattc_write_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_write_character_btn_clicked);
    connect(v->get_client_gattc_notify_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_notify_character_btn_clicked);
    connect(v->get_server_characteristic_listwidget(), &ServerCharacterListWidget::character_selected_signal, this,
            [this] { _on_server_character_listwidget_item_clicked(); });
    connect(v->get_server_add_service_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_server_add_service_btn_clicked);
    connect(v->get_server_add_characteristic_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_server_add_character_btn_clicked);
    connect(v->get_server_gatts_read_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_server_read_character_btn_clicked);
    connect(v->get_server_gatts_write_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_server_write_character_btn_clicked);
    connect(v->get_server_gatts_hex_cb(), &QCheckBox::toggled, this, &BLEPresenter::_on_server_hex_toggle);

    // One permanent connection per dialog: a confirmation runs the action
    // noted when the dialog was opened, once; a rejection drops it.
    connect_pending(this, _write_gatt_dialog.get(), _pending_write_gatt);
    connect_pending(this, _add_service_dialog.get(), _pending_add_service);
    connect_pending(this, _add_character_dialog.get(), _pending_add_character);
}

// Answering No returns before anything is touched, so the scan and the connection go on as they
// were. Only Yes stops the scan and resets.
bool BLEPresenter::_on_close_requested()
{
    if (!_message_widget->show_ask_yes_no_message(
            QStringLiteral("Exiting the program will automatically reset Bluetooth and its status. "
                           "Do you want to continue?"))) {
        return false;
    }
    // The stop request goes out before the reset, so the scan is asked to end first. Both go
    // straight to the model instead of through the _reset_blue handler of the reset button.
    emit _model->stop_search_signal();
    _model->reset_blue();
    return true;
}

// Guard for handlers that need the dongle. It has already shown the error box when it returns
// false, so the caller should only undo its own button state and return, without a second message.
bool BLEPresenter::_is_connected_equipment()
{
    // The combo box holds a placeholder text while no dongle is chosen; any other text counts as a
    // choice, which alone does not prove that the port is open.
    const bool chosen = _view->get_sn_select_cb()->currentText() != BLEView::DefaultSNSelectCBValue;
    const auto api = _model->get_api();
    // The tests run left to right: is_open is reached only with a non-null interface. A dongle
    // that is chosen but whose port is closed is refused just like no choice at all.
    if (!chosen || !api || !api->is_open()) {
        _message_widget->show_error_message(NoEquipmentConnectErrorMessage);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ busy state and errors

void BLEPresenter::_set_busy(bool busy)
{
    // Nothing is counted here: each call simply announces its value, so one false ends the busy
    // state even after two calls with true. Callers must pair the two themselves.
    emit NormalBLEWidgetSignalBus::instance().is_running_signal(busy);
}

// Calls directly and returns only when the call is done, so a lambda may capture locals by
// reference. Only exceptions derived from std::exception are caught; others pass through to the
// caller. Work that should not hold up the GUI thread belongs in _start_task instead.
void BLEPresenter::_guarded(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        _message_widget->show_error_message(error_of(e));
    }
}

}  // namespace tessara
