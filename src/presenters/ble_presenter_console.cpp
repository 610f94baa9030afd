// The BLE tool's console: sent, received and system lines into the shared
// console log and the console view, the display options, the send mode and
// the typed commands.

#include "presenters/ble_presenter.h"

#include "common/console/message.h"
#include "common/console/message_converter.h"
#include "models/ble_model.h"
#include "utils/logger.h"
#include "views/ble_view.h"
#include "widgets/console_scroll.h"
#include "widgets/display_mode_button.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <optional>

namespace tessara {
namespace {

const QString kAdvertisingReport = QStringLiteral("Advertising Report");

/// Scan reports are logged for the scan worker but never shown, also while
/// the console shows hex (whose text form no longer holds the words).
bool is_scan_line(const MessageEntry& entry)
{
    return entry.original_msg().contains(kAdvertisingReport) || entry.to_string().contains(kAdvertisingReport);
}

}  // namespace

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

}  // namespace tessara
