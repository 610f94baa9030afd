/*
 * Builds the dialog's widgets from the form once, in the constructor, and afterwards only hands
 * them out. Each getter returns a pointer held in ui_ to a widget that the dialog's Qt object tree
 * owns, so callers must not delete it or use it after the dialog is gone. Values are read and set
 * through these pointers; the class keeps no copy of them.
 */
#include "views/connect_setting_view.h"

#include "components/a2dp_codec_table.h"
#include "cores/paths.h"
#include "resource_bundle.h"
#include "ui_connect_setting.h"

#include <QIcon>

namespace tessara {

ConnectSettingView::ConnectSettingView(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<ui_connect_setting::Ui_Form>())
{
    // The resources are registered before setupUi() so that icons the form loads from them can be
    // found.
    init_resources();
    ui_->setupUi(this);
    setWindowIcon(QIcon(paths::LOGO_FILE()));
    // Modality has to be set while the dialog is hidden; on a visible one the change waits for the
    // next show.
    setModal(true);
}

ConnectSettingView::~ConnectSettingView() = default;

// Runs at each show, not just the first, so the keyboard focus goes back to the button that
// get_apply_btn() returns.
void ConnectSettingView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui_->pushButton->setFocus();
}

QPushButton* ConnectSettingView::get_general_set_refresh_btn() const
{
    return ui_->pushButton_3;
}
QSpinBox* ConnectSettingView::get_vol_spinbox() const
{
    return ui_->spinBox;
}
QComboBox* ConnectSettingView::get_avrcp_version_cb() const
{
    return ui_->comboBox;
}
QLineEdit* ConnectSettingView::get_device_class_lineedit() const
{
    return ui_->lineEdit;
}
QToolButton* ConnectSettingView::get_select_device_class_dialog_btn() const
{
    return ui_->toolButton;
}
QComboBox* ConnectSettingView::get_input_mode_cb() const
{
    return ui_->comboBox_2;
}
QCheckBox* ConnectSettingView::get_a2dp_profile_status_cb() const
{
    return ui_->checkBox;
}
QCheckBox* ConnectSettingView::get_hfp_profile_status_cb() const
{
    return ui_->checkBox_2;
}
QCheckBox* ConnectSettingView::get_avrcp_profile_status_cb() const
{
    return ui_->checkBox_3;
}
QSpinBox* ConnectSettingView::get_avrcp_connection_delay_spin() const
{
    return ui_->spinBox_3;
}
QComboBox* ConnectSettingView::get_output_mode_cb() const
{
    return ui_->comboBox_3;
}
QToolButton* ConnectSettingView::get_table_item_up_btn() const
{
    return ui_->toolButton_2;
}
QToolButton* ConnectSettingView::get_table_item_down_btn() const
{
    return ui_->toolButton_3;
}
A2DPCodecTable* ConnectSettingView::get_a2dp_table_widget() const
{
    return ui_->tableWidget;
}
QPushButton* ConnectSettingView::get_a2dp_table_sync_btn() const
{
    return ui_->pushButton_4;
}
QPlainTextEdit* ConnectSettingView::get_log_textedit() const
{
    return ui_->plainTextEdit;
}
QPushButton* ConnectSettingView::get_apply_btn() const
{
    return ui_->pushButton;
}
QPushButton* ConnectSettingView::get_cancel_btn() const
{
    return ui_->pushButton_2;
}

}  // namespace tessara
