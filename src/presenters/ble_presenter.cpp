#include "presenters/ble_presenter.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/console/message_converter.h"
#include "components/search_blue_table/search_ble_blue_table.h"
#include "cores/constants.h"
#include "cores/paths.h"
#include "cores/vo/add_character_vo.h"
#include "cores/vo/add_service_vo.h"
#include "cores/vo/init_adv_vo.h"
#include "cores/vo/server_characteristic_vo.h"
#include "cores/vo/server_service_vo.h"
#include "cores/vo/write_gatt_vo.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"
#include "models/ble_model.h"
#include "presenters/quick_command_dock.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "tavrelle/errors.h"
#include "tavrelle/future.h"
#include "utils/hex2text_utils.h"
#include "utils/logger.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/combo_choice.h"
#include "widgets/console_scroll.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace tessara {
namespace {

const QString kAdvertisingReport = QStringLiteral("Advertising Report");
constexpr int kSecondStopDelayMs = 1000;

/// Scan reports are logged for the scan worker but never shown, also while
/// the console shows hex (whose text form no longer holds the words).
bool is_scan_line(const MessageEntry& entry)
{
    return entry.original_msg().contains(kAdvertisingReport) || entry.to_string().contains(kAdvertisingReport);
}

void uncheck_blocked(ToggleButton* button)
{
    const QSignalBlocker blocker(button);
    button->set_unchecked();
}

/// Empties the four GATT lists, each with its signals blocked.
void clear_lists(BLEView& v)
{
    for (BroadcastListWidget* list : std::initializer_list<BroadcastListWidget*>{
             v.get_client_service_listwidget(), v.get_client_characteristic_listwidget(),
             v.get_server_service_listwidget(), v.get_server_characteristic_listwidget()}) {
        const QSignalBlocker blocker(list);
        list->clear();
    }
}

/// "Start Advertising" with its signals on (its handler stops advertising
/// while "Init ADV" is still checked), then "Init ADV" with them blocked.
void uncheck_advertising(BLEView& v)
{
    if (v.get_start_advertising_btn()->isChecked()) {
        v.get_start_advertising_btn()->set_unchecked();
    }
    if (v.get_init_advertising_btn()->isChecked()) {
        uncheck_blocked(v.get_init_advertising_btn());
    }
}

/// Both server buttons look disabled while they stay usable: a hint that the
/// chosen characteristic lacks the property.
const QString kDisabledLook =
    QStringLiteral("QPushButton { color: #A0A0A0; background-color: #F0F0F0; border: 1px solid #D0D0D0; }"
                   "QPushButton:hover { color: #A0A0A0; background-color: #F0F0F0; border: 1px solid #D0D0D0; }");

/// A characteristic's property bits from its hex text ("0x1A" or "1A"); a
/// text that is not such a number counts as no property.
int property_bits(const QString& props)
{
    QString digits = props.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    return ok && !digits.isEmpty() && value >= 0 ? value : 0;
}

bool has_any(int bits, std::initializer_list<CharacteristicPropertyEnum> flags)
{
    for (CharacteristicPropertyEnum flag : flags) {
        if (characteristic_property::is_property_in_value(flag, bits)) {
            return true;
        }
    }
    return false;
}

/// Characters as the user counts them (code points).
int character_count(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}

void check_blocked(ToggleButton* button)
{
    const QSignalBlocker blocker(button);
    button->set_checked();
}

/// A dialog's confirmation runs `slot` once and clears it; its rejection
/// clears it.  `slot` lives as long as `context`.
template <typename Dialog, typename Vo>
void connect_pending(QObject* context, Dialog* dialog, std::function<void(const Vo&)>& slot)
{
    QObject::connect(dialog, &Dialog::confirm_signal, context, [&slot](const Vo& vo) {
        if (auto action = std::exchange(slot, nullptr)) {
            action(vo);
        }
    });
    QObject::connect(dialog, &QDialog::rejected, context, [&slot] { slot = nullptr; });
}

QString error_of(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

BLEPresenter::BLEPresenter(std::shared_ptr<BLEDeviceStorage> storage, SerialPipeline* pipeline, QObject* parent)
    : QObject(parent), _current_json_file_path(paths::DEAFULE_ZARVO_CMD_FILE())
{
    _view = std::make_unique<BLEView>();
    _model = std::make_unique<BLEModel>(std::move(storage), pipeline);
    _message_widget = &MessageWidget::instance();
    _message = &singleton<Message>();
    _message->add_message(QStringLiteral("System Start, Waiting for command"), DisplayModeEnum::Codes,
                          DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    // The console shows what the log holds, as a full refresh does: over a
    // day of lines an unbounded view would grow without end.
    _view->get_interaction_textedit()->document()->setMaximumBlockCount(Message::MAX_MESSAGE_NUMBER);
    _init_adv_dialog = std::make_unique<InitAdvDialog>();
    _write_gatt_dialog = std::make_unique<WriteGATTDialog>();
    _add_service_dialog = std::make_unique<AddServiceDialog>();
    _add_character_dialog = std::make_unique<AddCharacterDialog>();
    _setup();
    _connect_signal();
    _fresh_interaction_textedit();
}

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
    _view->get_search_blue_table()->clear_blue();
}

void BLEPresenter::_connect_signal()
{
    BLEView* v = _view.get();
    v->set_close_handler([this] { return _on_close_requested(); });
    connect(v->get_search_blue_btn(), &QPushButton::toggled, this, &BLEPresenter::_search_blue);
    // A burst of store changes gives one re-query per pass of the event loop.
    connect(_model.get(), &BLEModel::blue_found_signal, this, [this] {
        if (_blue_found_pending) {
            return;
        }
        _blue_found_pending = true;
        QTimer::singleShot(0, this, [this] {
            _blue_found_pending = false;
            _blue_found();
        });
    });
    connect(v->get_refresh_btn(), &QPushButton::clicked, this, &BLEPresenter::_refresh_sn_list);
    connect(v->get_rssi_slider(), &QSlider::valueChanged, this, &BLEPresenter::_on_rssi_slider_value_changed);
    connect(v->get_sn_select_cb(), &QComboBox::currentTextChanged, this, &BLEPresenter::_connect_to_equipment);
    connect(_model.get(), &BLEModel::equipment_lost_signal, this, &BLEPresenter::_equipment_lost);
    connect(v->get_connect_blue_btn(), &QPushButton::toggled, this, &BLEPresenter::_connect_to_blue);
    connect(v->get_reset_connect_blue_btn(), &QPushButton::clicked, this, &BLEPresenter::_reset_blue);
    connect(v->get_send_cmd_mode_btn(), &DisplayModeButton::mode_selected, this,
            &BLEPresenter::_interaction_send_cmd_mode_changed);
    connect(v->get_interaction_lineedit(), &QLineEdit::returnPressed, this, &BLEPresenter::_send_typed_command);
    connect(v->get_interaction_send_btn(), &QPushButton::clicked, this, &BLEPresenter::_send_typed_command);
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
    connect(_init_adv_dialog.get(), &InitAdvDialog::confirm_signal, this, &BLEPresenter::_init_ad_dialog_emited);
    connect(_init_adv_dialog.get(), &QDialog::rejected, this, &BLEPresenter::_on_init_adv_btn_dialog_closed);
    connect(v->get_client_service_refresh_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_service_refresh_btn_clicked);
    connect(v->get_client_characteristic_refresh_btn(), &QPushButton::clicked, this,
            &BLEPresenter::_on_client_character_refresh_btn_clicked);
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

bool BLEPresenter::_on_close_requested()
{
    if (!_message_widget->show_ask_yes_no_message(
            QStringLiteral("Exiting the program will automatically reset Bluetooth and its status. "
                           "Do you want to continue?"))) {
        return false;
    }
    emit _model->stop_search_signal();
    _model->reset_blue();
    return true;
}

bool BLEPresenter::_is_connected_equipment()
{
    const bool chosen = _view->get_sn_select_cb()->currentText() != BLEView::DefaultSNSelectCBValue;
    const auto api = _model->get_api();
    if (!chosen || !api || !api->is_open()) {
        _message_widget->show_error_message(NoEquipmentConnectErrorMessage);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ dongle port

void BLEPresenter::_refresh_sn_list()
{
    auto task = tavrelle::make_future(this, [model = _model.get()] { return model->get_all_sn(); });
    _refresh_task = task;
    task->add_done_callback([this](const QList<BLEProbeResult>& found) {
        _reset_blue_without_command();
        QComboBox* box = _view->get_sn_select_cb();
        box->clear();
        box->addItem(BLEView::DefaultSNSelectCBValue);
        for (const BLEProbeResult& result : found) {
            box->addItem(result.label, result.port);
        }
    });
    task->start();
}

void BLEPresenter::_connect_to_equipment(const QString& sn)
{
    if (sn == BLEView::DefaultSNSelectCBValue) {
        _model->disconnect_api();
        TLOG_DEBUG("Disconnected from equipment");
        return;
    }
    if (sn.isEmpty()) {
        return;
    }
    _model->connect_equipment(sn.section(QLatin1Char('@'), 0, 0));
}

void BLEPresenter::_equipment_lost(const QString& port)
{
    // The scan stops through its button's handler; the stop commands are
    // dropped with the lost port's queue.
    _reset_blue_without_command();
    choose_item(_view->get_sn_select_cb(), BLEView::DefaultSNSelectCBValue);
    _message_widget->show_error_message(EquipmentLostErrorMessage(port));
}

// ------------------------------------------------------------ scan

void BLEPresenter::_search_blue(bool enable)
{
    ToggleButton* button = _view->get_search_blue_btn();
    if (enable) {
        if (_view->get_sn_select_cb()->currentText() == BLEView::DefaultSNSelectCBValue) {
            _message_widget->show_error_message(NoEquipmentConnectErrorMessage);
            button->set_unchecked();
            return;
        }
        // A delayed stop asked before this scan must not stop it.
        ++_scan_generation;
        _model->search_blue();
        return;
    }
    _request_stop_twice();
}

void BLEPresenter::_request_stop_twice()
{
    emit _model->stop_search_signal();
    QTimer::singleShot(kSecondStopDelayMs, this, [this, generation = _scan_generation] {
        if (generation == _scan_generation) {
            emit _model->stop_search_signal();
        }
    });
}

void BLEPresenter::_blue_found()
{
    const QList<BLEBlueVO> devices = _model->filter_blue_by_rssi(_view->get_rssi_slider()->value());
    // An empty list clears the table: rows of the previous scan or below the
    // threshold must not stay.
    if (devices.isEmpty()) {
        _view->get_search_blue_table()->clear_blue();
    } else {
        _view->get_search_blue_table()->set_blue(devices);
    }
}

void BLEPresenter::_on_rssi_slider_value_changed(int value)
{
    const QList<BLEBlueVO> devices = _model->filter_blue_by_rssi(value);
    if (devices.isEmpty()) {
        _view->get_search_blue_table()->clear_blue();
    } else {
        _view->get_search_blue_table()->set_blue(devices);
    }
    TLOG_DEBUG("RSSI阈值更新: {}dBm -> {}个设备", value, devices.size());
}

// ------------------------------------------------------------ connection and resets

void BLEPresenter::_connect_to_blue(bool enable)
{
    SearchBLEBlueTable* table = _view->get_search_blue_table();
    const std::optional<BLEBlueVO> device = table->current_selected();
    if (!device) {
        _view->get_connect_blue_btn()->set_unchecked();
        return;
    }
    if (enable) {
        _model->connect_blue(device->device_address(), table->current_connect_type());
        return;
    }
    _model->disconnect_blue();
    _reset_blue_without_command();
}

void BLEPresenter::_reset_blue()
{
    BLEView* v = _view.get();
    v->get_search_blue_table()->clear_blue();
    if (!_is_connected_equipment()) {
        return;
    }
    clear_lists(*v);
    _model->reset_blue();
    uncheck_advertising(*v);
    if (v->get_connect_blue_btn()->isChecked()) {
        uncheck_blocked(v->get_connect_blue_btn());
        _connect_to_blue(false);
    }
    v->get_search_blue_btn()->set_unchecked();
    _search_blue(false);
}

void BLEPresenter::_reset_blue_without_command()
{
    BLEView* v = _view.get();
    v->get_search_blue_table()->clear_blue();
    clear_lists(*v);
    uncheck_advertising(*v);
    if (v->get_connect_blue_btn()->isChecked()) {
        uncheck_blocked(v->get_connect_blue_btn());
    }
    v->get_search_blue_btn()->set_unchecked();
}

// ------------------------------------------------------------ console

void BLEPresenter::_send_text_to_interaction_textedit(const QString& text, DisplayModeEnum display_mode)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    _message->add_message(text, std::nullopt, display_mode, MsgInOrOutTypeEnum::Send);
    _fresh_interaction_textedit();
}

void BLEPresenter::_receive_text_to_interaction_textedit(const QString& text, DisplayModeEnum /*display_mode*/)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    // One entry for the line, however many consoles show it.
    if (_message->add_received_message(text)) {
        _fresh_interaction_textedit();
    }
}

void BLEPresenter::_system_text_to_interaction_textedit(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    _message->add_message(text, DisplayModeEnum::Codes, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    _fresh_interaction_textedit();
}

void BLEPresenter::_fresh_interaction_textedit(bool full_refresh)
{
    QTextEdit* console = _view->get_interaction_textedit();
    if (full_refresh) {
        console->clear();
        for (const MessageEntry& entry : _message->msg_list()) {
            if (!is_scan_line(entry)) {
                console->append(entry.to_string());
            }
        }
    } else {
        const std::optional<MessageEntry> newest = _message->lastest_msg();
        if (!newest) {
            return;
        }
        if (is_scan_line(*newest)) {
            return;
        }
        console->append(newest->to_string());
    }
    if (_is_scroll_to_lastest_log) {
        scroll_to_newest_line(console);
    }
}

void BLEPresenter::_full_refresh_keeping_scroll()
{
    QScrollBar* bar = _view->get_interaction_textedit()->verticalScrollBar();
    const int position = bar->value();
    _fresh_interaction_textedit(true);
    bar->setValue(position);
}

void BLEPresenter::_interaction_textedit_hex_cb_changed(bool new_status)
{
    if (new_status) {
        _message->set_display_mode(DisplayModeEnum::Hex);
    } else {
        _message->reset_display_mode();
    }
    _full_refresh_keeping_scroll();
}

void BLEPresenter::_interaction_textedit_wrap_cb_changed(bool new_status)
{
    _view->get_interaction_textedit()->setLineWrapMode(new_status ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    _full_refresh_keeping_scroll();
}

void BLEPresenter::_interaction_send_cmd_mode_changed()
{
    QLineEdit* line = _view->get_interaction_lineedit();
    const QString text = line->text();
    if (text.isEmpty()) {
        return;
    }
    const DisplayModeEnum current = BLEModel::get_text_original_mode(text);
    const DisplayModeEnum target = _view->get_send_cmd_mode_btn()->get_current_mode();
    if (current == target) {
        return;
    }
    try {
        line->setText(BLEModel::transform_text(text, current, target));
    } catch (const std::exception& e) {
        TLOG_WARNING("命令转换失败: {}", e.what());
    }
}

void BLEPresenter::_scroll_to_latest_status_changed(bool new_status)
{
    _is_scroll_to_lastest_log = new_status;
}

void BLEPresenter::_interaction_textedit_clear_btn_clicked()
{
    _view->get_interaction_textedit()->clear();
    _message->clear();
}

void BLEPresenter::_send_typed_command()
{
    const QString text = _view->get_interaction_lineedit()->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    const DisplayModeEnum mode = _view->get_send_cmd_mode_btn()->get_current_mode();
    QString wire;
    try {
        wire = mode == DisplayModeEnum::Hex ? MessageConverter::hex_to_code(text) : text;
    } catch (const std::exception& e) {
        _system_text_to_interaction_textedit(QString::fromUtf8(e.what()));
        return;
    }
    // The console's Send line is the interface's own echo of what it sends.
    _model->send_command_to_equipment(MessageConverter::char2special_char(wire));
}

// ------------------------------------------------------------ quick commands

void BLEPresenter::_on_quick_table_btn_clicked(const QString& text)
{
    _model->send_command_to_equipment(text);
}

QuickCommandDock BLEPresenter::_quick_command_dock()
{
    return {_message_widget, _view->get_quick_cmd_table(), _view->get_quick_cmd_current_json_file_lb(),
            &_current_json_file_path};
}

void BLEPresenter::_open_quick_cmd_json_btn_clicked()
{
    // Any JSON value loads: one that holds no records ({} or "") empties the table.
    _quick_command_dock().open(&QuickCommandFile::read);
}

void BLEPresenter::_save_quick_cmd_btn_clicked()
{
    _quick_command_dock().save();
}

void BLEPresenter::_save_as_quick_cmd_json_btn_clicked()
{
    _quick_command_dock().save_as();
}

// ------------------------------------------------------------ tasks

void BLEPresenter::_set_busy(bool busy)
{
    emit NormalBLEWidgetSignalBus::instance().is_running_signal(busy);
}

void BLEPresenter::_guarded(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        _message_widget->show_error_message(error_of(e));
    }
}

template <typename Work, typename Done>
void BLEPresenter::_start_task(std::shared_ptr<tavrelle::Tavrelle>& slot, Work work, Done done,
                               std::function<void(const QString&)> failure, int timeout_ms)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<Work>>;
    _set_busy(true);
    auto task = tavrelle::make_future(this, std::move(work));
    task->add_done_callback([this, done = std::move(done)](const Result& result) mutable {
        _guarded([&] { done(result); });
        _set_busy(false);
    });
    const bool reports_failure = static_cast<bool>(failure);
    if (reports_failure) {
        task->add_failure_callback([this, failure = std::move(failure)](std::exception_ptr error) {
            const QString text = QString::fromStdString(tavrelle::error_text(error));
            _guarded([&] { failure(text); });
            _set_busy(false);
        });
    }
    // The callbacks end the busy state; this ends it where none runs: a task
    // stopped by its time limit (whose late outcome is dropped), and a task
    // without a failure callback that failed.
    auto succeeded = std::make_shared<bool>(false);
    tavrelle::Tavrelle* raw = task.get();
    connect(raw, &tavrelle::Tavrelle::result_ready_signal, this, [succeeded] { *succeeded = true; });
    connect(raw, &tavrelle::Tavrelle::settled_signal, this, [this, raw, succeeded, reports_failure] {
        if (raw->cancelled()) {
            // Told from the event loop, not from inside the task's cancel.
            QTimer::singleShot(0, this, [this] {
                _message_widget->show_error_message(QStringLiteral("The dongle did not answer in time."));
                _set_busy(false);
            });
        } else if (!*succeeded && !reports_failure) {
            TLOG_WARNING("BLE任务失败,无结果");
            _set_busy(false);
        }
    });
    slot = task;
    _latest_task = task;
    task->start(timeout_ms);
}

// ------------------------------------------------------------ link settings

void BLEPresenter::_rssi_get_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    _guarded([this] {
        // Waits on the GUI thread for the reply; 1 is the model's failure value.
        const int rssi = _model->get_rssi();
        _view->get_rssi_value_le()->setText(rssi > 0 ? QStringLiteral("Failed") : QString::number(rssi));
    });
}

void BLEPresenter::_mtu_set_btn_clicked()
{
    const int value = _view->get_mtu_spinbox()->value();
    if (!_is_connected_equipment()) {
        return;
    }
    _guarded([&] { _model->set_mtu(value); });
}

void BLEPresenter::_tx_power_set_btn_clicked()
{
    const int value = _view->get_tx_power_cb()->currentText().toInt();
    if (!_is_connected_equipment()) {
        return;
    }
    _guarded([&] { _model->set_tx_power(value); });
}

void BLEPresenter::_phy_set_btn_clicked()
{
    const int tx = _view->get_phy_tx_cb()->currentIndex();
    const int rx = _view->get_phy_rx_cb()->currentIndex();
    if (!_is_connected_equipment()) {
        return;
    }
    _start_task(
        _phy_task, [model = _model.get(), tx, rx] { return model->set_phy(tx, rx); },
        [this](const QString& result) {
            if (result != QLatin1String("ok")) {
                _message_widget->show_error_message(result);
            }
        },
        [this](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to set phy: ") + error);
        },
        _task_time_limit_ms);
}

// ------------------------------------------------------------ advertising

void BLEPresenter::_on_tab_widget_toggle(int index)
{
    const bool server = index == 1;
    _view->get_init_advertising_btn()->setEnabled(server);
    _view->get_start_advertising_btn()->setEnabled(server);
}

void BLEPresenter::_on_init_adv_btn_toggle(bool enable)
{
    ToggleButton* init = _view->get_init_advertising_btn();
    if (enable) {
        // Stays checked while the dialog is open; its answer decides.
        _init_adv_dialog->show();
        return;
    }
    {
        // Advertising ends on the dongle only with a reset.
        const QSignalBlocker blocker(init);
        init->set_checked();
        if (!_message_widget->show_ask_yes_no_message(QStringLiteral("You cant turn off advertising directly. You "
                                                                     "need to reset it. Do you want to reset now?"),
                                                      QStringLiteral("Stop advertising?"))) {
            init->set_checked();
            return;
        }
        _reset_blue();
        init->set_unchecked();
    }
    ToggleButton* start = _view->get_start_advertising_btn();
    if (start->isChecked()) {
        start->set_unchecked();
    }
}

void BLEPresenter::_on_init_adv_btn_dialog_closed()
{
    uncheck_blocked(_view->get_init_advertising_btn());
}

void BLEPresenter::_init_ad_dialog_emited(const InitADVVO& adv_vo)
{
    ToggleButton* init = _view->get_init_advertising_btn();
    if (!_is_connected_equipment()) {
        uncheck_blocked(init);
        return;
    }
    _start_task(
        _init_adv_task,
        [model = _model.get(), adv_vo] {
            return model->init_advertising(adv_vo.data_type(), adv_vo.delay_time(), adv_vo.duration_time(),
                                           adv_vo.data());
        },
        [this, init](bool accepted) {
            if (!accepted) {
                _message_widget->show_error_message(
                    QStringLiteral("The advertising failed to initialize. It may have already been initialized. "
                                   "Please reset and try again."));
                uncheck_blocked(init);
                return;
            }
            check_blocked(init);
            _message_widget->show_info_message(
                QStringLiteral("Advertising parameters initialized successfully. You can start advertising now."),
                QStringLiteral("Success"));
        },
        [this, init](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to initialize advertising parameters: ") +
                                                error);
            uncheck_blocked(init);
        },
        -1);
}

void BLEPresenter::_on_start_advertising_btn_toggle(bool enable)
{
    ToggleButton* start = _view->get_start_advertising_btn();
    if (!_is_connected_equipment()) {
        uncheck_blocked(start);
        return;
    }
    if (!_view->get_init_advertising_btn()->isChecked()) {
        _message_widget->show_error_message(QStringLiteral("Please initialize advertising parameters first!"));
        uncheck_blocked(start);
        return;
    }
    _guarded([&] { enable ? _model->start_advertising() : _model->stop_advertising(); });
}

// ------------------------------------------------------------ GATT client

void BLEPresenter::_on_client_service_refresh_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    _start_task(
        _service_discovery_task, [model = _model.get()] { return model->service_discovery(); },
        [this](const QList<ClientServiceVO>& services) {
            ClientServiceListWidget* list = _view->get_client_service_listwidget();
            const QSignalBlocker blocker(list);
            list->set_service(services);
        },
        nullptr, _task_time_limit_ms);
}

void BLEPresenter::_on_client_character_refresh_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    const std::optional<ClientServiceVO> service = _view->get_client_service_listwidget()->get_current_selected();
    if (!service) {
        _message_widget->show_error_message(QStringLiteral("Please select a service first!"));
        return;
    }
    _start_task(
        _character_discovery_task,
        [model = _model.get(), start = service->start_handle(), end = service->end_handle()] {
            return model->character_discovery(start, end);
        },
        [this](const QList<ClientCharacteristicVO>& characters) {
            ClientCharacterListWidget* list = _view->get_client_characteristic_listwidget();
            const QSignalBlocker blocker(list);
            list->set_characters(characters);
        },
        nullptr, _task_time_limit_ms);
}

void BLEPresenter::_on_client_character_listwidget_item_clicked() {}

namespace {

/// The chosen client characteristic, after the connection and selection
/// checks and, when it lacks every one of `flags`, the user's consent.
std::optional<ClientCharacteristicVO> client_target(BLEPresenter& presenter, MessageWidget& boxes,
                                                    std::initializer_list<CharacteristicPropertyEnum> flags,
                                                    const QString& unsupported_question)
{
    if (!presenter._is_connected_equipment()) {
        return std::nullopt;
    }
    const std::optional<ClientCharacteristicVO> character =
        presenter.view()->get_client_characteristic_listwidget()->get_current_selected();
    if (!character) {
        boxes.show_error_message(QStringLiteral("Please select a Characteristic first!"));
        return std::nullopt;
    }
    if (!has_any(property_bits(character->props()), flags) && !boxes.show_ask_yes_no_message(unsupported_question)) {
        return std::nullopt;
    }
    return character;
}

}  // namespace

void BLEPresenter::_on_client_read_character_btn_clicked()
{
    const auto character = client_target(*this, *_message_widget, {CharacteristicPropertyEnum::READ},
                                         QStringLiteral("Read is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    _start_task(
        _client_read_task,
        [model = _model.get(), handle = character->handle()] { return model->read_characteristic(handle); },
        [this](const QPair<QString, QString>& value) {
            _view->get_client_value_le()->setText(value.first);
            _view->get_client_hex_value_le()->setText(value.second);
        },
        [this](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to read characteristic: ") + error);
        },
        _task_time_limit_ms);
}

void BLEPresenter::_on_client_write_character_btn_clicked()
{
    const auto character = client_target(*this, *_message_widget,
                                         {CharacteristicPropertyEnum::WRITE, CharacteristicPropertyEnum::WRITE_NO_RSP},
                                         QStringLiteral("Write is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    _pending_write_gatt = [this, handle = character->handle()](const WriteGATTVO& vo) {
        const int characters = character_count(vo.data());
        const int length = vo.is_hex() ? characters / 2 : characters;
        _guarded([&] { _model->write_characteristic(handle, QString::number(vo.write_type()), length, vo.data()); });
    };
    _write_gatt_dialog->show();
}

void BLEPresenter::_on_client_notify_character_btn_clicked()
{
    const auto character = client_target(
        *this, *_message_widget, {CharacteristicPropertyEnum::NOTIFY, CharacteristicPropertyEnum::INDICATE},
        QStringLiteral("Notify/Indicate is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    _guarded([&] { _model->notify_characteristic(character->handle()); });
}

// ------------------------------------------------------------ GATT server

void BLEPresenter::_on_server_add_service_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    if (!_view->get_init_advertising_btn()->isChecked()) {
        _message_widget->show_error_message(
            QStringLiteral("Please initialize advertising before adding services, and remember to start advertising "
                           "after all operations are completed, so that Bluetooth can discover the services."));
        return;
    }
    _pending_add_service = [this](const AddServiceVo& vo) {
        _start_task(
            _server_add_task,
            [model = _model.get(), uuid = vo.service_uuid()] { return model->server_add_service(uuid); },
            [this, uuid = vo.service_uuid()](const QString& handle) {
                if (handle.isEmpty()) {
                    _message_widget->show_error_message(QStringLiteral("Failed to add service. It may already exist."));
                    return;
                }
                _view->get_server_service_listwidget()->add_service(ServerServiceVO(uuid, handle));
            },
            [this](const QString& error) {
                _message_widget->show_error_message(QStringLiteral("Failed to add service: ") + error);
            },
            _task_time_limit_ms);
    };
    _add_service_dialog->show();
}

void BLEPresenter::_on_server_add_character_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    const std::optional<ServerServiceVO> service = _view->get_server_service_listwidget()->get_current_selected();
    if (!service) {
        _message_widget->show_error_message(QStringLiteral("Please select a service first!"));
        return;
    }
    _pending_add_character = [this, service_handle = service->handler()](const AddCharacterVo& vo) {
        _start_task(
            _server_add_task,
            [model = _model.get(), service_handle, vo] {
                return model->server_add_characteristic(service_handle, vo.character_uuid(), vo.read_permission(),
                                                        vo.write_permission(), vo.properties(), vo.encrypt_1(),
                                                        vo.encrypt_2());
            },
            [this, vo](const QString& handle) {
                if (handle.isEmpty()) {
                    _message_widget->show_error_message(
                        QStringLiteral("Failed to add characteristic. It may already exist."));
                    return;
                }
                _view->get_server_characteristic_listwidget()->add_character(
                    ServerCharacteristicVO(vo.character_uuid(), handle, vo.properties()));
            },
            [this](const QString& error) {
                _message_widget->show_error_message(QStringLiteral("Failed to add characteristic: ") + error);
            },
            _task_time_limit_ms);
    };
    _add_character_dialog->show();
}

void BLEPresenter::_on_server_character_listwidget_item_clicked()
{
    QPushButton* read = _view->get_server_gatts_read_btn();
    QPushButton* write = _view->get_server_gatts_write_btn();
    read->setStyleSheet(kDisabledLook);
    write->setStyleSheet(kDisabledLook);
    const auto character = _view->get_server_characteristic_listwidget()->get_current_selected();
    if (!character) {
        return;
    }
    const int bits = property_bits(character->props());
    if (has_any(bits, {CharacteristicPropertyEnum::READ})) {
        read->setStyleSheet(QString());
    }
    if (has_any(bits, {CharacteristicPropertyEnum::WRITE, CharacteristicPropertyEnum::WRITE_NO_RSP})) {
        write->setStyleSheet(QString());
    }
}

namespace {

/// The chosen server characteristic, after the connection and selection checks.
std::optional<ServerCharacteristicVO> server_target(BLEPresenter& presenter, MessageWidget& boxes)
{
    if (!presenter._is_connected_equipment()) {
        return std::nullopt;
    }
    auto character = presenter.view()->get_server_characteristic_listwidget()->get_current_selected();
    if (!character) {
        boxes.show_error_message(QStringLiteral("Please select a Characteristic first!"));
    }
    return character;
}

}  // namespace

void BLEPresenter::_on_server_read_character_btn_clicked()
{
    const auto character = server_target(*this, *_message_widget);
    if (!character) {
        return;
    }
    _start_task(
        _server_read_task,
        [model = _model.get(), handle = character->char_handle()] { return model->server_read_characteristic(handle); },
        [this](const QString& value) { _view->get_server_value_le()->setText(value); },
        [this](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to read characteristic: ") + error);
        },
        _task_time_limit_ms);
}

void BLEPresenter::_on_server_write_character_btn_clicked()
{
    const auto character = server_target(*this, *_message_widget);
    if (!character) {
        return;
    }
    const QString value = _view->get_server_value_le()->text();
    const int characters = character_count(value);
    const int length = _view->get_server_gatts_hex_cb()->isChecked() ? characters / 2 : characters;
    _start_task(
        _server_write_task,
        [model = _model.get(), handle = character->char_handle(), length, value] {
            return model->server_write_characteristic(handle, length, value);
        },
        [this](const QString& result) {
            if (result != QLatin1String("ok")) {
                _message_widget->show_error_message(QStringLiteral("Failed to write characteristic.Beacuse ") + result);
            }
        },
        [this](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to write characteristic: ") + error);
        },
        _task_time_limit_ms);
}

void BLEPresenter::_on_server_hex_toggle(bool enable)
{
    QLineEdit* field = _view->get_server_value_le();
    const QString text = field->text();
    if (text.isEmpty()) {
        return;
    }
    QCheckBox* box = _view->get_server_gatts_hex_cb();
    const QSignalBlocker blocker(box);
    const bool hex = Hex2TextUtils::is_hex(text);
    if (enable && !hex) {
        field->setText(Hex2TextUtils::text2hex(text));
    } else if (!enable && hex) {
        try {
            field->setText(Hex2TextUtils::hex2text(text));
        } catch (const std::exception&) {
            _message_widget->show_error_message(QStringLiteral("The current text is not a valid hex string."));
            box->setChecked(true);
        }
    }
}

}  // namespace tessara
