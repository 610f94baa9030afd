// The BLE tool's advertising: the buttons follow the "Server" tab, "Init
// ADV" with its dialog and "Deinit" through a reset, start and stop.

#include "presenters/ble_presenter.h"

#include "cores/vo/init_adv_vo.h"
#include "dialog/init_adv_dialog.h"
#include "models/ble_model.h"
#include "presenters/ble_presenter_shared.h"
#include "views/ble_view.h"

#include <QSignalBlocker>

namespace tessara {
namespace {

using ble_presenter_shared::check_blocked;
using ble_presenter_shared::uncheck_blocked;

}  // namespace

// Index 1 is the server tab; any other index, including the -1 Qt sends when no page is left,
// disables both buttons. Only the enabled state changes, so a checked button is still checked when
// the user comes back.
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
        // The click has already unchecked the button. It is put back while the question is open,
        // since advertising is still set up until the reset; the blocker keeps this from opening
        // the dialog.
        init->set_checked();
        if (!_message_widget->show_ask_yes_no_message(QStringLiteral("You cant turn off advertising directly. You "
                                                                     "need to reset it. Do you want to reset now?"),
                                                      QStringLiteral("Stop advertising?"))) {
            init->set_checked();
            return;
        }
        // The blocker is still in force here, so changes the reset makes to this button do not
        // enter this handler again.
        _reset_blue();
        init->set_unchecked();
    }
    ToggleButton* start = _view->get_start_advertising_btn();
    if (start->isChecked()) {
        start->set_unchecked();
    }
}

// Cancelling takes back the check mark the click had set. An unblocked change would arrive as a
// switch-off and ask about a reset.
void BLEPresenter::_on_init_adv_btn_dialog_closed()
{
    uncheck_blocked(_view->get_init_advertising_btn());
}

// The dialog can be opened without a dongle; the port is checked only now, on confirmation.
void BLEPresenter::_init_ad_dialog_emited(const InitADVVO& adv_vo)
{
    ToggleButton* init = _view->get_init_advertising_btn();
    if (!_is_connected_equipment()) {
        uncheck_blocked(init);
        return;
    }
    // The values are copied into the task because the reference is only good during the signal. A
    // refusal by the dongle arrives as false in the second lambda, an exception as text in the
    // third; both uncheck the button.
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
    // The init button's check mark is the only record consulted, so the other handlers must keep
    // it true to the dongle's state.
    if (!_view->get_init_advertising_btn()->isChecked()) {
        _message_widget->show_error_message(QStringLiteral("Please initialize advertising parameters first!"));
        uncheck_blocked(start);
        return;
    }
    _guarded([&] { enable ? _model->start_advertising() : _model->stop_advertising(); });
}

}  // namespace tessara
