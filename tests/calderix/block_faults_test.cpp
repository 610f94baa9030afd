// Blocks at the edges of the streaming exports on the simulated unit: empty
// blocks, a full-scale unit whose factor is 0, a read asked for far more
// than one transfer before its stream starts, the inputs of a 96-input unit
// and the real-time priority of the streaming threads.

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/memory_builder.h"
#include "support/sim_library.h"

namespace calderix::test {
namespace {

constexpr unsigned short kModel3 = 0x1007;   // 2 outputs, 2 inputs, coefficients
constexpr unsigned short kModel17 = 0x100A;  // digital audio: full scale by bit depth
constexpr unsigned short kModel30 = 0x101D;  // 192 outputs and 96 ranged inputs on board 0

// Rows of `channels` x `samples` and their pointers.
struct Rows {
    Rows(int channels, std::size_t samples, double value = 0.0)
        : data(static_cast<std::size_t>(channels), std::vector<double>(samples, value))
    {
        for (auto& row : data) pointers.push_back(row.data());
    }
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
};

class BlockFaultsTest : public SimLibraryTest {
protected:
    int Write(int id, Rows& rows, int samples, double timeout = 2.0)
    {
        return CX_FN(lib, WriteDoubleData)(id, 0, rows.pointers.data(), static_cast<int>(rows.pointers.size()), samples,
                                           timeout);
    }
    int Read(int id, Rows& rows, int samples, double timeout = 2.0)
    {
        return CX_FN(lib, ReadDoubleData)(id, samples, 0, rows.pointers.data(), timeout);
    }
};

TEST_F(BlockFaultsTest, AnEmptyBlockIsRefusedAndQueuesNothing)
{
    const int unit = PlugAndOpen(kModel3);
    sim.SetOutputScale(unit, 0, 1.0);
    Rows rows(2, 64, 0.25);
    // Before the timing (no coefficients loaded yet) and after it.
    EXPECT_EQ(Write(0, rows, 0), -2994);
    EXPECT_EQ(Write(0, rows, -1), -2994);
    EXPECT_EQ(Write(0, rows, INT_MIN), -2994);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    EXPECT_EQ(Write(0, rows, 0), -2994);
    EXPECT_EQ(CX_FN(lib, WriteDoubleData)(0, 1, rows.pointers.data(), 2, 0, 2.0), -2994);
    // While the output streams: nothing reaches the unit but the real block.
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    EXPECT_EQ(Write(0, rows, 0), -2994);
    EXPECT_EQ(Write(0, rows, 64), 0);
    EXPECT_EQ(Write(0, rows, -64), -2994);
    EXPECT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    EXPECT_EQ(sim.RecordingLength(unit), 64);

    // The 192 outputs of model 30 at one sample a block: the timing reports 0
    // samples per block (one packet carries 128 words), and a block of the
    // size it reported is empty.
    const int board = PlugAndOpen(kModel30, 0);
    sim.SetStreamFormat(board, 192, 96);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(1), 0);
    const Timing t = DaqTiming(1, 1, 48000.0, 1);
    ASSERT_EQ(t.rc, 0);
    ASSERT_EQ(t.samples, 0);
    Rows wide(192, 64, 0.1);
    ASSERT_EQ(CX_FN(lib, StartAO)(1), 0);
    EXPECT_EQ(Write(1, wide, t.samples), -2994);
    CX_FN(lib, StopAO)(1);
    EXPECT_EQ(sim.RecordingLength(board), 0);
}

TEST_F(BlockFaultsTest, AFullScaleUnitTakesItsFactorFromTheBitDepthWhateverItIs)
{
    // A fresh model-17 unit reports a 24-bit output, so 0.5 is 2^22 - 1.
    const int unit = PlugAndOpen(kModel17);
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(0, 1, 2), 0);
    for (int k = 0; k < 2; ++k) sim.SetOutputScale(unit, k, 1.0);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    Rows rows(2, 64, 0.5);
    rows.data[1].assign(64, -1.0);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    ASSERT_EQ(Write(0, rows, 64), 0);
    ASSERT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    std::vector<double> out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], 4194303);
    EXPECT_EQ(sim.Recording(unit, 1)[0], -8388607);

    // A bit depth of 1 makes the factor 2^0 - 1 = 0: words of 0.
    ASSERT_EQ(CX_FN(lib, Set_Bit_Depth)(0, 1, 1), 0);
    sim.ClearRecording(unit);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    ASSERT_EQ(Write(0, rows, 64), 0);
    ASSERT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    out = sim.Recording(unit, 0);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[63], 0.0);
    EXPECT_EQ(sim.Recording(unit, 1)[10], 0.0);
}

TEST_F(BlockFaultsTest, AReadBeforeTheStreamStartsTakesNoMoreThanOneTransfer)
{
    PlugAndOpen(kModel3);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
    ASSERT_EQ(DaqTiming(0, 0, 48000.0, 4800).rc, 0);
    Rows rows(2, 16);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    // Nothing arrives before StartAI: the call waits out its time-out.
    EXPECT_EQ(Read(0, rows, INT_MAX, 0.2), -2972);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(seconds, 1.5);
    // The peak resident size grew by less than 64 MiB (one transfer is
    // 38400 bytes here).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
    EXPECT_EQ(rows.data[0][0], 0.0);  // nothing written
}

TEST_F(BlockFaultsTest, EveryInputOfA96InputUnitReadsItsOwnCalibration)
{
    // Board 0: 96 inputs and a table of 96 values, one for each input.
    const int unit = PlugAndOpen(kModel30, 0);
    sim.SetStreamFormat(unit, 192, 96);
    sim.SetRegister(unit, 0x0420, 0x0002);  // pseudo-differential terminals
    for (int k = 0; k < 96; ++k) {
        PutDouble(sim, unit, 0x1F00 + 8 * k, 1000.0 + 10 * k);
        sim.SetInputSource(unit, k, CXSIM_SOURCE_CONSTANT, 100000 + 1000 * k, 0);
        // The range byte the unit sends does not move an input to another entry.
        sim.SetInputRange(unit, k, k % 6);
    }
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
    ASSERT_EQ(DaqTiming(0, 0, 48000.0, 64).rc, 0);
    ASSERT_EQ(CX_FN(lib, StartAI)(0), 0);
    Rows rows(96, 64, -99.0);
    ASSERT_EQ(Read(0, rows, 64), 0);
    CX_FN(lib, StopAI)(0);
    for (int k = 0; k < 96; ++k) {
        const double want = (100000.0 + 1000 * k) / (1000.0 + 10 * k) / 1000;
        EXPECT_EQ(rows.data[static_cast<std::size_t>(k)][0], want) << "input " << k;
        EXPECT_EQ(rows.data[static_cast<std::size_t>(k)][63], want) << "input " << k;
    }
    // Automatic gain still reports the range each input ran in.
    int range = -1;
    ASSERT_EQ(CX_FN(lib, Get_AI_Auto_Gain)(0, 63, &range), 0);
    EXPECT_EQ(range, 10);  // range 3's upper bound

    // Board 1: 8 inputs, each with six ranges of its own.  A range the
    // table has no entry of its own for is an error, not silence.
    const int small = PlugAndOpen(kModel30, 1);
    sim.SetStreamFormat(small, 8, 8);
    sim.SetRegister(small, 0x0420, 0x0002);
    PutDouble(sim, small, 0x1F00 + 8 * (5 + 6 * 2), 1234.0);
    sim.SetInputSource(small, 2, CXSIM_SOURCE_CONSTANT, 400000, 0);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(1), 0);
    ASSERT_EQ(DaqTiming(1, 0, 48000.0, 64).rc, 0);
    Rows eight(8, 64, -99.0);
    for (const int range : {5, 6, 7, 200}) {
        sim.SetInputRange(small, 2, range);
        ASSERT_EQ(CX_FN(lib, StartAI)(1), 0);
        const int rc = Read(1, eight, 64);
        CX_FN(lib, StopAI)(1);
        if (range == 5) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(eight.data[2][0], 400000 / 1234.0 / 1000);
        } else {
            EXPECT_EQ(rc, -2931) << "range " << range;
            EXPECT_EQ(eight.data[2][0], 0.0) << "range " << range;
            EXPECT_EQ(ErrorText(1, rc), "Read factor para error");
        }
    }
}

// The threads of this process with their names and scheduling policies.
struct ThreadInfo {
    std::string name;
    int policy;
};
std::vector<ThreadInfo> Threads()
{
    std::vector<ThreadInfo> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        ThreadInfo info{};
        std::getline(comm, info.name);
        info.policy = ::sched_getscheduler(std::atoi(entry.path().filename().c_str()));
        threads.push_back(info);
    }
    return threads;
}

TEST_F(BlockFaultsTest, OnlyTheLibrarysStreamingThreadsRunAtRealTimePriority)
{
    PlugAndOpen(kModel3);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    // More blocks than the ring holds: the last ones wait until the unit
    // has played some, so its bulk engine is running when they return.
    Rows rows(2, 64, 0.1);
    for (int n = 0; n < 10; ++n) ASSERT_EQ(Write(0, rows, 64), 0);
    int realTime = 0;
    bool engine = false, writerRealTime = false;
    for (const ThreadInfo& t : Threads()) {
        const bool rt = t.policy == SCHED_FIFO || t.policy == SCHED_RR;
        realTime += rt ? 1 : 0;
        if (t.name == "cx-write-0") writerRealTime = rt;
        if (t.name == "cxsim-engine") {
            engine = true;
            EXPECT_EQ(t.policy, SCHED_OTHER);
        }
    }
    CX_FN(lib, StopAO)(0);
    if (!writerRealTime) GTEST_SKIP() << "this process may not use real-time scheduling";
    EXPECT_TRUE(engine);
    EXPECT_EQ(realTime, 1) << "the writer thread alone";
}

}  // namespace
}  // namespace calderix::test
