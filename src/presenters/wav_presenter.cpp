/*
 * Runs the audio test window, which plays a sine, noise or a WAV file on a device and records from
 * one. The refresh buttons read the output mode and fill the device lists; a start looks the
 * chosen name up in them and hands the run to the model. Play state and recorded samples come back
 * over AudioSignalBus. Each recorded buffer goes to CaptureAnalysis together with the charts'
 * current views, and the finished outcome is shown in the two charts and the table. Charts, model
 * and analysis are linked by callbacks holding raw pointers, which the destructor unties before
 * the members go.
 */
#include "presenters/wav_presenter.h"

#include "components/audio_info_table.h"
#include "components/chart_plot.h"
#include "components/checkable_list_widget.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "models/wav_model.h"
#include "presenters/capture_analysis.h"
#include "signal_bus/audio_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "utils/qt_utils.h"
#include "views/wav_view.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace tessara {

namespace {
const QString kWdm = QStringLiteral("wdm");
const QString kPellion = QStringLiteral("pellion");
// Longest time the destructor blocks for the channel-count task.
constexpr int kFutureShutdownWaitMsec = 3000;
}  // namespace

// The order matters: _on_signal_type_changed goes by position, with 0 for the sine and 3 for the
// WAV file, and the play handler compares with the entries by index.
const QStringList WavPresenter::SIGNAL_TYPE = {QStringLiteral("Sine Wave"), QStringLiteral("White Noise"),
                                               QStringLiteral("Pink Noise"), QStringLiteral("WAV File")};

WavPresenter::WavPresenter(std::shared_ptr<ZoltenQAPI> api, QObject* parent)
    : QObject(parent), api_(std::move(api)), view_(std::make_unique<WavView>()),
      model_(std::make_unique<WavModel>(api_))
{
    analysis_ = std::make_unique<CaptureAnalysis>(analyzer_);
    // The chart hands the buffers it is done with to the analysis. The callback holds a raw
    // pointer, so it has to be cleared before the analysis is destroyed.
    view_->get_time_signal_chart()->set_disposer(
        [analysis = analysis_.get()](SampleMatrix buffer) { analysis->retire(std::move(buffer)); });
    // The buffer that waits is the capture's last: it goes when the next is made.
    model_->set_before_publication([analysis = analysis_.get()] { analysis->let_go_of_waiting(); });
    // The result is not needed: the call makes sure that the message service exists before a
    // handler uses it.
    MessageWidget::instance();
    connect_signals_();
    for (ToggleButton* button : {view_->get_ao_btn(), view_->get_ai_btn()}) {
        button->set_uncheck_text(QStringLiteral("Play"));
        button->set_checked_text(QStringLiteral("Stop"));
    }
    QComboBox* types = view_->get_signal_type_combobox();
    // The signals are connected already, so clearing may report an empty text, which
    // _on_signal_type_changed ignores. The explicit call further down sets the initial state
    // whatever signals were sent.
    types->clear();
    types->addItems(SIGNAL_TYPE);
    _on_signal_type_changed(SIGNAL_TYPE.first());
}

WavPresenter::~WavPresenter()
{
    // The analysis goes first: the chart lets go of its buffer here from now
    // on, and a capture still running no longer reaches it.
    view_->get_time_signal_chart()->set_disposer(nullptr);
    model_->set_before_publication(nullptr);
    for (ChartPlot* plot : {view_->get_time_signal_chart()->plot(), view_->get_power_spectrum_chart()->plot()}) {
        // A replot while the window is being taken down must not reach report_views_, which uses
        // the analysis.
        disconnect(plot, &QCustomPlot::afterReplot, this, nullptr);
    }
    // The channel-count task uses the model: let it end before the model goes.
    if (ai_count_future_ && !ai_count_future_->done()) {
        ai_count_future_->wait(kFutureShutdownWaitMsec);
    }
}

void WavPresenter::show()
{
    view_->show();
}

void WavPresenter::connect_signals_()
{
    WavView* v = view_.get();
    connect(v->get_play_device_btn(), &QToolButton::clicked, this, [this] { _refresh_pellion_device(); });
    connect(v->get_signal_type_combobox(), &QComboBox::currentTextChanged, this,
            &WavPresenter::_on_signal_type_changed);
    connect(v->get_wav_file_btn(), &QToolButton::clicked, this, [this] { _on_wav_file_selected(); });
    connect(v->get_ao_btn(), &QPushButton::clicked, this, [this] { _play_audio_btn_clicked(); });
    // The bus is one object for the whole process; a run's state and samples arrive through it and
    // not as results of the model calls.
    auto& bus = AudioSignalBus::instance();
    connect(&bus, &AudioSignalBus::audio_playing, this, &WavPresenter::_audio_playing_changed);
    connect(v->get_vpeak_spin(), &QDoubleSpinBox::valueChanged, this, &WavPresenter::_on_vpeak_changed);
    connect(v->get_vmrs_spin(), &QDoubleSpinBox::valueChanged, this, &WavPresenter::_on_vrms_changed);
    connect(v->get_dbv_spin(), &QDoubleSpinBox::valueChanged, this, &WavPresenter::_on_dbv_changed);
    connect(v->get_dbfs_spin(), &QDoubleSpinBox::valueChanged, this, &WavPresenter::_on_dbfs_changed);
    connect(v->get_ai_btn(), &QPushButton::clicked, this, [this] { _ai_start(); });
    connect(v->get_ai_equipment_refresh_btn(), &QToolButton::clicked, this, [this] { _ai_refresh_btn_clicked(); });
    connect(v->get_ai_equipment_combobox(), &QComboBox::currentIndexChanged, this,
            &WavPresenter::_on_ai_equipment_changed);
    connect(&bus, &AudioSignalBus::audio_received_signal, this, &WavPresenter::_on_data_received);
    // While a buffer is worked on, a change of the time chart's view is drawn
    // from it: the chart lets go of the one it shows.
    connect(analysis_.get(), &CaptureAnalysis::started, this, [this](const SampleMatrix& buffer, int rate) {
        view_->get_time_signal_chart()->hold(buffer, rate);
        report_views_();
    });
    // The curves of the buffer worked on are made for the views as they stand.
    for (ChartPlot* plot : {view_->get_time_signal_chart()->plot(), view_->get_power_spectrum_chart()->plot()}) {
        connect(plot, &QCustomPlot::afterReplot, this, [this] { report_views_(); });
    }
    connect(analysis_.get(), &CaptureAnalysis::finished, this,
            [this](const CaptureOutcome& outcome) { show_outcome_(outcome); });
    // A failure that would otherwise only be logged is shown (from the run's
    // thread it arrives queued).
    connect(model_.get(), &WavModel::run_failed, this, [this](const QString& text) { show_error_(text); });
}

bool WavPresenter::wdm_() const
{
    // Goes by the mode stored at the last refresh and does not ask the model again, so lists,
    // lookups and runs work with the same mode.
    return output_mode_ == kWdm;
}

QString WavPresenter::read_output_mode_()
{
    const QString mode = model_->get_output_mode();
    // An empty answer from the model counts as the kPellion mode, so the stored mode is never
    // empty after a refresh.
    return mode.isEmpty() ? kPellion : mode;
}

int WavPresenter::lookup_(const NameMap& map, const QString& name)
{
    for (const auto& [index, device] : map) {
        if (device == name) {
            return index;
        }
    }
    // Stands for "no such device"; the callers test for it before they start a run. An empty combo
    // box ends here too, unless a device has an empty name.
    return -1;
}

int WavPresenter::count_of_(const CountMap& map, int device)
{
    for (const auto& [index, count] : map) {
        if (index == device) {
            return count;
        }
    }
    // An unknown device has no channels, which leaves the channel list empty.
    return 0;
}

int WavPresenter::get_ao_device_id() const
{
    // The mode is shared by playing and recording, but each side's lists are filled by its own
    // refresh. If the recording side's refresh has changed the mode, this looks in the list that
    // is empty on the playing side and returns -1, so the user has to refresh here before playing.
    // get_ai_device_id behaves the same way the other way round.
    return lookup_(wdm_() ? output_devices_ : output_units_, view_->get_play_device_combobox()->currentText());
}

int WavPresenter::get_ai_device_id() const
{
    return lookup_(wdm_() ? input_devices_ : input_units_, view_->get_ai_equipment_combobox()->currentText());
}

void WavPresenter::show_error_(const QString& text)
{
    MessageWidget::instance().show_error_message(text);
}

// ------------------------------------------------------------------ playing

void WavPresenter::_refresh_pellion_device()
{
    output_mode_ = read_output_mode_();
    QComboBox* combo = view_->get_play_device_combobox();
    combo->clear();
    // Both kinds of list are emptied whatever the mode is, so that only the one of the current
    // mode holds entries afterwards.
    output_units_.clear();
    output_devices_.clear();
    output_channels_.clear();
    if (wdm_()) {
        for (const SoundDeviceEntry& device : model_->get_wdm_output_devices()) {
            output_devices_.emplace_back(device.index, device.name);
            output_channels_.emplace_back(device.index, device.channels);
            combo->addItem(device.name);
        }
    } else {
        for (const EquipmentEntry& unit : model_->get_equipment_device()) {
            output_units_.emplace_back(unit.device_id, unit.name);
            combo->addItem(unit.name);
        }
    }
}

void WavPresenter::_on_signal_type_changed(const QString& text)
{
    const int type = static_cast<int>(SIGNAL_TYPE.indexOf(text));
    if (type < 0) {
        return;
    }
    // "Pink Noise" is at position 2, for example: frequency and file fields are hidden and the
    // level group is disabled, since the noise calls take no level.
    view_->get_frequency_widget()->setVisible(type == 0);
    view_->get_wav_widget()->setVisible(type == 3);
    view_->get_output_level_gourpbox()->setEnabled(type == 0);
}

void WavPresenter::_on_wav_file_selected()
{
    const auto path = MessageWidget::instance().show_file_select_message(
        QStringLiteral("File Select"), FileFilterList{{QStringLiteral(".wav"), QStringLiteral("WAV File")}});
    if (!path) {
        return;
    }
    view_->get_wav_file_lineedit()->setText(*path);
    view_->get_wav_file_lineedit()->setToolTip(*path);
}

void WavPresenter::_play_audio_btn_clicked()
{
    ToggleButton* button = view_->get_ao_btn();
    // The button has already changed its state when the click arrives: checked means that a start
    // is wanted. Each refusal below therefore sets it back before returning.
    if (!button->isChecked()) {
        // A stop is never refused: whatever the list shows, this window's plays end.
        model_->stop_play();
        return;
    }
    const int rate = view_->get_sample_rate_spin()->value();
    const int device = get_ao_device_id();
    if (device < 0) {
        button->set_unchecked();
        show_error_(QStringLiteral("Please select a valid device."));
        return;
    }
    // The count has to reach the model before the run starts. Only this mode's device list carries
    // counts.
    if (wdm_()) {
        for (const auto& [index, count] : output_channels_) {
            if (index == device) {
                model_->set_wdm_output_channels(count);
                break;
            }
        }
    }
    const QString type = view_->get_signal_type_combobox()->currentText();
    if (type == SIGNAL_TYPE[0]) {
        const int frequency = view_->get_frequency_spin()->value();
        const double peak = view_->get_vpeak_spin()->value();
        // A peak of exactly 0 would play silence; the start is dropped without a message.
        if (peak == 0.0) {
            button->set_unchecked();
            return;
        }
        model_->play_sine_wave(device, rate, frequency, peak, output_mode_);
    } else if (type == SIGNAL_TYPE[1]) {
        model_->play_white_noise(device, rate, output_mode_);
    } else if (type == SIGNAL_TYPE[2]) {
        model_->play_pink_noise(device, rate, output_mode_);
    } else if (type == SIGNAL_TYPE[3]) {
        const QString path = view_->get_wav_file_lineedit()->text().trimmed();
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            button->set_unchecked();
            show_error_(QStringLiteral("Please select a valid WAV file."));
            return;
        }
        model_->play_wav_file(device, rate, path, output_mode_);
    } else {
        return;
    }
    // Locks the play settings once the run is with the model; _audio_playing_changed unlocks them
    // when the bus reports that playing has ended.
    view_->get_ao_widget()->setEnabled(false);
}

void WavPresenter::_audio_playing_changed(bool playing)
{
    ToggleButton* button = view_->get_ao_btn();
    if (playing) {
        button->set_checked();
    } else {
        // This also runs when a play ends by itself, so the button goes back without a click.
        button->set_unchecked();
        view_->get_ao_widget()->setEnabled(true);
    }
}

// ------------------------------------------------------------------- levels

namespace {
/// A field shows minus infinity as its minimum (and plus infinity as its maximum).
void set_level(QDoubleSpinBox* spin, double value)
{
    // NaN is treated like minus infinity and shows the minimum. A level of zero, for example, is
    // minus infinity in decibels and has no number that a spin box could show.
    if (std::isnan(value) || (std::isinf(value) && value < 0)) {
        value = spin->minimum();
    } else if (std::isinf(value)) {
        value = spin->maximum();
    }
    spin->setValue(value);
}
}  // namespace

void WavPresenter::update_levels_(double value, const QString& unit, QDoubleSpinBox* changed)
{
    const std::pair<QDoubleSpinBox*, QString> fields[] = {
        {view_->get_vpeak_spin(), QStringLiteral("vpeak")},
        {view_->get_vmrs_spin(), QStringLiteral("vrms")},
        {view_->get_dbv_spin(), QStringLiteral("dbv")},
        {view_->get_dbfs_spin(), QStringLiteral("dbfs")},
    };
    // Setting a field emits valueChanged, which would call this method again with a converted and
    // rounded value, so the four fields must stay silent until all are set.
    block_signals guard{fields[0].first, fields[1].first, fields[2].first, fields[3].first};
    for (const auto& [spin, name] : fields) {
        // The field being edited is left alone so that typing is not disturbed. A change in vrms
        // recomputes vpeak, dbv and dbfs, each directly from the new value and not from another
        // field's rounded one.
        if (spin != changed) {
            set_level(spin, model_->convert_single_value(value, unit, name));
        }
    }
}

void WavPresenter::_on_vpeak_changed(double value)
{
    update_levels_(value, QStringLiteral("vpeak"), view_->get_vpeak_spin());
}

void WavPresenter::_on_vrms_changed(double value)
{
    update_levels_(value, QStringLiteral("vrms"), view_->get_vmrs_spin());
}

void WavPresenter::_on_dbv_changed(double value)
{
    update_levels_(value, QStringLiteral("dbv"), view_->get_dbv_spin());
}

void WavPresenter::_on_dbfs_changed(double value)
{
    update_levels_(value, QStringLiteral("dbfs"), view_->get_dbfs_spin());
}

// ---------------------------------------------------------------- capturing

void WavPresenter::fill_channels_(int count)
{
    CheckableListWidget* list = view_->get_ai_channel_listwidget();
    list->clear();
    // Labels start at 1: a count of 2 gives "Channel 1" and "Channel 2", and a count of 0 leaves
    // the list empty.
    for (int i = 0; i < count; ++i) {
        list->add_item(QStringLiteral("Channel %1").arg(i + 1));
    }
}

void WavPresenter::_ai_refresh_btn_clicked()
{
    // Read first, since the choice of lists and every lookup below depend on it.
    output_mode_ = read_output_mode_();
    QComboBox* combo = view_->get_ai_equipment_combobox();
    combo->clear();
    input_units_.clear();
    input_devices_.clear();
    input_channels_.clear();
    if (wdm_()) {
        const std::vector<SoundDeviceEntry> devices = model_->get_wdm_input_devices();
        if (devices.empty()) {
            return;
        }
        for (const SoundDeviceEntry& device : devices) {
            // Recorded before addItem: adding the first item to an empty combo box selects it, and
            // _on_ai_equipment_changed then looks the device up at once.
            input_devices_.emplace_back(device.index, device.name);
            input_channels_.emplace_back(device.index, device.channels);
            combo->addItem(device.name);
        }
    } else {
        const std::vector<EquipmentEntry> units = model_->get_equipment_device();
        if (units.empty()) {
            return;
        }
        for (const EquipmentEntry& unit : units) {
            // Here too the entry must be in the list before addItem, for the same lookup.
            input_units_.emplace_back(unit.device_id, unit.name);
            combo->addItem(unit.name);
        }
    }
    view_->get_ai_channel_listwidget()->clear();
    // Taken after the combo box is filled, because the selection made while filling raises the
    // number as well; taken earlier, this refresh would reject its own result.
    const quint64 generation = ++ai_generation_;
    const int device = get_ai_device_id();
    // In this mode the count came with the device list. A unit has to be asked for it, which the
    // future below does without holding up the window.
    if (wdm_()) {
        fill_channels_(count_of_(input_channels_, device));
        return;
    }
    // The task gets the bare model pointer and does not touch the presenter. The model must
    // outlive it, which is why the destructor waits for the future.
    WavModel* model = model_.get();
    auto future = tavrelle::make_future(this, [model, device] { return model->get_equipment_ai_channel_num(device); });
    // If the number is 5 when the task starts and the user then picks another unit, it becomes 6,
    // and the count that arrives for 5 is dropped.
    future->add_done_callback([this, generation, device](int count) {
        // Only the count of the newest refresh, for the device still selected.
        if (generation != ai_generation_ || get_ai_device_id() != device) {
            TLOG_DEBUG("丢弃过期的输入通道数: {}", count);
            return;
        }
        fill_channels_(count);
    });
    // Stored before the start, so the destructor can find the task as soon as it runs.
    ai_count_future_ = future;
    future->start();
}

void WavPresenter::_on_ai_equipment_changed(int /*index*/)
{
    // The device is found through the shown text, not the index. The result is -1 while the box is
    // being cleared, and the channel list is then left alone.
    const int device = get_ai_device_id();
    if (device == -1) {
        return;
    }
    // Makes a count still on its way from a refresh outdated, so it cannot overwrite the list
    // filled here.
    ++ai_generation_;
    const int count = wdm_() ? count_of_(input_channels_, device) : model_->get_equipment_ai_channel_num(device);
    fill_channels_(count);
}

void WavPresenter::_ai_start()
{
    ToggleButton* button = view_->get_ai_btn();
    if (!button->isChecked()) {
        model_->stop_play();
        button->set_unchecked();
        return;
    }
    const int rate = view_->get_ai_sample_rate_spin()->value();
    // The field is in seconds: 1.25 becomes 1250 ms. Fractions of a millisecond are cut off, not
    // rounded.
    const int duration_ms = static_cast<int>(view_->get_ai_duration_spin()->value() * 1000);
    const int device = get_ai_device_id();
    if (device == -1) {
        button->set_unchecked();
        show_error_(QStringLiteral("Please select a valid device."));
        return;
    }
    // At least one channel must be ticked; like the device check above, a refusal sets the button
    // back first.
    if (view_->get_ai_channel_listwidget()->get_checked_items().isEmpty()) {
        button->set_unchecked();
        show_error_(QStringLiteral("Please select at least one AI channel."));
        return;
    }
    // As for playing, the channel count is handed over before the run starts.
    if (wdm_()) {
        for (const auto& [index, count] : input_channels_) {
            if (index == device) {
                model_->set_wdm_input_channels(count);
                break;
            }
        }
    }
    model_->start_receive_audio(device, rate, duration_ms, output_mode_);
}

void WavPresenter::_on_data_received(const SampleMatrix& buffer)
{
    const int rate = view_->get_ai_sample_rate_spin()->value();
    // The current views travel with the buffer, so the curves are prepared for the ranges on
    // screen.
    analysis_->submit({buffer, rate, view_->get_time_signal_chart()->thinning_view(),
                       view_->get_power_spectrum_chart()->drawing_view()});
}

void WavPresenter::report_views_()
{
    // Runs after each replot of either chart and sends both views whichever one moved, so it has
    // to stay cheap.
    analysis_->update_views(view_->get_time_signal_chart()->thinning_view(),
                            view_->get_power_spectrum_chart()->drawing_view());
}

void WavPresenter::show_outcome_(const CaptureOutcome& outcome)
{
    // The rate comes from the job and not from the spin box, which the user may have changed since
    // the buffer was submitted.
    const int rate = outcome.job.sample_rate;
    TimeSignalChart* time_chart = view_->get_time_signal_chart();
    time_chart->set_sample_rate(rate);
    // The view the curve was made for goes along with it, since the chart may have been moved or
    // zoomed in the meantime.
    time_chart->show_prepared(outcome.job.buffer, rate, outcome.job.view, outcome.time);
    PowerSpectrum* spectrum = view_->get_power_spectrum_chart();
    spectrum->set_sample_rate(rate);
    // Spectrum and results are tested separately, and the time signal is shown even when either is
    // missing.
    if (outcome.spectrum) {
        spectrum->show_prepared(*outcome.spectrum, outcome.job.spectrum_view);
    }
    if (outcome.results) {
        view_->get_audio_info_table()->set_data(*outcome.results);
    } else {
        // Without results the table is not touched, and the reason goes to the log only.
        TLOG_WARNING("分析录音数据失败: {}", outcome.analysis_error);
    }
}

}  // namespace tessara
