// The BLE tool's console: sent, received and system lines into the shared
// console log and the console view, the display options, the send mode and
// the typed commands.

#include "presenters/ble_presenter.h"

#include "common/console/message.h"
#include "common/console/message_converter.h"
#include "models/ble_model.h"
#include "presenters/console_dock.h"
#include "views/ble_view.h"
#include "widgets/display_mode_button.h"

#include <QLineEdit>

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

void BLEPresenter::_setup_console()
{
    // The console shows what the log holds, as a full refresh does: over a
    // day of lines an unbounded view would grow without end.
    _console_dock = std::make_unique<ConsoleDock>(*_message,
                                                  ConsoleDock::Widgets{.view = _view->get_interaction_textedit(),
                                                                       .send_line = _view->get_interaction_lineedit(),
                                                                       .send_mode = _view->get_send_cmd_mode_btn()},
                                                  ConsoleDock::Options{.newest_lines = Message::MAX_MESSAGE_NUMBER,
                                                                       .hidden = &is_scan_line,
                                                                       .follow_newest = &_is_scroll_to_lastest_log});
}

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
    _console_dock->refresh(full_refresh);
}

void BLEPresenter::_interaction_textedit_hex_cb_changed(bool new_status)
{
    _console_dock->hex_changed(new_status);
}

void BLEPresenter::_interaction_textedit_wrap_cb_changed(bool new_status)
{
    _console_dock->wrap_changed(new_status);
}

void BLEPresenter::_interaction_send_cmd_mode_changed()
{
    _console_dock->send_mode_changed(&BLEModel::get_text_original_mode, &BLEModel::transform_text);
}

void BLEPresenter::_scroll_to_latest_status_changed(bool new_status)
{
    _console_dock->follow_newest_changed(new_status);
}

void BLEPresenter::_interaction_textedit_clear_btn_clicked()
{
    _console_dock->clear();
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
