#pragma once
// The shell of the program: makes the long-lived windows (message dialogs,
// the main window, the settings window, the BLE tool), titles the main
// window, wires the main window's menu actions and settings buttons to the
// tool windows and starts the outside upgrade tool.
//
//     MainPresenter shell;     // an error of any window it makes passes out
//     shell.show();            // the main window only

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace tessara {

class BLEPresenter;
class ConnectSettingPresenter;
class HomePresenter;
class HomeView;
class LEPresenter;
class MessageWidget;
class SerialPipeline;
class SettingsPresenter;
class WavPresenter;
class ZoltenQAPI;

class MainPresenter : public QObject {
    Q_OBJECT
public:
    /// Longest wait at exit for the refresh steps the main window gave up on.
    static constexpr int ABANDONED_STEP_JOIN_MSEC = 6000;

    /// Makes the message-dialog service first, then the windows.  An error
    /// raised while they are made passes to the caller.  The main window
    /// talks through `pipeline`, the BLE tool through `ble_pipeline` when
    /// given (tests and benchmarks hand scripted ones; by default the BLE
    /// tool makes the process's Zarvo interfaces).
    explicit MainPresenter(SerialPipeline& pipeline = default_pipeline(), SerialPipeline* ble_pipeline = nullptr,
                           QObject* parent = nullptr);
    /// Calls `shutdown`.
    ~MainPresenter() override;

    /// Shows the main window only.
    void show();

    HomeView* main_window() const;
    /// The two windows that live for the whole run; the tool windows the
    /// shell opens are top-level windows of their own.
    HomePresenter* home_presenter() const { return _home_presenter.get(); }
    BLEPresenter* ble_presenter() const { return _ble_presenter.get(); }

    /// Program exit: the windows' workers stopped and joined (bounded).
    void shutdown();

private:
    void _set_window_on_top(bool enable);
    void _show_upgrade_window();
    void _show_connect_setting_view(const QString& equipment_version, const std::shared_ptr<ZoltenQAPI>& api);
    void _show_le_setting_view(const QString& equipment_version, const std::shared_ptr<ZoltenQAPI>& api);
    void _show_wav_test_view();

    /// A tool window's presenter with the interface object it was handed,
    /// which must outlive it.
    template <typename Presenter>
    struct ToolWindow {
        std::shared_ptr<ZoltenQAPI> api;
        std::unique_ptr<Presenter> presenter;
    };

    /// The Zolten family's pipeline of the process.
    static SerialPipeline& default_pipeline();
    /// Destroys the tool windows of `windows` that the user has closed and
    /// whose work has ended: each opening makes a new window, and over a day
    /// the closed ones would pile up.
    template <typename Presenter>
    static void _release_closed(std::vector<ToolWindow<Presenter>>& windows);
    void _connect_signal();
    /// False (after the console line and the log line) without a version.
    bool _has_equipment_version(const QString& equipment_version) const;

    MessageWidget* _message_widget = nullptr;
    std::unique_ptr<HomePresenter> _home_presenter;
    std::unique_ptr<SettingsPresenter> _settings_presenter;
    std::unique_ptr<BLEPresenter> _ble_presenter;
    // The newest of each kind is the last; an earlier one is kept while it
    // is shown or its work runs, so that work never loses its objects.
    std::vector<ToolWindow<ConnectSettingPresenter>> _connect_setting_presenters;
    std::vector<ToolWindow<LEPresenter>> _le_presenters;
    std::unique_ptr<WavPresenter> _wav_presenter;
    bool _shut_down = false;
};

}  // namespace tessara
