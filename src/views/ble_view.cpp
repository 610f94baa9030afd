/*
 * Builds the BLE window from its generated form and hands its widgets out through getters, so the
 * logic behind the buttons lives with the callers. The constructor fills the form, adjusts some
 * widgets and subscribes to the signal bus, which from then on disables and enables the whole
 * window. Closing merely hides the window, and an optional handler can refuse even that.
 */
#include "views/ble_view.h"

#include "cores/paths.h"
#include "resource_bundle.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"

#include "ui_ble_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

namespace tessara {

const QString BLEView::DefaultSNSelectCBValue = QStringLiteral("unconnected");

BLEView::BLEView(QWidget* parent) : QMainWindow(parent)
{
    init_resources();
    const QString logo = paths::BLE_LOGO_FILE();
    // A logo that is not there is no error; the window then keeps the default icon.
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    // The form has to be filled before the connect() below, _setup() and the getters, since they
    // all reach through ui_ to widgets that setupUi() creates.
    ui_ = std::make_unique<ui_ble_window::Ui_MainWindow>();
    ui_->setupUi(this);
    // The value label follows the slider only while it is dragged.
    connect(ui_->horizontalSlider, &QSlider::sliderMoved, ui_->label_9, qOverload<int>(&QLabel::setNum));
    _setup();
    _connect_signal();
}

// Defined here because destroying the form through its unique_ptr needs the complete type, which
// ui_ble_window.h brings in.
BLEView::~BLEView() = default;

void BLEView::_setup()
{
    ui_->textEdit->setReadOnly(true);
    ui_->textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Without undo the document records no history of the text put into it, which would otherwise
    // grow along with the console.
    ui_->textEdit->setUndoRedoEnabled(false);
    // These four are the buttons that get_search_blue_btn(), get_connect_blue_btn(),
    // get_init_advertising_btn() and get_start_advertising_btn() return, in this order; the text
    // set here belongs to their checked state.
    ui_->pushButton_8->set_checked_text(QStringLiteral("Stop"));
    ui_->pushButton_10->set_checked_text(QStringLiteral("Disconnect"));
    ui_->pushButton_11->set_checked_text(QStringLiteral("Deinit"));
    ui_->pushButton_7->set_checked_text(QStringLiteral("Stop Advertising"));
    // "Clear" may narrow to its text (the style would keep it 80 wide), so
    // that the console's top row fits the room the four docks leave it.
    QPushButton* clear = ui_->pushButton_25;
    // An explicit minimum takes precedence over the style's size hint in a layout. A text 34 wide
    // with a margin of 6 and a frame of 2 gives 34 + 12 + 4 = 50. It is measured once, so a later
    // change of text or font does not alter it.
    clear->setMinimumWidth(QFontMetrics(clear->font()).horizontalAdvance(clear->text()) +
                           2 * clear->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                           2 * clear->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
}

void BLEView::_connect_signal()
{
    // With this window as the receiver, Qt drops the connection when the window is destroyed, even
    // if the bus lives on.
    connect(&NormalBLEWidgetSignalBus::instance(), &ConsoleSignalBus::is_running_signal, this, &BLEView::set_busy);
}

void BLEView::set_busy(bool busy)
{
    // Widgets disabled in their own right stay disabled when the window is
    // enabled again.
    setEnabled(!busy);
}

// A later handler replaces the earlier one, and an empty one brings back plain hiding.
void BLEView::set_close_handler(CloseHandler handler)
{
    close_handler_ = std::move(handler);
}

// A handler that returns true lets the window hide, and false keeps it open; with no handler it
// hides. The event is ignored in both branches, so QWidget::close() reports false to its caller
// even when the window has gone from the screen.
void BLEView::closeEvent(QCloseEvent* event)
{
    // The window is hidden, never destroyed: it keeps its contents.
    if (!close_handler_ || close_handler_()) {
        event->ignore();
        hide();
    } else {
        event->ignore();
    }
}

// This getter and those below return widgets of the form, which callers use but must not delete.
// The numbers in the form's names say nothing about the use, and two widgets of one type can be
// swapped here without the compiler noticing, so check each pair against the form when changing
// it.
SearchBLEBlueTable* BLEView::get_search_blue_table() const
{
    return ui_->tableWidget_2;
}

QComboBox* BLEView::get_sn_select_cb() const
{
    return ui_->comboBox;
}

QPushButton* BLEView::get_refresh_btn() const
{
    return ui_->pushButton;
}

ToggleButton* BLEView::get_search_blue_btn() const
{
    return ui_->pushButton_8;
}

ToggleButton* BLEView::get_connect_blue_btn() const
{
    return ui_->pushButton_10;
}

QPushButton* BLEView::get_reset_connect_blue_btn() const
{
    return ui_->pushButton_12;
}

// Setting the value from code does not emit sliderMoved, so label_9 keeps its old number until the
// user drags the slider.
QSlider* BLEView::get_rssi_slider() const
{
    return ui_->horizontalSlider;
}

// The button whose minimum width _setup() narrows to its text.
QPushButton* BLEView::get_interaction_textedit_clear_btn() const
{
    return ui_->pushButton_25;
}

QCheckBox* BLEView::get_interaction_textedit_hex_cb() const
{
    return ui_->checkBox;
}

QCheckBox* BLEView::get_scroll_to_latest_log_cb() const
{
    return ui_->checkBox_4;
}

QCheckBox* BLEView::get_interaction_wrap_cb() const
{
    return ui_->checkBox_5;
}

// Read-only and without a context menu after _setup(); that stops typing by the user, while code
// can still insert text.
QTextEdit* BLEView::get_interaction_textedit() const
{
    return ui_->textEdit;
}

QLineEdit* BLEView::get_interaction_lineedit() const
{
    return ui_->lineEdit_13;
}

DisplayModeButton* BLEView::get_send_cmd_mode_btn() const
{
    return ui_->toolButton_8;
}

QPushButton* BLEView::get_interaction_send_btn() const
{
    return ui_->pushButton_26;
}

// The unnumbered tableWidget is the command table; tableWidget_2 is the one
// get_search_blue_table() returns.
CMDBtnTable* BLEView::get_quick_cmd_table() const
{
    return ui_->tableWidget;
}

QLabel* BLEView::get_quick_cmd_current_json_file_lb() const
{
    return ui_->label_3;
}

QToolButton* BLEView::get_quick_cmd_save_as_btn() const
{
    return ui_->toolButton_2;
}

QToolButton* BLEView::get_quick_cmd_save_btn() const
{
    return ui_->toolButton_6;
}

QToolButton* BLEView::get_quick_cmd_open_btn() const
{
    return ui_->toolButton_7;
}

QLineEdit* BLEView::get_rssi_value_le() const
{
    return ui_->lineEdit_8;
}

QPushButton* BLEView::get_rssi_get_btn() const
{
    return ui_->pushButton_22;
}

QSpinBox* BLEView::get_mtu_spinbox() const
{
    return ui_->spinBox;
}

QPushButton* BLEView::get_mtu_set_btn() const
{
    return ui_->pushButton_28;
}

QComboBox* BLEView::get_phy_tx_cb() const
{
    return ui_->comboBox_3;
}

QComboBox* BLEView::get_phy_rx_cb() const
{
    return ui_->comboBox_4;
}

QPushButton* BLEView::get_phy_set_btn() const
{
    return ui_->pushButton_24;
}

// comboBox_2 sits between two neighbours of the same type: comboBox_3 and comboBox_4 are the ones
// returned for the PHY.
QComboBox* BLEView::get_tx_power_cb() const
{
    return ui_->comboBox_2;
}

QPushButton* BLEView::get_tx_power_set_btn() const
{
    return ui_->pushButton_30;
}

// This button carries the checked text "Deinit", while the next one, pushButton_7, carries "Stop
// Advertising".
ToggleButton* BLEView::get_init_advertising_btn() const
{
    return ui_->pushButton_11;
}

ToggleButton* BLEView::get_start_advertising_btn() const
{
    return ui_->pushButton_7;
}

QTabWidget* BLEView::get_advertising_tabwidget() const
{
    return ui_->tabWidget;
}

QPushButton* BLEView::get_client_service_refresh_btn() const
{
    return ui_->pushButton_9;
}

ClientServiceListWidget* BLEView::get_client_service_listwidget() const
{
    return ui_->listWidget;
}

QPushButton* BLEView::get_client_characteristic_refresh_btn() const
{
    return ui_->pushButton_13;
}

ClientCharacterListWidget* BLEView::get_client_characteristic_listwidget() const
{
    return ui_->listWidget_2;
}

QLineEdit* BLEView::get_client_value_le() const
{
    return ui_->lineEdit_12;
}

// A separate field from lineEdit_12 above; nothing in this class keeps the two in step, so that is
// up to the callers.
QLineEdit* BLEView::get_client_hex_value_le() const
{
    return ui_->lineEdit;
}

QPushButton* BLEView::get_client_gattc_read_btn() const
{
    return ui_->pushButton_2;
}

QPushButton* BLEView::get_client_gattc_write_btn() const
{
    return ui_->pushButton_3;
}

QPushButton* BLEView::get_client_gattc_notify_btn() const
{
    return ui_->pushButton_4;
}

QPushButton* BLEView::get_server_add_service_btn() const
{
    return ui_->pushButton_5;
}

ServerServiceListWidget* BLEView::get_server_service_listwidget() const
{
    return ui_->listWidget_3;
}

QPushButton* BLEView::get_server_add_characteristic_btn() const
{
    return ui_->pushButton_6;
}

ServerCharacterListWidget* BLEView::get_server_characteristic_listwidget() const
{
    return ui_->listWidget_4;
}

QLineEdit* BLEView::get_server_value_le() const
{
    return ui_->lineEdit_14;
}

QPushButton* BLEView::get_server_gatts_read_btn() const
{
    return ui_->pushButton_14;
}

QPushButton* BLEView::get_server_gatts_write_btn() const
{
    return ui_->pushButton_15;
}

// Not the console's hex box, which is checkBox; the two are independent of each other here.
QCheckBox* BLEView::get_server_gatts_hex_cb() const
{
    return ui_->checkBox_2;
}

}  // namespace tessara
