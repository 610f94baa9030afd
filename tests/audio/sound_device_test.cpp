// The sound-device lists of the equipment handler and the PortAudio layer,
// against the test sound server (PulseAudio's null sink "bench", reached as
// the ALSA device "pulse").  These tests hold the resource lock "pulse_sink".

#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_handler.h"
#include "common/audio/sound_devices.h"
#include "equipment_test_support.h"
#include "log_capture.h"
#include "pulse_sink.h"
#include "sim_program_root.h"
#include "utils/app_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace tessara::test {
namespace {

// Checks device lists, channel counts and raw streams against one device that the fixture looks up
// first. The list tests compare what EquipmentHandler reports with that record, and the failure
// tests read the captured log for the exact warnings or errors. The last test goes past the
// handler: it opens an output and an input directly, writes a sine on one thread while reading on
// another, and measures the recording with AudioAnalyzer.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pulse = find_pulse_device();
        // On failure the test body is skipped, so the tests use pulse without checking it again.
        ASSERT_TRUE(pulse) << kNoPulseDevice;
    }

    SimProgramRoot root;  // also a home folder of its own for the settings
    std::optional<SoundDeviceInfo> pulse;
    LogCapture log;
};

// Finds the device's host API by comparing index fields, not by position in the list. An unknown
// device or an API that is not listed gives false; the name needs only to contain the given text.
bool on_host_api(int device, const QString& name)
{
    const auto info = sound_devices()->device(device);
    if (!info) {
        return false;
    }
    for (const SoundHostApi& api : sound_devices()->host_apis()) {
        if (api.index == info->host_api) {
            return api.name.contains(name);
        }
    }
    return false;
}

TEST_F(SoundDeviceTest, PulseIsListedForBothKindsWithItsChannelCountsAtItsIndex)
{
    EquipmentHandler handler;
    const auto outputs = handler.get_wdm_output_devices();
    const auto inputs = handler.get_wdm_input_devices();
    // The expected entry is built from the looked-up device's index and channel count, so a device
    // listed at another index does not match.
    EXPECT_NE(std::find(outputs.begin(), outputs.end(),
                        SoundDeviceEntry{pulse->index, QStringLiteral("pulse"), pulse->max_output_channels}),
              outputs.end());
    EXPECT_NE(std::find(inputs.begin(), inputs.end(),
                        SoundDeviceEntry{pulse->index, QStringLiteral("pulse"), pulse->max_input_channels}),
              inputs.end());
    EXPECT_GT(pulse->max_output_channels, 0);
    EXPECT_GT(pulse->max_input_channels, 0);
    for (const auto* list : {&outputs, &inputs}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            EXPECT_TRUE(on_host_api((*list)[i].index, QStringLiteral("ALSA"))) << (*list)[i].name.toStdString();
            EXPECT_GT((*list)[i].channels, 0);
            if (i > 0) {
                // Strictly less, so the list must be in ascending index order and no device may
                // appear twice.
                EXPECT_LT((*list)[i - 1].index, (*list)[i].index);
            }
        }
    }
    EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(pulse->index, QStringLiteral("output")),
              pulse->max_output_channels);
    // Without a kind the call answers for input, unlike the explicit "output" call above.
    EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(pulse->index), pulse->max_input_channels);
    EXPECT_TRUE(records_at(log, QStringLiteral("WARNING")).isEmpty());
    EXPECT_TRUE(records_at(log, QStringLiteral("ERROR")).isEmpty());
}

TEST_F(SoundDeviceTest, AnAbsentHostApiGivesEmptyListsAndOneWarningPerCall)
{
    // Set before the handler is made and before the first lookup. WASAPI belongs to Windows, so it
    // is absent where the device is reached through ALSA.
    app_settings()->setValue(QStringLiteral("audio/host_api"), QStringLiteral("WASAPI"));
    EquipmentHandler handler;
    EXPECT_EQ(EquipmentHandler::_get_wasapi_index(), std::nullopt);
    EXPECT_TRUE(handler.get_wdm_output_devices().empty());
    EXPECT_TRUE(handler.get_wdm_input_devices().empty());
    EXPECT_TRUE(handler.get_wdm_output_devices().empty());
    // Three list calls give three equal warnings, so the message is repeated on every call, and
    // the direct index lookup above adds none. A fourth warning would fail the comparison.
    EXPECT_EQ(records_at(log, QStringLiteral("WARNING")), QStringList(3, QStringLiteral("未找到 WASAPI host API")));
}

TEST_F(SoundDeviceTest, ABadIndexOrKindGivesMinusOneAndTheErrorLine)
{
    struct Case {
        int index;
        QString kind;
        QString named;  // what the error's text names
    };
    // The first two cases pair a bad index with a valid kind, the last two a valid index with a
    // bad kind. "Input" shows that the kind is case-sensitive.
    const std::vector<Case> cases = {
        {9999, QStringLiteral("input"), QStringLiteral("9999")},
        {-1, QStringLiteral("output"), QStringLiteral("-1")},
        {pulse->index, QStringLiteral("both"), QStringLiteral("both")},
        {pulse->index, QStringLiteral("Input"), QStringLiteral("Input")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the single error counted below belongs to this call and not to
        // an earlier one.
        log.clear();
        EXPECT_EQ(EquipmentHandler::get_wdm_device_channel_num(c.index, c.kind), -1) << c.named.toStdString();
        const QStringList errors = records_at(log, QStringLiteral("ERROR"));
        // Fatal, because the next lines read errors[0].
        ASSERT_EQ(errors.size(), 1) << c.named.toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("获取 WDM 设备通道数失败: "))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(c.named)) << errors[0].toStdString();
    }
}

// A 1 kHz sine written to "pulse" on one thread reads back from the sink's
// monitor on another at that frequency and level.  (On one thread the output
// underflows while the input waits, and the input comes back garbled.)
TEST_F(SoundDeviceTest, ASineWrittenOnOneThreadReadsBackOnAnother)
{
    constexpr double kRate = 48000.0;
    // 0.1 s at 48000 Hz, which is 100 whole cycles of the 1000 Hz sine.
    constexpr std::size_t kBlock = 4800;
    constexpr double kPeak = 0.5;
    const int out_channels = std::min(2, pulse->max_output_channels);
    auto output = sound_devices()->open_output({pulse->index, out_channels, kRate, kBlock});
    auto input = sound_devices()->open_input({pulse->index, 1, kRate, kBlock});
    // Opening a stream does not start it; that takes the start() calls below.
    EXPECT_FALSE(output->is_active());
    output->start();
    input->start();
    EXPECT_TRUE(output->is_active());
    EXPECT_TRUE(input->is_active());

    std::atomic<bool> playing{true};
    std::thread writer([&] {
        std::vector<float> block(kBlock * static_cast<std::size_t>(out_channels));
        // Counts on across blocks, so the phase carries over and no jump appears at a block
        // boundary.
        long long frame = 0;
        while (playing.load()) {
            for (std::size_t f = 0; f < kBlock; ++f, ++frame) {
                const auto v = static_cast<float>(
                    kPeak * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate));
                for (int c = 0; c < out_channels; ++c) {
                    // Samples are interleaved: with two channels, frame 3 fills elements 6 and 7
                    // with the same value.
                    block[f * static_cast<std::size_t>(out_channels) + static_cast<std::size_t>(c)] = v;
                }
            }
            output->write(block.data(), kBlock);
        }
    });

    // Read until the sine has arrived, then five blocks more; at most 30 s.
    std::vector<float> recorded;
    std::vector<float> block(kBlock);
    // -1 means the sine has not been heard yet. The block in which it arrives raises this to 0,
    // and the loop ends when five more have raised it to 5. The limit of 300 blocks of 0.1 s gives
    // the 30 s.
    int blocks_after_arrival = -1;
    for (int i = 0; i < 300 && blocks_after_arrival < 5; ++i) {
        input->read(block.data(), kBlock);
        recorded.insert(recorded.end(), block.begin(), block.end());
        double square = 0.0;
        for (float v : block) {
            square += static_cast<double>(v) * v;
        }
        // Before arrival a block must exceed an RMS of 0.3, against about 0.354 for a full sine;
        // silence stays near 0. After arrival each block counts whatever its level, so a dropout
        // is not skipped but reaches the analysis.
        if (blocks_after_arrival >= 0 || std::sqrt(square / kBlock) > 0.3) {
            ++blocks_after_arrival;
        }
    }
    // The writer is stopped and joined before the output is aborted and closed, so no write can
    // run on a stream being closed. Joining here also lets the ASSERT below return without
    // destroying a joinable thread.
    playing = false;
    writer.join();
    output->abort();
    output->close();
    input->close();
    EXPECT_TRUE(output->is_closed());
    // A closed stream must refuse a read by throwing.
    EXPECT_THROW(input->read(block.data(), kBlock), SoundDeviceError);
    ASSERT_EQ(blocks_after_arrival, 5) << "the sine never came back from the monitor";

    // The last four blocks, wholly after the sine's arrival.
    const std::size_t n = 4 * kBlock;
    SampleMatrix tail(1, n);
    std::copy(recorded.end() - static_cast<std::ptrdiff_t>(n), recorded.end(), tail.row(0));
    const auto results = AudioAnalyzer(48000).analyze(tail);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_NEAR(results[0].Frequency, 1000.0, 1.0);
    // 0.5 / sqrt(2) is about 0.354, so the level must come back nearly unchanged through the sink
    // and its monitor.
    EXPECT_NEAR(results[0].RMS, kPeak / std::sqrt(2.0), 0.01);
}

}  // namespace
}  // namespace tessara::test
