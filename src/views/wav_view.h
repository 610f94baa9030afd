/*
 * Declares a main window that keeps its generated form behind a pointer, so code including this
 * header does not depend on the generated ui header. The getters are const but return non-const
 * pointers: callers change the widgets directly, without the window taking part.
 */
#pragma once
// The WAV test window: the form with its signal generator, capture settings,
// charts and analysis table, and getters for the widgets its presenter uses.

#include <QMainWindow>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace ui_wav_test {
class Ui_MainWindow;
}

namespace tessara {

// Forward declarations are enough for returning pointers; a caller that uses one of these widgets
// includes its header itself.
class AudioInfoTable;
class CheckableListWidget;
class PowerSpectrum;
class TimeSignalChart;
class ToggleButton;

class WavView : public QMainWindow {
    Q_OBJECT
public:
    explicit WavView(QWidget* parent = nullptr);
    // Declared here and defined in the source file, where Ui_MainWindow is complete.
    ~WavView() override;

    QWidget* get_ao_widget() const;
    QComboBox* get_play_device_combobox() const;
    QToolButton* get_play_device_btn() const;
    QSpinBox* get_sample_rate_spin() const;
    QComboBox* get_signal_type_combobox() const;
    QWidget* get_frequency_widget() const;
    QSpinBox* get_frequency_spin() const;
    QGroupBox* get_output_level_gourpbox() const;
    QDoubleSpinBox* get_vpeak_spin() const;
    QDoubleSpinBox* get_vmrs_spin() const;
    QDoubleSpinBox* get_dbv_spin() const;
    QDoubleSpinBox* get_dbfs_spin() const;
    QWidget* get_wav_widget() const;
    QLineEdit* get_wav_file_lineedit() const;
    QToolButton* get_wav_file_btn() const;
    ToggleButton* get_ao_btn() const;
    CheckableListWidget* get_ai_channel_listwidget() const;
    QComboBox* get_ai_equipment_combobox() const;
    QToolButton* get_ai_equipment_refresh_btn() const;
    QSpinBox* get_ai_sample_rate_spin() const;
    QDoubleSpinBox* get_ai_duration_spin() const;
    ToggleButton* get_ai_btn() const;
    AudioInfoTable* get_audio_info_table() const;
    TimeSignalChart* get_time_signal_chart() const;
    PowerSpectrum* get_power_spectrum_chart() const;

private:
    // Owns only the struct of widget pointers. The widgets are children of the window and are
    // deleted by Qt's parent-child ownership.
    std::unique_ptr<ui_wav_test::Ui_MainWindow> ui_;
};

}  // namespace tessara
