// HomeModel playback on the sim-backed Calderix and the test sound server:
// a WAV file played to a sound device records back from the sink's monitor,
// one played to a plugged unit runs until stopped, a stop followed at once
// by a play leaves only the second file playing, and every playback ends
// with audio_playing(false).  These tests hold the resource lock
// "pulse_sink"; each runs in a process of its own.

#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_wav_handler.h"
#include "equipment_test_support.h"
#include "log_capture.h"
#include "models/home/home_model.h"
#include "pulse_sink.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"
#include "wav_builder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace tessara::test {
namespace {

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioSignalBus::instance();
        model = std::make_unique<HomeModel>(dongle.pipeline());
    }
    void TearDown() override { model.reset(); }

    /// A stereo sine of `frequency` at 48000 Hz, `seconds` long.
    QString sine_wav(const QString& name, double frequency, double seconds)
    {
        const int frames = static_cast<int>(48000 * seconds);
        std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f) {
            const int v = static_cast<int>(16000 * std::sin(2 * std::numbers::pi * frequency * f / 48000.0));
            samples[2 * f] = v;
            samples[2 * f + 1] = v;
        }
        return folder.write(name, canonical_wav({.channels = 2, .sample_rate = 48000}, pcm16(samples)));
    }

    /// The frequency recorded back from the monitor: that of the first
    /// half-second capture filled with sound at `expected` (the server may
    /// still hold a little of what played before), else of the last one.
    double recorded_frequency(int device, double expected)
    {
        double last = 0.0;
        EquipmentWavHandler recorder(device, 48000);
        recorder.set_wdm_input_channels(1);
        std::optional<SampleMatrix> full;
        QObject context;
        std::mutex mutex;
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
                if (!full && std::abs(frequency - expected) < 5.0) {
                    full = buffer;
                    recorder.set_playing(false);
                }
            },
            Qt::DirectConnection);
        std::thread capture([&] { recorder.receive_from_equipment_by_wdm(48000, 500); });
        const bool filled = QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return full.has_value();
            },
            15000);
        recorder.set_playing(false);
        capture.join();
        if (!filled) {
            return last;
        }
        return AudioAnalyzer(48000).analyze(*full)[0].Frequency;
    }

    int pulse_index()
    {
        const auto pulse = find_pulse_device();
        EXPECT_TRUE(pulse) << kNoPulseDevice;
        return pulse ? pulse->index : -1;
    }

    SimProgramRoot root;
    LogCapture log;
    BusRecorder audio;
    WavFolder folder;
    ScriptedDongle dongle;
    std::unique_ptr<HomeModel> model;
};

TEST_F(PlaybackTest, SoundDevicePlaybackRecordsBackAndAStopFollowedByAPlayPlaysTheSecondFile)
{
    const int pulse = pulse_index();
    ASSERT_GE(pulse, 0);
    const auto devices = model->get_wdm_equipment_device();
    ASSERT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.first == pulse; }));
    model->set_play_device(pulse);

    model->play_auido(sine_wav("first.wav", 1000.0, 20.0), 48000, 1);
    EXPECT_NEAR(recorded_frequency(pulse, 1000.0), 1000.0, 5.0);

    // Within one block the old loop would still see the flag set again.
    model->stop_audio();
    model->play_auido(sine_wav("second.wav", 3000.0, 20.0), 48000, 1);
    EXPECT_NEAR(recorded_frequency(pulse, 3000.0), 3000.0, 5.0);

    model->stop_audio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playback_running(); }, 2000));
    EXPECT_GE(audio.count("ended"), 2);
}

TEST_F(PlaybackTest, UnitPlaybackRunsUntilStoppedAndTheNextPlayTakesOver)
{
    ASSERT_GE(root.sim().Plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "ZV0000000001", 1), 0);
    ASSERT_EQ(model->get_pellion_equipment_device().size(), 1);
    model->set_play_device(0);
    const QString first = sine_wav("first.wav", 1000.0, 20.0);
    const QString second = sine_wav("second.wav", 2000.0, 20.0);

    model->play_auido(first, 48000, 0);
    ASSERT_TRUE(audio.wait_for("playing", 1));
    model->stop_audio();
    model->play_auido(second, 48000, 0);
    // The second one plays: blocks go on after the first loop's end.
    const int ended_after_first = audio.count("ended");
    EXPECT_EQ(ended_after_first, 1);
    const int playing_now = audio.count("playing");
    ASSERT_TRUE(audio.wait_for("playing", playing_now + 3));
    EXPECT_TRUE(model->playback_running());
    model->stop_audio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playback_running(); }, 2000));
    EXPECT_EQ(audio.events().back(), "ended");
    EXPECT_TRUE(records_at(log, "ERROR").isEmpty()) << records_at(log, "ERROR").join('\n').toStdString();
}

TEST_F(PlaybackTest, APlaybackThatCannotStartStillEndsPlaying)
{
    // No device chosen: the routine refuses before any output.
    model->play_auido(sine_wav("first.wav", 1000.0, 1.0), 48000, 0);
    ASSERT_TRUE(audio.wait_for("ended", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playback_running(); }, 2000));
    EXPECT_EQ(audio.count("playing"), 0);
    // A mode that plays nothing starts nothing.
    model->play_auido(sine_wav("second.wav", 1000.0, 1.0), 48000, 7);
    EXPECT_FALSE(model->playback_running());
}

TEST(HomeModelLibrary, WithoutTheLibraryTheConstructorFailsWithTheLoadersError)
{
    QTemporaryDir empty_root;
    qputenv("TESSARA_ROOT", empty_root.path().toUtf8());
    ScriptedDongle dongle;
    try {
        HomeModel model(dongle.pipeline());
        FAIL() << "the model was made without its library";
    } catch (const LibraryLoadError& e) {
        EXPECT_TRUE(e.text().contains("libCalderix")) << e.text().toStdString();
    }
}

}  // namespace
}  // namespace tessara::test
