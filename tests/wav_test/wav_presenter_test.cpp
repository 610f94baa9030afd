// The WAV test window driven through its presenter: level fields, device
// lists, the refusals of play and capture, received buffers.
#include "wav_test_support.h"

#include "common/audio/audio_analyzer.h"
#include "components/audio_info_table.h"
#include "components/checkable_list_widget.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "modal_helper.h"
#include "models/wav_model.h"
#include "presenters/wav_presenter.h"
#include "views/wav_view.h"
#include "wav_builder.h"
#include "widgets/toggle_button.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

namespace tessara::test {
namespace {

using tessara::testing::ModalHelper;

// Drives the window through its real widgets and checks what the user would see: texts, enabled
// states, message boxes, charts and the table. Clicks pass through the presenter to the model,
// whose runs report back on the audio bus; some tests emit on that bus themselves, so that no
// device is needed. Devices and the dongle's answer are set up first and take effect at the next
// refresh click. The modal helper is armed before a click that should open a box, and it keeps the
// boxes it has seen for the whole test. Analysis and channel counts arrive later than the action
// that caused them, so their results are polled for.
QStringList items(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

SampleMatrix sine_buffer(std::size_t channels, std::size_t samples, double rate, double frequency)
{
    SampleMatrix buffer(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < samples; ++i) {
            // Each channel has its own peak, so that swapped rows would show: channel 0 has 0.5,
            // channel 1 has 0.6, channel 2 has 0.7.
            buffer.row(c)[i] = (0.5 + 0.1 * c) * std::sin(2 * M_PI * frequency * i / rate);
        }
    }
    return buffer;
}

class WavPresenterTest : public WavWindowTest {
protected:
    WavView& view() { return *presenter.view(); }
    /// Clicks a toggle button as the user does.
    static void click(ToggleButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    /// The refresh buttons of the play and the capture device lists.
    void refresh_play_devices() { QTest::mouseClick(view().get_play_device_btn(), Qt::LeftButton); }
    void refresh_capture_devices() { QTest::mouseClick(view().get_ai_equipment_refresh_btn(), Qt::LeftButton); }
    // Joins the title and text of each box seen so far, in order, so one comparison checks the
    // number, the order and the wording of the boxes.
    QStringList boxes() const
    {
        QStringList texts;
        for (const auto& seen : modal.seen()) {
            texts << seen.title + QStringLiteral(": ") + seen.text;
        }
        return texts;
    }

    // Declared before the presenter, so it is built first and destroyed last, and is there for as
    // long as the window can open a box.
    ModalHelper modal;
    WavPresenter presenter{api};
};

TEST_F(WavPresenterTest, StartsWithTheFormsStateAndTheSineControls)
{
    EXPECT_EQ(view().windowTitle(), "WAV Test Tool");
    EXPECT_EQ(items(view().get_play_device_combobox()), QStringList({"unconnected"}));
    EXPECT_EQ(items(view().get_ai_equipment_combobox()), QStringList({"unconnected"}));
    EXPECT_EQ(items(view().get_signal_type_combobox()), WavPresenter::SIGNAL_TYPE);
    EXPECT_EQ(view().get_signal_type_combobox()->currentText(), "Sine Wave");
    EXPECT_EQ(view().get_ao_btn()->text(), "Play");
    EXPECT_EQ(view().get_ai_btn()->text(), "Play");
    EXPECT_EQ(view().get_audio_info_table()->rowCount(), 2);
    EXPECT_EQ(view().get_ai_channel_listwidget()->count(), 0);
    // Needed before the isVisible checks: Qt reports a child as visible only once its window is
    // shown.
    presenter.show();
    // A double negative: it passes when isHidden() is true, that is, when the WAV file controls
    // are hidden for a sine.
    EXPECT_FALSE(view().get_wav_widget()->isHidden() == false);
    EXPECT_TRUE(view().get_frequency_widget()->isVisible());
    EXPECT_TRUE(view().get_output_level_gourpbox()->isEnabled());

    view().get_signal_type_combobox()->setCurrentText("White Noise");
    EXPECT_FALSE(view().get_frequency_widget()->isVisible());
    EXPECT_FALSE(view().get_wav_widget()->isVisible());
    EXPECT_FALSE(view().get_output_level_gourpbox()->isEnabled());
    view().get_signal_type_combobox()->setCurrentText("WAV File");
    EXPECT_TRUE(view().get_wav_widget()->isVisible());
    EXPECT_FALSE(view().get_output_level_gourpbox()->isEnabled());
}

TEST_F(WavPresenterTest, TheLevelFieldsFollowEachOther)
{
    // -130 dBFS is a peak of about 0.0000003, which six decimals show as zero. The edited field
    // must keep -130 and not be recalculated from that rounded zero.
    view().get_dbfs_spin()->setValue(-130.0);
    EXPECT_EQ(view().get_vpeak_spin()->text(), "0.000000");
    EXPECT_EQ(view().get_dbfs_spin()->value(), -130.0);

    // The RMS field keeps the sign, -1 / sqrt(2) = -0.707107. The two decibel fields have no value
    // for a negative level and show -999 instead.
    view().get_vpeak_spin()->setValue(-1.0);
    EXPECT_EQ(view().get_vmrs_spin()->text(), "-0.707107");
    EXPECT_EQ(view().get_dbv_spin()->value(), -999.0);
    EXPECT_EQ(view().get_dbfs_spin()->value(), -999.0);

    // A peak of 2 is 2 / sqrt(2) = 1.414214 RMS; 20 log10(1.414214) gives 3.0103 dBV and 20
    // log10(2) gives 6.0206 dBFS. The exact comparisons hold because the spin boxes round to their
    // decimals.
    view().get_vpeak_spin()->setValue(2.0);
    EXPECT_EQ(view().get_vmrs_spin()->value(), 1.414214);
    EXPECT_EQ(view().get_dbv_spin()->value(), 3.0103);
    EXPECT_EQ(view().get_dbfs_spin()->value(), 6.0206);
    // Now the edit comes from another field: 0 dBV is 1 V RMS, so the peak becomes 1.414214 while
    // the edited field stays at 0.
    view().get_dbv_spin()->setValue(0.0);
    EXPECT_EQ(view().get_vpeak_spin()->value(), 1.414214);
    EXPECT_EQ(view().get_vmrs_spin()->value(), 1.0);
    EXPECT_EQ(view().get_dbv_spin()->value(), 0.0);
}

TEST_F(WavPresenterTest, ARefreshReplacesTheListAndAnEmptyOneLeavesItEmpty)
{
    const int speaker = fake->add_device("speaker", 0, 2);
    fake->add_device("mic", 1, 0);
    refresh_play_devices();
    // The sound-device path: the devices that play.
    EXPECT_EQ(items(view().get_play_device_combobox()), QStringList({"speaker"}));
    EXPECT_EQ(presenter.get_ao_device_id(), speaker);

    answer_mode("I2S");  // the unit path, and no unit plugged
    refresh_play_devices();
    EXPECT_EQ(view().get_play_device_combobox()->count(), 0);
    // An emptied list has no current device, which the presenter reports as -1; the play click
    // below is refused on that ground.
    EXPECT_EQ(presenter.get_ao_device_id(), -1);
    modal.arm();
    click(view().get_ao_btn());
    EXPECT_EQ(boxes(), QStringList({"Error: Please select a valid device."}));
    EXPECT_FALSE(view().get_ao_btn()->isChecked());

    // Brings the speaker back, so that the next refresh has an entry to remove and the empty list
    // proves something.
    answer_mode("USB");
    refresh_play_devices();
    ASSERT_EQ(items(view().get_play_device_combobox()), QStringList({"speaker"}));
    answer_mode("");  // no answer: the unit path, so no sound device listed
    refresh_play_devices();
    EXPECT_EQ(view().get_play_device_combobox()->count(), 0);
}

TEST_F(WavPresenterTest, OfTwoSameNamedDevicesTheFirstListedIsUsed)
{
    const int first = fake->add_device("twin", 2, 2);
    fake->add_device("twin", 2, 2);
    refresh_play_devices();
    refresh_capture_devices();
    EXPECT_EQ(items(view().get_play_device_combobox()), QStringList({"twin", "twin"}));
    // The second entry is chosen in both lists, yet the ids below are the first device's: the id
    // is found by the name shown, not by the position in the list.
    view().get_play_device_combobox()->setCurrentIndex(1);
    view().get_ai_equipment_combobox()->setCurrentIndex(1);
    EXPECT_EQ(presenter.get_ao_device_id(), first);
    EXPECT_EQ(presenter.get_ai_device_id(), first);
}

TEST_F(WavPresenterTest, TheRefusalsShowTheirBoxesAndSwitchTheButtonOff)
{
    // Capture with the placeholder entry only.
    modal.arm();
    click(view().get_ai_btn());
    EXPECT_FALSE(view().get_ai_btn()->isChecked());

    fake->add_device("duplex", 2, 2);
    refresh_play_devices();
    refresh_capture_devices();
    // Both channels are listed but none is ticked, which is the state the next refusal needs.
    ASSERT_EQ(view().get_ai_channel_listwidget()->count(), 2);
    // Capture with no channel ticked.
    modal.arm();
    click(view().get_ai_btn());
    EXPECT_EQ(view().get_ai_btn()->text(), "Play");

    // A sine at a peak of 0: refused without a box.
    view().get_vpeak_spin()->setValue(0.0);
    // The helper is not armed here, as this refusal is silent; it adds nothing to the list of
    // boxes compared at the end.
    click(view().get_ao_btn());
    EXPECT_FALSE(view().get_ao_btn()->isChecked());
    EXPECT_TRUE(view().get_ao_widget()->isEnabled());

    // A WAV file that is not there (the path is trimmed first).
    view().get_signal_type_combobox()->setCurrentText("WAV File");
    // Covers an empty path, one that is blank after trimming, and a padded path to a missing file.
    // All three end in the same box.
    for (const QString& path : {QString(), QStringLiteral("   "), QStringLiteral(" /no/such/file.wav ")}) {
        view().get_wav_file_lineedit()->setText(path);
        modal.arm();
        click(view().get_ao_btn());
        EXPECT_FALSE(view().get_ao_btn()->isChecked());
    }

    // A play with no valid device.
    view().get_signal_type_combobox()->setCurrentText("Sine Wave");
    view().get_play_device_combobox()->clear();
    modal.arm();
    click(view().get_ao_btn());
    EXPECT_EQ(view().get_ao_btn()->text(), "Play");

    // Six boxes for seven refused clicks: one for the capture device, one for the channels, three
    // for the WAV paths and one for the play device.
    EXPECT_EQ(boxes(),
              QStringList({"Error: Please select a valid device.", "Error: Please select at least one AI channel.",
                           "Error: Please select a valid WAV file.", "Error: Please select a valid WAV file.",
                           "Error: Please select a valid WAV file.", "Error: Please select a valid device."}));
    // A refusal must stop before the model is asked to run anything, not just reset the button.
    EXPECT_FALSE(presenter.model()->play_running());
    EXPECT_FALSE(presenter.model()->capture_running());
}

TEST_F(WavPresenterTest, ACaptureRecordsTheDurationTruncatedToMilliseconds)
{
    fake->add_device("mic", 2, 0);
    refresh_capture_devices();
    view().get_ai_channel_listwidget()->check_by_index(1);
    // 2.01 has no exact binary form: 2.01 * 1000 comes out just below 2010 and is cut to 2009 ms.
    // At 16 samples per millisecond that makes 2009 * 16 = 32144 samples, where rounding would
    // give 32160.
    view().get_ai_duration_spin()->setValue(2.01);
    BusRecorder bus;
    click(view().get_ai_btn());
    EXPECT_EQ(view().get_ai_btn()->text(), "Stop");
    ASSERT_TRUE(bus.wait_for("buffer", 1));
    // The whole device is recorded, whichever channels are ticked.
    EXPECT_EQ(bus.buffers().front().channels(), 2u);
    EXPECT_EQ(bus.buffers().front().samples(), 32144u);  // 16000 x 2.009 s, not 2.010 s
    click(view().get_ai_btn());
    EXPECT_EQ(view().get_ai_btn()->text(), "Play");
    ASSERT_TRUE(bus.wait_for("ended", 1));
    ASSERT_TRUE(eventually([&] { return !presenter.model()->capture_running(); }));
    EXPECT_TRUE(modal.seen().isEmpty());
}

TEST_F(WavPresenterTest, ALateChannelCountIsDroppedAfterANewerRefreshOrSelection)
{
    answer_mode("I2S");
    plug_unit();
    plug_unit("Quorlix Zovek", "ZV0000000002");
    // Counts the library's log records of created input channels, which shows how many channel
    // counts have really run, including those whose result is thrown away.
    const auto creations = [this] { return log.matching("Create_AI_Channel 成功执行").size(); };
    CheckableListWidget* list = view().get_ai_channel_listwidget();
    int fills = 0;  // each time the list is filled anew
    // Filling the list inserts several rows, but only an insertion at row 0 begins a new fill, so
    // the rows that follow are not counted.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                     [&fills](const QModelIndex&, int first, int) { fills += first == 0 ? 1 : 0; });

    // Two refreshes before the first one's count came: one set of channels.
    refresh_capture_devices();
    refresh_capture_devices();
    ASSERT_TRUE(eventually([&] { return creations() == 4; }));  // two selections, two counts
    // The selection of each refresh fills the list, then the newest count does
    // (the first refresh's count goes nowhere).
    ASSERT_TRUE(eventually([&] { return fills == 3; }));
    const int channels = list->count();
    EXPECT_EQ(channels, presenter.model()->get_equipment_ai_channel_num(0));
    EXPECT_EQ(list->item(0)->text(), "Channel 1");
    EXPECT_EQ(list->item(channels - 1)->text(), QStringLiteral("Channel %1").arg(channels));

    // Another unit chosen while the refresh's count is on its way: that count is dropped.
    refresh_capture_devices();
    // Selected straight after the refresh, before its count has been taken in. The selection makes
    // that count out of date.
    view().get_ai_equipment_combobox()->setCurrentIndex(1);
    // The log record is awaited because the list cannot tell: it has the same length whether the
    // late count was dropped or used.
    ASSERT_TRUE(eventually([&] { return records_at(log, "DEBUG").filter("丢弃过期的输入通道数").size() == 1; }));
    EXPECT_EQ(list->count(), channels);
    EXPECT_EQ(presenter.get_ai_device_id(), 1);
}

/// The table's texts, row after row.
QStringList table_texts(const AudioInfoTable* table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            // A cell that was never set has no item; it gives an empty text, so that each cell
            // keeps its place at row * columns + column.
            texts << (table->item(r, c) != nullptr ? table->item(r, c)->text() : QString());
        }
    }
    return texts;
}

/// The table's texts for the analyser's results of `buffer` at `rate`.
QStringList analysed_texts(const SampleMatrix& buffer, int rate)
{
    // The expected texts go through a real table, so they get the same number formatting as the
    // window's and can be compared exactly.
    AudioInfoTable table;
    table.set_data(AudioAnalyzer().analyze(buffer, rate));
    return table_texts(&table);
}

double largest_point(const QCPGraph* curve)
{
    // Starts below any value plotted here, so a curve with only negative points still gives its
    // true maximum; an empty curve gives this start value.
    double largest = -1e300;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        largest = std::max(largest, it->value);
    }
    return largest;
}

TEST_F(WavPresenterTest, ABufferReachesBothChartsAndOneTableRowPerChannel)
{
    // The buffer carries no sample rate of its own; the presenter takes it from this field when
    // the buffer arrives.
    view().get_ai_sample_rate_spin()->setValue(48000);
    const SampleMatrix buffer = sine_buffer(3, 48000, 48000, 1000);
    emit AudioSignalBus::instance().audio_received_signal(buffer);
    AudioInfoTable* table = view().get_audio_info_table();
    // The table and the two charts are filled separately from the emit, so the test waits until
    // all three show three channels.
    ASSERT_TRUE(eventually([&] {
        return table->rowCount() == 3 && view().get_time_signal_chart()->curves().size() == 3 &&
               view().get_power_spectrum_chart()->curves().size() == 3;
    }));
    // Exactly what the analyser gives for that buffer at the field's rate.
    EXPECT_EQ(table_texts(table), analysed_texts(buffer, 48000));
    EXPECT_NEAR(table->item(0, 0)->text().toDouble(), 1000.0, 1.0);
    // The third row is channel 2 with a peak of 0.7, so its RMS in column 3 is 0.7 / sqrt(2),
    // about 0.495.
    EXPECT_NEAR(table->item(2, 3)->text().toDouble(), 0.7 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(view().get_time_signal_chart()->sample_rate(), 48000);

    // At a rate of 0 the analysis fails: the table stays, the charts get the rate.
    view().get_ai_sample_rate_spin()->setValue(0);
    // A single channel this time: had the failed analysis still touched the table, its three rows
    // would have changed.
    emit AudioSignalBus::instance().audio_received_signal(sine_buffer(1, 4800, 48000, 1000));
    ASSERT_TRUE(eventually([&] { return records_at(log, "WARNING").filter("分析录音数据失败").size() == 1; }));
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(view().get_time_signal_chart()->sample_rate(), 0);
}

TEST_F(WavPresenterTest, ABufferThatComesWhileOneIsAnalysedWaitsAndTheNewestWins)
{
    // Six buffers at once, each with its own level: the analysis takes one of
    // the first (most often the first itself), each one after it waits until
    // a newer one takes its place, and the sixth is analysed next.
    view().get_ai_sample_rate_spin()->setValue(96000);
    AudioInfoTable* table = view().get_audio_info_table();
    QStringList shown;  // the first row's RMS of each result shown
    // Column 3 of the first row is set with each result shown, so recording its changes gives the
    // history of results and not just the last one.
    QObject::connect(table, &QTableWidget::itemChanged, table, [&shown](QTableWidgetItem* item) {
        if (item->row() == 0 && item->column() == 3) {
            shown << item->text();
        }
    });
    const auto level = [](double gain) {
        // Four channels of 400000 samples keep the analysis busy far longer than it takes to emit
        // the six buffers.
        SampleMatrix buffer = sine_buffer(4, 400000, 96000, 1000);
        for (std::size_t c = 0; c < 4; ++c) {
            for (std::size_t k = 0; k < 400000; ++k) {
                buffer.row(c)[k] *= gain;
            }
        }
        return buffer;
    };
    // All the buffers are built before the first emit. Building them in between would give the
    // analysis time to finish, and nothing would have to wait.
    std::vector<SampleMatrix> buffers;
    for (int i = 0; i < 6; ++i) {
        buffers.push_back(level(1.0 + i));
    }
    for (const SampleMatrix& buffer : buffers) {
        emit AudioSignalBus::instance().audio_received_signal(buffer);  // within microseconds
    }
    QStringList levels;  // the first row's RMS of each
    for (const SampleMatrix& buffer : buffers) {
        // Index 3 is row 0, column 3, the same cell that the itemChanged handler records.
        levels << analysed_texts(buffer, 96000)[3];
    }
    const QStringList newest = analysed_texts(buffers.back(), 96000);
    ASSERT_TRUE(eventually([&] { return table_texts(table) == newest; }, 20000)) << shown.join(' ').toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), levels.last());
    // At most two results may appear: one of the early buffers, if its analysis was already
    // running, and the newest. A third would mean that the waiting buffers were queued instead of
    // replaced.
    ASSERT_LE(shown.size(), 2) << shown.join(' ').toStdString();
    if (shown.size() == 2) {
        EXPECT_TRUE(levels.mid(0, 5).contains(shown.first())) << shown.first().toStdString();
    }
    ASSERT_EQ(view().get_time_signal_chart()->curves().size(), 4);
    // The sixth buffer has a gain of 6, and channel 0 has a base peak of 0.5, so the chart must
    // reach 3.0.
    EXPECT_NEAR(largest_point(view().get_time_signal_chart()->curves()[0]), 3.0, 1e-6);

    // None of the ones replaced waits behind it: the next buffer is the next result.
    const SampleMatrix later = level(10.0);
    emit AudioSignalBus::instance().audio_received_signal(later);
    const QStringList last = analysed_texts(later, 96000);
    const qsizetype results = shown.size();
    ASSERT_TRUE(eventually([&] { return table_texts(table) == last; }, 20000));
    // Exactly one more result: an older buffer still waiting would have been shown as well.
    EXPECT_EQ(shown.size(), results + 1) << shown.join(' ').toStdString();
    EXPECT_NEAR(largest_point(view().get_time_signal_chart()->curves()[0]), 5.0, 1e-6);
}

/// The stand-in device's input: a 1 kHz sine whose level grows with each
/// block of `block` frames, read up to the blocks allowed (a read waits at
/// the first one not allowed yet).
class GatedInput {
public:
    explicit GatedInput(long long block) : block_(block) {}

    float sample(int channel, long long frame)
    {
        const long long index = frame / block_;
        // Only channel 0 at the first frame of a block checks the gate, so the lock is taken once
        // per block and not for each sample.
        if (channel == 0 && frame % block_ == 0) {
            std::unique_lock lock(mutex_);
            allowed_.wait(lock, [&] { return index < blocks_; });
        }
        // The level names the block: on channel 0, block 0 has a peak of 0.10 and block 5 has
        // 0.35. Buffers published at different times therefore give different tables.
        return static_cast<float>((0.1 + 0.05 * static_cast<double>(index) + 0.01 * channel) *
                                  std::sin(2 * M_PI * 1000.0 * static_cast<double>(frame) / 48000.0));
    }
    void allow(long long blocks)
    {
        std::lock_guard lock(mutex_);
        blocks_ = blocks;
        // Wakes a reader already waiting in sample(), which then compares its block index with the
        // new limit.
        allowed_.notify_all();
    }

private:
    const long long block_;
    std::mutex mutex_;
    std::condition_variable allowed_;
    // Starts closed: even block 0 waits until allow() is called.
    long long blocks_ = 0;
};

TEST_F(WavPresenterTest, TheLastPublicationOfACaptureIsWhatTheTableAndChartsShowAfterStop)
{
    // 16 channels of 5 s at 48 000 S/s: the analysis of the first
    // publication still runs when the second comes, 5 blocks later.
    fake->add_device("mic", 16, 0);
    auto input = std::make_shared<GatedInput>(4800);
    // The lambda holds its own share of the input, so the gate lives as long as the device may
    // still read from it.
    fake->set_input_signal([input](int channel, long long frame) { return input->sample(channel, frame); });
    // A failed ASSERT returns from the test early. This destructor then still opens the gate, so
    // the capture is not left waiting in a read while the fixture is torn down.
    struct Opened {
        std::shared_ptr<GatedInput> input;
        ~Opened() { input->allow(std::numeric_limits<long long>::max()); }
    } opened_at_the_end{input};
    refresh_capture_devices();
    view().get_ai_channel_listwidget()->check_by_index(0);
    view().get_ai_sample_rate_spin()->setValue(48000);
    view().get_ai_duration_spin()->setValue(5.0);
    AudioInfoTable* table = view().get_audio_info_table();

    BusRecorder bus;
    input->allow(6);  // publications after the 1st and the 6th block
    click(view().get_ai_btn());
    ASSERT_TRUE(bus.wait_for("buffer", 2));
    click(view().get_ai_btn());  // "Stop", while the capture waits for its 7th block
    // Opened only after the stop click. Opened earlier, the capture could read on and publish a
    // third time, and the second would no longer be the last.
    input->allow(std::numeric_limits<long long>::max());
    ASSERT_TRUE(bus.wait_for("ended", 1));
    ASSERT_TRUE(eventually([&] { return !presenter.model()->capture_running(); }));
    const std::vector<SampleMatrix> published = bus.buffers();
    ASSERT_EQ(published.size(), 2u);

    const QStringList last = analysed_texts(published.back(), 48000);
    // Guards the check that follows: if both publications gave the same texts, the first result
    // could pass for the last.
    ASSERT_NE(last, analysed_texts(published.front(), 48000));
    EXPECT_TRUE(eventually([&] { return table_texts(table) == last; }, 20000))
        << table_texts(table).join(' ').toStdString();
    ASSERT_EQ(view().get_time_signal_chart()->curves().size(), 16);
    const double* newest = published.back().row(0);
    EXPECT_NEAR(largest_point(view().get_time_signal_chart()->curves()[0]),
                *std::max_element(newest, newest + published.back().samples()), 1e-6);
}

TEST_F(WavPresenterTest, AStopClickAfterAModeChangeStillStopsThePlay)
{
    fake->add_device("speaker", 0, 2);
    refresh_play_devices();
    BusRecorder bus;
    click(view().get_ao_btn());
    ASSERT_TRUE(bus.wait_for("playing", 1));
    ASSERT_TRUE(eventually([&] { return view().get_ao_btn()->text() == QStringLiteral("Stop"); }));
    EXPECT_FALSE(view().get_ao_widget()->isEnabled());

    answer_mode("I2S");
    refresh_capture_devices();  // the mode is now the unit path
    // The mode is shared by both sides, so refreshing the capture list also leaves the running
    // play without a valid device id.
    ASSERT_EQ(presenter.get_ao_device_id(), -1);
    // This click has to be taken as a stop. Treated as a start, it would fail the device check and
    // open a box, which the last line of the test rules out.
    click(view().get_ao_btn());
    ASSERT_TRUE(bus.wait_for("ended", 1));
    ASSERT_TRUE(eventually([&] { return !presenter.model()->play_running(); }));
    ASSERT_TRUE(eventually([&] { return view().get_ao_widget()->isEnabled(); }));
    EXPECT_EQ(view().get_ao_btn()->text(), "Play");
    EXPECT_TRUE(modal.seen().isEmpty());
}

TEST_F(WavPresenterTest, ACaptureThatFailsShowsWhyAndItsButtonWaitsForTheUser)
{
    fake->add_device("mic", 2, 0);
    QTest::mouseClick(view().get_ai_equipment_refresh_btn(), Qt::LeftButton);
    ASSERT_EQ(view().get_ai_channel_listwidget()->count(), 2);
    view().get_ai_channel_listwidget()->check_by_index(0);
    // A rate of 0 passes the checks made at the click and fails only when the capture opens the
    // device, so the error comes back later, from the run itself.
    view().get_ai_sample_rate_spin()->setValue(0);
    modal.arm();
    click(view().get_ai_btn());
    ASSERT_TRUE(eventually([&] { return !modal.seen().isEmpty(); }));
    EXPECT_EQ(boxes(), QStringList({"Error: WDM录音失败: Invalid sample rate"}));
    ASSERT_TRUE(eventually([&] { return !presenter.model()->capture_running(); }));
    EXPECT_EQ(view().get_ai_btn()->text(), "Stop");  // only the user's click switches it off
    click(view().get_ai_btn());
    EXPECT_EQ(view().get_ai_btn()->text(), "Play");
    // Still one box: switching the button off after the failure reports nothing more.
    EXPECT_EQ(modal.seen().size(), 1);
}

TEST_F(WavPresenterTest, AFileThatIsNotWavShowsWhyAndThePlayButtonReturns)
{
    fake->add_device("speaker", 0, 2);
    QTest::mouseClick(view().get_play_device_btn(), Qt::LeftButton);
    ASSERT_EQ(items(view().get_play_device_combobox()), QStringList({"speaker"}));
    WavFolder folder;
    // The file exists and has the right ending, so the path check accepts it and the failure comes
    // from reading its contents.
    const QString path = folder.write(QStringLiteral("notes.wav"), "notes, not audio\n");
    view().get_signal_type_combobox()->setCurrentText("WAV File");
    view().get_wav_file_lineedit()->setText(path);
    modal.arm();
    click(view().get_ao_btn());
    ASSERT_TRUE(eventually([&] { return !modal.seen().isEmpty(); }));
    ASSERT_EQ(boxes().size(), 1);
    // Only the beginning is fixed; the reader's own reason may follow the path.
    EXPECT_TRUE(boxes()[0].startsWith(QStringLiteral("Error: 播放WAV文件失败: 无法读取WAV文件 ") + path))
        << boxes()[0].toStdString();
    EXPECT_TRUE(eventually([&] { return view().get_ao_btn()->text() == QStringLiteral("Play"); }));
    EXPECT_TRUE(view().get_ao_widget()->isEnabled());
    // The file is read before any output is opened, so a bad file never touches the sound device.
    EXPECT_EQ(fake->outputs_opened(), 0);
}

TEST_F(WavPresenterTest, ThePlayButtonFollowsEveryPlayOfTheProgram)
{
    // Emitted by hand with no play started in this window, as a play from elsewhere in the program
    // would do; the button must follow the bus, not its own clicks.
    emit AudioSignalBus::instance().audio_playing(true);
    EXPECT_EQ(view().get_ao_btn()->text(), "Stop");
    EXPECT_TRUE(view().get_ao_btn()->isChecked());
    // Disabled by hand so that the check at the end shows that the end of a play enables the
    // controls again.
    view().get_ao_widget()->setEnabled(false);
    emit AudioSignalBus::instance().audio_playing(false);
    EXPECT_EQ(view().get_ao_btn()->text(), "Play");
    EXPECT_TRUE(view().get_ao_widget()->isEnabled());
}

}  // namespace
}  // namespace tessara::test
