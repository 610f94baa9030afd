// The BLE tool's GATT server ("Server" tab): services and characteristics
// added through their dialogs, the read and write buttons' hint, read and
// write of the chosen characteristic and the value's "Hex" box.

#include "presenters/ble_presenter.h"

#include "cores/vo/add_character_vo.h"
#include "cores/vo/add_service_vo.h"
#include "cores/vo/server_characteristic_vo.h"
#include "cores/vo/server_service_vo.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "models/ble_model.h"
#include "presenters/ble_presenter_shared.h"
#include "utils/hex2text_utils.h"
#include "views/ble_view.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <optional>

namespace tessara {
namespace {

using ble_presenter_shared::character_count;
using ble_presenter_shared::has_any;
using ble_presenter_shared::property_bits;

/// Both server buttons look disabled while they stay usable: a hint that the
/// chosen characteristic lacks the property.
const QString kDisabledLook =
    QStringLiteral("QPushButton { color: #A0A0A0; background-color: #F0F0F0; border: 1px solid #D0D0D0; }"
                   "QPushButton:hover { color: #A0A0A0; background-color: #F0F0F0; border: 1px solid #D0D0D0; }");

}  // namespace

void BLEPresenter::_on_server_add_service_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    // Services can be added only while "Init ADV" is checked; otherwise the dialog doesn't open
    // and no pending action is stored.
    if (!_view->get_init_advertising_btn()->isChecked()) {
        _message_widget->show_error_message(
            QStringLiteral("Please initialize advertising before adding services, and remember to start advertising "
                           "after all operations are completed, so that Bluetooth can discover the services."));
        return;
    }
    // Runs once the dialog supplies its values. The UUID is copied into both task lambdas because
    // vo is only a reference and may be gone before the task finishes.
    _pending_add_service = [this](const AddServiceVo& vo) {
        _start_task(
            _server_add_task,
            [model = _model.get(), uuid = vo.service_uuid()] { return model->server_add_service(uuid); },
            [this, uuid = vo.service_uuid()](const QString& handle) {
                // There are two ways to fail: an empty handle means the add was turned down, while
                // an exception arrives in the failure callback below.
                if (handle.isEmpty()) {
                    _message_widget->show_error_message(QStringLiteral("Failed to add service. It may already exist."));
                    return;
                }
                // The row is added only after success and pairs the requested UUID with the
                // returned handle. Adding a characteristic later takes its service handle from the
                // selected row.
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
    // The service handle is fixed when the button is clicked, so selecting another service while
    // the dialog is open doesn't redirect the new characteristic.
    _pending_add_character = [this, service_handle = service->handler()](const AddCharacterVo& vo) {
        _start_task(
            _server_add_task,
            [model = _model.get(), service_handle, vo] {
                // The lambda owns a full copy of vo, as these fields are read when the task runs,
                // possibly after the caller's object has ended.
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
                // The properties are stored with the row because the button hint is worked out
                // from the selected row's props.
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

// Both buttons are greyed first and then restored one by one, so with no selection both stay grey.
// Only the style changes: a greyed button still accepts clicks. A characteristic that has just
// WRITE_NO_RSP, for example, leaves read grey and gives write its normal look.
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
        // An empty style sheet removes the grey override and brings back the look the button
        // otherwise inherits.
        read->setStyleSheet(QString());
    }
    if (has_any(bits, {CharacteristicPropertyEnum::WRITE, CharacteristicPropertyEnum::WRITE_NO_RSP})) {
        write->setStyleSheet(QString());
    }
}

namespace {

/// The chosen server characteristic, after the connection check (`connected`,
/// its box already shown when false) and the selection check.
std::optional<ServerCharacteristicVO> server_target(bool connected, BLEView& view, MessageWidget& boxes)
{
    if (!connected) {
        return std::nullopt;
    }
    auto character = view.get_server_characteristic_listwidget()->get_current_selected();
    // No early return is needed, as the empty optional falls through to the caller. Unlike
    // client_target, this asks nothing about missing properties; the grey look is the only hint.
    if (!character) {
        boxes.show_error_message(QStringLiteral("Please select a Characteristic first!"));
    }
    return character;
}

}  // namespace

void BLEPresenter::_on_server_read_character_btn_clicked()
{
    const auto character = server_target(_is_connected_equipment(), *_view, *_message_widget);
    if (!character) {
        return;
    }
    // The returned text is shown as it comes; the "Hex" box isn't consulted here. A failed read
    // leaves the field unchanged.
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
    const auto character = server_target(_is_connected_equipment(), *_view, *_message_widget);
    if (!character) {
        return;
    }
    // The text and the box are read before the task starts, so edits made while it runs don't
    // affect this write, and the work itself touches no widget.
    const QString value = _view->get_server_value_le()->text();
    const int characters = character_count(value);
    // With "Hex" checked, two digits count as one byte: "48656C6C6F" gives 10 / 2 = 5, the same
    // length as "Hello" with the box unchecked.
    const int length = _view->get_server_gatts_hex_cb()->isChecked() ? characters / 2 : characters;
    _start_task(
        _server_write_task,
        [model = _model.get(), handle = character->char_handle(), length, value] {
            return model->server_write_characteristic(handle, length, value);
        },
        [this](const QString& result) {
            // A result other than "ok" is the reason for the failure and is shown as text.
            // Exceptions take the separate failure callback.
            if (result != QLatin1String("ok")) {
                _message_widget->show_error_message(QStringLiteral("Failed to write characteristic.Beacuse ") + result);
            }
        },
        [this](const QString& error) {
            _message_widget->show_error_message(QStringLiteral("Failed to write characteristic: ") + error);
        },
        _task_time_limit_ms);
}

// Converts the field only when its text isn't yet in the wanted form: turning the box on leaves
// text that already passes is_hex, and turning it off leaves text that doesn't. An empty field has
// nothing to convert, and the box keeps its new state.
void BLEPresenter::_on_server_hex_toggle(bool enable)
{
    QLineEdit* field = _view->get_server_value_le();
    const QString text = field->text();
    if (text.isEmpty()) {
        return;
    }
    QCheckBox* box = _view->get_server_gatts_hex_cb();
    // Without this, the setChecked in the catch block would emit the box's signals and could start
    // another conversion.
    const QSignalBlocker blocker(box);
    const bool hex = Hex2TextUtils::is_hex(text);
    if (enable && !hex) {
        field->setText(Hex2TextUtils::text2hex(text));
    } else if (!enable && hex) {
        try {
            // If hex2text throws, setText is never reached, so the field keeps its hex text.
            field->setText(Hex2TextUtils::hex2text(text));
        } catch (const std::exception&) {
            _message_widget->show_error_message(QStringLiteral("The current text is not a valid hex string."));
            // Puts the tick back so that the box again matches the hex text still in the field.
            box->setChecked(true);
        }
    }
}

}  // namespace tessara
