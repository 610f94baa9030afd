// WAV playback and capture on the simulated unit: files built byte by byte,
// the samples the unit received, the files capture wrote (read back by
// libsndfile as well), the standard-output lines of the stops and the log
// lines of the jobs.

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "checkout_paths.h"
#include "support/path_kinds.h"
#include "support/sim_library.h"
#include "wav_builder.h"

namespace calderix::test {
namespace {

using tessara::test::chunk;
using tessara::test::fmt_body;
using tessara::test::Format;
using tessara::test::le16;
using tessara::test::riff;

constexpr double kAoCoefficient = 493259756.303272;  // model 3's defaults
constexpr double kAiCoefficient = -2248.02;
constexpr double kModel11AiCoefficient = 8219.03;

// Samples of `bits` little-endian, as a file holds them.
QByteArray Samples(int bits, const std::vector<int32_t>& values)
{
    QByteArray data;
    for (const int32_t v : values) {
        for (int b = 0; b < bits / 8; ++b) data += static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
    }
    return data;
}

// A 48 kHz file: `formatSize` 16 or 18, an optional chunk before "data", and
// a data size other than the true one when `declared` is given.
std::string Wav(int channels, int bits, const std::vector<int32_t>& values, int formatSize = 16,
                const QByteArray& extraChunk = {}, std::optional<uint32_t> declared = std::nullopt)
{
    Format f{.channels = static_cast<uint16_t>(channels), .sample_rate = 48000, .bits = static_cast<uint16_t>(bits)};
    if (formatSize == 18) f.extension = le16(0);
    return riff(chunk("fmt ", fmt_body(f)) + extraChunk + chunk("data", Samples(bits, values), declared)).toStdString();
}

int16_t S16(const std::string& file, std::size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
}
uint32_t U32(const std::string& file, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + static_cast<std::size_t>(i)]);
    return v;
}

// The texts of Calderix.log without their stamps.
std::vector<std::string> FileLogTexts(const std::string& path)
{
    std::vector<std::string> texts;
    for (std::string line : SplitAtLf(ReadFile(path))) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t stamp = line.find("] ");
        texts.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    return texts;
}

// The number that follows `key` in a line of `texts` that holds it; -1 when none does.
double NumberAfter(const std::vector<std::string>& texts, const std::string& key)
{
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        const std::size_t at = it->find(key);
        if (at != std::string::npos) return std::stod(it->substr(at + key.size()));
    }
    return -1;
}

// A stop's standard-output lines while its thread ran: the first with the
// state 259, a delay line per check (259 until the last, which carries the
// job's result 0) and the final line with the result.
bool StopLines(const std::string& out, const std::string& first, const std::string& delay, const std::string& last)
{
    const std::vector<std::string> lines = SplitAtLf(out);
    if (lines.size() < 3 || out.back() != '\n' || lines.front() != first + "[259]" || lines.back() != last + "[0]") {
        return false;
    }
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string code = i + 2 == lines.size() ? "0" : "259";
        const std::string& line = lines[i];
        const std::string tail = "] exit code[" + code + "]";
        if (line.rfind(delay + "[", 0) != 0 || line.size() <= delay.size() + 1 + tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
            return false;
        }
        const std::string ms = line.substr(delay.size() + 1, line.size() - delay.size() - 1 - tail.size());
        if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class WavJobsTest : public SimLibraryTest {
protected:
    // Blocks of a twentieth of a second keep the cases short.
    void SetUp() override
    {
        Config("PlayFrameSize=0.05\r\nAcqFrameSize=0.05\r\n");
        Load();
    }
    // Tool_Cfg.ini's Calderix section; the jobs read it at each start.
    void Config(const std::string& keys)
    {
        WriteFile(lib.home() + "/Documents/Dvk_Config/Tool_Cfg.ini", "[Calderix]\r\n" + keys);
    }

    // A model-3 unit (2 outputs, 2 inputs) scaled so that volts are volts.
    int Unit()
    {
        const int unit = sim.Plug(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "WAV000000001", 1);
        for (int k = 0; k < 2; ++k) {
            sim.SetOutputScale(unit, k, kAoCoefficient);
            sim.SetInputScale(unit, k, kAiCoefficient * 1000);
        }
        return unit;
    }
    std::string Write(const std::string& file, const char* name = "play.wav")
    {
        const std::string path = dir.path() + "/" + name;
        WriteFile(path, file);
        return path;
    }
    int Play(const std::string& file, int channel, double level = 1.0)
    {
        return CX_FN(lib, Dvk_Play_Wav)(0, Write(file).c_str(), 48000.0, channel, level);
    }
    int Capture(double rate, double seconds, int selector, const std::string& path, double scale = 1.0)
    {
        return CX_FN(lib, DvkStartAcquisition)(0, rate, seconds, selector, path.c_str(), scale);
    }
    // The samples per block the timing gives for `requested` at 48 kHz.
    int BlockOf(int direction, int requested)
    {
        EXPECT_EQ(direction == 1 ? CX_FN(lib, Create_AO_Channel)(0) : CX_FN(lib, Create_AI_Channel)(0), 0);
        const Timing t = DaqTiming(0, direction, 48000.0, requested);
        EXPECT_EQ(t.rc, 0);
        if (direction == 1) {
            CX_FN(lib, StopAO)(0);
        } else {
            CX_FN(lib, StopAI)(0);
        }
        return t.samples;
    }
    std::vector<std::string> FileLog() const { return FileLogTexts(lib.fileLogPath()); }
};

TEST_F(WavJobsTest, TheReaderAcceptsItsSubsetOnly)
{
    const int unit = Unit();
    const std::vector<int32_t> tone(64, 1000);
    EXPECT_EQ(Play(Wav(1, 16, tone, 16, chunk("LIST", "abcd")), 0), -2903);
    EXPECT_EQ(Play(Wav(0, 16, tone), 0), -2903);
    EXPECT_EQ(Play(Wav(1, 8, tone), 0), -2903);
    EXPECT_EQ(Play("RIFF", 0), -2903);
    const std::string missing = dir.path() + "/none.wav";
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(0, missing.c_str(), 48000.0, 0, 1.0), -2903);
    EXPECT_EQ(Play(Wav(1, 16, tone, 16, chunk("fact", QByteArray("\100\0\0\0", 4))), 0), 0);
    EXPECT_EQ(Play(Wav(1, 16, tone, 18), 0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(300, missing.c_str(), 48000.0, 0, 1.0), -2958);
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(-1, missing.c_str(), 48000.0, 0, 1.0), -2958);

    // Truncated headers: within the format chunk, before the next chunk's
    // id, and before the data size.
    const std::string whole = Wav(1, 16, tone);
    for (const std::size_t cut : {30u, 36u, 40u, 42u}) EXPECT_EQ(Play(whole.substr(0, cut), 0), -2903) << cut;

    // A data size beyond the file, and a file cut inside a sample: what the
    // file has plays, and nothing more.
    std::vector<int32_t> ramp;
    for (int i = 0; i < 480; ++i) ramp.push_back(i * 50);
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(1, 16, ramp, 16, {}, 48000 * 2), 0), 0);
    std::vector<double> out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), 480u);
    EXPECT_NEAR(out[479], 479 * 50 / 32767.0, 2 / kAoCoefficient);
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(1, 16, ramp).substr(0, 44 + 2 * 300 + 1), 0), 0);
    out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), 300u);
    EXPECT_NEAR(out[299], 299 * 50 / 32767.0, 2 / kAoCoefficient);
}

TEST_F(WavJobsTest, ATrailingPartialFrameIsNoBlockAndTheFilePlaysWhole)
{
    // Blocks of half a second: 24000 samples, one block, and a stray byte
    // after them.
    Config("PlayFrameSize=0.5\r\n");
    const int unit = Unit();
    std::vector<int32_t> ramp;
    for (int i = 0; i < 24000; ++i) ramp.push_back(i % 20000 - 10000);
    std::string file = Wav(1, 16, ramp);
    file += '\x7F';
    file[4] = static_cast<char>(static_cast<uint8_t>(file[4]) + 1);    // RIFF size
    file[40] = static_cast<char>(static_cast<uint8_t>(file[40]) + 1);  // data size: 48001
    ASSERT_EQ(Play(file, 0), 0);
    const std::vector<double> out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), ramp.size());
    for (std::size_t i = 0; i < out.size(); i += 97) ASSERT_NEAR(out[i], ramp[i] / 32767.0, 2 / kAoCoefficient) << i;
    EXPECT_NEAR(out.back(), ramp.back() / 32767.0, 2 / kAoCoefficient);

    // A full-scale unit that nobody opened before: its 24-bit output.
    const int digital = sim.Plug(0, 0x04B4, 0x100A, "Quorlix Zavrin", "WAV000000017", 1);
    sim.SetStreamFormat(digital, 16, 8);  // two lanes of eight
    for (int k = 0; k < 16; ++k) sim.SetOutputScale(digital, k, 1.0);
    ASSERT_EQ(Play(Wav(1, 16, std::vector<int32_t>(480, 16384)), 0), 0);
    const std::vector<double> words = sim.Recording(digital, 0);
    ASSERT_EQ(words.size(), 480u);
    EXPECT_EQ(words[0], std::trunc(16384 / 32767.0 * 8388607));
}

TEST_F(WavJobsTest, MonoAndStereoFilesOnTheRightOutputs)
{
    const int unit = Unit();
    std::vector<int32_t> mono;
    for (int i = 0; i < 4800; ++i) mono.push_back(i % 2 == 0 ? 16384 : -32768);
    ASSERT_EQ(Play(Wav(1, 16, mono), 1, 0.5), 0);
    std::vector<double> out0 = sim.Recording(unit, 0), out1 = sim.Recording(unit, 1);
    ASSERT_EQ(out1.size(), 4800u);
    EXPECT_NEAR(out1[0], 16384 / 32767.0 * 0.5, 2 / kAoCoefficient);
    EXPECT_NEAR(out1[1], -32768 / 32767.0 * 0.5, 2 / kAoCoefficient);  // no clipping
    EXPECT_EQ(out0[10], 0.0);

    // Stereo: channel 1 leaves no room for the second channel.
    std::vector<int32_t> stereo;
    for (int i = 0; i < 480; ++i) {
        stereo.push_back(8000);
        stereo.push_back(-8000);
    }
    EXPECT_EQ(Play(Wav(2, 16, stereo), 1), -2903);
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(2, 16, stereo), 0), 0);
    out0 = sim.Recording(unit, 0);
    out1 = sim.Recording(unit, 1);
    ASSERT_EQ(out0.size(), 480u);
    EXPECT_NEAR(out0[0], 8000 / 32767.0, 2 / kAoCoefficient);
    EXPECT_NEAR(out1[0], -8000 / 32767.0, 2 / kAoCoefficient);
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(2, 16, stereo), -1), 0);  // the second channel on output 0
    out0 = sim.Recording(unit, 0);
    out1 = sim.Recording(unit, 1);
    ASSERT_FALSE(out0.empty());
    EXPECT_NEAR(out0[0], -8000 / 32767.0, 2 / kAoCoefficient);
    EXPECT_EQ(out1[0], 0.0);

    // 24- and 32-bit samples.
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(1, 24, std::vector<int32_t>(480, -4194304)), 0), 0);
    EXPECT_NEAR(sim.Recording(unit, 0)[0], -4194304 / 8388607.0, 2 / kAoCoefficient);
    sim.ClearRecording(unit);
    ASSERT_EQ(Play(Wav(1, 32, std::vector<int32_t>(480, 1073741824)), 0), 0);
    EXPECT_NEAR(sim.Recording(unit, 0)[0], 1073741824 / 2147483647.0, 2 / kAoCoefficient);
}

TEST_F(WavJobsTest, TheKeptPlayResult)
{
    Unit();
    const std::string missing = dir.path() + "/none.wav";
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);  // 0 after load
    // A refused channel comes after the device was taken: kept.
    EXPECT_EQ(Play(Wav(2, 16, std::vector<int32_t>(96, 1)), 1), -2903);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), -2903);
    EXPECT_EQ(Play(Wav(1, 16, std::vector<int32_t>(96, 1)), 0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);
    // A file that cannot be read fails before: the kept result stays.
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(0, missing.c_str(), 48000.0, 0, 1.0), -2903);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);
    // The play thread keeps every result.
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Play_Wav)(0, missing.c_str(), 48000.0, 0, 1.0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), -2903);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), -2903);  // collected: no thread now
}

TEST_F(WavJobsTest, BlockSizesThatDoNotFitAnIntAreRefusedBeforeTheDeviceIsTouched)
{
    const int unit = Unit();
    const std::string file = Write(Wav(1, 16, std::vector<int32_t>(96, 1)));
    Config("PlayFrameSize=1e300\r\nAcqFrameSize=1e300\r\n");
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(0, file.c_str(), 48000.0, 0, 1.0), -2932);
    EXPECT_EQ(Capture(48000.0, 1.0, -1, dir.path() + "/x.wav"), -2932);
    EXPECT_EQ(sim.OpenCount(unit), 0);
    Config("PlayFrameSize=0.05\r\nAcqFrameSize=0.05\r\n");
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(0, file.c_str(), NAN, 0, 1.0), -2932);
    EXPECT_EQ(Capture(NAN, 1.0, -1, dir.path() + "/x.wav"), -2932);
    EXPECT_EQ(sim.OpenCount(unit), 0);
}

TEST_F(WavJobsTest, CaptureWritesA16BitFile)
{
    const int unit = Unit();
    sim.SetInputSource(unit, 0, CXSIM_SOURCE_CONSTANT, 0.5, 0);
    sim.SetInputSource(unit, 1, CXSIM_SOURCE_CONSTANT, 1.5, 0);
    const std::string path = dir.path() + "/record.wav";
    ASSERT_EQ(Capture(48000.0, 1.0, -1, path), 0);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 46u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(file, 4), file.size() - 46 + 38);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(file, 16), 18u);
    EXPECT_EQ(S16(file, 20), 1);  // PCM
    EXPECT_EQ(S16(file, 22), 2);  // channels
    EXPECT_EQ(U32(file, 24), 48000u);
    EXPECT_EQ(U32(file, 28), 48000u * 4);
    EXPECT_EQ(S16(file, 32), 4);   // block align
    EXPECT_EQ(S16(file, 34), 16);  // bits
    EXPECT_EQ(file.substr(36, 6), std::string("\0\0data", 6));
    EXPECT_EQ(U32(file, 42), file.size() - 46);
    EXPECT_EQ(S16(file, 46), 16383);  // 0.5 x 32767
    EXPECT_EQ(S16(file, 48), 32767);  // 1.5 saturates
    // Whole blocks of what the timing gives for a twentieth of a second, as
    // many as fit in 1 s.
    const int s = BlockOf(0, 2400);
    const int reads = static_cast<int>(1.0 / (s / 48000.0));
    EXPECT_EQ(file.size(), 46u + static_cast<std::size_t>(reads) * s * 2 * 2);
    const std::vector<std::string> log = FileLog();
    EXPECT_EQ(NumberAfter(log, "dbActualSamplePerChannel = "), s);
    EXPECT_EQ(NumberAfter(log, "nAcqLoop = "), reads);
    EXPECT_EQ(NumberAfter(log, "nAcqTimes = "), reads);
    EXPECT_EQ(NumberAfter(log, "sg_Stop_WriteWav = "), 0);

    // A duration shorter than a block: no file.
    const std::string none = dir.path() + "/none.wav";
    EXPECT_EQ(Capture(48000.0, 0.01, -1, none), 0);
    EXPECT_FALSE(Exists(none));
    // A selector that names no input.
    EXPECT_EQ(Capture(48000.0, 1.0, 2, none), -2932);
    EXPECT_EQ(Capture(48000.0, 1.0, -2, none), -2932);
    // A recording whose sizes would not fit the header, refused before
    // the input starts; the next capture runs.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Capture(48000.0, 1e6, -1, none), -2904);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(Exists(none));
    // The default path under the Documents folder.
    ASSERT_EQ(Capture(48000.0, 0.1, 0, ""), 0);
    EXPECT_TRUE(Exists(lib.home() + "/Documents/Wav/Record.wav"));
    // A file that cannot be created.
    EXPECT_EQ(Capture(48000.0, 0.1, 0, "/nonexistent/x.wav"), -2904);
}

TEST_F(WavJobsTest, FourInputsMakeAFourChannelFileThatLibsndfileReads)
{
    // Model 11, board version 0: four inputs.
    const int unit = sim.Plug(-1, 0x04B4, 0x1006, "Quorlix Zirel", "WAV000000011", 0);
    sim.SetStreamFormat(unit, 4, 4);
    const double volts[4] = {0.1, -0.2, 0.3, -0.45};
    for (int k = 0; k < 4; ++k) {
        sim.SetInputScale(unit, k, kModel11AiCoefficient * 1000);
        sim.SetInputSource(unit, k, CXSIM_SOURCE_CONSTANT, volts[k], 0);
    }
    const std::string path = dir.path() + "/four.wav";
    ASSERT_EQ(Capture(48000.0, 0.3, -1, path), 0);
    ASSERT_EQ(CX_FN(lib, AI_Channels)(0), 4);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 46u);
    EXPECT_EQ(S16(file, 22), 4);
    EXPECT_EQ(S16(file, 32), 8);  // block align
    EXPECT_EQ(U32(file, 28), 48000u * 8);

    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const int reads = static_cast<int>(NumberAfter(FileLog(), "nAcqLoop = "));
    const int s = static_cast<int>(NumberAfter(FileLog(), "dbActualSamplePerChannel = "));
    ASSERT_GT(reads, 0);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(reads) * s);
    std::vector<short> frames(static_cast<std::size_t>(info.frames) * 4);
    EXPECT_EQ(sf_readf_short(sf, frames.data(), info.frames), info.frames);
    sf_close(sf);
    for (sf_count_t f = 0; f < info.frames; f += 997) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(frames[static_cast<std::size_t>(f * 4 + k)], static_cast<short>(std::trunc(volts[k] * 32767)))
                << "frame " << f << " channel " << k;
        }
    }
}

TEST_F(WavJobsTest, ASingleInputDeviceAndADefaultFolderThatCannotBeMade)
{
    // Model 23: one input; selector 0 writes it and a silent second channel.
    const int unit = sim.Plug(-1, 0x04B4, 0x100F, "Quorlix Zandor", "WAV000000023", 1);
    sim.SetStreamFormat(unit, 2, 1);
    sim.SetInputScale(unit, 0, kModel11AiCoefficient * 1000);
    sim.SetInputSource(unit, 0, CXSIM_SOURCE_CONSTANT, 0.25, 0);
    const std::string path = dir.path() + "/single.wav";
    ASSERT_EQ(Capture(48000.0, 0.1, 0, path), 0);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 50u);
    EXPECT_EQ(S16(file, 22), 2);     // two channels
    EXPECT_EQ(S16(file, 46), 8191);  // 0.25 x 32767
    EXPECT_EQ(S16(file, 48), 0);
    EXPECT_EQ(Capture(48000.0, 0.1, 1, path), -2932);

    // A file where the Wav folder would go.
    WriteFile(lib.home() + "/Documents/Wav", "not a folder");
    EXPECT_EQ(Capture(48000.0, 0.1, 0, ""), -998);
}

TEST_F(WavJobsTest, TheHeaderCarriesTheRequestedRateOnADeviceThatRunsAtAnother)
{
    // Model 1 runs at one of six fixed rates: 44100 is not one of them.
    sim.Plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "WAV000000101", 1);
    const std::string path = dir.path() + "/model1.wav";
    ASSERT_EQ(Capture(44100.0, 0.3, -1, path), 0);
    const std::vector<std::string> log = FileLog();
    const double actual = NumberAfter(log, "dbActualSampleRate = ");
    EXPECT_GT(actual, 0);
    EXPECT_NE(actual, 44100.0);
    EXPECT_EQ(NumberAfter(log, "Sample_Rate = "), 44100.0);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 46u);
    EXPECT_EQ(U32(file, 24), 44100u);
    EXPECT_EQ(U32(file, 28), 44100u * 4);
    // The reads: the duration over blocks of the actual samples at the rate asked for.
    const int s = static_cast<int>(NumberAfter(log, "dbActualSamplePerChannel = "));
    EXPECT_EQ(NumberAfter(log, "nAcqTimes = "), std::trunc(0.3 / (s / 44100.0)));

    // A rate the header cannot hold, though the device runs at one of its
    // own and the file would be small, is refused before the input starts.
    Config("AcqFrameSize=1e-7\r\n");
    const std::string big = dir.path() + "/big-rate.wav";
    EXPECT_EQ(Capture(5e9, 1e-6, -1, big), -2904);
    EXPECT_FALSE(Exists(big));
}

TEST_F(WavJobsTest, AStoppedCaptureKeepsTheWholeBlocksItRead)
{
    const int unit = Unit();
    // Ramps of a quarter of a 16-bit step per frame.
    const double step = 0.25 / 32767;
    sim.SetInputSource(unit, 0, CXSIM_SOURCE_RAMP, 0.1, step);
    sim.SetInputSource(unit, 1, CXSIM_SOURCE_RAMP, -0.1, step);
    const int s = BlockOf(0, 2400);
    const long long before = sim.InputFramesDelivered(unit);
    const std::string path = dir.path() + "/stopped.wav";
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 10.0, -1, path.c_str(), 1.0), 0);
    ASSERT_TRUE(WaitFor([&] { return sim.InputFramesDelivered(unit) - before >= 3LL * s; }));
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Acquisition)(), 0);

    const std::vector<std::string> log = FileLog();
    const int reads = static_cast<int>(NumberAfter(log, "nAcqLoop = "));
    EXPECT_EQ(NumberAfter(log, "nAcqTimes = "), std::trunc(10.0 / (s / 48000.0)));
    EXPECT_EQ(NumberAfter(log, "Stop sg_Stop_WriteWav = "), 1);
    EXPECT_EQ(NumberAfter(log, "sg_Stop_WriteWav = "), 1);
    ASSERT_GE(reads, 1);
    ASSERT_LT(reads, 100);
    const std::string file = ReadFile(path);
    const std::size_t frames = static_cast<std::size_t>(reads) * s;
    ASSERT_EQ(file.size(), 46 + frames * 4);
    EXPECT_EQ(U32(file, 42), frames * 4);
    // Every frame read, in order, with no gap and no silent tail.
    const double first[2] = {static_cast<double>(S16(file, 46)), static_cast<double>(S16(file, 48))};
    EXPECT_NEAR(first[0] - first[1], 0.2 * 32767, 2);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int k = 0; k < 2; ++k) {
            const double got = S16(file, 46 + f * 4 + static_cast<std::size_t>(k) * 2);
            ASSERT_NEAR(got - first[k], f * 0.25, 1.5) << "frame " << f << " channel " << k;
        }
    }
}

TEST_F(WavJobsTest, ACaptureStoppedBeforeItsFirstReadMakesNoFile)
{
    const int unit = Unit();
    // The set-up takes a while: the first register request fails after
    // 150 ms and is repeated.  The stop, which sets its flag every 50 ms
    // until the thread ends, comes meanwhile.
    ASSERT_EQ(sim.AddFault(unit, 0xF5, CXSIM_TIMEOUT, 0, 1, 150), 0);
    const long long before = sim.InputFramesDelivered(unit);
    const std::string path = dir.path() + "/early.wav";
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 10.0, -1, path.c_str(), 1.0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Acquisition)(), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_LT(sim.InputFramesDelivered(unit) - before, 48000);
    const std::vector<std::string> log = FileLog();
    EXPECT_EQ(NumberAfter(log, "sg_Stop_WriteWav = "), 1);
    EXPECT_EQ(NumberAfter(log, "nAcqLoop = "), -1);  // no file written
}

TEST_F(WavJobsTest, PlaybackComesInBlocksOfPlayFrameSizeAndAStopPlaysOutWhatWasQueued)
{
    const int unit = Unit();
    std::vector<int32_t> ramp;
    for (int i = 0; i < 48000 * 10; ++i) ramp.push_back(i % 30000);
    const std::string path = Write(Wav(1, 16, ramp));
    const int s = BlockOf(1, 2400);
    ASSERT_GT(s, 0);
    sim.ClearRecording(unit);
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0), 0);
    ASSERT_TRUE(WaitFor([&] { return sim.RecordingLength(unit) > 0; }));
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);
    // Whole blocks, every one of them played out before the output stopped.
    const long long played = sim.RecordingLength(unit);
    EXPECT_GT(played, 0);
    EXPECT_LT(played, static_cast<long long>(ramp.size()));
    EXPECT_EQ(played % s, 0) << played << " frames, blocks of " << s;
    const std::vector<double> out = sim.Recording(unit, 0);
    for (std::size_t i = 0; i < out.size(); i += 101) {
        ASSERT_NEAR(out[i], ramp[i] / 32767.0, 2 / kAoCoefficient) << i;
    }
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back(), ramp[out.size() - 1] / 32767.0, 2 / kAoCoefficient);
}

TEST_F(WavJobsTest, EveryFrameOfAFileReachesTheUnitInOrderBeforeTheOutputStops)
{
    // Six blocks of 1.75 s, the ring of the unit: more than ten seconds are
    // queued when the last block has been written.  The file ends with a
    // tenth of a second of a marker tone; the unit's inputs record its
    // outputs.
    Config("PlayFrameSize=1.75\r\n");
    const int unit = Unit();
    for (int k = 0; k < 2; ++k) sim.SetInputSource(unit, k, CXSIM_SOURCE_LOOPBACK, k, 0);
    const int s = BlockOf(1, 84000);
    const int total = 6 * s, marker = 4800;
    std::vector<int32_t> samples;
    for (int i = 0; i < total; ++i) {
        const bool tail = i >= total - marker;
        samples.push_back(static_cast<int32_t>(
            std::lround((tail ? 0.8 : 0.2) * 32767 * std::sin(2 * M_PI * (tail ? 3000.0 : 200.0) * i / 48000))));
    }
    const std::string path = Write(Wav(1, 16, samples));

    // The recording through the inputs, until the playback has returned.
    std::atomic<bool> played{false};
    std::vector<double> recorded;
    std::thread recorder([&] {
        if (CX_FN(lib, Create_AI_Channel)(0) != 0 || DaqTiming(0, 0, 48000.0, 4800).rc != 0 ||
            CX_FN(lib, StartAI)(0) != 0) {
            ADD_FAILURE() << "input set-up";
            return;
        }
        std::vector<double> a(4800), b(4800);
        double* rows[2] = {a.data(), b.data()};
        for (int extra = 0; extra < 3;) {
            if (CX_FN(lib, ReadDoubleData)(0, 4800, 0, rows, 5.0) != 0) break;
            recorded.insert(recorded.end(), a.begin(), a.end());
            if (played) ++extra;
        }
        CX_FN(lib, StopAI)(0);
    });
    sim.ClearRecording(unit);
    const int rc = CX_FN(lib, Dvk_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0);
    played = true;
    recorder.join();
    EXPECT_EQ(rc, 0);

    // What the unit received: every frame of the file, in order.
    const std::vector<double> out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), samples.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], samples[i] / 32767.0, 2 / kAoCoefficient) << "frame " << i;
    }
    // And what came back: the marker tone, whole.
    int loud = 0;
    for (const double x : recorded) loud += std::fabs(x) > 0.5 ? 1 : 0;
    EXPECT_GT(loud, marker / 3) << "samples of the marker tone recorded";
}

TEST_F(WavJobsTest, TheStopsPrintTheThreadsStateCodes)
{
    const int unit = Unit();
    const std::string path = Write(Wav(1, 16, std::vector<int32_t>(48000 * 10, 1000)), "long.wav");
    const std::string record = dir.path() + "/threaded.wav";

    ::testing::internal::CaptureStdout();
    const int started = CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0);
    const int again = CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0);
    const bool playing = WaitFor([&] { return sim.RecordingLength(unit) > 0; });
    const int stopped = CX_FN(lib, Dvk_Stop_Play_Wav)();
    const std::string played = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(again, -2951);
    EXPECT_TRUE(playing);
    EXPECT_EQ(stopped, 0);
    // The playback's line (full-width commas in GBK), then the stop's.
    const std::string info = "nRdDataLength=960000" + Utf8ToGbk("，") + "nChannels=1" + Utf8ToGbk("，") +
                             "nBitPerSample=16, AO_Channels = 2\n";
    ASSERT_EQ(played.substr(0, info.size()), info);
    EXPECT_TRUE(StopLines(played.substr(info.size()), "Stop wav play thread exit code", "PlayWav Delay time ms",
                          "2 Stop wav play thread exit code"))
        << played;

    ::testing::internal::CaptureStdout();
    const long long before = sim.InputFramesDelivered(unit);
    const int acqStarted = CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 10.0, -1, record.c_str(), 1.0);
    const int acqAgain = CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 10.0, -1, record.c_str(), 1.0);
    const bool reading = WaitFor([&] { return sim.InputFramesDelivered(unit) > before; });
    const int acqStopped = CX_FN(lib, Dvk_Stop_Acquisition)();
    const std::string acquired = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(acqStarted, 0);
    EXPECT_EQ(acqAgain, -2950);
    EXPECT_TRUE(reading);
    EXPECT_EQ(acqStopped, 0);
    EXPECT_TRUE(
        StopLines(acquired, "Stop wav acq thread exit code", "Delay time ms", "2 Stop wav acq thread exit code"))
        << acquired;

    // With no thread: nothing printed, the kept result.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Acquisition)(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(WavJobsTest, UnloadStopsTheJobThreadsAndWaitsForThem)
{
    const int unit = Unit();
    const std::string path = Write(Wav(1, 16, std::vector<int32_t>(48000 * 10, 1000)), "long.wav");
    const std::string record = dir.path() + "/unload.wav";
    const long long before = sim.InputFramesDelivered(unit);
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0), 0);
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 10.0, 0, record.c_str(), 1.0), 0);
    ASSERT_TRUE(WaitFor([&] { return sim.RecordingLength(unit) > 0 && sim.InputFramesDelivered(unit) > before; }));
    ::testing::internal::CaptureStdout();
    lib.Unload();  // checks that the library is gone
    ::testing::internal::GetCapturedStdout();
    // The capture was told to stop and wrote the whole blocks it had read.
    ASSERT_TRUE(Exists(record));
    const long long size = FileSize(record);
    EXPECT_GT(size, 46);
    EXPECT_LT(size, 46 + 48000LL * 10 * 4);
}

// Runs `call` on a thread of its own: its result, or a failure when it has
// not returned within a few seconds, after which `release` lets it go on.
template <typename Call, typename Release>
int Bounded(Call call, Release release, const char* what)
{
    std::future<int> result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": blocked";
        release();
    }
    return result.get();
}

TEST_F(WavJobsTest, TheJobsOpenTheirPathsWithoutBlocking)
{
    Unit();
    const std::string wav = Wav(1, 16, std::vector<int32_t>(480, 1000));
    for (const PathKind kind : EveryPathKind()) {
        const bool regular = kind == PathKind::Regular || kind == PathKind::LongName;
        const std::string stem = std::to_string(static_cast<int>(kind));
        const std::string in = MakePath(dir.path(), stem + "-in.wav", kind, wav);
        int fifo = -1;
        const int played = Bounded([&] { return CX_FN(lib, Dvk_Play_Wav)(0, in.c_str(), 48000.0, 0, 1.0); },
                                   [&] { fifo = ReleaseFifo(in); }, NameOf(kind));
        EXPECT_EQ(played, regular ? 0 : -2903) << NameOf(kind);

        const std::string out = MakePath(dir.path(), stem + "-out.wav", kind, "", false);
        const int captured =
            Bounded([&] { return Capture(48000.0, 0.1, -1, out); }, [&] { fifo = ReleaseFifo(out); }, NameOf(kind));
        if (fifo >= 0) ::close(fifo);
        EXPECT_EQ(captured, regular ? 0 : -2904) << NameOf(kind);
        if (regular) {
            EXPECT_EQ(ReadFile(out).substr(0, 4), "RIFF") << NameOf(kind);
        }
        if (kind == PathKind::DanglingLink) {
            EXPECT_FALSE(Exists(dir.path() + "/nothing-" + stem + "-out.wav"));
        }
    }
}

class WavJobsLoggingTest : public WavJobsTest {
protected:
    void SetUp() override
    {
        Config("LogStatus=ON\r\nPlayFrameSize=0.05\r\nAcqFrameSize=0.05\r\n");
        Load();
    }
    bool Logged(const std::string& text) const { return channelLog().find(text) != std::string::npos; }
};

TEST_F(WavJobsLoggingTest, PlaybackLogsItsBlocksAndTheSamplesItConverts)
{
    const int unit = Unit();
    const int s = BlockOf(1, 2400);
    ASSERT_GT(s, 0);
    std::vector<int32_t> tone(static_cast<std::size_t>(2 * s + 1), 1000);
    tone[0] = -2000;
    ASSERT_EQ(Play(Wav(1, 16, tone), 0), 0);
    EXPECT_EQ(sim.RecordingLength(unit), 2 * s + 1);
    EXPECT_TRUE(Logged("Fun:Dvk_Play_Wav  : nAOTimes[3]"));
    EXPECT_TRUE(Logged("Fun:Dvk_Play_Wav  : nRdDataLength[" + std::to_string(tone.size() * 2) +
                       "] nChannels[1] nBitPerSample[16] AO_Channels[2]"));
    EXPECT_TRUE(Logged("Fun:ByteArrayToInt16  : BYTE TO INT16 -2000"));
    EXPECT_TRUE(Logged("Fun:ByteArrayToInt16  : BYTE TO INT16 1000"));

    // Blocks of a tenth of a second: the same file in two.
    Config("LogStatus=ON\r\nPlayFrameSize=0.1\r\n");
    const int s2 = BlockOf(1, 4800);
    const int blocks = static_cast<int>(std::ceil(static_cast<double>(tone.size()) / s2));
    ASSERT_LT(blocks, 3) << s2;
    ASSERT_EQ(Play(Wav(1, 16, tone), 0), 0);
    EXPECT_TRUE(Logged("Fun:Dvk_Play_Wav  : nAOTimes[" + std::to_string(blocks) + "]")) << s << " " << s2;

    // 24-bit samples: only those that are not negative are logged.
    ASSERT_EQ(Play(Wav(1, 24, {-77, 4242}), 0), 0);
    EXPECT_TRUE(Logged("Fun:ByteArrayToInt24  : BYTE TO INT24 4242"));
    EXPECT_FALSE(Logged("BYTE TO INT24 -77"));
}

TEST(WavJobsShortWrite, AFileThatCannotBeWrittenWholeIsAFailure)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* lib = new LoadedLibrary(CALDERIX_SIM_LIBRARY_PATH, dir);
        lib->Load();
        const SimApi sim = SimApi::From(*lib);
        sim.Plug(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "FSIZ00000003", 1);
        // Files of this process end after 1000 bytes: the header goes in,
        // the samples do not.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
        // One read of the default half-second block.
        const std::string path = dir.path() + "/short.wav";
        const int rc = CX_FN(*lib, DvkStartAcquisition)(0, 48000.0, 0.6, -1, path.c_str(), 1.0);
        if (rc != -2904) std::fprintf(stderr, "capture gave %d\n", rc);
        ::_exit(rc == -2904 ? 0 : 10);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WavJobsExit, AHostThatReturnsDuringAThreadedCaptureExitsCleanly)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Still loaded when the host returns, as a host that never unloads it.
        static LoadedLibrary* lib = new LoadedLibrary(CALDERIX_SIM_LIBRARY_PATH, dir);
        lib->Load();
        const SimApi sim = SimApi::From(*lib);
        const int unit = sim.Plug(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "EXIT00000002", 1);
        const std::string path = dir.path() + "/exit.wav";
        if (CX_FN(*lib, Dvk_Start_Acquisition)(0, 48000.0, 5.0, -1, path.c_str(), 1.0) != 0) ::_exit(3);
        if (!WaitFor([&] { return sim.InputFramesDelivered(unit) > 0; })) ::_exit(4);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace calderix::test
