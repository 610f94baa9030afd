#pragma once
// The main window of Tessara.  It builds the main window's form into itself,
// puts the banner into the toolbar, finishes a few widgets, shows the busy
// state and status texts in the status bar and whether audio plays on the
// play button, and hands every widget of the form out through one getter
// each.  It holds no dongle or audio logic.

#include "interfaces/home_form.h"

#include <QMainWindow>
#include <QString>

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

    QToolBar* get_toolBar() const { return ui.toolBar; }
    QAction* get_enc_tool_action() const { return ui.actionENC_Tool; }
    QAction* get_upgrade_action() const { return ui.actionUpgrade_Equipment; }
    QAction* get_wav_tool_action() const { return ui.actionWav_Test_Tool; }
    QAction* get_ble_tool_action() const { return ui.actionBLE_Tool; }
    QAction* get_view_setting_action() const { return ui.actionView_Setting; }
    QDockWidget* get_connect_dock() const { return ui.dockWidget_5; }
    QDockWidget* get_a2dp_hfp_control_dock() const { return ui.dockWidget_4; }
    QDockWidget* get_avrcp_dock() const { return ui.dockWidget_6; }
    QDockWidget* get_connect_message_dock() const { return ui.dockWidget_7; }
    QDockWidget* get_command_dock() const { return ui.dockWidget_8; }
    QComboBox* get_sn_select_cb() const { return ui.comboBox; }
    QPushButton* get_sn_refresh_btn() const { return ui.pushButton; }
    QTabWidget* get_blue_connect_tab() const { return ui.tabWidget; }
    SearchBlueTable* get_search_blue_table() const { return ui.tableWidget_2; }
    ToggleButton* get_search_blue_btn() const { return ui.pushButton_8; }
    ToggleButton* get_quick_search_blue_btn() const { return ui.pushButton_9; }
    ToggleButton* get_connect_blue_btn() const { return ui.pushButton_10; }
    ToggleButton* get_spp_connect_blue_btn() const { return ui.pushButton_11; }
    QPushButton* get_reset_connect_blue_btn() const { return ui.pushButton_12; }
    QToolButton* get_connect_setting_btn() const { return ui.toolButton_3; }
    SearchLEBlueTable* get_search_le_blue_table() const { return ui.tableWidget_3; }
    ToggleButton* get_search_le_blue_btn() const { return ui.pushButton_13; }
    ToggleButton* get_quick_search_le_blue_btn() const { return ui.pushButton_27; }
    ToggleButton* get_connect_le_blue_btn() const { return ui.pushButton_28; }
    ToggleButton* get_spp_connect_le_blue_btn() const { return ui.pushButton_29; }
    QPushButton* get_reset_connect_le_blue_btn() const { return ui.pushButton_30; }
    QToolButton* get_le_connect_setting_btn() const { return ui.toolButton_5; }
    QWidget* get_a2dp_widget() const { return ui.a2dp_widget; }
    QWidget* get_hfp_widget() const { return ui.hfp_widget; }
    QRadioButton* get_a2dp_radio_btn() const { return ui.radioButton; }
    QCheckBox* get_a2dp_stream_checkbox() const { return ui.checkBox_2; }
    QToolButton* get_wav_file_select_btn() const { return ui.toolButton; }
    QLineEdit* get_wav_file_lineedit() const { return ui.lineEdit; }
    QToolButton* get_play_device_btn() const { return ui.toolButton_4; }
    QComboBox* get_play_device_combobox() const { return ui.comboBox_2; }
    QToolButton* get_refresh_play_device_btn() const { return ui.toolButton_9; }
    QSpinBox* get_vol_spin_box() const { return ui.spinBox_2; }
    QPushButton* get_vol_plus_btn() const { return ui.pushButton_14; }
    QPushButton* get_vol_minus_btn() const { return ui.pushButton_15; }
    QRadioButton* get_hfp_radio_btn() const { return ui.radioButton_2; }
    QCheckBox* get_hfp_wideband_checkbox() const { return ui.checkBox_3; }
    QPushButton* get_at_command_btn() const { return ui.pushButton_16; }
    QLineEdit* get_at_lineedit() const { return ui.lineEdit_2; }
    QPushButton* get_make_call_btn() const { return ui.pushButton_20; }
    QPushButton* get_hang_up_call_btn() const { return ui.pushButton_19; }
    QSpinBox* get_gain_spin_box() const { return ui.spinBox_3; }
    QPushButton* get_gain_plus_btn() const { return ui.pushButton_18; }
    QPushButton* get_gain_minus_btn() const { return ui.pushButton_17; }
    QLabel* get_avrcp_play_lb() const { return ui.label_15; }
    QLabel* get_avrcp_pause_lb() const { return ui.label_16; }
    QLabel* get_avrcp_vol_plus_lb() const { return ui.label_17; }
    QLabel* get_avrcp_vol_minus_lb() const { return ui.label_18; }
    QLabel* get_avrcp_previous_lb() const { return ui.label_19; }
    QLabel* get_avrcp_next_lb() const { return ui.label_20; }
    QLabel* get_avrcp_answer_call_lb() const { return ui.label_21; }
    QLabel* get_avrcp_hang_up_call_lb() const { return ui.label_22; }
    QLabel* get_avrcp_voice_assistant_lb() const { return ui.label_23; }
    QPushButton* get_avrcp_clear_btn() const { return ui.pushButton_21; }
    QPushButton* get_interaction_textedit_clear_btn() const { return ui.pushButton_25; }
    QCheckBox* get_interaction_textedit_hex_cb() const { return ui.checkBox; }
    QCheckBox* get_interaction_wrap_cb() const { return ui.checkBox_5; }
    QCheckBox* get_scroll_to_latest_log_cb() const { return ui.checkBox_4; }
    QTextEdit* get_interaction_textedit() const { return ui.textEdit; }
    QLineEdit* get_interaction_lineedit() const { return ui.lineEdit_13; }
    QPushButton* get_interaction_send_btn() const { return ui.pushButton_26; }
    DisplayModeButton* get_send_cmd_mode_btn() const { return ui.toolButton_8; }
    QPushButton* get_refresh_btn() const { return ui.pushButton_2; }
    QLineEdit* get_name_lineedit() const { return ui.lineEdit_3; }
    QLineEdit* get_address_lineedit() const { return ui.lineEdit_4; }
    QLineEdit* get_state_lineedit() const { return ui.lineEdit_5; }
    QLineEdit* get_a2dp_lineedit() const { return ui.lineEdit_6; }
    QLineEdit* get_hfp_lineedit() const { return ui.lineEdit_14; }
    QLineEdit* get_avrcp_lineedit() const { return ui.lineEdit_15; }
    QLineEdit* get_sample_rate_lineedit() const { return ui.lineEdit_7; }
    QPushButton* get_rssi_btn() const { return ui.pushButton_22; }
    QLineEdit* get_rssi_lineedit() const { return ui.lineEdit_8; }
    QPushButton* get_power_btn() const { return ui.pushButton_23; }
    QLineEdit* get_power_lineedit() const { return ui.lineEdit_9; }
    QPushButton* get_spp_ch_btn() const { return ui.pushButton_24; }
    QLineEdit* get_spp_ch_lineedit() const { return ui.lineEdit_10; }
    CMDBtnTable* get_quick_cmd_table() const { return ui.tableWidget; }
    QLabel* get_quick_cmd_current_json_file_lb() const { return ui.label; }
    QToolButton* get_quick_cmd_save_as_btn() const { return ui.toolButton_2; }
    QToolButton* get_quick_cmd_save_btn() const { return ui.toolButton_6; }
    QToolButton* get_quick_cmd_open_btn() const { return ui.toolButton_7; }

    ui_home::Ui_MainWindow ui;

protected:
    /// The first showing fixes each dock's width at the one it opens with.
    void showEvent(QShowEvent* event) override;

private:
    void _setup();
    void _connect_signal();
    /// Each dock keeps its width from now on; the console takes what the
    /// window gains or loses.
    void _fix_dock_widths();

    Banner* _banner = nullptr;
    ButtonMutualExclusion* _search_group = nullptr;
    bool _is_audio_playing = false;
    bool _dock_widths_fixed = false;
};

}  // namespace tessara
