/*
 * Builds the WAV test window from its generated form, sets icon, title and starting dock widths,
 * and then only hands out widget pointers. Callers read and change the widgets through those
 * pointers, while the window keeps ownership.
 */
#include "views/wav_view.h"

#include "cores/paths.h"
#include "resource_bundle.h"
#include "ui_wav_test.h"

#include <QDockWidget>
#include <QIcon>

namespace tessara {

// The widths passed to resizeDocks are wishes: if the window cannot give 400, 330 and 700 pixels,
// Qt shares out the space in that proportion.
WavView::WavView(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<ui_wav_test::Ui_MainWindow>())
{
    // Comes before setupUi, which looks up any resource path the form names while it creates the
    // widgets.
    init_resources();
    ui_->setupUi(this);
    setWindowIcon(QIcon(paths::LOGO_FILE()));
    // Set after setupUi, which would otherwise replace it with a title given in the form.
    setWindowTitle(QStringLiteral("WAV Test Tool"));
    // The analysis table takes the width the two settings docks leave.
    resizeDocks({ui_->dockWidget, ui_->dockWidget_2, ui_->dockWidget_3}, {400, 330, 700}, Qt::Horizontal);
}

WavView::~WavView() = default;

QWidget* WavView::get_ao_widget() const
{
    return ui_->widget_6;
}
QComboBox* WavView::get_play_device_combobox() const
{
    return ui_->comboBox;
}
QToolButton* WavView::get_play_device_btn() const
{
    return ui_->toolButton_2;
}
QSpinBox* WavView::get_sample_rate_spin() const
{
    return ui_->spinBox_2;
}
QComboBox* WavView::get_signal_type_combobox() const
{
    return ui_->comboBox_2;
}
QWidget* WavView::get_frequency_widget() const
{
    return ui_->widget_4;
}
QSpinBox* WavView::get_frequency_spin() const
{
    return ui_->spinBox;
}
QGroupBox* WavView::get_output_level_gourpbox() const
{
    return ui_->groupBox_2;
}
QDoubleSpinBox* WavView::get_vpeak_spin() const
{
    return ui_->doubleSpinBox;
}
QDoubleSpinBox* WavView::get_vmrs_spin() const
{
    return ui_->doubleSpinBox_2;
}
QDoubleSpinBox* WavView::get_dbv_spin() const
{
    return ui_->doubleSpinBox_3;
}
QDoubleSpinBox* WavView::get_dbfs_spin() const
{
    return ui_->doubleSpinBox_4;
}
QWidget* WavView::get_wav_widget() const
{
    return ui_->widget_5;
}
QLineEdit* WavView::get_wav_file_lineedit() const
{
    return ui_->lineEdit;
}
QToolButton* WavView::get_wav_file_btn() const
{
    return ui_->toolButton;
}
// Returned without a cast, so the form has to declare pushButton as a ToggleButton; a plain
// QPushButton there would not compile.
ToggleButton* WavView::get_ao_btn() const
{
    return ui_->pushButton;
}
CheckableListWidget* WavView::get_ai_channel_listwidget() const
{
    return ui_->listWidget_2;
}
QComboBox* WavView::get_ai_equipment_combobox() const
{
    return ui_->comboBox_4;
}
QToolButton* WavView::get_ai_equipment_refresh_btn() const
{
    return ui_->toolButton_3;
}
QSpinBox* WavView::get_ai_sample_rate_spin() const
{
    return ui_->spinBox_3;
}
QDoubleSpinBox* WavView::get_ai_duration_spin() const
{
    return ui_->doubleSpinBox_5;
}
ToggleButton* WavView::get_ai_btn() const
{
    return ui_->pushButton_2;
}
// As with the toggle buttons, the form itself must use the custom class for this table and for the
// two charts below.
AudioInfoTable* WavView::get_audio_info_table() const
{
    return ui_->tableWidget;
}
TimeSignalChart* WavView::get_time_signal_chart() const
{
    return ui_->widget_3;
}
PowerSpectrum* WavView::get_power_spectrum_chart() const
{
    return ui_->widget_2;
}

}  // namespace tessara
