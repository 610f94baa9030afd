#pragma once
// The main window's presenter: owns the window and its model, wires the
// widgets and the signal buses to its handlers and keeps the little state the
// window needs: the dongles of the last probe, the current Bluetooth device,
// the current quick-command file.
//
//     HomePresenter presenter;          // throws when default_cmd.json cannot be read
//     presenter.view()->show();
//
// Every handler runs on the GUI thread; dongle operations that wait for a
// reply run on Tavrelle futures or on the model's worker threads.

#include "common/console/message.h"
#include "cores/enums.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/le_blue_vo.h"
#include "models/home/home_model.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QThread;
class QTimer;

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class ConsoleDock;
class ENCPresenter;
class HomeView;
class Message;
class MessageWidget;
struct QuickCommandDock;
class RefreshProfilesAndPowerThread;
class SerialPipeline;
class ToggleButton;
class ZoltenQAPI;

class HomePresenter : public QObject {
    Q_OBJECT
public:
    /// None, a classic device or an LE Audio device.
    using CurrentBlue = std::variant<std::monostate, BlueVO, LEBlueVO>;

    /// At shutdown: the wait for the window's workers with the port open,
    /// then the wait after it was closed.
    static constexpr int SHUTDOWN_GRACE_MSEC = 1000;
    static constexpr int SHUTDOWN_JOIN_MSEC = 5000;

    /// The model talks through `pipeline` (tests hand a scripted one).
    /// Errors of the model and of the default quick-command file pass out.
    explicit HomePresenter(SerialPipeline& pipeline = SerialPipeline::instance(), QObject* parent = nullptr);
    /// Calls `shutdown`.
    ~HomePresenter() override;

    HomeView* view() const { return _view.get(); }
    HomeModel* model() const { return _model.get(); }

    /// "classic" on the first tab, "le" on the second; InvalidValueError otherwise.
    QString blue_mode() const;
    /// The interface of the dongle chosen last (also after its port closed).
    std::shared_ptr<ZoltenQAPI> get_api() const;
    /// The model word of the chosen dongle; empty when none is chosen.
    QString get_current_equipment_version() const;
    bool is_equipment_connected() const;
    bool is_blue_connected() const;
    bool has_current_blue() const { return !std::holds_alternative<std::monostate>(_current_blue); }
    /// A device's address; empty for none.
    static QString blue_address(const CurrentBlue& blue);
    /// The current device's address and name (empty texts for none).
    QString current_blue_address() const;
    QString current_blue_name() const;
    /// The ENC presenter opened last, or none.
    ENCPresenter* enc_presenter() const;

    /// Program exit: stops the searches, closes the port and joins (bounded)
    /// the window's workers and futures.  Safe to call twice.
    void shutdown();
    /// Waits, at most `timeout_ms`, until the worker threads and futures the
    /// window has started so far have ended; true when they all have.  What
    /// their ends show reaches the window afterwards, as queued calls.  A
    /// future past its time limit counts until the next one starts; a search
    /// runs until its button goes off: stop it first.
    bool wait_for_workers(int timeout_ms);

    /// Debounce delay of the volume and mic-gain spin boxes.
    static constexpr int SPIN_DEBOUNCE_MSEC = 1000;
    /// Time limit of the SPP channel query.
    static constexpr int SPP_CH_TIMEOUT_MSEC = 5000;

private:
    // ---------------------------------------------------------------- dongle choice and tabs
    void _get_all_sn();
    /// The probe's done callback.
    void _all_sn_found(const QList<ProbedDongle>& found);
    void _connect_to_equipment(const QString& text);
    void _on_blue_tab_changed(int index);
    void _show_enc();

    // ---------------------------------------------------------------- search and connection
    void _search_blue(bool enable);
    void _search_le_blue(bool enable);
    void _search_blue_quickly(bool enable);
    void _search_le_blue_quickly(bool enable);
    void _blue_found(const QList<BlueVO>& devices);
    void _le_blue_found(const QList<LEBlueVO>& devices);
    void _blue_found_table_clicked();
    void _connect_to_blue(bool enable);
    void _connect_to_le_blue(bool enable);
    void _spp_connect_to_blue(bool enable);
    void _spp_connect_to_le_blue(bool enable);
    void _reset_blue();
    void _reset_le_blue();
    void disconnet_blue();
    void _idle_message_received(const QString& text, DisplayModeEnum mode);

    // ---------------------------------------------------------------- console lines
    void _send_text_to_interaction_textedit(const QString& text, DisplayModeEnum mode = DisplayModeEnum::Normal);
    void _receive_text_to_interaction_textedit(const QString& text, DisplayModeEnum mode = DisplayModeEnum::Codes);
    void _system_text_to_interaction_textedit(const QString& text);
    void _fresh_interaction_textedit(bool full_refresh = false);

    // ---------------------------------------------------------------- state
    QString _current_json_file_path;
    /// The dongles of the last probe that found any, in the probe's order.
    QList<ProbedDongle> _all_sn_dict;
    /// Play devices (id, name) in the order first seen; an id appears once.
    QList<QPair<int, QString>> _pellion_device_dict;
    bool _is_scroll_to_lastest_log = true;
    bool _is_get_rssi = false;
    CurrentBlue _current_blue;
    QPointer<RefreshProfilesAndPowerThread> _partial_refresh_thread;
    QString _output_mode = QStringLiteral("pellion");
    /// The ENC windows opened, newest last, each with the interface object
    /// it was handed (kept while the window's work may still use it).
    std::vector<std::pair<std::shared_ptr<ZoltenQAPI>, std::unique_ptr<ENCPresenter>>> _enc_presenters;

    /// Keeps `thread` until it has ended (then deletes it) and joins it at
    /// shutdown; for every worker thread the window starts.
    void _keep_worker(QThread* thread);
    /// Keeps `future` referenced until the window's shutdown waits for it.
    void _keep_future(const std::shared_ptr<tavrelle::Tavrelle>& future);

    std::unique_ptr<HomeView> _view;
    std::unique_ptr<HomeModel> _model;
    MessageWidget* _message_widget = nullptr;
    Message* _message = nullptr;

    void _setup();
    void _connect_signal();
    void _start_partial_refresh();
    /// The choice's hidden queries (the connected-device query and the
    /// partial refresh after it) collect every line the dongle sends; what
    /// the user asks for meanwhile waits until they have ended.
    void _begin_pick_queries();
    void _end_pick_queries();
    bool _pick_queries_running() const { return _pick_queries > 0; }
    /// The chosen dongle is gone: the window returns to "unconnected" (no
    /// search, no current device, the dongle's controls off) and says so.
    void _equipment_lost(const QString& port);
    /// The selected row of the current tab's table, as a current device.
    CurrentBlue _selected_blue_of_tab(bool le) const;
    void _show_current_blue_fields();
    /// The end of a Bluetooth link: the dock and its check boxes disabled.
    void _disable_connection_controls();
    /// One shape for the four search buttons.
    void _run_search(bool enable, ToggleButton* button, void (HomeModel::*start)());
    /// No selected row on the tab or no dongle chosen: `button` goes off.
    bool _connection_guard(bool le, ToggleButton* button);
    void _connect_on_tab(bool le, bool enable);
    void _spp_connect_on_tab(bool le, bool enable);
    void _reset_on_tab(bool le);
    /// The "Connect" button of the current mode.
    ToggleButton* _connect_button_of_mode() const;
    /// Adds a received or system line, shown in Codes, and shows it.
    void _add_console_line(const QString& text, std::optional<DisplayModeEnum> source, MsgInOrOutTypeEnum direction);

    /// Waits, bounded, for the kept workers and futures; true when all ended.
    bool _join_workers(int timeout_ms);

    QList<QPointer<QThread>> _workers;
    QList<std::shared_ptr<tavrelle::Tavrelle>> _futures;
    bool _shut_down = false;

    /// Choices whose hidden queries still run.
    int _pick_queries = 0;
    /// Searches pressed while they ran, started once they have ended (if
    /// their button is still on), and console lines sent then.
    struct DeferredSearch {
        QPointer<ToggleButton> button;
        void (HomeModel::*start)();
    };
    QList<DeferredSearch> _searches_after_pick;
    QStringList _sends_after_pick;

    // ---- console, AVRCP counters, sample rate and quick commands (home_presenter_console.cpp)
    void _connect_console_signals();
    /// Adds 1 to the counter of the first AVRCP keyword found in `text`.
    void _avrcp_message_received(const QString& text, DisplayModeEnum mode);
    void _clear_avrcp();
    /// Shows a sample rate that the dongle reports on its own.
    void _samplerate_received(const QString& text, DisplayModeEnum mode);
    /// Converts the send line's text to the send-mode button's current mode.
    void _interaction_send_cmd_mode_changed();
    void _scroll_to_latest_status_changed(bool new_status);
    void _interaction_textedit_hex_cb_changed(bool new_status);
    void _interaction_textedit_wrap_cb_changed(bool new_status);
    /// Empties the console and the console log shared with the other windows.
    void _interaction_textedit_clear_btn_clicked();
    void _on_quick_table_btn_clicked(const QString& text);
    void _open_quick_cmd_json_btn_clicked();
    void _save_quick_cmd_btn_clicked();
    void _save_as_quick_cmd_json_btn_clicked();

    /// The console view, its options and the send line's conversion.
    std::unique_ptr<ConsoleDock> _console_dock;
    /// The quick-command dock's widgets and current file, for Open, Save and Save as.
    QuickCommandDock _quick_command_dock();
    // ---- end of console section

    // ---- profile, volume and audio controls (home_presenter_controls.cpp)
    void _connect_control_signals();
    void _a2dp_control_toggled(bool checked);
    void _a2dp_radio_btn_toggled(bool checked);
    void _hfp_control_toggled(bool checked);
    void _hfp_radio_btn_toggled(bool checked);
    void _a2dp_control_streaming_toggled(bool checked);
    void _wideband_checkbox_toggled(bool checked);
    void _at_command_send();
    void _make_call();
    void _hang_up_call();
    void _handle_spin_value_changed(int value);
    void _handle_vol_plus();
    void _handle_vol_minus();
    void _handle_gain_spin_value_changed(int value);
    void _handle_gain_plus();
    void _handle_gain_minus();
    /// Sends `volume` now, or once the spin box has been still for the delay.
    void _process_volume_change(int volume, bool use_delay);
    void _execute_vol_change();
    void _process_gain_change(int gain, bool use_delay);
    void _execute_gain_change();
    void _refresh_play_device_btn_clicked();
    /// The play-device refresh's done callback, with the dongle's output mode.
    void _play_devices_listed(const QString& output_mode);
    void _play_device_changed(int index);
    void _wav_file_select_btn_clicked();
    void _play_audio_btn_clicked();

    /// Debounce timers, made on first use; the values they will send.  An
    /// immediate change (a plus or minus button) drops the pending value.
    QTimer* _vol_timer = nullptr;
    std::optional<int> _last_vol_value;
    QTimer* _gain_timer = nullptr;
    std::optional<int> _last_gain_value;
    std::shared_ptr<tavrelle::Tavrelle> _wideband_task;
    std::shared_ptr<tavrelle::Tavrelle> _output_mode_task;

    /// True with a current device; otherwise writes the no-device line.
    bool _require_current_blue();
    /// The shared steps of the volume and the mic gain: `send` with `value`
    /// now, or `expiry` once the spin box has been still for the delay.
    void _process_spin_change(QTimer*& timer, std::optional<int>& pending, int value, bool use_delay,
                              void (HomePresenter::*expiry)(), void (HomeModel::*send)(int));
    // ---- end of controls section

    // ---- connection refresh and status queries (home_presenter_refresh.cpp)
    void _connect_refresh_signals();
    /// "Refresh": every fact of the dongle and the current device, on a
    /// RefreshConnectionInfoThread; the error box when no dongle is chosen.
    void _refresh_btn_clicked();
    /// The single queries.  `flag` lets the handler write the no-device line
    /// and report busy; `callback` runs after a result (not after a failure).
    void _get_rssi_btn_clicked(bool flag = true, const std::function<void()>& callback = {});
    void _power_btn_clicked(bool flag = true, const std::function<void()>& callback = {});
    void _get_spp_ch_btn_clicked(bool flag = true, const std::function<void()>& callback = {});
    /// Status texts, busy state and the five profile facts of a refresh
    /// runner (RefreshConnectionInfoThread or RefreshProfilesAndPowerThread)
    /// into the status bar, the signal bus and their fields.
    template <typename Runner>
    void _connect_refresh_runner(Runner* runner);

    /// The refresh runner started last, while it lives.
    QPointer<QThread> _refresh_thread;
    std::shared_ptr<tavrelle::Tavrelle> _rssi_task;
    std::shared_ptr<tavrelle::Tavrelle> _power_task;
    std::shared_ptr<tavrelle::Tavrelle> _spp_ch_task;
    // ---- end of refresh section
};

}  // namespace tessara
