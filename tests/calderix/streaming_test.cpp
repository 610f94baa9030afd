// Streaming against the simulated unit's bulk engine, in real time: the
// loopback through the fourteen calls Tessara makes, the conversions as the
// unit decodes them, and the life of the streams (stops, restarts, faults,
// tasks).  Each case streams for a fraction of a second to a few seconds.

#include <sys/wait.h>
#include <unistd.h>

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

// Units plugged with this model give AI_Channels and AO_Channels of 2, so the Blocks passed for
// them have two rows.
constexpr unsigned short kModel3 = 0x1007;           // 2 in, 2 out, 24.576 MHz
// The recording check divides by this figure: 2.0 / 493259756.303272 is about 4.05e-9, the largest
// error allowed per played sample.
constexpr double kAoCoefficient = 493259756.303272;  // model 3's defaults
constexpr double kAiCoefficient = -2248.02;

// A block of channels x samples and its row pointers.
struct Block {
    // Samples start at zero, so a Block nobody fills plays silence. The row pointers point into
    // data's own vectors: resizing a row afterwards leaves them dangling, and a copied Block would
    // still point at the rows of the one it was copied from.
    Block(int channels, int samples) : data(static_cast<std::size_t>(channels), std::vector<double>(samples))
    {
        for (auto& row : data) rows.push_back(row.data());
    }
    std::vector<std::vector<double>> data;
    std::vector<double*> rows;
};

// Gives the cases one looped-back unit and short forms of the calls a stream needs: Prepare, then
// StartAO or StartAI, then WriteBlock or ReadBlock, then the stop. The Prepare helpers do not
// start anything, so a case can place a fault or remove an endpoint in between.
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

    // Returns the block size DAQ_Timing reports, which callers use to size their Blocks. The
    // checks are EXPECT because a fatal ASSERT needs a function returning void; a failed step is
    // therefore recorded and the case goes on.
    int PrepareOutput(int id, int samples = 4800)
    {
        EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(id), 0);
        // The second argument picks the direction: 1 for output here, 0 for input in PrepareInput.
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
        // The row count goes along with the write. ReadDoubleData takes no such count, so a Block
        // handed to ReadBlock must already have a row for each input channel.
        return CX_FN(lib, WriteDoubleData)(id, 0, b.rows.data(), static_cast<int>(b.rows.size()), samples, timeout);
    }
    int ReadBlock(int id, Block& b, int samples, double timeout = 10.0)
    {
        return CX_FN(lib, ReadDoubleData)(id, samples, 0, b.rows.data(), timeout);
    }
};

// Plays and captures in two threads at once, then checks the result twice: what the unit recorded
// against what was written, and what was captured against the same sine after finding where it
// begins.
TEST_F(StreamingTest, ASineComesBackThroughTheLoopbackWithTessarasCalls)
{
    const int unit = LoopbackUnit();
    int count = -1;
    ASSERT_EQ(CX_FN(lib, GetUsbDeviceCount)(&count), 0);
    ASSERT_EQ(count, 1);
    char name[256] = {};
    ASSERT_EQ(CX_FN(lib, GetUsbDeviceName)(0, name), 0);

    // 30 blocks of 4800 samples are 144000 samples, three seconds at 48 kHz.
    const int blockSamples = 4800, blocks = 30;
    std::vector<double> written;
    // 1000 Hz at 48 kHz is 48 samples a period, so each block holds 100 whole periods and the
    // first sample is exactly 0.
    for (int i = 0; i < blocks * blockSamples; ++i) written.push_back(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000));

    // An ASSERT inside a thread's lambda would leave only that lambda, so the threads count their
    // failures and the test asserts on the counts after joining them.
    std::atomic<int> playFailures{0}, captureFailures{0};
    // The capture starts first, so that it holds the whole sine.
    std::promise<void> captureStarted;
    // Only the capture thread touches this until it is joined, so it needs no lock.
    std::vector<double> captured;
    std::thread capture([&] {
        if (CX_FN(lib, Create_AI_Channel)(0) != 0 || CX_FN(lib, AI_Channels)(0) != 2) ++captureFailures;
        double rate = 0;
        int samples = 0;
        if (CX_FN(lib, DAQ_Timing)(0, 0, 48000.0, blockSamples, &rate, &samples) != 0 || samples != blockSamples) {
            ++captureFailures;
        }
        if (CX_FN(lib, StartAI)(0) != 0) ++captureFailures;
        // Reached even when a step above failed; otherwise the playing thread would wait for ever
        // and the join would hang.
        captureStarted.set_value();
        Block b(2, blockSamples);
        // Ten blocks more than are played: 40 blocks are four seconds, which leaves up to one
        // second of silence ahead of the sine.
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
                // The second channel is the first one inverted, so channels that were swapped or
                // doubled show up in the recording.
                b.data[1][i] = -b.data[0][i];
            }
            const int rc = CX_FN(lib, WriteDoubleData)(0, 0, b.rows.data(), 2, blockSamples, 10.0);
            if (rc != 0) {
                ADD_FAILURE() << "WriteDoubleData: " << rc;
                ++playFailures;
                break;
            }
        }
        // Waits for the queued samples to be played before stopping, because the recording must
        // hold every one of them.
        if (CX_FN(lib, WaitAODone)(0, 10.0) != 0) ++playFailures;
        CX_FN(lib, StopAO)(0);
    });
    play.join();
    capture.join();
    ASSERT_EQ(playFailures, 0);
    ASSERT_EQ(captureFailures, 0);

    // The unit received every sample, to the resolution of a word.
    const std::vector<double> recording = sim.Recording(unit, 0);
    // Compared before the loop, which indexes the recording by the length of what was written.
    ASSERT_EQ(recording.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_NEAR(recording[i], written[i], 2.0 / kAoCoefficient) << i;
    }
    // Sample 1234 lies 34 samples into a period, at 255 degrees, so written is about -0.483 and
    // channel 1 must show about +0.483: far enough from zero for a wrong sign to fail.
    EXPECT_NEAR(sim.Recording(unit, 1)[1234], -written[1234], 2.0 / kAoCoefficient);

    // Once aligned, what came back is the sine within the input's
    // resolution.
    std::size_t offset = 0;
    while (offset < captured.size() && std::fabs(captured[offset]) < 1e-4) ++offset;
    // The same as offset + 144000 <= captured.size(). With all 40 blocks captured, 192000 samples,
    // the sine may begin at 48000 at the latest.
    ASSERT_LT(offset + written.size(), captured.size() + 1) << "the sine did not come back whole";
    // The first played sample is 0: the loop starts one sample earlier.
    if (offset > 0) --offset;
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < written.size() && offset + i < captured.size(); ++i) {
        const double e = std::fabs(captured[offset + i] - written[i]);
        // Keeps the first position of the largest error, so a failure names one place instead of
        // printing thousands of lines.
        if (e > worst) {
            worst = e;
            at = i;
        }
    }
    EXPECT_LT(worst, 1e-5) << "at " << at << " offset " << offset << " underruns " << sim.GetRegister(unit, 0x0111)
                           << " overflows " << sim.GetRegister(unit, 0x0210);
}

// Takes one output through a clear while running, a stop and two further starts, checking that
// each start leaves it usable.
TEST_F(StreamingTest, StopRestartAndClearBuffer)
{
    const int unit = LoopbackUnit();
    const int samples = PrepareOutput(0, 512);
    ASSERT_EQ(samples, 512);
    Block b(2, samples);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(WriteBlock(0, b, samples), 0);
    // A restart of a running output begins with an empty ring.
    ASSERT_EQ(CX_FN(lib, Clear_Buffer)(0, 1), 0);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(WriteBlock(0, b, samples), 0);
    ASSERT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    // Input not running: nothing to restart.
    EXPECT_EQ(CX_FN(lib, Clear_Buffer)(0, 0), 0);
    // Start again after the stop.
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 512).rc, 0);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    // Drops what the earlier rounds played, so that the length below counts just these four
    // blocks, 2048 samples.
    sim.ClearRecording(unit);
    for (int n = 0; n < 4; ++n) ASSERT_EQ(WriteBlock(0, b, samples), 0);
    ASSERT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    EXPECT_EQ(sim.RecordingLength(unit), 4 * 512);
    // WaitAODone with nothing written ends at once with 0.
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    EXPECT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
}

// Makes the bulk transfers fail at their beginning or their finish, on the output address 0x02 and
// the input address 0x86, and expects a distinct code for each of the four.
TEST_F(StreamingTest, AThreadsTransferFailureReachesTheCaller)
{
    struct Case {
        int address;
        int kind;
        int expected;
    };
    for (const Case c : {Case{0x02, CXSIM_BULK_BEGIN_FAIL, -2987}, Case{0x02, CXSIM_BULK_FINISH_FAIL, -2985},
                         Case{0x86, CXSIM_BULK_BEGIN_FAIL, -2977}, Case{0x86, CXSIM_BULK_FINISH_FAIL, -2976}}) {
        // Removes the previous case's unit and fault, so that the new unit is DeviceID 0 again.
        sim.Reset();
        const int unit = LoopbackUnit();
        sim.AddBulkFault(unit, c.address, c.kind, 0, -1, 0);
        int rc = 0;
        if (c.address == 0x02) {
            const int samples = PrepareOutput(0, 512);
            ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
            Block b(2, samples);
            // A write can succeed before the failed transfer is noticed, so the loop goes on until
            // one returns an error, 50 at most.
            for (int n = 0; n < 50 && rc == 0; ++n) rc = WriteBlock(0, b, samples, 2.0);
            // Asked only when no write failed, so the first error is the one compared.
            if (rc == 0) rc = CX_FN(lib, WaitAODone)(0, 2.0);
            CX_FN(lib, StopAO)(0);
        } else {
            const int samples = PrepareInput(0, 512);
            ASSERT_EQ(CX_FN(lib, StartAI)(0), 0);
            Block b(2, samples);
            rc = ReadBlock(0, b, samples, 2.0);
            CX_FN(lib, StopAI)(0);
        }
        EXPECT_EQ(rc, c.expected) << c.address << " " << c.kind;
    }
}

// With the transfers stalled nothing drains the ring: writes succeed until it is full, then one
// waits out its 0.2 s and fails.
TEST_F(StreamingTest, ARingThatStaysFullTimesOutAndResetsTheChip)
{
    const int unit = LoopbackUnit();
    sim.AddBulkFault(unit, 0x02, CXSIM_BULK_STALL, 0, -1, 0);
    const int samples = PrepareOutput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    Block b(2, samples);
    int rc = 0;
    // The ring has to fill within 20 blocks of 512, 10240 samples a channel, for the timeout to be
    // seen.
    for (int n = 0; n < 20 && rc == 0; ++n) rc = WriteBlock(0, b, samples, 0.2);
    ASSERT_EQ(rc, -2971);
    const std::string log = ReadFile(lib.fileLogPath());
    EXPECT_NE(log.find("dbTimeOutS = 0.20, nTime = "), std::string::npos) << log;
    const Texts writes = sim.RegisterWrites(unit);
    const auto pulse = std::find(writes.begin(), writes.end(), "0001=0001");
    ASSERT_NE(pulse, writes.end()) << ::testing::PrintToString(writes);
    // Checked before the dereference below: the pulse needs its second write, and nothing may come
    // between the two.
    ASSERT_NE(pulse + 1, writes.end());
    EXPECT_EQ(*(pulse + 1), "0001=0000");
    CX_FN(lib, StopAO)(0);
}

TEST_F(StreamingTest, TheUnitsOutputFlagsAndAStalledReaderAreReported)
{
    const int unit = LoopbackUnit();
    const int samples = PrepareOutput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    Block b(2, samples);
    // Once the queue is full, the first counter poll clears the counters;
    // the flags raised after it are reported.
    auto cleared = [&] {
        // The journal is read afresh at each call, so this turns true once the library has written
        // 0 to register 0110.
        const Texts w = sim.RegisterWrites(unit);
        return std::find(w.begin(), w.end(), "0110=0000") != w.end();
    };
    // The flag must be raised after the clearing write, which would otherwise wipe it; 100 writes
    // bound the wait.
    for (int n = 0; n < 100 && !cleared(); ++n) ASSERT_EQ(WriteBlock(0, b, samples), 0);
    ASSERT_TRUE(cleared());
    sim.SetRegister(unit, 0x0110, 0x0004);  // BE
    int rc = 0;
    for (int n = 0; n < 10 && rc == 0; ++n) rc = WriteBlock(0, b, samples);
    EXPECT_EQ(rc, -2969);
    CX_FN(lib, StopAO)(0);

    const int in = PrepareInput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAI)(0), 0);
    Block r(2, in);
    ASSERT_EQ(ReadBlock(0, r, in), 0);  // the first poll clears the counter
    // Then nobody reads: the ring fills, the unit's FIFO overflows.
    const auto start = std::chrono::steady_clock::now();
    // Sleeps between looks at the overflow counter and gives up after ten seconds, so that the
    // ASSERT below fails instead of the test hanging.
    while (sim.GetRegister(unit, 0x0210) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(sim.GetRegister(unit, 0x0210), 0);
    rc = 0;
    // Reads may still succeed before the overflow is reported; the first error ends the loop.
    for (int n = 0; n < 20 && rc == 0; ++n) rc = ReadBlock(0, r, in);
    EXPECT_EQ(rc, -2967);
    CX_FN(lib, StopAI)(0);
}

TEST_F(StreamingTest, AUnitWithoutItsEndpointsIsRefusedAndLeavesTheRegisterLockFree)
{
    const int unit = LoopbackUnit();
    PrepareOutput(0, 512);
    PrepareInput(0, 512);
    // Taken away only after both channels are prepared, so that it is the starts that meet the
    // missing endpoints.
    sim.SetBulkEndpoint(unit, 0x02, 0);
    sim.SetBulkEndpoint(unit, 0x86, 0);
    EXPECT_EQ(CX_FN(lib, StartAO)(0), -2990);
    EXPECT_EQ(CX_FN(lib, StartAI)(0), -2984);
    // Done from a second thread, because a lock its holder may take again would let this thread
    // through even if a failed start had kept it.
    auto other = std::async(std::launch::async, [&] { return Write(0, 0x0100, 1); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(other.get(), 0);
}

TEST_F(StreamingTest, ClosingOrLosingTheDeviceEndsItsStreams)
{
    const int unit = LoopbackUnit();
    const int samples = PrepareOutput(0, 512);
    PrepareInput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    ASSERT_EQ(CX_FN(lib, StartAI)(0), 0);
    Block b(2, samples);
    ASSERT_EQ(WriteBlock(0, b, samples), 0);
    ASSERT_EQ(ReadBlock(0, b, samples), 0);
    // Closed with both streams running and no stop before it; the next write and read must then
    // return -3000 rather than wait.
    ASSERT_EQ(Close(0), 0);
    EXPECT_EQ(WriteBlock(0, b, samples), -3000);
    EXPECT_EQ(ReadBlock(0, b, samples), -3000);
    CX_FN(lib, StopAO)(0);
    CX_FN(lib, StopAI)(0);

    // Unplugged while streaming, then plugged in and opened again.
    PrepareOutput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    ASSERT_EQ(WriteBlock(0, b, samples), 0);
    sim.Unplug(unit);
    int rc = 0;
    // Blocks may still fit in the ring after the unplug, hence the loop. Only the sign of the
    // result is checked, not a particular code.
    for (int n = 0; n < 50 && rc == 0; ++n) rc = WriteBlock(0, b, samples, 1.0);
    EXPECT_LT(rc, 0);
    CX_FN(lib, StopAO)(0);
    sim.Replug(unit, 0);
    // The whole preparation is repeated after the replug, and the stream must then play to its
    // end.
    ASSERT_EQ(PrepareOutput(0, 512), 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    EXPECT_EQ(WriteBlock(0, b, samples), 0);
    EXPECT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
}

TEST_F(StreamingTest, TasksAreListedAndRemovedByName)
{
    int ao = -1, ai = -1;
    // Asked before a unit is plugged in: the call must succeed and overwrite both -1 values with
    // 0.
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    EXPECT_EQ(ao, 0);
    EXPECT_EQ(ai, 0);
    LoopbackUnit();
    const int second = sim.Plug(-1, 0x04B4, kModel3, "Quorlix Zilvar", "LOOP00000002", 1);
    (void)second;
    const int samples = PrepareOutput(0, 512);
    PrepareOutput(1, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    ASSERT_EQ(CX_FN(lib, StartAO)(1), 0);
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    EXPECT_EQ(ao, 2);
    EXPECT_EQ(ai, 0);
    char task[256] = {}, device[256] = {}, info[256] = {};
    // Index 1 is the second output task; the serial number in the device text tells the two
    // otherwise equal units apart.
    ASSERT_EQ(CX_FN(lib, GetAOTaskName)(1, task, device), 0);
    EXPECT_STREQ(task, "AO_Task_Index(1)");
    EXPECT_STREQ(device, "Zilvar(LOOP00000002)");
    EXPECT_EQ(CX_FN(lib, GetAITaskName)(0, task, device), -2949);
    ASSERT_EQ(CX_FN(lib, GetTaskInfo)(1, info), 0);
    EXPECT_STREQ(info, "DevSize(2)Zilvar(LOOP00000002)USB_Index(1)USB_DeviceID(1)");
    // Two tasks run, with indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(CX_FN(lib, GetTaskInfo)(2, info), -2945);

    // A name without a number, with a letter for one, or with the input prefix gives -2946; a
    // well-formed name whose index has no task, such as 7, gives -2948.
    EXPECT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AO_Task_Index("), -2946);
    EXPECT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AO_Task_Index(x)"), -2946);
    EXPECT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AI_Task_Index(1)"), -2946);
    EXPECT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AO_Task_Index(7)"), -2948);
    // Square brackets are accepted in place of the round ones that GetAOTaskName returns.
    ASSERT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AO_Task_Index[1]"), 0);
    // The owner of slot 1 learns of it at its next write; its stop only
    // clears the mark.
    Block b(2, samples);
    EXPECT_EQ(WriteBlock(1, b, samples), -2948);
    CX_FN(lib, StopAO)(1);
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    EXPECT_EQ(ao, 1);
    // Removal by device: none running on slot 1, the one of slot 0 goes.
    EXPECT_EQ(CX_FN(lib, RemoveTask)(1, 1), 0);
    EXPECT_EQ(CX_FN(lib, RemoveTask)(1, 0), 0);
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    EXPECT_EQ(ao, 0);
    EXPECT_EQ(CX_FN(lib, RemoveTask)(0, 5), -2949);
    CX_FN(lib, StopAO)(0);
}

TEST_F(StreamingTest, DvkInitExercisesTheInputOnce)
{
    LoopbackUnit();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(CX_FN(lib, Dvk_Init)(0), 0);
    // The exercise takes real time: a return in under a second would mean it was skipped.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    int ao = -1, ai = -1;
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    // The input task used for the exercise must be gone when the call returns.
    EXPECT_EQ(ai, 0);
    EXPECT_EQ(CX_FN(lib, Dvk_Init)(5), -2958);
}

TEST_F(StreamingTest, ACreationRefusedWhileStreamingLeavesTheStreamToItsOwner)
{
    LoopbackUnit();
    const int samples = PrepareOutput(0, 512);
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    // The running stream makes a second creation fail with -2951. A caller refused this way may
    // still call StopAO in its cleanup, and that stop must not end the owner's stream.
    EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(0), -2951);
    CX_FN(lib, StopAO)(0);  // the refused caller's stop
    Block b(2, samples);
    EXPECT_EQ(WriteBlock(0, b, samples), 0);
    int ao = -1, ai = -1;
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    // Still one task after the first stop; the second stop is the owner's and does end it.
    EXPECT_EQ(ao, 1);
    CX_FN(lib, StopAO)(0);
    // The stops released the rate claims: another rate is accepted.
    EXPECT_EQ(DaqTiming(0, 1, 44100.0, 441).rc, 0);
}

}  // namespace
}  // namespace calderix::test
