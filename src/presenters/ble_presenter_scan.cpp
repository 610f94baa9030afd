// The BLE tool's scan, the scan table's RSSI filter, the connection to a
// scanned device and the two reset sequences.

#include "presenters/ble_presenter.h"

#include "components/search_blue_table/search_ble_blue_table.h"
#include "cores/constants.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "models/ble_model.h"
#include "presenters/ble_presenter_shared.h"
#include "views/ble_view.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <initializer_list>

namespace tessara {
namespace {

constexpr int kSecondStopDelayMs = 1000;

using ble_presenter_shared::uncheck_blocked;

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

}  // namespace tessara
