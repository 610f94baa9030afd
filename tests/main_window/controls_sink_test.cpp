// The main window's player end to end: the dongle simulator on a
// pseudo-terminal reports its default output mode (USB), the play-device
// refresh lists the test sound server, and a WAV file played there records
// back from the sink's monitor at its own frequency, at the rate the
// sample-rate field gives.  These cases hold the resource lock
// "pulse_sink"; each runs in a process of its own.

#include "api_fixture.h"
#include "controls_fixture.h"
#include "pulse_sink.h"

#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_wav_handler.h"
#include "common/serial/serial_pipeline.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <optional>
#include <thread>

namespace tessara::test {
namespace {

class PlayerOnTheSoundServer : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        sim.install_default_rules();
        sim.start();
        // The program's own pipeline, at the real timing.
        presenter.reset();
        presenter = std::make_unique<HomePresenter>();
        view()->show();
        view()->get_a2dp_hfp_control_dock()->setEnabled(true);
        presenter->model()->connect_equipment(sim.port_path());
        ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
        // In the combo as the probe lists it, without the choice's queries.
        QComboBox* combo = view()->get_sn_select_cb();
        const QSignalBlocker blocker(combo);
        combo->addItem(QStringLiteral("Zolten@ZT2024000117"));
        combo->setCurrentIndex(1);
    }
    void TearDown() override
    {
        presenter.reset();
        SerialPipeline::instance().close();
        sim.stop();
        ControlsTest::TearDown();
    }

    /// The frequency in the monitor's first half-second capture that holds
    /// sound near `expected`, else in the last one with sound.
    double recorded_frequency(int device, double expected)
    {
        EquipmentWavHandler recorder(device, 48000);
        recorder.set_wdm_input_channels(1);
        std::mutex mutex;
        double last = 0.0;
        bool found = false;
        QObject context;
        QObject::connect(
            &AudioSignalBus::instance(), &AudioSignalBus::audio_received_signal, &context,
            [&](const SampleMatrix& buffer) {
                double square = 0.0;
                for (std::size_t s = 0; s < buffer.samples(); ++s) {
                    square += buffer.at(0, s) * buffer.at(0, s);
                }
                if (std::sqrt(square / static_cast<double>(buffer.samples())) <= 0.2) {
                    return;
                }
                const double frequency = AudioAnalyzer(48000).analyze(buffer)[0].Frequency;
                std::lock_guard lock(mutex);
                last = frequency;
                if (std::abs(frequency - expected) < 5.0) {
                    found = true;
                    recorder.set_playing(false);
                }
            },
            Qt::DirectConnection);
        std::thread capture([&] { recorder.receive_from_equipment_by_wdm(48000, 500); });
        // No frequency in time shows as the caller's comparison failing.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return found;
            },
            15000));
        recorder.set_playing(false);
        capture.join();
        return last;
    }

    sim::DongleSimulator sim{sim::DongleKind::Zolten};
};

TEST_F(PlayerOnTheSoundServer, TheUsbModeListsTheServerAndAWavPlaysThereAtTheFieldsRate)
{
    const auto pulse = find_pulse_device();
    ASSERT_TRUE(pulse) << kNoPulseDevice;

    QTest::mouseClick(view()->get_refresh_play_device_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bus.with(QStringLiteral("normal-running:")).endsWith("false"), 15000);
    EXPECT_TRUE(view()->isEnabled());
    // The USB mode lists the sound devices.
    QComboBox* combo = view()->get_play_device_combobox();
    ASSERT_GE(combo->findText(QStringLiteral("pulse")), 0);
    // The first listed device became the play device at once.
    const QString first = combo->itemText(0);
    const auto outputs = presenter->model()->get_wdm_equipment_device();
    const auto entry = std::find_if(outputs.begin(), outputs.end(), [&](const auto& e) { return e.second == first; });
    ASSERT_NE(entry, outputs.end());
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), entry->first);
    combo->setCurrentText(QStringLiteral("pulse"));
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), pulse->index);

    connect_headset();
    AudioNotices audio;
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("tone.wav"), 1000.0, 20.0));
    view()->get_sample_rate_lineedit()->setText(QStringLiteral("16000"));
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_TRUE(view()->get_is_audio_playing());
    ASSERT_TRUE(audio.wait_for(1, 0));
    EXPECT_EQ(presenter->model()->wav_handler().sample_rate(), 16000);
    EXPECT_NEAR(recorded_frequency(pulse->index, 1000.0), 1000.0, 5.0);
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_FALSE(view()->get_is_audio_playing());
    ASSERT_TRUE(audio.wait_for(1, 1));
    QTRY_VERIFY(!presenter->model()->playback_running());

    // No number, or 0, in the field: 48000.
    int started = audio.playing();
    for (const QString& field : {QStringLiteral("Error"), QStringLiteral("0 Hz")}) {
        SCOPED_TRACE(field.toStdString());
        // From another rate, so the change shows.
        presenter->model()->wav_handler().set_equip_read_sample_rate(22050);
        view()->get_sample_rate_lineedit()->setText(field);
        QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
        ASSERT_TRUE(audio.wait_for(++started, 0));
        EXPECT_EQ(presenter->model()->wav_handler().sample_rate(), 48000);
        QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
        QTRY_VERIFY(!presenter->model()->playback_running());
        QTRY_VERIFY(!view()->get_is_audio_playing());
    }
}

}  // namespace
}  // namespace tessara::test
