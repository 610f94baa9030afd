#pragma once
// The main window of Tessara.  It builds the main window's form into itself,
// puts the banner into the toolbar, finishes a few widgets, shows the busy
// state and status texts in the status bar and whether audio plays on the
// play button, and hands every widget of the form out through one getter
// each.  It holds no dongle or audio logic.

// The widget classes the getters hand out.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace ui_home {
class Ui_MainWindow;
}

namespace tessara {

class Banner;
class ButtonMutualExclusion;
class CMDBtnTable;
class DisplayModeButton;
class SearchBlueTable;
class SearchLEBlueTable;
class ToggleButton;

class HomeView : public QMainWindow {
    Q_OBJECT
public:
    /// The first item of the serial-number combo: no dongle chosen.
    static inline const QString DefaultSNSelectCBValue = QStringLiteral("unconnected");

    explicit HomeView(QWidget* parent = nullptr);
    ~HomeView() override;

    /// "Running..." or "Idle" in the status bar, then the window disabled
    /// (busy) or enabled.  Not counted: every false enables the window.
    void set_running_status(bool is_running);
    /// true: the play button offers Play and the playing flag is false;
    /// false: it shows Pause and the flag is true.
    void set_play_device_btn_playing(bool flag);
    bool get_is_audio_playing() const { return _is_audio_playing; }

    Banner* banner() const { return _banner; }
    /// The group of the classic "Quick Search" and "Search" buttons.
    ButtonMutualExclusion* search_button_group() const { return _search_group; }

    QToolBar* get_toolBar() const;
    QAction* get_enc_tool_action() const;
    QAction* get_upgrade_action() const;
    QAction* get_wav_tool_action() const;
    QAction* get_ble_tool_action() const;
    QAction* get_view_setting_action() const;
    QDockWidget* get_connect_dock() const;
    QDockWidget* get_a2dp_hfp_control_dock() const;
    QDockWidget* get_avrcp_dock() const;
    QDockWidget* get_connect_message_dock() const;
    QDockWidget* get_command_dock() const;
    QComboBox* get_sn_select_cb() const;
    QPushButton* get_sn_refresh_btn() const;
    QTabWidget* get_blue_connect_tab() const;
    SearchBlueTable* get_search_blue_table() const;
    ToggleButton* get_search_blue_btn() const;
    ToggleButton* get_quick_search_blue_btn() const;
    ToggleButton* get_connect_blue_btn() const;
    ToggleButton* get_spp_connect_blue_btn() const;
    QPushButton* get_reset_connect_blue_btn() const;
    QToolButton* get_connect_setting_btn() const;
    SearchLEBlueTable* get_search_le_blue_table() const;
    ToggleButton* get_search_le_blue_btn() const;
    ToggleButton* get_quick_search_le_blue_btn() const;
    ToggleButton* get_connect_le_blue_btn() const;
    ToggleButton* get_spp_connect_le_blue_btn() const;
    QPushButton* get_reset_connect_le_blue_btn() const;
    QToolButton* get_le_connect_setting_btn() const;
    QWidget* get_a2dp_widget() const;
    QWidget* get_hfp_widget() const;
    QRadioButton* get_a2dp_radio_btn() const;
    QCheckBox* get_a2dp_stream_checkbox() const;
    QToolButton* get_wav_file_select_btn() const;
    QLineEdit* get_wav_file_lineedit() const;
    QToolButton* get_play_device_btn() const;
    QComboBox* get_play_device_combobox() const;
    QToolButton* get_refresh_play_device_btn() const;
    QSpinBox* get_vol_spin_box() const;
    QPushButton* get_vol_plus_btn() const;
    QPushButton* get_vol_minus_btn() const;
    QRadioButton* get_hfp_radio_btn() const;
    QCheckBox* get_hfp_wideband_checkbox() const;
    QPushButton* get_at_command_btn() const;
    QLineEdit* get_at_lineedit() const;
    QPushButton* get_make_call_btn() const;
    QPushButton* get_hang_up_call_btn() const;
    QSpinBox* get_gain_spin_box() const;
    QPushButton* get_gain_plus_btn() const;
    QPushButton* get_gain_minus_btn() const;
    QLabel* get_avrcp_play_lb() const;
    QLabel* get_avrcp_pause_lb() const;
    QLabel* get_avrcp_vol_plus_lb() const;
    QLabel* get_avrcp_vol_minus_lb() const;
    QLabel* get_avrcp_previous_lb() const;
    QLabel* get_avrcp_next_lb() const;
    QLabel* get_avrcp_answer_call_lb() const;
    QLabel* get_avrcp_hang_up_call_lb() const;
    QLabel* get_avrcp_voice_assistant_lb() const;
    QPushButton* get_avrcp_clear_btn() const;
    QPushButton* get_interaction_textedit_clear_btn() const;
    QCheckBox* get_interaction_textedit_hex_cb() const;
    QCheckBox* get_interaction_wrap_cb() const;
    QCheckBox* get_scroll_to_latest_log_cb() const;
    QTextEdit* get_interaction_textedit() const;
    QLineEdit* get_interaction_lineedit() const;
    QPushButton* get_interaction_send_btn() const;
    DisplayModeButton* get_send_cmd_mode_btn() const;
    QPushButton* get_refresh_btn() const;
    QLineEdit* get_name_lineedit() const;
    QLineEdit* get_address_lineedit() const;
    QLineEdit* get_state_lineedit() const;
    QLineEdit* get_a2dp_lineedit() const;
    QLineEdit* get_hfp_lineedit() const;
    QLineEdit* get_avrcp_lineedit() const;
    QLineEdit* get_sample_rate_lineedit() const;
    QPushButton* get_rssi_btn() const;
    QLineEdit* get_rssi_lineedit() const;
    QPushButton* get_power_btn() const;
    QLineEdit* get_power_lineedit() const;
    QPushButton* get_spp_ch_btn() const;
    QLineEdit* get_spp_ch_lineedit() const;
    CMDBtnTable* get_quick_cmd_table() const;
    QLabel* get_quick_cmd_current_json_file_lb() const;
    QToolButton* get_quick_cmd_save_as_btn() const;
    QToolButton* get_quick_cmd_save_btn() const;
    QToolButton* get_quick_cmd_open_btn() const;

protected:
    /// The first showing fixes each dock's width at the one it opens with.
    void showEvent(QShowEvent* event) override;

private:
    void _setup();
    void _connect_signal();
    /// The two result tables' first width, on which the left docks' width depends.
    void _size_result_tables();
    /// Each dock keeps its width from now on; the console takes what the
    /// window gains or loses.
    void _fix_dock_widths();

    std::unique_ptr<ui_home::Ui_MainWindow> ui_;
    Banner* _banner = nullptr;
    ButtonMutualExclusion* _search_group = nullptr;
    bool _is_audio_playing = false;
    bool _dock_widths_fixed = false;
};

}  // namespace tessara
