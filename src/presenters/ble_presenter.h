#pragma once
// The BLE tool's presenter: makes the window, the model and the four GATT and
// advertising dialogs, wires the widgets, and turns each user action into
// model calls and window updates: the dongle port, scans, the connection to a
// BLE device, the two reset sequences, the console and the quick commands;
// the link settings, advertising and the GATT client and server.
//
//     BLEPresenter presenter;   // throws when the quick-command file or the store cannot be read
//     presenter.show();
//
// Every handler runs on the GUI thread; the port probe runs on a worker.  The
// handlers and state are private: the window, its dialogs and the model are
// what others (and tests) reach, and the tasks' time limit and the latest
// task are the seam for tests of time-outs.

#include "cores/enums.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class AddCharacterDialog;
class AddCharacterVo;
class AddServiceDialog;
class AddServiceVo;
class InitADVVO;
class WriteGATTVO;
class BLEDeviceStorage;
class BLEModel;
class BLEView;
class ConsoleDock;
class InitAdvDialog;
class Message;
class MessageWidget;
struct QuickCommandDock;
class SerialPipeline;
class WriteGATTDialog;

class BLEPresenter : public QObject {
    Q_OBJECT
public:
    /// `storage` and `pipeline` are handed to the model (tests); by default it
    /// opens the program's store and makes its own Zarvo interfaces.
    explicit BLEPresenter(std::shared_ptr<BLEDeviceStorage> storage = nullptr, SerialPipeline* pipeline = nullptr,
                          QObject* parent = nullptr);
    ~BLEPresenter() override;

    void show();
    BLEView* view() const { return _view.get(); }
    BLEModel* model() const { return _model.get(); }
    /// Ends the scan workers quietly (program exit).
    void shutdown();
    /// The time limit of the dongle operations that run as tasks (10 000 ms).
    void set_task_time_limit_ms(int limit_ms) { _task_time_limit_ms = limit_ms; }
    int task_time_limit_ms() const { return _task_time_limit_ms; }

    WriteGATTDialog* write_gatt_dialog() const { return _write_gatt_dialog.get(); }
    InitAdvDialog* init_adv_dialog() const { return _init_adv_dialog.get(); }
    AddServiceDialog* add_service_dialog() const { return _add_service_dialog.get(); }
    AddCharacterDialog* add_character_dialog() const { return _add_character_dialog.get(); }
    /// The latest task of any kind (tests follow its end).
    std::shared_ptr<tavrelle::Tavrelle> latest_task() const { return _latest_task; }

private:
    /// False, after the error box, when no dongle port is open.
    bool _is_connected_equipment();

    // ---- dongle port (ble_presenter_port.cpp)
    void _refresh_sn_list();
    void _connect_to_equipment(const QString& sn);

    // ---- scan, connection and resets (ble_presenter_scan.cpp)
    void _search_blue(bool enable);
    void _blue_found();
    void _on_rssi_slider_value_changed(int value);
    void _connect_to_blue(bool enable);
    void _reset_blue();
    void _reset_blue_without_command();

    // ---- console (ble_presenter_console.cpp)
    void _send_text_to_interaction_textedit(const QString& text,
                                            DisplayModeEnum display_mode = DisplayModeEnum::Normal);
    void _receive_text_to_interaction_textedit(const QString& text,
                                               DisplayModeEnum display_mode = DisplayModeEnum::Codes);
    void _system_text_to_interaction_textedit(const QString& text);
    void _fresh_interaction_textedit(bool full_refresh = false);
    void _interaction_textedit_hex_cb_changed(bool new_status);
    void _interaction_textedit_wrap_cb_changed(bool new_status);
    void _interaction_send_cmd_mode_changed();
    void _scroll_to_latest_status_changed(bool new_status);
    void _interaction_textedit_clear_btn_clicked();
    /// The command line's Enter and "Send": records and transmits the typed text.
    void _send_typed_command();

    // ---- quick commands (ble_presenter_quick_commands.cpp)
    void _on_quick_table_btn_clicked(const QString& text);
    void _open_quick_cmd_json_btn_clicked();
    void _save_as_quick_cmd_json_btn_clicked();
    void _save_quick_cmd_btn_clicked();

    // ---- link settings (ble_presenter_link.cpp)
    void _rssi_get_btn_clicked();
    void _mtu_set_btn_clicked();
    void _tx_power_set_btn_clicked();
    void _phy_set_btn_clicked();

    // ---- advertising (ble_presenter_advertising.cpp)
    void _on_tab_widget_toggle(int index);
    void _on_init_adv_btn_toggle(bool enable);
    void _on_init_adv_btn_dialog_closed();
    void _init_ad_dialog_emited(const InitADVVO& adv_vo);
    void _on_start_advertising_btn_toggle(bool enable);

    // ---- GATT client (ble_presenter_gatt_client.cpp)
    void _on_client_service_refresh_btn_clicked();
    void _on_client_character_refresh_btn_clicked();
    void _on_client_character_listwidget_item_clicked();
    void _on_client_read_character_btn_clicked();
    void _on_client_write_character_btn_clicked();
    void _on_client_notify_character_btn_clicked();

    // ---- GATT server (ble_presenter_gatt_server.cpp)
    void _on_server_add_service_btn_clicked();
    void _on_server_add_character_btn_clicked();
    void _on_server_read_character_btn_clicked();
    void _on_server_write_character_btn_clicked();
    void _on_server_character_listwidget_item_clicked();
    void _on_server_hex_toggle(bool enable);

    // ---- set-up, wiring, busy state (ble_presenter.cpp)
    void _setup();
    void _connect_signal();
    /// The close question: true hides the window.
    bool _on_close_requested();
    void _set_busy(bool busy);
    /// Runs `call`, showing any error it raises in an error box.
    void _guarded(const std::function<void()>& call);
    /// Starts `work` on a task kept in `slot`: busy on, then `done` with the
    /// result, or `failure` with the error text (none: the error is logged),
    /// busy off last.  A task stopped by its time limit shows the time-out box.
    /// Defined in ble_presenter_shared.h.
    template <typename Work, typename Done>
    void _start_task(std::shared_ptr<tavrelle::Tavrelle>& slot, Work work, Done done,
                     std::function<void(const QString&)> failure, int timeout_ms);

    // ---- dongle port
    /// The chosen dongle is gone: the window returns to "unconnected" (scan
    /// stopped, no connection, lists emptied) and says so.
    void _equipment_lost(const QString& port);

    // ---- scan
    /// Stop request now and again 1000 ms later, unless a new scan starts first.
    void _request_stop_twice();

    // ---- console
    /// The console view, its options and the send line's conversion.
    void _setup_console();

    // ---- quick commands
    /// The quick-command dock's widgets and current file, for Open, Save and Save as.
    QuickCommandDock _quick_command_dock();

    // ---- state
    QString _current_json_file_path;
    bool _is_scroll_to_lastest_log = true;
    std::unique_ptr<BLEView> _view;
    std::unique_ptr<BLEModel> _model;
    std::unique_ptr<ConsoleDock> _console_dock;
    MessageWidget* _message_widget;
    Message* _message;
    std::unique_ptr<InitAdvDialog> _init_adv_dialog;
    std::unique_ptr<WriteGATTDialog> _write_gatt_dialog;
    std::unique_ptr<AddServiceDialog> _add_service_dialog;
    std::unique_ptr<AddCharacterDialog> _add_character_dialog;
    std::shared_ptr<tavrelle::Tavrelle> _refresh_task;
    std::shared_ptr<tavrelle::Tavrelle> _phy_task;
    std::shared_ptr<tavrelle::Tavrelle> _init_adv_task;
    std::shared_ptr<tavrelle::Tavrelle> _service_discovery_task;
    std::shared_ptr<tavrelle::Tavrelle> _character_discovery_task;
    std::shared_ptr<tavrelle::Tavrelle> _client_read_task;
    std::shared_ptr<tavrelle::Tavrelle> _server_add_task;
    std::shared_ptr<tavrelle::Tavrelle> _server_read_task;
    std::shared_ptr<tavrelle::Tavrelle> _server_write_task;
    std::shared_ptr<tavrelle::Tavrelle> _latest_task;
    int _task_time_limit_ms = 10000;
    /// What each dialog's next confirmation does, with the selection taken
    /// when it was opened; run once, cleared by a rejection.
    std::function<void(const WriteGATTVO&)> _pending_write_gatt;
    std::function<void(const AddServiceVo&)> _pending_add_service;
    std::function<void(const AddCharacterVo&)> _pending_add_character;
    /// Bumped by every scan start: a delayed stop asked before it is dropped.
    quint64 _scan_generation = 0;
    bool _blue_found_pending = false;
};

}  // namespace tessara
