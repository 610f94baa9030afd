// The equipment WAV handler on the test sound server: what is played to
// "pulse" records back from its monitor; the output stream is kept and reused
// across playbacks.  These tests hold the resource lock "pulse_sink".

#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_wav_handler.h"
#include "equipment_test_support.h"
#include "log_capture.h"
#include "pulse_sink.h"
#include "sim_program_root.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace tessara::test {
namespace {

// Drives one handler against a live sound device and judges it by the samples it captures, the
// events a BusRecorder collects and the lines it logs. The fixture finds the device and makes a
// handler with two output channels and one input channel. How many streams were opened is read
// from the log, so reuse shows as a count that stays put. Where a playback must overlap other
// calls it runs on its own thread, and its result is read after the join.
constexpr double kPeak = 0.5;

class WavSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called on the main thread, ahead of the handler and before a test starts its playback or
        // capture threads.
        AudioSignalBus::instance();
        pulse = find_pulse_device();
        // A fatal failure in SetUp keeps the test body from running, so the tests dereference
        // pulse and handler unchecked.
        ASSERT_TRUE(pulse) << kNoPulseDevice;
        handler = std::make_unique<EquipmentWavHandler>(pulse->index, 48000);
        handler->set_wdm_output_channels(2);
        handler->set_wdm_input_channels(1);
    }

    // Total since the start of the test, as each test gets a fixture and a log of its own. Lines
    // are counted by their text, so rewording that message in the handler breaks the counts.
    int streams_opened() const { return log.matching(QStringLiteral("创建新的 WDM 输出流")).size(); }

    QString stereo_wav(double seconds = 0.3)
    {
        // The default 0.3 s gives 14400 frames, thus 28800 interleaved samples with the same value
        // left and right.
        const int frames = static_cast<int>(48000 * seconds);
        std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f) {
            const int v = static_cast<int>(8000 * std::sin(2 * std::numbers::pi * 440.0 * f / 48000.0));
            samples[2 * f] = v;
            samples[2 * f + 1] = v;
        }
        return folder.write(QStringLiteral("stereo.wav"),
                            canonical_wav({.channels = 2, .sample_rate = 48000}, pcm16(samples)));
    }
    QString mono_wav()
    {
        return folder.write(QStringLiteral("mono.wav"),
                            canonical_wav({.channels = 1, .sample_rate = 48000}, pcm16(std::vector<int>(9600, 4000))));
    }

    // Members are built before SetUp runs and destroyed in reverse order, so the root outlives the
    // handler and the log exists when the handler is made.
    SimProgramRoot root;
    std::optional<SoundDeviceInfo> pulse;
    std::unique_ptr<EquipmentWavHandler> handler;
    WavFolder folder;
    LogCapture log;
};

/// The smallest RMS over the four quarters of channel 0.
double smallest_quarter_rms(const SampleMatrix& buffer)
{
    // Taking the minimum rejects a buffer the sine fills only in part: if it starts halfway
    // through, the whole has an RMS near 0.25 but the first quarter is near 0. A remainder of up
    // to three samples is left out.
    const std::size_t quarter = buffer.samples() / 4;
    double smallest = 1e9;
    for (std::size_t q = 0; q < 4; ++q) {
        double square = 0.0;
        for (std::size_t s = q * quarter; s < (q + 1) * quarter; ++s) {
            square += buffer.at(0, s) * buffer.at(0, s);
        }
        smallest = std::min(smallest, std::sqrt(square / static_cast<double>(quarter)));
    }
    return smallest;
}

TEST_F(WavSoundTest, ASinePlayedWhileTheSameHandlerCapturesIsMeasuredBack)
{
    BusRecorder bus;
    std::atomic<bool> played{false};
    std::atomic<bool> captured{false};
    std::thread playback([&] { played = handler->send_sine_wave_by_wdm(48000, 1000, kPeak); });
    std::thread capture([&] { captured = handler->receive_from_equipment_by_wdm(48000, 500); });

    // Copies come every fifth block (0.5 s); take the first one the sine fills.
    std::optional<SampleMatrix> full;
    // At 0.5 s a copy, 60 copies bound the wait to about 30 s. A failed wait leaves full empty,
    // which is reported only after both threads are joined.
    for (int copies = 1; copies <= 60 && !full; ++copies) {
        if (!bus.wait_for("buffer", copies)) {
            break;
        }
        const SampleMatrix copy = bus.buffers().back();
        // A sine of peak 0.5 has an RMS of about 0.354 in each quarter it fills, so 0.3 leaves
        // some room below that.
        if (smallest_quarter_rms(copy) > 0.3) {
            full = copy;
        }
    }
    // Both joins come before the first ASSERT, which returns from the test on failure: destroying
    // a std::thread that is still joinable terminates the program.
    handler->set_playing(false);
    playback.join();
    capture.join();
    EXPECT_TRUE(played.load());
    EXPECT_TRUE(captured.load());
    ASSERT_TRUE(full) << "no copy of the capture was filled by the sine";
    ASSERT_EQ(full->channels(), 1U);
    // 500 ms at 48000 Hz is 24000 samples, which hold 500 whole cycles of the 1000 Hz sine.
    ASSERT_EQ(full->samples(), 24000U);
    const auto results = AudioAnalyzer(48000).analyze(*full);
    EXPECT_NEAR(results[0].Frequency, 1000.0, 1.0);
    EXPECT_NEAR(results[0].RMS, kPeak / std::sqrt(2.0), 0.01);
    EXPECT_EQ(streams_opened(), 1);
}

TEST_F(WavSoundTest, TheOutputStreamIsKeptPerDeviceRateAndChannelCount)
{
    const QString stereo = stereo_wav();
    const QString mono = mono_wav();
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(stereo));
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(stereo));
    EXPECT_EQ(streams_opened(), 1);
    // The file stays at 48000 Hz; changing the handler's rate alone makes the kept stream unfit,
    // so the count goes from 1 to 2.
    handler->set_equip_read_sample_rate(44100);
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(stereo));
    EXPECT_EQ(streams_opened(), 2);
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(mono));  // a key of one channel
    EXPECT_EQ(streams_opened(), 3);
    // A stereo stream at 44100 Hz was already opened before the mono one, yet another is opened
    // here: the mono stream took its place, so earlier streams are not kept beside the current
    // one.
    handler->pre_warm_wdm_output_stream();  // two channels again: opened now
    EXPECT_EQ(streams_opened(), 4);
    EXPECT_EQ(log.matching(QStringLiteral("WDM 输出流预热完成，耗时 ")).size(), 1);
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(stereo));
    EXPECT_EQ(streams_opened(), 4);
    // The elapsed time varies, so the match stops before its value. The rate is the handler's
    // 44100, not the file's 48000.
    EXPECT_TRUE(log.contains(QStringLiteral("创建新的 WDM 输出流 - 设备=") + QString::number(pulse->index) +
                             QStringLiteral(", 采样率=44100, 通道=1, 耗时=")));
    EXPECT_TRUE(records_at(log, QStringLiteral("ERROR")).isEmpty());
}

TEST_F(WavSoundTest, AWavWithoutAudioDataOpensNoStream)
{
    const QString empty =
        folder.write(QStringLiteral("empty.wav"), canonical_wav({.channels = 2, .sample_rate = 48000}, QByteArray()));
    BusRecorder bus;
    EXPECT_FALSE(handler->send_wav_to_equipment_by_wdm(empty));
    // The whole event list is compared: "ended" arrives even though no "playing" came before it.
    EXPECT_EQ(bus.events(), std::vector<std::string>{"ended"});
    EXPECT_EQ(records_at(log, QStringLiteral("WARNING")), QStringList{QStringLiteral("WAV文件无有效音频数据")});
    EXPECT_EQ(streams_opened(), 0);
}

TEST_F(WavSoundTest, ASetterMidPlaybackEndsItAndTheNextPlaybackOpensAFreshStream)
{
    BusRecorder bus;
    // Starts as true, so the false checked below must come from the handler's return value.
    std::atomic<bool> played{true};
    std::thread playback([&] { played = handler->send_sine_wave_by_wdm(48000, 1000, kPeak); });
    // Waiting for this event makes the setter hit a playback that is under way.
    ASSERT_TRUE(bus.wait_for("playing", 1));
    handler->set_wdm_output_channels(1);  // the stream under the playback goes stale
    playback.join();                      // ends at its next block
    EXPECT_FALSE(played.load());
    const QStringList errors = records_at(log, QStringLiteral("ERROR"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("WDM播放正弦波失败: "))) << errors[0].toStdString();
    EXPECT_TRUE(handler->send_wav_to_equipment_by_wdm(mono_wav()));
    EXPECT_EQ(streams_opened(), 2);
}

TEST_F(WavSoundTest, ASecondPlaybackWhileOnePlaysFailsAndTheFirstPlaysOn)
{
    BusRecorder bus;
    std::atomic<bool> played{false};
    std::thread playback([&] { played = handler->send_sine_wave_by_wdm(48000, 1000, kPeak); });
    ASSERT_TRUE(bus.wait_for("playing", 1));
    EXPECT_FALSE(handler->send_white_noise_by_wdm(48000, 0.5));
    EXPECT_FALSE(handler->send_wav_to_equipment_by_wdm(stereo_wav()));
    const QStringList errors = records_at(log, QStringLiteral("ERROR"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("WDM播放白噪声失败: ")));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("WDM播放WAV失败: ")));
    // Each refused call sends its own "ended" while the sine is still playing, so that event alone
    // does not prove the running playback is over.
    EXPECT_EQ(bus.count("ended"), 2);
    handler->set_playing(false);
    playback.join();
    EXPECT_TRUE(played.load()) << "the first playback was disturbed";
    // The refused calls opened no stream of their own.
    EXPECT_EQ(streams_opened(), 1);
    EXPECT_EQ(records_at(log, QStringLiteral("ERROR")).size(), 2);
}

}  // namespace
}  // namespace tessara::test
