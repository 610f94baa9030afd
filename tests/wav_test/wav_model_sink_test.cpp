// The WAV test window's model on the test sound server: a play to the null
// sink goes on, on its own device and rate, while a capture records the
// sink's monitor.
#include "../audio/equipment_test_support.h"
#include "common/audio/audio_analyzer.h"
#include "log_capture.h"
#include "models/wav_model.h"
#include "pulse_sink.h"
#include "sim_program_root.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace tessara::test {
namespace {

TEST(WavModelSinkTest, APlayGoesOnWhileACaptureRecordsItFromTheMonitor)
{
    SimProgramRoot root;
    LogCapture log;
    AudioSignalBus::instance();
    const auto pulse = find_pulse_device();
    ASSERT_TRUE(pulse) << kNoPulseDevice;
    WavModel model(nullptr);
    BusRecorder bus;
    model.set_wdm_output_channels(2);
    model.play_sine_wave(pulse->index, 48000, 1000, 0.5, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("playing", 1));
    model.set_wdm_input_channels(1);
    model.start_receive_audio(pulse->index, 16000, 500, QStringLiteral("wdm"));

    // Copies come after blocks 1, 6, 11 ...: wait (bounded) for one whose
    // 500 ms are all sine.
    const AudioAnalyzer analyzer;
    bool heard = false;
    for (int copies = 1; copies <= 8 && !heard; ++copies) {
        ASSERT_TRUE(bus.wait_for("buffer", copies, std::chrono::seconds(5)));
        const SampleMatrix buffer = bus.buffers().back();
        const AnalysisResult result = analyzer.analyze(buffer, 16000).at(0);
        heard = std::abs(result.Frequency - 1000.0) < 5.0 && result.RMS > 0.2;
    }
    EXPECT_TRUE(heard);
    EXPECT_EQ(bus.count("ended"), 0);
    EXPECT_TRUE(model.play_running());
    EXPECT_TRUE(model.capture_running());

    model.stop_play();
    ASSERT_TRUE(bus.wait_for("ended", 2));
    QDeadlineTimer deadline(5000);
    while ((model.play_running() || model.capture_running()) && !deadline.hasExpired()) {
        QThread::msleep(2);
    }
    EXPECT_FALSE(model.play_running() || model.capture_running());
}

}  // namespace
}  // namespace tessara::test
