// WAV playback and capture on the simulated unit: files built byte by byte,
// the samples the unit received, and the files capture wrote.

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

constexpr double kAoCoefficient = 493259756.303272;  // model 3's defaults
constexpr double kAiCoefficient = -2248.02;

void Put16(std::string& s, int v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A WAV file: `formatSize` 16 or 18, an optional chunk before "data".
std::string Wav(int channels, int bits, const std::vector<int32_t>& samples, int formatSize = 16,
                const std::string& extraChunk = "")
{
    std::string data;
    for (const int32_t v : samples) {
        for (int b = 0; b < bits / 8; ++b) data += static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
    }
    std::string s = "RIFF";
    Put32(s, 0);  // not tested by the reader
    s += "WAVEfmt ";
    Put32(s, static_cast<uint32_t>(formatSize));
    Put16(s, 1);
    Put16(s, channels);
    Put32(s, 48000);
    Put32(s, static_cast<uint32_t>(48000 * channels * bits / 8));
    Put16(s, channels * bits / 8);
    Put16(s, bits);
    if (formatSize == 18) Put16(s, 0);
    s += extraChunk;
    s += "data";
    Put32(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

class WavJobsTest : public SimLibraryTest {
protected:
    // Blocks of a twentieth of a second keep the cases short.
    void SetUp() override
    {
        WriteFile(lib.home() + "/Documents/Dvk_Config/Tool_Cfg.ini",
                  "[Calderix]\r\nPlayFrameSize=0.05\r\nAcqFrameSize=0.05\r\n");
        Load();
    }

    int Unit()
    {
        const int unit = sim.Plug(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "WAV000000001", 1);
        for (int k = 0; k < 2; ++k) {
            sim.SetOutputScale(unit, k, kAoCoefficient);
            sim.SetInputScale(unit, k, kAiCoefficient * 1000);
        }
        return unit;
    }
    int Play(const std::string& file, int channel, double level = 1.0)
    {
        const std::string path = dir.path() + "/play.wav";
        WriteFile(path, file);
        return CX_FN(lib, Dvk_Play_Wav)(0, path.c_str(), 48000.0, channel, level);
    }
};

TEST_F(WavJobsTest, TheReaderAcceptsItsSubsetOnly)
{
    Unit();
    const std::vector<int32_t> tone(64, 1000);
    EXPECT_EQ(Play(Wav(1, 16, tone, 16, "LIST" + std::string("\4\0\0\0abcd", 8)), 0), -2903);
    EXPECT_EQ(Play(Wav(0, 16, tone), 0), -2903);
    EXPECT_EQ(Play(Wav(1, 8, tone), 0), -2903);
    EXPECT_EQ(Play("RIFF", 0), -2903);
    const std::string missing = dir.path() + "/none.wav";
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(0, missing.c_str(), 48000.0, 0, 1.0), -2903);
    EXPECT_EQ(Play(Wav(1, 16, tone, 16, "fact" + std::string("\4\0\0\0\100\0\0\0", 8)), 0), 0);
    EXPECT_EQ(Play(Wav(1, 16, tone, 18), 0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Play_Wav)(300, missing.c_str(), 48000.0, 0, 1.0), -2958);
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

TEST_F(WavJobsTest, CaptureWritesA16BitFile)
{
    const int unit = Unit();
    sim.SetInputSource(unit, 0, CXSIM_SOURCE_CONSTANT, 0.5, 0);
    sim.SetInputSource(unit, 1, CXSIM_SOURCE_CONSTANT, 1.5, 0);
    const std::string path = dir.path() + "/record.wav";
    ASSERT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 1.0, -1, path.c_str(), 1.0), 0);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 46u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(36, 6), std::string("\0\0data", 6));
    const auto u16 = [&](std::size_t at) {
        return static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8;
    };
    EXPECT_EQ(u16(22), 2);   // channels
    EXPECT_EQ(u16(32), 4);   // block align
    EXPECT_EQ(u16(34), 16);  // bits
    const auto s16 = [&](std::size_t at) { return static_cast<int16_t>(u16(at)); };
    EXPECT_EQ(s16(46), 16383);  // 0.5 x 32767
    EXPECT_EQ(s16(48), 32767);  // 1.5 saturates
    // Whole blocks of what the timing gives for a twentieth of a second
    // (37 packets: 2368 samples per channel), as many as fit in 1 s.
    EXPECT_EQ(file.size(), 46u + 20 * 2368 * 2 * 2);

    // A duration shorter than a block: no file.
    const std::string none = dir.path() + "/none.wav";
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.01, -1, none.c_str(), 1.0), 0);
    EXPECT_FALSE(Exists(none));
    // A selector that names no input.
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 1.0, 2, none.c_str(), 1.0), -2932);
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 1.0, -2, none.c_str(), 1.0), -2932);
    // The default path under the Documents folder.
    ASSERT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.1, 0, "", 1.0), 0);
    EXPECT_TRUE(Exists(lib.home() + "/Documents/Wav/Record.wav"));
    // A file that cannot be created.
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.1, 0, "/nonexistent/x.wav", 1.0), -2904);
}

TEST_F(WavJobsTest, ASingleInputDeviceAndADefaultFolderThatCannotBeMade)
{
    // Model 23: one input; selector 0 writes it and a silent second channel.
    const int unit = sim.Plug(-1, 0x04B4, 0x100F, "Quorlix Zandor", "WAV000000023", 1);
    sim.SetStreamFormat(unit, 2, 1);
    sim.SetInputScale(unit, 0, 8219.03 * 1000);
    sim.SetInputSource(unit, 0, CXSIM_SOURCE_CONSTANT, 0.25, 0);
    const std::string path = dir.path() + "/single.wav";
    ASSERT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.1, 0, path.c_str(), 1.0), 0);
    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 50u);
    EXPECT_EQ(static_cast<uint8_t>(file[22]), 2);  // two channels
    const auto s16 = [&](std::size_t at) {
        return static_cast<int16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
    };
    EXPECT_EQ(s16(46), 8191);  // 0.25 x 32767
    EXPECT_EQ(s16(48), 0);
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.1, 1, path.c_str(), 1.0), -2932);

    // A file where the Wav folder would go.
    WriteFile(lib.home() + "/Documents/Wav", "not a folder");
    EXPECT_EQ(CX_FN(lib, DvkStartAcquisition)(0, 48000.0, 0.1, 0, "", 1.0), -998);
}

TEST_F(WavJobsTest, ThreadedJobsAndTheirStops)
{
    const int unit = Unit();
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);  // no thread: the kept result
    std::vector<int32_t> long_tone(48000 * 3, 1000);
    const std::string path = dir.path() + "/long.wav";
    WriteFile(path, Wav(1, 16, long_tone));
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0), 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Start_Play_Wav)(0, path.c_str(), 48000.0, 0, 1.0), -2951);
    while (sim.RecordingLength(unit) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Play_Wav)(), 0);
    EXPECT_LT(sim.RecordingLength(unit), 48000 * 3);

    const std::string record = dir.path() + "/threaded.wav";
    ASSERT_EQ(CX_FN(lib, Dvk_Start_Acquisition)(0, 48000.0, 5.0, -1, record.c_str(), 1.0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(CX_FN(lib, Dvk_Stop_Acquisition)(), 0);
    EXPECT_TRUE(Exists(record));
}

TEST(WavJobsExit, AHostThatReturnsDuringAThreadedCaptureExitsCleanly)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* lib = new LoadedLibrary(CALDERIX_SIM_LIBRARY_PATH, dir);
        lib->Load();
        const SimApi sim = SimApi::From(*lib);
        sim.Plug(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "EXIT00000002", 1);
        const std::string path = dir.path() + "/exit.wav";
        if (CX_FN(*lib, Dvk_Start_Acquisition)(0, 48000.0, 5.0, -1, path.c_str(), 1.0) != 0) ::_exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace calderix::test
