#include "presenters/ble_presenter.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/console/message_converter.h"
#include "components/search_ble_blue_table.h"
#include "cores/constants.h"
#include "cores/paths.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"
#include "models/ble_model.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"
#include "widgets/quick_command_file.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace tessara {
namespace {

const QString kAdvertisingReport = QStringLiteral("Advertising Report");
constexpr int kSecondStopDelayMs = 1000;

FileFilterList json_files()
{
    return {{QStringLiteral(".json"), QStringLiteral("Json File")}};
}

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
    connect(v->get_connect_blue_btn(), &QPushButton::toggled, this, &BLEPresenter::_connect_to_blue);
    connect(v->get_reset_connect_blue_btn(), &QPushButton::clicked, this, &BLEPresenter::_reset_blue);
    connect(v->get_send_cmd_mode_btn(), &DisplayModeButton::mode_selected, this,
            &BLEPresenter::_interaction_send_cmd_mode_changed);
    connect(v->get_interaction_lineedit(), &QLineEdit::returnPressed, this, &BLEPresenter::_send_typed_command);
    connect(v->get_interaction_send_btn(), &QPushButton::clicked, this, &BLEPresenter::_send_typed_command);
    auto& bus = NormalBLEWidgetSignalBus::instance();
    connect(&bus, &ConsoleSignalBus::send_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { _send_text_to_interaction_textedit(text, mode); });
    connect(&bus, &ConsoleSignalBus::receive_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { _receive_text_to_interaction_textedit(text, mode); });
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
    _message->add_message(text, std::nullopt, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::Received);
    _fresh_interaction_textedit();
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
        console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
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

void BLEPresenter::_open_quick_cmd_json_btn_clicked()
{
    const std::optional<QString> chosen =
        _message_widget->show_file_select_message(QStringLiteral("File Select"), json_files(), QDir::homePath());
    if (!chosen || !QFileInfo::exists(*chosen)) {
        return;
    }
    try {
        // A refused file leaves the table, the current file and the label as they were.
        const QList<QuickCommandRecord> records = QuickCommandFile::read(*chosen);
        _view->get_quick_cmd_table()->loads(records);
        _current_json_file_path = *chosen;
        _view->get_quick_cmd_current_json_file_lb()->setText(QFileInfo(*chosen).fileName());
    } catch (const std::exception& e) {
        _message_widget->show_error_message(QStringLiteral("Failed to load JSON file: ") + QString::fromUtf8(e.what()));
    }
}

void BLEPresenter::_write_quick_commands(const QString& path)
{
    QuickCommandFile::write(path, _view->get_quick_cmd_table()->dumps());
}

void BLEPresenter::_save_quick_cmd_btn_clicked()
{
    try {
        _write_quick_commands(_current_json_file_path);
        _message_widget->show_info_message(QStringLiteral("Quick commands saved successfully."),
                                           QStringLiteral("Success"));
    } catch (const std::exception& e) {
        _message_widget->show_error_message(QStringLiteral("Failed to save JSON file: ") + QString::fromUtf8(e.what()));
    }
}

void BLEPresenter::_save_as_quick_cmd_json_btn_clicked()
{
    const std::optional<QString> chosen =
        _message_widget->show_file_save_message(QStringLiteral("File Select"), json_files(), QDir::homePath());
    if (!chosen) {
        return;
    }
    if (QFileInfo::exists(*chosen) &&
        !_message_widget->show_ask_yes_no_message(QStringLiteral("File already exists, do you want to overwrite?"),
                                                  QStringLiteral("File Exists"), true, 5.0)) {
        return;
    }
    _current_json_file_path = *chosen;
    _view->get_quick_cmd_current_json_file_lb()->setText(QFileInfo(*chosen).fileName());
    try {
        _write_quick_commands(*chosen);
    } catch (const std::exception& e) {
        _message_widget->show_error_message(QStringLiteral("Failed to save as JSON file: ") +
                                            QString::fromUtf8(e.what()));
    }
}

}  // namespace tessara
