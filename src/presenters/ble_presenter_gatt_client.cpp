// The BLE tool's GATT client ("Client" tab): service and characteristic
// discovery, and read, write and notify of the chosen characteristic.

#include "presenters/ble_presenter.h"

#include "cores/vo/write_gatt_vo.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/write_gatt_dialog.h"
#include "models/ble_model.h"
#include "presenters/ble_presenter_shared.h"
#include "views/ble_view.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <initializer_list>
#include <optional>

namespace tessara {
namespace {

using ble_presenter_shared::character_count;
using ble_presenter_shared::has_any;
using ble_presenter_shared::property_bits;

}  // namespace

// Starts a discovery whose result reaches the view in the done callback. With nullptr as the
// failure handler, a failed discovery shows no box: _start_task logs a warning and ends the busy
// state, and the list keeps its old rows. A time-out still brings up that function's own message.
void BLEPresenter::_on_client_service_refresh_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    _start_task(
        _service_discovery_task, [model = _model.get()] { return model->service_discovery(); },
        [this](const QList<ClientServiceVO>& services) {
            ClientServiceListWidget* list = _view->get_client_service_listwidget();
            // Keeps the list's signals from reaching their handlers while its rows are replaced.
            // The block lasts until this callback returns.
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
    // The handle range is copied from the selected service now, so picking another service while
    // the discovery runs doesn't change what is searched.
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

// Selecting a row needs no work here, because the read, write and notify buttons look up the
// current selection through client_target when they are clicked.
void BLEPresenter::_on_client_character_listwidget_item_clicked() {}

namespace {

/// The chosen client characteristic, after the connection check (`connected`,
/// its box already shown when false), the selection check
/// and, when it lacks every one of `flags`, the user's consent.
std::optional<ClientCharacteristicVO> client_target(bool connected, BLEView& view, MessageWidget& boxes,
                                                    std::initializer_list<CharacteristicPropertyEnum> flags,
                                                    const QString& unsupported_question)
{
    if (!connected) {
        return std::nullopt;
    }
    const std::optional<ClientCharacteristicVO> character =
        view.get_client_characteristic_listwidget()->get_current_selected();
    if (!character) {
        boxes.show_error_message(QStringLiteral("Please select a Characteristic first!"));
        return std::nullopt;
    }
    // One matching flag is enough, and the question is asked only when none matches. Props that
    // can't be parsed count as 0, so the user is asked instead of being refused outright.
    // Answering no ends the action without a further message.
    if (!has_any(property_bits(character->props()), flags) && !boxes.show_ask_yes_no_message(unsupported_question)) {
        return std::nullopt;
    }
    return character;
}

}  // namespace

void BLEPresenter::_on_client_read_character_btn_clicked()
{
    // The connection check is an argument, so it runs before anything in client_target, and a
    // missing connection is reported ahead of a missing selection. An empty result needs no
    // message here, since the user has already seen a box.
    const auto character =
        client_target(_is_connected_equipment(), *_view, *_message_widget, {CharacteristicPropertyEnum::READ},
                      QStringLiteral("Read is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    // The pair holds the same read in two forms: first goes to the value field, second to the hex
    // field. On failure both fields keep their earlier contents.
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
    const auto character = client_target(_is_connected_equipment(), *_view, *_message_widget,
                                         {CharacteristicPropertyEnum::WRITE, CharacteristicPropertyEnum::WRITE_NO_RSP},
                                         QStringLiteral("Write is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    // Nothing is written yet: the closure waits for the values entered in the dialog. It holds its
    // own copy of the handle, because the local characteristic is gone by then and the selection
    // may have moved. A later click replaces it.
    _pending_write_gatt = [this, handle = character->handle()](const WriteGATTVO& vo) {
        const int characters = character_count(vo.data());
        // Two hex digits make one byte, so "0A1B" gives 4 / 2 = 2, while the plain text "hello"
        // gives 5.
        const int length = vo.is_hex() ? characters / 2 : characters;
        // Goes straight to the model without _start_task, so there is no busy state and no result
        // to handle here. The lambda borrows locals by reference and must run before this call
        // returns.
        _guarded([&] { _model->write_characteristic(handle, QString::number(vo.write_type()), length, vo.data()); });
    };
    // show() returns at once, so the pending closure has to be in place before it.
    _write_gatt_dialog->show();
}

void BLEPresenter::_on_client_notify_character_btn_clicked()
{
    const auto character =
        client_target(_is_connected_equipment(), *_view, *_message_widget,
                      {CharacteristicPropertyEnum::NOTIFY, CharacteristicPropertyEnum::INDICATE},
                      QStringLiteral("Notify/Indicate is not supported. Are you sure you want to continue?"));
    if (!character) {
        return;
    }
    // Notify and indicate share this one model call; having either property is enough to skip the
    // question.
    _guarded([&] { _model->notify_characteristic(character->handle()); });
}

}  // namespace tessara
