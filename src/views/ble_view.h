#pragma once
// The BLE tool window: the form ui_ble_window::Ui_MainWindow built on a main
// window (a console in the centre, four docks), one getter per widget the
// presenter drives, and the whole window disabled while the tool is busy.
// Closing is the presenter's to decide (`set_close_handler`).

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolButton;

namespace ui_ble_window {
class Ui_MainWindow;
}

namespace tessara {

class CMDBtnTable;
class ClientCharacterListWidget;
class ClientServiceListWidget;
class DisplayModeButton;
class SearchBLEBlueTable;
class ServerCharacterListWidget;
class ServerServiceListWidget;
class ToggleButton;

class BLEView : public QMainWindow {
    Q_OBJECT
public:
    /// The first item of the port combo box: no dongle chosen.
    static const QString DefaultSNSelectCBValue;

    /// Decides a close request: true hides the window, false keeps it open.
    using CloseHandler = std::function<bool()>;

    explicit BLEView(QWidget* parent = nullptr);
    ~BLEView() override;

    /// Without a handler a close request hides the window.
    void set_close_handler(CloseHandler handler);

    SearchBLEBlueTable* get_search_blue_table() const;
    QComboBox* get_sn_select_cb() const;
    QPushButton* get_refresh_btn() const;
    ToggleButton* get_search_blue_btn() const;
    ToggleButton* get_connect_blue_btn() const;
    QPushButton* get_reset_connect_blue_btn() const;
    QSlider* get_rssi_slider() const;
    QPushButton* get_interaction_textedit_clear_btn() const;
    QCheckBox* get_interaction_textedit_hex_cb() const;
    QCheckBox* get_scroll_to_latest_log_cb() const;
    QCheckBox* get_interaction_wrap_cb() const;
    QTextEdit* get_interaction_textedit() const;
    QLineEdit* get_interaction_lineedit() const;
    DisplayModeButton* get_send_cmd_mode_btn() const;
    QPushButton* get_interaction_send_btn() const;
    CMDBtnTable* get_quick_cmd_table() const;
    QLabel* get_quick_cmd_current_json_file_lb() const;
    QToolButton* get_quick_cmd_save_as_btn() const;
    QToolButton* get_quick_cmd_save_btn() const;
    QToolButton* get_quick_cmd_open_btn() const;
    QLineEdit* get_rssi_value_le() const;
    QPushButton* get_rssi_get_btn() const;
    QSpinBox* get_mtu_spinbox() const;
    QPushButton* get_mtu_set_btn() const;
    QComboBox* get_phy_tx_cb() const;
    QComboBox* get_phy_rx_cb() const;
    QPushButton* get_phy_set_btn() const;
    QComboBox* get_tx_power_cb() const;
    QPushButton* get_tx_power_set_btn() const;
    ToggleButton* get_init_advertising_btn() const;
    ToggleButton* get_start_advertising_btn() const;
    QTabWidget* get_advertising_tabwidget() const;
    QPushButton* get_client_service_refresh_btn() const;
    ClientServiceListWidget* get_client_service_listwidget() const;
    QPushButton* get_client_characteristic_refresh_btn() const;
    ClientCharacterListWidget* get_client_characteristic_listwidget() const;
    QLineEdit* get_client_value_le() const;
    QLineEdit* get_client_hex_value_le() const;
    QPushButton* get_client_gattc_read_btn() const;
    QPushButton* get_client_gattc_write_btn() const;
    QPushButton* get_client_gattc_notify_btn() const;
    QPushButton* get_server_add_service_btn() const;
    ServerServiceListWidget* get_server_service_listwidget() const;
    QPushButton* get_server_add_characteristic_btn() const;
    ServerCharacterListWidget* get_server_characteristic_listwidget() const;
    QLineEdit* get_server_value_le() const;
    QPushButton* get_server_gatts_read_btn() const;
    QPushButton* get_server_gatts_write_btn() const;
    QCheckBox* get_server_gatts_hex_cb() const;

    ui_ble_window::Ui_MainWindow* ui() const { return ui_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _setup();
    void _connect_signal();
    void set_busy(bool busy);

    std::unique_ptr<ui_ble_window::Ui_MainWindow> ui_;
    CloseHandler close_handler_;
};

}  // namespace tessara
