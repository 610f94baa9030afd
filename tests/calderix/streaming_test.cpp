// Streaming against the simulated unit's bulk engine, in real time: the
// loopback through the fourteen calls Tessara makes, the conversions as the
// unit decodes them, and the life of the streams (stops, restarts, faults,
// tasks).  Each case streams for a fraction of a second to a few seconds.

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;

constexpr unsigned short kModel3 = 0x1007;           // 2 in, 2 out, 24.576 MHz
constexpr double kAoCoefficient = 493259756.303272;  // model 3's defaults
constexpr double kAiCoefficient = -2248.02;

// A block of channels x samples and its row pointers.
struct Block {
    Block(int channels, int samples) : data(static_cast<std::size_t>(channels), std::vector<double>(samples))
    {
        for (auto& row : data) rows.push_back(row.data());
    }
    std::vector<std::vector<double>> data;
    std::vector<double*> rows;
};

class StreamingTest : public SimLibraryTest {
protected:
    // A model-3 unit whose inputs play back its outputs, opened as
    // DeviceID 0 and scaled so that volts come back as volts.
    int LoopbackUnit()
    {
        const int unit = sim.Plug(-1, 0x04B4, kModel3, "Quorlix Zilvar", "LOOP00000001", 1);
        for (int k = 0; k < 2; ++k) {
            sim.SetOutputScale(unit, k, kAoCoefficient);
            sim.SetInputScale(unit, k, kAiCoefficient * 1000);
            sim.SetInputSource(unit, k, CXSIM_SOURCE_LOOPBACK, k, 0);
        }
        return unit;
    }

    int PrepareOutput(int id, int samples = 4800)
    {
        EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(id), 0);
        const Timing t = DaqTiming(id, 1, 48000.0, samples);
        EXPECT_EQ(t.rc, 0);
        return t.samples;
    }
    int PrepareInput(int id, int samples = 4800)
    {
        EXPECT_EQ(CX_FN(lib, Create_AI_Channel)(id), 0);
        const Timing t = DaqTiming(id, 0, 48000.0, samples);
        EXPECT_EQ(t.rc, 0);
        return t.samples;
    }
    int WriteBlock(int id, Block& b, int samples, double timeout = 10.0)
    {
        return CX_FN(lib, WriteDoubleData)(id, 0, b.rows.data(), static_cast<int>(b.rows.size()), samples, timeout);
    }
    int ReadBlock(int id, Block& b, int samples, double timeout = 10.0)
    {
        return CX_FN(lib, ReadDoubleData)(id, samples, 0, b.rows.data(), timeout);
    }
};

TEST_F(StreamingTest, ASineComesBackThroughTheLoopbackWithTessarasCalls)
{
    const int unit = LoopbackUnit();
    int count = -1;
    ASSERT_EQ(CX_FN(lib, GetUsbDeviceCount)(&count), 0);
    ASSERT_EQ(count, 1);
    char name[256] = {};
    ASSERT_EQ(CX_FN(lib, GetUsbDeviceName)(0, name), 0);

    const int blockSamples = 4800, blocks = 30;
    std::vector<double> written;
    for (int i = 0; i < blocks * blockSamples; ++i) written.push_back(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000));

    std::atomic<int> playFailures{0}, captureFailures{0};
    // The capture starts first, so that it holds the whole sine.
    std::promise<void> captureStarted;
    std::vector<double> captured;
    std::thread capture([&] {
        if (CX_FN(lib, Create_AI_Channel)(0) != 0 || CX_FN(lib, AI_Channels)(0) != 2) ++captureFailures;
        double rate = 0;
        int samples = 0;
        if (CX_FN(lib, DAQ_Timing)(0, 0, 48000.0, blockSamples, &rate, &samples) != 0 || samples != blockSamples) {
            ++captureFailures;
        }
        if (CX_FN(lib, StartAI)(0) != 0) ++captureFailures;
        captureStarted.set_value();
        Block b(2, blockSamples);
        for (int n = 0; n < blocks + 10; ++n) {
            const int rc = CX_FN(lib, ReadDoubleData)(0, blockSamples, 0, b.rows.data(), 10.0);
            if (rc != 0) {
                ADD_FAILURE() << "ReadDoubleData: " << rc << " " << CX_FN(lib, ParseErrCode)(1, rc);
                ++captureFailures;
                break;
            }
            captured.insert(captured.end(), b.data[0].begin(), b.data[0].end());
        }
        CX_FN(lib, StopAI)(0);
    });
    std::thread play([&] {
        captureStarted.get_future().wait();
        if (CX_FN(lib, Create_AO_Channel)(0) != 0 || CX_FN(lib, AO_Channels)(0) != 2) ++playFailures;
        double rate = 0;
        int samples = 0;
        if (CX_FN(lib, DAQ_Timing)(0, 1, 48000.0, blockSamples, &rate, &samples) != 0 || rate != 48000.0) {
            ++playFailures;
        }
        if (CX_FN(lib, StartAO)(0) != 0) ++playFailures;
        Block b(2, blockSamples);
        for (int n = 0; n < blocks; ++n) {
            for (int i = 0; i < blockSamples; ++i) {
                b.data[0][i] = written[static_cast<std::size_t>(n * blockSamples + i)];
                b.data[1][i] = -b.data[0][i];
            }
            const int rc = CX_FN(lib, WriteDoubleData)(0, 0, b.rows.data(), 2, blockSamples, 10.0);
            if (rc != 0) {
                ADD_FAILURE() << "WriteDoubleData: " << rc;
                ++playFailures;
                break;
            }
        }
        if (CX_FN(lib, WaitAODone)(0, 10.0) != 0) ++playFailures;
        CX_FN(lib, StopAO)(0);
    });
    play.join();
    capture.join();
    ASSERT_EQ(playFailures, 0);
    ASSERT_EQ(captureFailures, 0);

    // The unit received every sample, to the resolution of a word.
    const std::vector<double> recording = sim.Recording(unit, 0);
    ASSERT_EQ(recording.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_NEAR(recording[i], written[i], 2.0 / kAoCoefficient) << i;
    }
    EXPECT_NEAR(sim.Recording(unit, 1)[1234], -written[1234], 2.0 / kAoCoefficient);

    // Once aligned, what came back is the sine within the input's
    // resolution.
    std::size_t offset = 0;
    while (offset < captured.size() && std::fabs(captured[offset]) < 1e-4) ++offset;
    ASSERT_LT(offset + written.size(), captured.size() + 1) << "the sine did not come back whole";
    // The first played sample is 0: the loop starts one sample earlier.
    if (offset > 0) --offset;
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < written.size() && offset + i < captured.size(); ++i) {
        const double e = std::fabs(captured[offset + i] - written[i]);
        if (e > worst) {
            worst = e;
            at = i;
        }
    }
    EXPECT_LT(worst, 1e-5) << "at " << at << " offset " << offset << " underruns " << sim.GetRegister(unit, 0x0111)
                           << " overflows " << sim.GetRegister(unit, 0x0210);
}

}  // namespace
}  // namespace calderix::test
