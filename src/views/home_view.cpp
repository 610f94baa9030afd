/*
 * Builds the main window from its form and hands its widgets out one by one. The constructor runs
 * in a fixed order: resources, then setupUi(), then _setup() for looks and button texts, then
 * _connect_signal() for status messages. _setup() gives the result tables their starting widths,
 * and the first show freezes the dock widths that come out of them. After that a caller works
 * through the getters, set_running_status() and set_play_device_btn_playing(). The widgets belong
 * to the window, so the returned pointers end with it.
 */
#include "views/home_view.h"

#include "components/banner.h"
#include "components/dock_title_style.h"
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "cores/paths.h"
#include "cores/version.h"
#include "resource_bundle.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/button_mutual_exclusion.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include "ui_home_form.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLayout>

namespace tessara {

HomeView::HomeView(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<ui_home::Ui_MainWindow>())
{
    const QString logo = paths::LOGO_FILE();
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    _is_audio_playing = false;
    // The form's icons come from the program's resources.
    init_resources();
    ui_->setupUi(this);
    // Set after setupUi(), which can put the form's own title on the window and would then
    // overwrite this one.
    setWindowTitle(product_name + QLatin1Char(' ') + version);
    _setup();
    _connect_signal();
}

HomeView::~HomeView() = default;

// Needs the widgets from setupUi() and has to run before the window is shown, since
// _fix_dock_widths() freezes what the layout makes of the sizes chosen here.
void HomeView::_setup()
{
    // Toolbar and banner.
    QToolBar* bar = ui_->toolBar;
    bar->setFixedHeight(Banner::HEIGHT);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; padding: 0px; background-color: %1; }")
                           .arg(Banner::BACKGROUND_COLOR));
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    _banner = new Banner(bar);
    // addWidget() wraps the banner in an action and the bar takes ownership; _banner only points
    // at it.
    bar->addWidget(_banner);

    // Console.
    ui_->textEdit->setReadOnly(true);
    ui_->textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Without this the document would keep undo steps for text the program inserts, and a long log
    // would hold that memory too.
    ui_->textEdit->setUndoRedoEnabled(false);

    // On-texts of the toggle buttons; off, each shows its form text.
    for (ToggleButton* search : {ui_->pushButton_8, ui_->pushButton_9, ui_->pushButton_13, ui_->pushButton_27}) {
        // pushButton_8 and _9 are the classic searches, _13 and _27 the LE ones. The text shows
        // while the button is checked.
        search->set_checked_text(QStringLiteral("Stop"));
    }
    for (ToggleButton* connect : {ui_->pushButton_10, ui_->pushButton_11, ui_->pushButton_28, ui_->pushButton_29}) {
        connect->set_checked_text(QStringLiteral("Disconnect"));
    }

    // The classic searches exclude each other.  The group connects before
    // any presenter does, so the running search stops before the new starts.
    _search_group = new ButtonMutualExclusion(this);
    // Slots of a signal run in the order they were connected, which is what the order above relies
    // on. The LE search buttons are not added, so this group does not stop an LE search when a
    // classic one starts.
    _search_group->add_button(ui_->pushButton_9);
    _search_group->add_button(ui_->pushButton_8);

    ui_->tableWidget_3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    _size_result_tables();

    // Dock titles show "&&" as one "&", as their menu entries do.
    for (QDockWidget* dock :
         {ui_->dockWidget_5, ui_->dockWidget_4, ui_->dockWidget_6, ui_->dockWidget_7, ui_->dockWidget_8}) {
        // Each dock gets its own style object, because QWidget::setStyle() does not take
        // ownership; as a child of the dock the style is deleted with it.
        auto* style = new DockTitleStyle;
        style->setParent(dock);
        dock->setStyle(style);
    }
}

// Gives both tables a known width and derives the last column's from it, so the docks' opening
// width does not depend on the size the form left. _setup() calls it before the first show. Each
// table needs at least one column by then, as the column count is the divisor.
void HomeView::_size_result_tables()
{
    // A result table asks for the width of its stretched columns, that is
    // for the width it has: both start 640 pixels wide, as a widget before
    // any layout, with a last column of at least a quarter of that.  So the
    // "1.Connect" dock opens wide enough for either page, and with it the
    // other left docks (each keeps the width it opens with).
    for (QTableWidget* table :
         {static_cast<QTableWidget*>(ui_->tableWidget_2), static_cast<QTableWidget*>(ui_->tableWidget_3)}) {
        table->resize(640, 480);
        QHeaderView* header = table->horizontalHeader();
        const int last = header->count() - 1;
        // The header keeps the last column's width from the moment it starts
        // stretching it, as its least width.
        header->setStretchLastSection(false);
        // resizeSection() has no effect on a section in Stretch mode, so the mode is Interactive
        // while the width is set.
        header->setSectionResizeMode(last, QHeaderView::Interactive);
        // With a frame of 1 and four columns this is (640 - 2) / 4 = 159 pixels; the integer
        // division drops the rest.
        header->resizeSection(last, (table->width() - 2 * table->frameWidth()) / header->count());
        header->setStretchLastSection(true);
        header->setSectionResizeMode(last, QHeaderView::Stretch);
    }
}

// A show event also comes when the window is restored after being minimised, so a flag keeps the
// widths from being fixed again.
void HomeView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!_dock_widths_fixed) {
        _fix_dock_widths();
    }
}

// Runs after the base class has handled the first show. Each dock's current width becomes both its
// least and its greatest, so a dock 300 pixels wide stays at 300 when the window grows from 1200
// to 1600, and dragging the separator cannot change it either.
void HomeView::_fix_dock_widths()
{
    // The layout of the opening size decides the widths; afterwards a table
    // or console that fills, another tab page or a larger window would
    // otherwise shift them (and the buttons under the pointer).
    if (QLayout* main_layout = layout()) {
        // Applies pending layout changes now, so that width() below gives laid-out values and not
        // those from before.
        main_layout->activate();
    }
    for (QDockWidget* dock :
         {ui_->dockWidget_5, ui_->dockWidget_4, ui_->dockWidget_6, ui_->dockWidget_7, ui_->dockWidget_8}) {
        dock->setFixedWidth(dock->width());
    }
    _dock_widths_fixed = true;
}

// The messages carry no timeout, so each stays until another replaces it. The connection ends when
// the view is destroyed.
void HomeView::_connect_signal()
{
    // The view is the context: a worker's text arrives queued on the GUI thread.
    connect(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_status_message, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
}

// Disabling the window disables its child widgets too; one that was disabled by itself stays so
// when the window is enabled again. Calls are not counted: after two calls with true, one with
// false enables the window.
void HomeView::set_running_status(bool is_running)
{
    statusBar()->showMessage(is_running ? QStringLiteral("Running...") : QStringLiteral("Idle"));
    setEnabled(!is_running);
}

// The flag chooses the icon and does not say that sound is playing: true shows Play and records
// that nothing plays, false shows Pause and records that audio plays.
void HomeView::set_play_device_btn_playing(bool flag)
{
    ui_->toolButton_4->setIcon(
        QIcon(flag ? QStringLiteral(":/icons/images/Play.png") : QStringLiteral(":/icons/images/Pause.png")));
    _is_audio_playing = !flag;
}

// ---------------------------------------------------------------- the form's widgets

QToolBar* HomeView::get_toolBar() const
{
    return ui_->toolBar;
}

QAction* HomeView::get_enc_tool_action() const
{
    return ui_->actionENC_Tool;
}

QAction* HomeView::get_upgrade_action() const
{
    return ui_->actionUpgrade_Equipment;
}

QAction* HomeView::get_wav_tool_action() const
{
    return ui_->actionWav_Test_Tool;
}

QAction* HomeView::get_ble_tool_action() const
{
    return ui_->actionBLE_Tool;
}

QAction* HomeView::get_view_setting_action() const
{
    return ui_->actionView_Setting;
}

QDockWidget* HomeView::get_connect_dock() const
{
    return ui_->dockWidget_5;
}

QDockWidget* HomeView::get_a2dp_hfp_control_dock() const
{
    return ui_->dockWidget_4;
}

QDockWidget* HomeView::get_avrcp_dock() const
{
    return ui_->dockWidget_6;
}

QDockWidget* HomeView::get_connect_message_dock() const
{
    return ui_->dockWidget_7;
}

QDockWidget* HomeView::get_command_dock() const
{
    return ui_->dockWidget_8;
}

QComboBox* HomeView::get_sn_select_cb() const
{
    return ui_->comboBox;
}

QPushButton* HomeView::get_sn_refresh_btn() const
{
    return ui_->pushButton;
}

QTabWidget* HomeView::get_blue_connect_tab() const
{
    return ui_->tabWidget;
}

SearchBlueTable* HomeView::get_search_blue_table() const
{
    return ui_->tableWidget_2;
}

ToggleButton* HomeView::get_search_blue_btn() const
{
    return ui_->pushButton_8;
}

// Shares the exclusion group with get_search_blue_btn(): starting one search stops the other.
ToggleButton* HomeView::get_quick_search_blue_btn() const
{
    return ui_->pushButton_9;
}

ToggleButton* HomeView::get_connect_blue_btn() const
{
    return ui_->pushButton_10;
}

ToggleButton* HomeView::get_spp_connect_blue_btn() const
{
    return ui_->pushButton_11;
}

QPushButton* HomeView::get_reset_connect_blue_btn() const
{
    return ui_->pushButton_12;
}

QToolButton* HomeView::get_connect_setting_btn() const
{
    return ui_->toolButton_3;
}

SearchLEBlueTable* HomeView::get_search_le_blue_table() const
{
    return ui_->tableWidget_3;
}

ToggleButton* HomeView::get_search_le_blue_btn() const
{
    return ui_->pushButton_13;
}

ToggleButton* HomeView::get_quick_search_le_blue_btn() const
{
    return ui_->pushButton_27;
}

ToggleButton* HomeView::get_connect_le_blue_btn() const
{
    return ui_->pushButton_28;
}

ToggleButton* HomeView::get_spp_connect_le_blue_btn() const
{
    return ui_->pushButton_29;
}

QPushButton* HomeView::get_reset_connect_le_blue_btn() const
{
    return ui_->pushButton_30;
}

QToolButton* HomeView::get_le_connect_setting_btn() const
{
    return ui_->toolButton_5;
}

QWidget* HomeView::get_a2dp_widget() const
{
    return ui_->a2dp_widget;
}

QWidget* HomeView::get_hfp_widget() const
{
    return ui_->hfp_widget;
}

QRadioButton* HomeView::get_a2dp_radio_btn() const
{
    return ui_->radioButton;
}

QCheckBox* HomeView::get_a2dp_stream_checkbox() const
{
    return ui_->checkBox_2;
}

QToolButton* HomeView::get_wav_file_select_btn() const
{
    return ui_->toolButton;
}

QLineEdit* HomeView::get_wav_file_lineedit() const
{
    return ui_->lineEdit;
}

// Its icon and _is_audio_playing change together in set_play_device_btn_playing(); setting the
// icon through this pointer would leave the flag behind.
QToolButton* HomeView::get_play_device_btn() const
{
    return ui_->toolButton_4;
}

QComboBox* HomeView::get_play_device_combobox() const
{
    return ui_->comboBox_2;
}

QToolButton* HomeView::get_refresh_play_device_btn() const
{
    return ui_->toolButton_9;
}

QSpinBox* HomeView::get_vol_spin_box() const
{
    return ui_->spinBox_2;
}

QPushButton* HomeView::get_vol_plus_btn() const
{
    return ui_->pushButton_14;
}

QPushButton* HomeView::get_vol_minus_btn() const
{
    return ui_->pushButton_15;
}

QRadioButton* HomeView::get_hfp_radio_btn() const
{
    return ui_->radioButton_2;
}

QCheckBox* HomeView::get_hfp_wideband_checkbox() const
{
    return ui_->checkBox_3;
}

QPushButton* HomeView::get_at_command_btn() const
{
    return ui_->pushButton_16;
}

QLineEdit* HomeView::get_at_lineedit() const
{
    return ui_->lineEdit_2;
}

QPushButton* HomeView::get_make_call_btn() const
{
    return ui_->pushButton_20;
}

QPushButton* HomeView::get_hang_up_call_btn() const
{
    return ui_->pushButton_19;
}

QSpinBox* HomeView::get_gain_spin_box() const
{
    return ui_->spinBox_3;
}

QPushButton* HomeView::get_gain_plus_btn() const
{
    return ui_->pushButton_18;
}

QPushButton* HomeView::get_gain_minus_btn() const
{
    return ui_->pushButton_17;
}

// The AVRCP getters from here to get_avrcp_voice_assistant_lb() return labels, which have no
// clicked signal to connect to.
QLabel* HomeView::get_avrcp_play_lb() const
{
    return ui_->label_15;
}

QLabel* HomeView::get_avrcp_pause_lb() const
{
    return ui_->label_16;
}

QLabel* HomeView::get_avrcp_vol_plus_lb() const
{
    return ui_->label_17;
}

QLabel* HomeView::get_avrcp_vol_minus_lb() const
{
    return ui_->label_18;
}

QLabel* HomeView::get_avrcp_previous_lb() const
{
    return ui_->label_19;
}

QLabel* HomeView::get_avrcp_next_lb() const
{
    return ui_->label_20;
}

QLabel* HomeView::get_avrcp_answer_call_lb() const
{
    return ui_->label_21;
}

QLabel* HomeView::get_avrcp_hang_up_call_lb() const
{
    return ui_->label_22;
}

QLabel* HomeView::get_avrcp_voice_assistant_lb() const
{
    return ui_->label_23;
}

QPushButton* HomeView::get_avrcp_clear_btn() const
{
    return ui_->pushButton_21;
}

QPushButton* HomeView::get_interaction_textedit_clear_btn() const
{
    return ui_->pushButton_25;
}

QCheckBox* HomeView::get_interaction_textedit_hex_cb() const
{
    return ui_->checkBox;
}

QCheckBox* HomeView::get_interaction_wrap_cb() const
{
    return ui_->checkBox_5;
}

QCheckBox* HomeView::get_scroll_to_latest_log_cb() const
{
    return ui_->checkBox_4;
}

// Read-only stops typing, not code: text can still be appended through this pointer. Edits made
// this way cannot be undone.
QTextEdit* HomeView::get_interaction_textedit() const
{
    return ui_->textEdit;
}

QLineEdit* HomeView::get_interaction_lineedit() const
{
    return ui_->lineEdit_13;
}

QPushButton* HomeView::get_interaction_send_btn() const
{
    return ui_->pushButton_26;
}

DisplayModeButton* HomeView::get_send_cmd_mode_btn() const
{
    return ui_->toolButton_8;
}

QPushButton* HomeView::get_refresh_btn() const
{
    return ui_->pushButton_2;
}

QLineEdit* HomeView::get_name_lineedit() const
{
    return ui_->lineEdit_3;
}

QLineEdit* HomeView::get_address_lineedit() const
{
    return ui_->lineEdit_4;
}

QLineEdit* HomeView::get_state_lineedit() const
{
    return ui_->lineEdit_5;
}

QLineEdit* HomeView::get_a2dp_lineedit() const
{
    return ui_->lineEdit_6;
}

QLineEdit* HomeView::get_hfp_lineedit() const
{
    return ui_->lineEdit_14;
}

QLineEdit* HomeView::get_avrcp_lineedit() const
{
    return ui_->lineEdit_15;
}

QLineEdit* HomeView::get_sample_rate_lineedit() const
{
    return ui_->lineEdit_7;
}

QPushButton* HomeView::get_rssi_btn() const
{
    return ui_->pushButton_22;
}

QLineEdit* HomeView::get_rssi_lineedit() const
{
    return ui_->lineEdit_8;
}

QPushButton* HomeView::get_power_btn() const
{
    return ui_->pushButton_23;
}

QLineEdit* HomeView::get_power_lineedit() const
{
    return ui_->lineEdit_9;
}

QPushButton* HomeView::get_spp_ch_btn() const
{
    return ui_->pushButton_24;
}

QLineEdit* HomeView::get_spp_ch_lineedit() const
{
    return ui_->lineEdit_10;
}

// The form declares tableWidget with the type CMDBtnTable, so no cast is needed here; making it a
// plain QTableWidget in the form would break this return.
CMDBtnTable* HomeView::get_quick_cmd_table() const
{
    return ui_->tableWidget;
}

QLabel* HomeView::get_quick_cmd_current_json_file_lb() const
{
    return ui_->label;
}

QToolButton* HomeView::get_quick_cmd_save_as_btn() const
{
    return ui_->toolButton_2;
}

QToolButton* HomeView::get_quick_cmd_save_btn() const
{
    return ui_->toolButton_6;
}

QToolButton* HomeView::get_quick_cmd_open_btn() const
{
    return ui_->toolButton_7;
}

}  // namespace tessara
