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
// reply run on Tavrelle futures or on the model's worker threads.  The
// handlers are public so the window's tests can reach them.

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

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class ENCPresenter;
class HomeView;
class Message;
class MessageWidget;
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

protected:
    /// Keeps `thread` until it has ended (then deletes it) and joins it at
    /// shutdown; for every worker thread the window starts.
    void _keep_worker(QThread* thread);
    /// Keeps `future` referenced until the window's shutdown waits for it.
    void _keep_future(const std::shared_ptr<tavrelle::Tavrelle>& future);

    std::unique_ptr<HomeView> _view;
    std::unique_ptr<HomeModel> _model;
    MessageWidget* _message_widget = nullptr;
    Message* _message = nullptr;

private:
    void _setup();
    void _connect_signal();
    void _start_partial_refresh();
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

public:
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

private:
    /// A full console refresh that leaves the view where it was.
    void _full_refresh_keeping_scroll();
    /// Replaces the file at `path` by the quick-command table's rows.
    void _write_quick_cmd_file(const QString& path) const;
    // ---- end of console section

public:
    // ---- profile, volume and audio controls (home_presenter_controls.cpp)
    void _connect_control_signals();
    // ---- end of controls section

public:
    // ---- connection refresh and status queries (home_presenter_refresh.cpp)
    void _connect_refresh_signals();
    // ---- end of refresh section
};

}  // namespace tessara
