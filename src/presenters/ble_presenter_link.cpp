// The BLE tool's link settings of the connected device: RSSI, MTU, TX power
// and PHY.

#include "presenters/ble_presenter.h"

#include "models/ble_model.h"
#include "presenters/ble_presenter_shared.h"
#include "views/ble_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace tessara {

void BLEPresenter::_rssi_get_btn_clicked()
{
    if (!_is_connected_equipment()) {
        return;
    }
    _guarded([this] {
        // Waits on the GUI thread for the reply; 1 is the model's failure value.
        const int rssi = _model->get_rssi();
        // Zero and negative readings are shown as numbers, so -60 appears as "-60", while the
        // failure value 1 appears as "Failed".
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
    // toInt gives 0 for text that isn't a bare integer: "4" becomes 4, but "4 dBm" would become 0.
    // The box's entries must therefore be plain numbers.
    const int value = _view->get_tx_power_cb()->currentText().toInt();
    if (!_is_connected_equipment()) {
        return;
    }
    _guarded([&] { _model->set_tx_power(value); });
}

void BLEPresenter::_phy_set_btn_clicked()
{
    // Positions are passed on, not texts, so the order of the entries in both boxes must match
    // what set_phy expects.
    const int tx = _view->get_phy_tx_cb()->currentIndex();
    const int rx = _view->get_phy_rx_cb()->currentIndex();
    if (!_is_connected_equipment()) {
        return;
    }
    // Unlike the MTU and TX power setters, this runs as a task with a busy state and a time limit,
    // because its answer is checked.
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

}  // namespace tessara
