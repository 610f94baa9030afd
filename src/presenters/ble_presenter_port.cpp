// The BLE tool's dongle port: the port probe behind "Refresh", the choice of
// a port and the loss of the chosen dongle.

#include "presenters/ble_presenter.h"

#include "cores/constants.h"
#include "models/ble_model.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "views/ble_view.h"
#include "widgets/combo_choice.h"
#include "widgets/message_widget.h"

#include <QComboBox>

namespace tessara {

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

}  // namespace tessara
