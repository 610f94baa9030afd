#pragma once
// The WAV test window's logic: device lists of the dongle's output path, the
// four level fields kept in step, play and capture through WavModel, and each
// received buffer drawn on both charts and analysed into the table.
//
// A received buffer is analysed, its spectra computed and its curves made
// off the GUI thread (CaptureAnalysis); the table and both charts then show
// that buffer together.  While one buffer is worked on, only the newest one
// that arrives meanwhile waits.

#include "common/audio/audio_analyzer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QDoubleSpinBox;

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class CaptureAnalysis;
struct CaptureOutcome;
class SampleMatrix;
class WavModel;
class WavView;
class ZoltenQAPI;

class WavPresenter : public QObject {
    Q_OBJECT
public:
    static const QStringList SIGNAL_TYPE;

    /// Builds the window and its model; fails (no window made) when the
    /// model cannot load the Calderix library.
    explicit WavPresenter(std::shared_ptr<ZoltenQAPI> api, QObject* parent = nullptr);
    ~WavPresenter() override;

    WavView* view() const { return view_.get(); }
    WavModel* model() const { return model_.get(); }
    void show();

    /// Index of the selected play (capture) device, -1 when none.
    int get_ao_device_id() const;
    int get_ai_device_id() const;

private:
    void _refresh_pellion_device();
    void _on_signal_type_changed(const QString& text);
    void _on_wav_file_selected();
    void _play_audio_btn_clicked();
    void _audio_playing_changed(bool playing);
    void _on_vpeak_changed(double value);
    void _on_vrms_changed(double value);
    void _on_dbv_changed(double value);
    void _on_dbfs_changed(double value);
    void _ai_start();
    void _ai_refresh_btn_clicked();
    void _on_ai_equipment_changed(int index);
    void _on_data_received(const SampleMatrix& buffer);

    using NameMap = std::vector<std::pair<int, QString>>;
    using CountMap = std::vector<std::pair<int, int>>;

    void connect_signals_();
    QString read_output_mode_();
    bool wdm_() const;
    static int lookup_(const NameMap& map, const QString& name);
    static int count_of_(const CountMap& map, int device);
    void fill_channels_(int count);
    /// Tells the analysis the charts' views as they stand.
    void report_views_();
    /// Shows a finished buffer in the table and on both charts.
    void show_outcome_(const CaptureOutcome& outcome);
    /// Sets the other three level fields from `value` in the `unit` field.
    void update_levels_(double value, const QString& unit, QDoubleSpinBox* changed);
    void show_error_(const QString& text);

    std::shared_ptr<ZoltenQAPI> api_;
    NameMap output_units_;
    NameMap input_units_;
    NameMap output_devices_;
    NameMap input_devices_;
    CountMap output_channels_;
    CountMap input_channels_;
    QString output_mode_ = QStringLiteral("pellion");
    AudioAnalyzer analyzer_;
    std::unique_ptr<WavView> view_;
    std::unique_ptr<WavModel> model_;
    /// Raised by every capture refresh and selection: a channel count that
    /// arrives for an older one is dropped.
    quint64 ai_generation_ = 0;
    std::shared_ptr<tavrelle::Tavrelle> ai_count_future_;
    /// Last: its thread ends before anything it reports to goes.
    std::unique_ptr<CaptureAnalysis> analysis_;
};

}  // namespace tessara
