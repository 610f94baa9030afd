// The equipment WAV handler over the Calderix build on the simulated bus and
// over the stand-in sound devices: argument checks, announcements, the
// rolling buffer and its publications, failing writes and input overflow.

#include "awkward_paths.h"
#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_wav_handler.h"
#include "common/audio/rolling_buffer.h"
#include "cores/errors.h"
#include "equipment_test_support.h"
#include "fake_sound_devices.h"
#include "log_capture.h"
#include "sim_program_root.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

namespace tessara::test {
namespace {

constexpr unsigned short kVid = 0x04B4;
// A product the library does not support: its channel creation is refused, which gives the tests a
// set-up failure without injecting a fault.
constexpr unsigned short kUnknownProduct = 0x1234;

using Events = std::vector<std::string>;

// Each sample tells its place and channel: ramp(2, 3, 1) is 1 2 3 in channel 0 and 1001 1002 1003
// in channel 1. Mixed channels or shifted samples therefore show in a comparison.
SampleMatrix ramp(std::size_t channels, std::size_t samples, double first)
{
    SampleMatrix m(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t s = 0; s < samples; ++s) {
            m.at(c, s) = first + static_cast<double>(s) + 1000.0 * static_cast<double>(c);
        }
    }
    return m;
}

TEST(RollingBufferTest, KeepsTheNewestSamplesOldestFirst)
{
    RollingBuffer buffer(2, 5);
    // A snapshot has the full length from the start, filled with zeros, so its readers never see a
    // shorter matrix while the buffer fills.
    EXPECT_EQ(buffer.snapshot(), SampleMatrix(2, 5));
    buffer.push(ramp(2, 3, 1));  // 1 2 3
    // The expected values are listed channel after channel. Three of five places are filled, so
    // the zeros stand before the samples and the newest sample is last.
    EXPECT_EQ(buffer.snapshot(), SampleMatrix(2, 5, std::vector<double>{0, 0, 1, 2, 3, 0, 0, 1001, 1002, 1003}));
    buffer.push(ramp(2, 3, 4));  // 4 5 6: the oldest three go
    EXPECT_EQ(buffer.snapshot(), SampleMatrix(2, 5, std::vector<double>{2, 3, 4, 5, 6, 1002, 1003, 1004, 1005, 1006}));
    buffer.push(ramp(2, 7, 10));  // longer than the buffer: its last five
    EXPECT_EQ(buffer.snapshot(),
              SampleMatrix(2, 5, std::vector<double>{12, 13, 14, 15, 16, 1012, 1013, 1014, 1015, 1016}));
    buffer.push(ramp(2, 5, 20));  // exactly the buffer
    EXPECT_EQ(buffer.snapshot(), ramp(2, 5, 20));
    // The number of channels is fixed when the buffer is made; a block with another number is
    // refused.
    EXPECT_THROW(buffer.push(ramp(1, 5, 0)), std::invalid_argument);
}

TEST(RollingBufferTest, AgreesWithAPlainShiftingBufferAndSharesUnchangedSnapshots)
{
    // Blocks of uneven sizes, snapshots at uneven times, against a buffer
    // that shifts every sample through.
    constexpr std::size_t kLength = 37;
    RollingBuffer buffer(2, kLength);
    // The plain model starts with the same zeros as the buffer, so the two agree before the first
    // 37 samples have come in.
    std::vector<double> plain[2] = {std::vector<double>(kLength, 0.0), std::vector<double>(kLength, 0.0)};
    double next = 1;
    // The sizes lie below, at and above the length of 37, and runs of small blocks alternate with
    // blocks that replace everything, so wrapping starts from many positions.
    const int sizes[] = {5, 1, 36, 37, 2, 40, 3, 3, 3, 80, 1, 9, 12, 20};
    std::optional<SampleMatrix> held;
    SampleMatrix held_values;
    std::size_t held_at = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const SampleMatrix block = ramp(2, static_cast<std::size_t>(sizes[i]), next);
        next += sizes[i];
        buffer.push(block);
        for (std::size_t c = 0; c < 2; ++c) {
            plain[c].insert(plain[c].end(), block.row(c), block.row(c) + block.samples());
            // Keeps the last 37 values. After a block of 80 the row holds 117, and the first 80
            // are erased.
            plain[c].erase(plain[c].begin(), plain[c].end() - static_cast<std::ptrdiff_t>(kLength));
        }
        if (i % 3 == 1) {
            continue;  // no snapshot this time: the blocks wait for the next one
        }
        std::vector<double> expected = plain[0];
        expected.insert(expected.end(), plain[1].begin(), plain[1].end());
        const SampleMatrix first = buffer.snapshot();
        ASSERT_EQ(first, SampleMatrix(2, kLength, expected)) << "after block " << i;
        const SampleMatrix second = buffer.snapshot();
        // Compares addresses, not values: with no push in between, both snapshots must share one
        // storage, so a repeated snapshot copies nothing.
        EXPECT_EQ(second.data(), first.data()) << "nothing pushed: the same samples";
        // A copy someone still holds never changes under them; one nobody
        // holds is moved along in place (the in-place path is taken every
        // other time here).
        if (held) {
            EXPECT_EQ(*held, held_values) << "held since block " << held_at;
        }
        if (i % 2 == 0) {
            // The held matrix shares its samples with the buffer's snapshot, while held_values is
            // built from the plain model with storage of its own. A push that wrote into the
            // shared samples would make the two differ at the next check.
            held = first;
            held_values = SampleMatrix(2, kLength, expected);
            held_at = i;
        } else {
            // Letting go of the copy leaves the buffer as the only owner, which is the condition
            // for moving the samples in place at the next snapshot.
            held.reset();
        }
    }
}

TEST(RollingBufferTest, ALengthOfZeroHoldsTheNewestBlockWhole)
{
    RollingBuffer buffer(1, 0);
    EXPECT_EQ(buffer.snapshot().samples(), 0U);
    buffer.push(ramp(1, 3, 1));
    buffer.push(ramp(1, 4, 7));
    // With no fixed length the second block replaces the first instead of joining it: four
    // samples, 7 to 10, not seven.
    EXPECT_EQ(buffer.snapshot(), ramp(1, 4, 7));
}

TEST(EquipmentWavHandlerTest, BufferLengthsAreAtMostFiveSecondsAndNeedNoIntRange)
{
    // The arguments are a rate and a time in milliseconds: 16000 * 500 / 1000 = 8000 samples.
    EXPECT_EQ(EquipmentWavHandler::buffer_length(16000, 500), 8000);
    // Ten seconds are cut to five: 16000 * 5 = 80000.
    EXPECT_EQ(EquipmentWavHandler::buffer_length(16000, 10000), 80000);
    // 200000 * 99990 is about 2 * 10^10, beyond a 32-bit int, so the product has to be formed in a
    // wider type or the time limited first. The result is the five-second limit, 1000000.
    EXPECT_EQ(EquipmentWavHandler::buffer_length(200000, 99990), 1000000);
    EXPECT_EQ(EquipmentWavHandler::buffer_length(200000, 4000), 800000);
    EXPECT_EQ(EquipmentWavHandler::buffer_length(48000, 0), 0);
}

// ------------------------------------------------------------ set-up errors

class WavHandlerTest : public ::testing::Test {
protected:
    WavHandlerTest()
    {
        AudioSignalBus::instance();  // made on this thread, as the program does
        set_sound_devices(fake);
    }
    ~WavHandlerTest() override { set_sound_devices(nullptr); }

    SimProgramRoot root;
    std::shared_ptr<FakeSoundDevices> fake = std::make_shared<FakeSoundDevices>();
    LogCapture log;
};

struct Operation {
    const char* name;
    std::function<bool(EquipmentWavHandler&)> run;
    const char* error;  // the invalid-argument text with device -1
};

// The order matters: the set-up failure test runs entries 0 to 4 as the unit's operations and
// takes entry 4 for the capture. A new unit operation has to go in with that in mind.
std::vector<Operation> operations(const QString& wav)
{
    const char* pellion = "没有设置Pellion设备,请先设置设备.";
    const char* playback = "没有设置WDM播放设备,请先设置设备.";
    // The lambdas copy the path, so the table stays usable after the caller's string is gone.
    return {
        {"pellion wav", [wav](auto& h) { return h.send_wav_to_equipment_by_pellion(wav); }, pellion},
        {"pellion sine", [](auto& h) { return h.send_sine_wave_to_equipment(); }, pellion},
        {"pellion white", [](auto& h) { return h.send_white_noise_to_equipment(); }, pellion},
        {"pellion pink", [](auto& h) { return h.send_pink_noise_to_equipment(); }, pellion},
        {"pellion capture", [](auto& h) { return h.receive_from_equipment(); }, pellion},
        {"wdm wav", [wav](auto& h) { return h.send_wav_to_equipment_by_wdm(wav); }, playback},
        {"wdm sine", [](auto& h) { return h.send_sine_wave_by_wdm(); }, playback},
        {"wdm white", [](auto& h) { return h.send_white_noise_by_wdm(); }, playback},
        {"wdm pink", [](auto& h) { return h.send_pink_noise_by_wdm(); }, playback},
        {"wdm capture", [](auto& h) { return h.receive_from_equipment_by_wdm(); }, "没有设置WDM录音设备,请先设置设备."},
    };
}

TEST_F(WavHandlerTest, WithoutADeviceEveryOperationAnnouncesItsEndThenRaisesAndTouchesNothing)
{
    // The unit and the duplex device are there so that "touches nothing" means something: the
    // operations could have reached a device, and only the missing DeviceID stops them.
    const int unit = root.sim().Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    fake->add_device(QStringLiteral("duplex"), 2, 2);
    WavFolder folder;
    const QString wav = folder.write(QStringLiteral("a.wav"), canonical_wav({.channels = 2, .sample_rate = 48000},
                                                                            pcm16(std::vector<int>(9600, 1000))));
    EquipmentWavHandler handler;
    // With both channel counts set, the unset device is the only thing left to complain about.
    handler.set_wdm_output_channels(2);
    handler.set_wdm_input_channels(2);
    for (const Operation& op : operations(wav)) {
        // A new recorder for each operation starts with an empty list, so the single "ended"
        // belongs to this run.
        BusRecorder bus;
        try {
            op.run(handler);
            ADD_FAILURE() << op.name << ": no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(op.error)) << op.name;
            EXPECT_EQ(bus.events(), Events{"ended"}) << op.name << ": the end is announced before the error";
        }
    }
    // An empty journal shows that no operation sent anything to the unit; the next line shows the
    // same for the sound devices.
    EXPECT_EQ(root.sim().JournalSize(unit), 0);
    EXPECT_TRUE(fake->opened_streams().empty());
}

TEST_F(WavHandlerTest, BadSoundDeviceSettingsAndNegativeCaptureArgumentsRaise)
{
    const int duplex = fake->add_device(QStringLiteral("duplex"), 2, 2);
    WavFolder folder;
    const QString wav = folder.write(QStringLiteral("a.wav"), canonical_wav({.channels = 2, .sample_rate = 48000},
                                                                            pcm16(std::vector<int>(9600, 1000))));
    // The device is valid but no channel counts are set, so these calls get past the device check
    // and fail at the channel check.
    EquipmentWavHandler handler(duplex);
    const std::vector<std::pair<std::function<bool()>, QString>> cases = {
        {[&] { return handler.send_sine_wave_by_wdm(); }, QStringLiteral("所选WDM设备不支持音频输出.")},
        {[&] { return handler.send_wav_to_equipment_by_wdm(wav); }, QStringLiteral("所选WDM设备不支持音频输出.")},
        {[&] { return handler.receive_from_equipment_by_wdm(); }, QStringLiteral("所选WDM设备不支持音频输入.")},
    };
    for (const auto& [run, text] : cases) {
        BusRecorder bus;
        try {
            run();
            ADD_FAILURE() << text.toStdString() << ": no error";
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(), text);
            EXPECT_EQ(bus.events(), Events{"ended"});
        }
    }
    handler.set_wdm_input_channels(2);
    handler.set_device_id(duplex);
    EXPECT_THROW(handler.receive_from_equipment_by_wdm(-16000, 500), InvalidArgumentError);
    EXPECT_THROW(handler.receive_from_equipment_by_wdm(16000, -1), InvalidArgumentError);
    handler.set_device_id(0);
    // No unit is plugged in here, yet the call raises instead of giving false: the arguments are
    // checked before the library is asked for a channel.
    EXPECT_THROW(handler.receive_from_equipment(16000, -1), InvalidArgumentError);
    handler.set_wdm_output_channels(2);
    // The rate set here is the one a WAV file is played at on a sound device. Zero is refused with
    // its own text before any stream is opened.
    handler.set_equip_read_sample_rate(0);
    try {
        handler.send_wav_to_equipment_by_wdm(wav);
        ADD_FAILURE() << "no error for a rate of 0";
    } catch (const InvalidArgumentError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("WDM播放采样率必须大于0."));
    }
    EXPECT_TRUE(fake->opened_streams().empty());
}

TEST_F(WavHandlerTest, ALibrarySetUpFailureIsLoggedAnnouncedAndGivesFalse)
{
    // Units the library does not support refuse the channel creation; one
    // unit per operation, each asked once.
    WavFolder folder;
    const QString wav = folder.write(QStringLiteral("a.wav"), canonical_wav({.channels = 2, .sample_rate = 48000},
                                                                            pcm16(std::vector<int>(9600, 1000))));
    const auto ops = operations(wav);
    for (int i = 0; i < 5; ++i) {
        root.sim().Plug(-1, kVid, kUnknownProduct, "Quorlix Unknown", ("UNKNOWN0000" + std::to_string(i)).c_str(), 1);
    }
    EquipmentWavHandler handler;
    for (int i = 0; i < 5; ++i) {
        handler.set_device_id(i + 2);  // Chinese texts: ids other than 1
        // Cleared after the id is set, so the first INFO record read below belongs to the
        // operation itself.
        log.clear();
        BusRecorder bus;
        EXPECT_FALSE(ops[static_cast<std::size_t>(i)].run(handler)) << ops[static_cast<std::size_t>(i)].name;
        EXPECT_EQ(bus.events(), Events{"ended"}) << ops[static_cast<std::size_t>(i)].name;
        // The comparison ends at the opening bracket, leaving the code open: what counts is that
        // the creation failed and was logged, not which code it gave.
        EXPECT_TRUE(log.contains(QStringLiteral("!! ERROR in CreateChannel: 返回码 [")))
            << ops[static_cast<std::size_t>(i)].name;
        if (i == 4) {
            // The capture logs its parameters before it sets up the channel, so the record is
            // there although the creation fails. It also shows the defaults: 16000 * 500 / 1000 =
            // 8000 samples.
            EXPECT_EQ(records_at(log, QStringLiteral("INFO")).first(),
                      QStringLiteral("设置音频接收参数: 采样率=16000Hz, 持续时间=500ms, 缓冲区大小=8000个采样点"));
        }
    }
}

// --------------------------------------------------- sound-device capture

// Input frame f of channel c reads f + 1 + 100000 c.
float input_ramp(int channel, long long frame)
{
    // Starting at 1 keeps the first frame apart from the buffer's leading zeros. All values used
    // stay far below 2^24, so a float holds them exactly and the tests can compare for equality.
    return static_cast<float>(static_cast<double>(frame + 1) + 100000.0 * channel);
}

class FakeCaptureTest : public WavHandlerTest {
protected:
    FakeCaptureTest()
    {
        mic = fake->add_device(QStringLiteral("mic"), 2, 0);
        handler.set_device_id(mic);
        handler.set_wdm_input_channels(2);
    }
    /// Stops the capture while it reads block `block` (1 = first).
    void stop_during_block(int block, int block_size)
    {
        // The capture call blocks the test's thread, so the stop comes from inside the reading.
        // For block 11 of 1600 frames it fires at frame 16000; that block is still read to its end
        // and counted.
        fake->set_input_signal([this, block, block_size](int channel, long long frame) {
            if (frame == static_cast<long long>(block - 1) * block_size && channel == 0) {
                handler.set_playing(false);
            }
            return input_ramp(channel, frame);
        });
    }

    EquipmentWavHandler handler;
    int mic = -1;
};

TEST_F(FakeCaptureTest, PublishesAfterBlocksOneSixAndElevenWithZerosBeforeTheFirstBlock)
{
    stop_during_block(11, 1600);
    BusRecorder bus;
    EXPECT_TRUE(handler.receive_from_equipment_by_wdm(16000, 500));
    // The publication after block 11 still comes although the stop fell into that block. The end
    // is announced after the last buffer.
    EXPECT_EQ(bus.events(), (Events{"buffer", "buffer", "buffer", "ended"}));
    const auto buffers = bus.buffers();
    ASSERT_EQ(buffers.size(), 3U);
    for (const SampleMatrix& b : buffers) {
        ASSERT_EQ(b.channels(), 2U);
        ASSERT_EQ(b.samples(), 8000U);
    }
    // After block 1: 6400 zeros, then frames 0 ... 1599.
    for (std::size_t s = 0; s < 8000; ++s) {
        // The buffer holds five blocks of 1600. With one block in, 8000 - 1600 = 6400 places are
        // still zero, and frame 0 reads 1 at place 6400.
        const double expected = s < 6400 ? 0.0 : static_cast<double>(s - 6400 + 1);
        ASSERT_EQ(buffers[0].at(0, s), expected) << s;
        ASSERT_EQ(buffers[0].at(1, s), s < 6400 ? 0.0 : expected + 100000.0) << s;
    }
    // After block 6: frames 1600 ... 9599; after block 11: 9600 ... 17599.
    EXPECT_EQ(buffers[1].at(0, 0), 1601.0);
    EXPECT_EQ(buffers[1].at(0, 7999), 9600.0);
    EXPECT_EQ(buffers[2].at(0, 0), 9601.0);
    EXPECT_EQ(buffers[2].at(0, 7999), 17600.0);
    EXPECT_EQ(fake->opened_streams().size(), 1U);
    // One block is a tenth of a second: 16000 / 10 = 1600 frames.
    EXPECT_EQ(fake->opened_streams()[0].frames_per_buffer, 1600U);
    EXPECT_EQ(fake->opened_streams()[0].sample_rate, 16000.0);
    const QStringList info = records_at(log, QStringLiteral("INFO"));
    EXPECT_TRUE(
        info.contains(QStringLiteral("开始通过WDM录音 - 设备ID=0, 采样率=16000Hz, 通道数=2, 缓冲区=8000个采样点")));
    ASSERT_FALSE(info.isEmpty());
    EXPECT_TRUE(info.last().startsWith(QStringLiteral("WDM录音完成,总共耗时 ")));
    EXPECT_TRUE(info.last().endsWith(QStringLiteral(" 秒,接收了 11 次数据."))) << info.last().toStdString();
}

TEST_F(FakeCaptureTest, ACaptureStoppedAfterThreeBlocksHasPublishedOnce)
{
    // Three blocks lie between the publications after block 1 and block 6, so the stop itself must
    // not publish a further buffer.
    stop_during_block(3, 1600);
    BusRecorder bus;
    EXPECT_TRUE(handler.receive_from_equipment_by_wdm(16000, 10000));
    EXPECT_EQ(bus.events(), (Events{"buffer", "ended"}));
    ASSERT_EQ(bus.buffers().size(), 1U);
    EXPECT_EQ(bus.buffers()[0].samples(), 80000U);  // five seconds, not ten
}

TEST_F(FakeCaptureTest, AnInputOverflowIsReportedAndItsBlockUsed)
{
    // The numbers count reads from 0, so the first block is the one reported as overflowed.
    fake->overflow_reads({0});
    stop_during_block(1, 1600);
    BusRecorder bus;
    // 100 ms at 16000 Hz is 1600 samples, exactly one block, so the published buffer has no
    // leading zeros and its first sample is frame 0.
    EXPECT_TRUE(handler.receive_from_equipment_by_wdm(16000, 100));
    EXPECT_EQ(records_at(log, QStringLiteral("WARNING")), QStringList{QStringLiteral("WDM录音缓冲区溢出")});
    ASSERT_EQ(bus.buffers().size(), 1U);
    const SampleMatrix copy = bus.buffers()[0];
    ASSERT_EQ(copy.samples(), 1600U);
    EXPECT_EQ(copy.at(0, 0), 1.0) << "the overflowed block is used";
    // Last frame of channel 1: 1599 + 1 + 100000 = 101600.
    EXPECT_EQ(copy.at(1, 1599), 101600.0);
}

TEST_F(FakeCaptureTest, ABufferOfNoSamplesPublishesTheNewestBlockWhole)
{
    stop_during_block(1, 1600);
    BusRecorder bus;
    // A duration of 0 gives a buffer length of 0, at which the rolling buffer holds the newest
    // block whole. The receivers get 1600 samples, not an empty matrix.
    EXPECT_TRUE(handler.receive_from_equipment_by_wdm(16000, 0));
    ASSERT_EQ(bus.buffers().size(), 1U);
    EXPECT_EQ(bus.buffers()[0].samples(), 1600U);
}

// --------------------------------------------------- sound-device playback

class FakePlaybackTest : public WavHandlerTest {
protected:
    FakePlaybackTest()
    {
        speaker = fake->add_device(QStringLiteral("speaker"), 0, 2);
        handler.set_device_id(speaker);
        handler.set_wdm_output_channels(2);
    }

    EquipmentWavHandler handler;
    int speaker = -1;
};

TEST_F(FakePlaybackTest, AFailingWriteEndsThePlaybackWithFalse)
{
    // Two writes go through and the third fails.
    fake->fail_writes_after(2);
    BusRecorder bus;
    EXPECT_FALSE(handler.send_sine_wave_by_wdm(48000, 1000, 0.5));
    // A sound-device playback announces "playing" once for the whole run. The unit's playback
    // further down announces it for each block, so waits on the count mean different things there.
    EXPECT_EQ(bus.events(), (Events{"playing", "ended"}));
    EXPECT_EQ(records_at(log, QStringLiteral("ERROR")),
              QStringList{QStringLiteral("WDM播放正弦波失败: fake write failure")});
    // The filter keeps the records that speak of WDM: stream created, playback started, playback
    // ended.
    const QStringList info = records_at(log, QStringLiteral("INFO")).filter(QStringLiteral("WDM"));
    ASSERT_EQ(info.size(), 3);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("创建新的 WDM 输出流 - 设备=0, 采样率=48000, 通道=2, 耗时=")));
    EXPECT_TRUE(info[1].startsWith(
        QStringLiteral("开始通过WDM播放正弦波 - 频率: 1000Hz, 峰值: 0.5V, 采样率: 48000Hz, 通道数: 2, 初始化耗时: ")));
    // The closing record is written after a failure as well, and counts only the blocks that were
    // written.
    EXPECT_TRUE(info.last().endsWith(QStringLiteral(" 秒,发送了 2 次数据."))) << info.last().toStdString();
    EXPECT_EQ(fake->frames_written(), 2 * 4800);
}

TEST_F(FakePlaybackTest, AMonoWavPlaysOnOneChannelAtTheHandlersRate)
{
    WavFolder folder;
    // 0.25 s at 24 kHz, resampled to the handler's 48 kHz: 12000 frames, in
    // three blocks of 4800, the last padded.
    const QString wav = folder.write(QStringLiteral("mono.wav"), canonical_wav({.channels = 1, .sample_rate = 24000},
                                                                               pcm16(std::vector<int>(6000, 1000))));
    BusRecorder bus;
    EXPECT_TRUE(handler.send_wav_to_equipment_by_wdm(wav));
    EXPECT_EQ(bus.events(), (Events{"playing", "ended"}));
    ASSERT_EQ(fake->opened_streams().size(), 1U);
    // The file's channel count decides, not the 2 set on the handler.
    EXPECT_EQ(fake->opened_streams()[0].channels, 1);
    EXPECT_EQ(fake->opened_streams()[0].sample_rate, 48000.0);
    EXPECT_EQ(fake->frames_written(), 3 * 4800);
    const QStringList info = records_at(log, QStringLiteral("INFO"));
    EXPECT_TRUE(info.contains(QStringLiteral("开始通过WDM播放WAV文件 - 文件=") + wav +
                              QStringLiteral(", 设备ID=0, 请求采样率=48000Hz, 输出通道数=1")));
    EXPECT_TRUE(info.last().endsWith(QStringLiteral(" 秒,发送了 3 次数据."))) << info.last().toStdString();
}

TEST_F(FakePlaybackTest, AWavWithoutAudioDataOpensNoStream)
{
    WavFolder folder;
    const QString wav =
        folder.write(QStringLiteral("empty.wav"), canonical_wav({.channels = 2, .sample_rate = 48000}, QByteArray()));
    BusRecorder bus;
    // A file that parses but holds no samples gives false and a warning, while one that cannot be
    // parsed raises an error. In both cases the end is announced although nothing played.
    EXPECT_FALSE(handler.send_wav_to_equipment_by_wdm(wav));
    EXPECT_EQ(bus.events(), Events{"ended"});
    EXPECT_EQ(records_at(log, QStringLiteral("WARNING")), QStringList{QStringLiteral("WAV文件无有效音频数据")});
    EXPECT_TRUE(fake->opened_streams().empty());
}

TEST_F(FakePlaybackTest, AnUnreadableWavFileRaisesAfterTheEndIsAnnounced)
{
    WavFolder folder;
    const QString junk = folder.write(QStringLiteral("junk.wav"), QByteArray("not a sound file"));
    BusRecorder bus;
    // The parser's error reaches the caller instead of turning into false.
    EXPECT_THROW(handler.send_wav_to_equipment_by_wdm(junk), InvalidValueError);
    EXPECT_EQ(bus.events(), Events{"ended"});
    EXPECT_TRUE(fake->opened_streams().empty());
}

// A name that is no plain file is refused before anything plays and never
// holds the call (the channel count is read before the parser opens it).
TEST_F(FakePlaybackTest, OnlyARegularFilePlaysAndNoNameWaits)
{
    WavFolder folder;
    // 4800 frames at 48 kHz are a single block, so a playable file takes only a small part of the
    // five seconds allowed below.
    const QByteArray wav = canonical_wav({.channels = 1, .sample_rate = 48000}, pcm16(std::vector<int>(4800, 1000)));
    for (const AwkwardPath& p : awkward_paths(folder.path(".").toStdString(), wav.toStdString(), ".wav")) {
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        bool played = false;
        QString error;
        // The limit turns a call that hangs on a name into a failed check instead of a stuck test
        // run. The error is caught inside the callable and kept as text, so it can be judged once
        // the call has returned.
        EXPECT_TRUE(returns_within(std::chrono::seconds(5), {p.path}, [&] {
            try {
                played = handler.send_wav_to_equipment_by_wdm(path);
            } catch (const InvalidValueError& e) {
                error = QString::fromUtf8(e.what());
            }
        }));
        if (is_readable_file(p.kind)) {
            EXPECT_TRUE(played) << error.toStdString();
        } else {
            EXPECT_FALSE(played);
            // The message has to carry the refused path, so the user can tell which name was
            // meant.
            EXPECT_TRUE(error.startsWith(QStringLiteral("无法读取WAV文件 ") + path)) << error.toStdString();
        }
    }
}

TEST_F(FakePlaybackTest, AStreamThatCannotOpenRaisesForASineAfterTheEndIsAnnounced)
{
    handler.set_wdm_output_channels(3);  // more than the device has
    BusRecorder bus;
    // Failing to open the stream raises, unlike a write that fails later, which is logged and
    // gives false.
    EXPECT_THROW(handler.send_white_noise_by_wdm(48000, 0.5), SoundDeviceError);
    EXPECT_EQ(bus.events(), Events{"ended"});
}

TEST_F(WavHandlerTest, OneStopEndsAPlaybackAndACaptureOnOneHandler)
{
    const int duplex = fake->add_device(QStringLiteral("duplex"), 2, 2);
    EquipmentWavHandler handler(duplex);
    handler.set_wdm_output_channels(2);
    handler.set_wdm_input_channels(1);
    BusRecorder bus;
    std::atomic<bool> played{false};
    std::atomic<bool> captured{false};
    std::thread playback([&] { played = handler.send_pink_noise_by_wdm(48000, 0.5); });
    std::thread capture([&] { captured = handler.receive_from_equipment_by_wdm(16000, 500); });
    // Both runs must be under way before the stop. The second buffer comes after block 6, so the
    // capture is then well inside its loop.
    ASSERT_TRUE(bus.wait_for("playing", 1));
    ASSERT_TRUE(bus.wait_for("buffer", 2));
    handler.set_playing(false);
    playback.join();
    capture.join();
    EXPECT_TRUE(played.load());
    EXPECT_TRUE(captured.load());
    // Each of the two operations announces its own end, though one call stopped them both.
    EXPECT_EQ(bus.count("ended"), 2);
    // The stop is logged by the one set_playing(false) call, not once for each operation that it
    // ends.
    EXPECT_EQ(records_at(log, QStringLiteral("INFO")).filter(QStringLiteral("设置播放状态为: 停止")).size(), 1);
}

#if TESSARA_TEST_CALDERIX_STREAMING
// ------------------------------------------------------------ Pellion unit

class PellionTest : public WavHandlerTest {
protected:
    PellionTest()
    {
        root.sim().Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
        handler.set_device_id(0);
    }
    /// Calls set_playing(false) from the publication of copy `copy` (1 = first).
    void stop_at_copy(int copy)
    {
        // The direct connection runs the stop on the capturing thread during the emission, so no
        // further block is read before the flag changes. The context object ends the connection
        // when the test is over.
        QObject::connect(
            &AudioSignalBus::instance(), &AudioSignalBus::audio_received_signal, &context,
            [this, copy, seen = 0](const SampleMatrix&) mutable {
                if (++seen == copy) {
                    handler.set_playing(false);
                }
            },
            Qt::DirectConnection);
    }

    EquipmentWavHandler handler;
    QObject context;
};

TEST_F(PellionTest, ASineAboveHalfTheRateStopsTheOutputAndReachesTheCaller)
{
    BusRecorder bus;
    // 30000 Hz lies above half of 48000 Hz. The error comes up after the output has been set up,
    // so the output has to be stopped on the way out; the closing log record shows that this path
    // was taken.
    EXPECT_THROW(handler.send_sine_wave_to_equipment(48000, 30000, 1.0), InvalidArgumentError);
    // No "playing" was announced, so no block went out before the error.
    EXPECT_EQ(bus.events(), Events{"ended"});
    EXPECT_TRUE(log.contains(QStringLiteral("正弦波发送完成,总共耗时 ")));
    // The unit plays again afterwards.
    std::atomic<bool> played{false};
    std::thread playback([&] { played = handler.send_sine_wave_to_equipment(48000, 1000, 1.0); });
    // The unit's playback announces each block, so three announcements mean that three blocks have
    // gone by. The earlier failed call added none to this recorder.
    EXPECT_TRUE(bus.wait_for("playing", 3));
    handler.set_playing(false);
    playback.join();
    EXPECT_TRUE(played.load());
    // Covers the whole test: the second playback would log an error here if the first had left the
    // output taken.
    EXPECT_TRUE(records_at(log, QStringLiteral("ERROR")).isEmpty());
}

TEST_F(PellionTest, ACapturePublishesAfterBlocksOneSixAndEleven)
{
    // The third copy is the one published after block 11, which fits the count in the closing
    // record.
    stop_at_copy(3);
    BusRecorder bus;
    EXPECT_TRUE(handler.receive_from_equipment(16000, 500));
    const auto buffers = bus.buffers();
    ASSERT_EQ(buffers.size(), 3U);
    ASSERT_EQ(buffers[0].samples(), 8000U);
    // Only the zeros before the first block are compared; the samples after them depend on the
    // unit's input, which this test does not set.
    for (std::size_t s = 0; s < 6400; ++s) {
        ASSERT_EQ(buffers[0].at(0, s), 0.0) << s;
    }
    EXPECT_EQ(bus.events().back(), "ended");
    EXPECT_TRUE(records_at(log, QStringLiteral("INFO")).last().endsWith(QStringLiteral(" 秒,接受了 11 次数据.")));
}

TEST_F(PellionTest, ALongCaptureKeepsFiveSecondsAndAnEarlyStopPublishesOnce)
{
    stop_at_copy(1);
    BusRecorder bus;
    EXPECT_TRUE(handler.receive_from_equipment(16000, 10000));
    ASSERT_EQ(bus.buffers().size(), 1U);
    // The full five seconds are there at the first publication: one block of samples behind zeros.
    EXPECT_EQ(bus.buffers()[0].samples(), 80000U);
}

TEST_F(PellionTest, OneStopEndsAPlaybackAndACaptureOnTheUnit)
{
    BusRecorder bus;
    std::atomic<bool> played{false};
    std::atomic<bool> captured{false};
    std::thread playback([&] { played = handler.send_sine_wave_to_equipment(16000, 1000, 1.0); });
    std::thread capture([&] { captured = handler.receive_from_equipment(16000, 500); });
    // Two blocks have been played and one buffer published before the stop, so each operation is
    // known to be running on the unit.
    ASSERT_TRUE(bus.wait_for("playing", 2));
    ASSERT_TRUE(bus.wait_for("buffer", 1));
    handler.set_playing(false);
    playback.join();
    capture.join();
    EXPECT_TRUE(played.load());
    EXPECT_TRUE(captured.load());
}

TEST_F(PellionTest, ACaptureRefusedWhileAnotherRunsLeavesTheFirstOnesStopWorking)
{
    BusRecorder bus;
    std::atomic<bool> first{false};
    std::thread capture([&] { first = handler.receive_from_equipment(16000, 500); });
    ASSERT_TRUE(bus.wait_for("buffer", 1));
    EquipmentWavHandler other(0);
    // The second handler's refusal is a library failure and gives false. It must end only its own
    // call and leave the running input alone.
    EXPECT_FALSE(other.receive_from_equipment(16000, 500));
    EXPECT_TRUE(log.contains(QStringLiteral("!! ERROR in CreateChannel: 返回码 [-2950]")));
    handler.set_playing(false);
    capture.join();
    EXPECT_TRUE(first.load());
    // The library refuses a second input task while one exists, so a return of 0 proves that the
    // first capture's stop released the input.
    EXPECT_EQ(SIM_ROOT_FN(root, Create_AI_Channel)(0), 0) << "the first capture's input still runs";
}

// A model-3 unit scaled so that volts go out and come in as volts.
constexpr unsigned short kModel3 = 0x1007;
constexpr double kAoCoefficient = 493259756.303272;
constexpr double kAiCoefficient = -2248.02;

class Model3Test : public WavHandlerTest {
protected:
    Model3Test()
    {
        unit = root.sim().Plug(-1, kVid, kModel3, "Quorlix Zilvar", "ZL0000000001", 1);
        // Both channels get the same scales, so the tests can compare either one directly with the
        // sample values of the file.
        for (int k = 0; k < 2; ++k) {
            root.sim().SetOutputScale(unit, k, kAoCoefficient);
            root.sim().SetInputScale(unit, k, kAiCoefficient * 1000);
        }
        handler.set_device_id(0);
    }
    // Two channels need 2 * frames samples. The default 16384 is half of 32768, so it plays as
    // 0.5.
    QString constant_wav(int frames, int value = 16384)
    {
        return folder.write(QStringLiteral("c.wav"), canonical_wav({.channels = 2, .sample_rate = 48000},
                                                                   pcm16(std::vector<int>(2 * frames, value))));
    }

    int unit = -1;
    EquipmentWavHandler handler;
    WavFolder folder;
    QObject context;
    int copies = 0;
};

TEST_F(Model3Test, AWavWhoseLastBlockIsShortIsPlayedInFullBlocks)
{
    // 1.5 blocks: the second is padded to a whole block, and both play out
    // before the output stops.
    root.sim().ClearRecording(unit);
    BusRecorder bus;
    EXPECT_TRUE(handler.send_wav_to_equipment_by_pellion(constant_wav(7200)));
    // One "playing" for each block: 7200 frames are 1.5 blocks of 4800, sent as two.
    EXPECT_EQ(bus.events(), (Events{"playing", "playing", "ended"}));
    EXPECT_TRUE(records_at(log, QStringLiteral("INFO")).last().endsWith(QStringLiteral(" 秒,发送了 2 次数据.")));
    EXPECT_TRUE(records_at(log, QStringLiteral("ERROR")).isEmpty());
    const std::vector<double> played = root.sim().Recording(unit, 0);
    ASSERT_EQ(played.size(), 9600U);
    // Frame 7199 is the last of the file and frame 7200 the first of the padding, so the file ends
    // at exactly the right place.
    EXPECT_NEAR(played[7199], 0.5, 1e-6);
    EXPECT_EQ(played[7200], 0.0);
}

// Frame i of the order file: two different values that never repeat within
// the file, so a lost, doubled or swapped frame shows.
int order_sample(int frame, int channel)
{
    // Each channel alone repeats, after 30011 and 30001 frames, which is less than the file's
    // 50400. The two lengths share no factor, so the pair does not repeat within it. Frame 0 gives
    // -15005 and 15000, frame 1 gives -14998 and 14997; all values fit 16 bits.
    return channel == 0 ? (frame * 7) % 30011 - 15005 : 15000 - (frame * 3) % 30001;
}

TEST_F(Model3Test, EveryFrameOfAWavFileReachesTheUnitInOrder)
{
    // 1.05 s: ten whole blocks and half a block.  The tail that the library
    // still holds when the file has been written plays out before the stop.
    constexpr int kFrames = 50400;
    std::vector<int> values;
    for (int i = 0; i < kFrames; ++i) {
        values.push_back(order_sample(i, 0));
        values.push_back(order_sample(i, 1));
    }
    const QString path =
        folder.write(QStringLiteral("order.wav"), canonical_wav({.channels = 2, .sample_rate = 48000}, pcm16(values)));
    for (int k = 0; k < 2; ++k) {
        root.sim().SetInputSource(unit, k, CXSIM_SOURCE_LOOPBACK, k, 0);
    }
    root.sim().ClearRecording(unit);
    EXPECT_TRUE(handler.send_wav_to_equipment_by_pellion(path));
    EXPECT_TRUE(records_at(log, QStringLiteral("ERROR")).isEmpty());
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> played = root.sim().Recording(unit, k);
        // 50400 / 4800 = 10.5, so eleven blocks go out: 11 * 4800 = 52800 frames, of which the
        // last 2400 are padding.
        ASSERT_EQ(played.size(), 52800U) << "channel " << k << ": eleven whole blocks";
        for (int i = 0; i < kFrames; ++i) {
            // One step of a 16-bit sample is 1 / 32768, about 3e-5. The tolerance is far smaller,
            // so even a neighbouring value fails.
            ASSERT_NEAR(played[static_cast<std::size_t>(i)], order_sample(i, k) / 32768.0, 1e-6)
                << "channel " << k << ", frame " << i;
        }
        for (std::size_t i = kFrames; i < played.size(); ++i) {
            ASSERT_EQ(played[i], 0.0) << "padding, channel " << k << ", frame " << i;
        }
    }
}

TEST_F(Model3Test, AStopDuringAWavStopsTheOutputAtOnce)
{
    // Ten seconds of file, stopped after three blocks: what the library
    // still queues is dropped, so less than was written plays.
    QObject::connect(
        &AudioSignalBus::instance(), &AudioSignalBus::audio_playing, &context,
        [this, seen = 0](bool playing) mutable {
            // The test for `playing` leaves out the announcement of the end, and the comparison
            // with exactly 3 makes the stop happen once.
            if (playing && ++seen == 3) {
                handler.set_playing(false);
            }
        },
        Qt::DirectConnection);
    root.sim().ClearRecording(unit);
    // A playback that was stopped counts as a success; only failures give false.
    EXPECT_TRUE(handler.send_wav_to_equipment_by_pellion(constant_wav(48000 * 10)));
    const QString end = records_at(log, QStringLiteral("INFO")).last();
    EXPECT_TRUE(end.endsWith(QStringLiteral(" 秒,发送了 3 次数据."))) << end.toStdString();
    // Three blocks were written, 14400 frames, and fewer were played. At the end of a file the
    // queue plays out instead, as the tests above show.
    EXPECT_LT(root.sim().RecordingLength(unit), 3 * 4800);
}

TEST_F(Model3Test, AFailingBulkWriteEndsTheWavWithFalse)
{
    root.sim().AddBulkFault(unit, 0x02, CXSIM_BULK_FINISH_FAIL, 0, -1, 0);
    BusRecorder bus;
    EXPECT_FALSE(handler.send_wav_to_equipment_by_pellion(constant_wav(48000 * 10)));
    // Only the last event is checked, since how many blocks were announced before the failure came
    // back is left open.
    EXPECT_EQ(bus.events().back(), "ended");
    const QStringList errors = records_at(log, QStringLiteral("ERROR"));
    // Two records for one failure: first the checked library call, then the playback loop that
    // gave up because of it.
    ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("!! ERROR in WriteDoubleData: 返回码 [-")));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("WriteDoubleData failed with return code: -")));
}

TEST_F(Model3Test, TheKnownInputSineIsCapturedAtItsFrequency)
{
    root.sim().SetInputSource(unit, 0, CXSIM_SOURCE_SINE, 0.5, 1000.0);
    std::optional<SampleMatrix> second;
    QObject::connect(
        &AudioSignalBus::instance(), &AudioSignalBus::audio_received_signal, &context,
        [&](const SampleMatrix& copy) {
            // The exchange gives the number of copies seen before this one, so the value 1 picks
            // the second copy and no other.
            if (std::exchange(copies, copies + 1) == 1) {
                second = copy;
                handler.set_playing(false);
            }
        },
        Qt::DirectConnection);
    EXPECT_TRUE(handler.receive_from_equipment(48000, 500));
    ASSERT_TRUE(second);  // after block 6: blocks 2 to 6, all of the sine
    ASSERT_EQ(second->samples(), 24000U);
    // Only input 0 was given the sine, so only that channel is analysed. The second copy holds 5 *
    // 4800 = 24000 samples of it, without the leading zeros that would lower the RMS value.
    const auto results = AudioAnalyzer(48000).analyze(second->slice_channels(0, 1));
    EXPECT_NEAR(results[0].Frequency, 1000.0, 1.0);
    // The RMS of a sine is its peak divided by the square root of two: 0.5 / 1.414 is about 0.354.
    EXPECT_NEAR(results[0].RMS, 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(WavHandlerTest, AUnitThatGivesNoSamplesPerBlockIsNotFedEmptyBlocks)
{
    // 192 outputs at 10 S/s: one block of a tenth of a second is a single
    // frame, less than the unit's smallest transfer, so the timing gives 0
    // samples per block.  Each playback is refused before a block is made.
    const int unit = root.sim().Plug(-1, kVid, 0x101D, "Quorlix Jorvath", "JV0000000001", 0);  // model 30
    WavFolder folder;
    const QString wav = folder.write(QStringLiteral("slow.wav"), canonical_wav({.channels = 1, .sample_rate = 10},
                                                                               pcm16(std::vector<int>(30, 1000))));
    // The second argument is the playback rate. The WAV file has the same 10 Hz, so the file
    // playback runs into the same block size as the generated signals.
    EquipmentWavHandler handler(0, 10);
    const std::vector<std::pair<const char*, std::function<bool()>>> playbacks = {
        {"sine", [&] { return handler.send_sine_wave_to_equipment(10, 1, 1.0); }},
        {"white noise", [&] { return handler.send_white_noise_to_equipment(10); }},
        {"wav", [&] { return handler.send_wav_to_equipment_by_pellion(wav); }},
    };
    for (const auto& [name, run] : playbacks) {
        log.clear();
        root.sim().ClearJournal(unit);
        BusRecorder bus;
        // -1 means not finished, 0 and 1 are the returned false and true, and 2 is an exception.
        std::atomic<int> played{-1};
        // `run` is a structured binding, so it is copied into the lambda by name; C++17 does not
        // let a lambda capture such a binding directly.
        std::thread playback([&, run = run] {
            // An exception that left the thread's function would end the whole test program, so it
            // is turned into a failed check here.
            try {
                played = run() ? 1 : 0;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                played = 2;
            }
        });
        const bool ended = bus.wait_for("ended", 1, std::chrono::seconds(3));
        // If the playback did not end by itself, this stop lets the join return and the test can
        // report the failure.
        handler.set_playing(false);
        playback.join();
        // Takes back the stop before the next round, which uses the same handler.
        handler.set_playing(true);
        EXPECT_TRUE(ended) << name;
        EXPECT_EQ(played.load(), 0) << name;
        EXPECT_EQ(bus.count("playing"), 0) << name;
        // The refusal must be logged once. A loop that kept going with empty blocks would repeat
        // itself or log nothing.
        EXPECT_EQ(records_at(log, QStringLiteral("ERROR")).filter(QStringLiteral("每块采样点数为 0")).size(), 1)
            << name;
    }
}

TEST_F(WavHandlerTest, AModelWithoutTimingPlaysAtTheRequestedRate)
{
    root.sim().Plug(-1, kVid, 0x0082, "Quorlix Zarnel", "ZR0000000001", 1);  // model 2
    EquipmentWavHandler handler(0);
    BusRecorder bus;
    std::atomic<bool> played{false};
    std::thread playback([&] { played = handler.send_sine_wave_to_equipment(48000, 1000, 1.0); });
    EXPECT_TRUE(bus.wait_for("playing", 3));
    handler.set_playing(false);
    playback.join();
    EXPECT_TRUE(played.load());
    // Without a timing from the unit there is no other rate to report, so the requested one is
    // also logged as the actual one.
    EXPECT_TRUE(log.contains(QStringLiteral("请求采样率: 48000Hz, 实际采样率: 48000.0Hz")));
}
#endif

}  // namespace
}  // namespace tessara::test
