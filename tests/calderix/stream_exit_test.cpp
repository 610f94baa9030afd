// The streaming cases that the sanitizer builds run too: a host that
// exits while both streams run, and a task removed by another thread while
// its owner streams.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "checkout_paths.h"
#include "support/sim_library.h"

namespace calderix::test {
namespace {

// Runs output and input at once on a simulated unit and ends them from outside their own loops. In
// the first test two threads stream block by block and report progress, and the main thread
// removes both tasks once they are under way. In the second a forked child starts both streams and
// exits without stopping them, and the parent judges its exit status. Each direction needs its
// channel and its timing before it can start.
constexpr unsigned short kModel3 = 0x1007;

class StreamRaceTest : public SimLibraryTest {};

TEST_F(StreamRaceTest, ATaskRemovedWhileItsOwnerStreamsEndsTheOwnersStream)
{
    sim.Plug(-1, 0x04B4, kModel3, "Quorlix Zilvar", "RACE00000001", 1);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
    const Timing out = DaqTiming(0, 1, 48000.0, 512);
    const Timing in = DaqTiming(0, 0, 48000.0, 512);
    ASSERT_EQ(out.rc, 0);
    ASSERT_EQ(in.rc, 0);
    // Written by the stream threads and read by the main thread without a common lock, hence
    // atomic.
    std::atomic<int> writes{0}, reads{0}, writeResult{0}, readResult{0};
    // Each stream reports its progress here.
    std::mutex progressLock;
    std::condition_variable progressed;
    const auto report = [&] {
        {
            // Looks empty but is needed. The waiter holds this lock from testing its condition
            // until it sleeps; passing through it after a counter has changed keeps the
            // notification from falling into that gap and being lost.
            std::lock_guard guard(progressLock);
        }
        progressed.notify_all();
    };
    std::thread player([&] {
        std::vector<double> row(512, 0.25);
        double* rows[2] = {row.data(), row.data()};
        if (CX_FN(lib, StartAO)(0) != 0) return;
        // A bound, so the test ends even if the removal does not stop the stream: 200 blocks of
        // 512 at 48 kHz are about 2.1 s of signal.
        for (int n = 0; n < 200; ++n) {
            const int rc = CX_FN(lib, WriteDoubleData)(0, 0, rows, 2, 512, 5.0);
            if (rc != 0) {
                writeResult = rc;
                report();
                break;
            }
            ++writes;
            report();
        }
        CX_FN(lib, StopAO)(0);
    });
    std::thread recorder([&] {
        std::vector<double> a(512), b(512);
        double* rows[2] = {a.data(), b.data()};
        if (CX_FN(lib, StartAI)(0) != 0) return;
        for (int n = 0; n < 200; ++n) {
            const int rc = CX_FN(lib, ReadDoubleData)(0, 512, 0, rows, 5.0);
            if (rc != 0) {
                readResult = rc;
                report();
                break;
            }
            ++reads;
            report();
        }
        CX_FN(lib, StopAI)(0);
    });
    // Another caller takes both tasks away once they stream.
    {
        std::unique_lock lock(progressLock);
        // EXPECT and not ASSERT, because returning with both threads unjoined would terminate the
        // process. An early error ends the wait too, so it fails quickly in the checks below.
        EXPECT_TRUE(progressed.wait_for(lock, std::chrono::seconds(20), [&] {
            return (writes >= 5 && reads >= 5) || writeResult != 0 || readResult != 0;
        })) << "the streams did not get going";
    }
    EXPECT_EQ(CX_FN(lib, RemoveAOTaskByTaskName)("AO_Task_Index(0)"), 0);
    EXPECT_EQ(CX_FN(lib, RemoveAITaskByTaskName)("AI_Task_Index(0)"), 0);
    player.join();
    recorder.join();
    // Read after the joins, when both loops have ended. Each direction has its own code for a task
    // that is gone.
    EXPECT_EQ(writeResult, -2948);
    EXPECT_EQ(readResult, -2949);
    int ao = -1, ai = -1;
    ASSERT_EQ(CX_FN(lib, GetTaskNum)(&ao, &ai), 0);
    EXPECT_EQ(ao, 0);
    EXPECT_EQ(ai, 0);
}

TEST(StreamingExit, AHostThatReturnsWhileBothStreamsRunExitsCleanly)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never deleted, so the library is still loaded when the child exits.
        auto* lib = new LoadedLibrary(CALDERIX_SIM_LIBRARY_PATH, dir);
        lib->Load();
        const SimApi sim = SimApi::From(*lib);
        sim.Plug(-1, 0x04B4, kModel3, "Quorlix Zilvar", "EXIT00000001", 1);
        double rate = 0;
        int samples = 0;
        // Each setup step has its own exit code, which tells the parent where the child stopped.
        // _exit skips the exit handlers, so these paths do not touch the case under test.
        if (CX_FN(*lib, Create_AO_Channel)(0) != 0 || CX_FN(*lib, Create_AI_Channel)(0) != 0) ::_exit(3);
        if (CX_FN(*lib, DAQ_Timing)(0, 1, 48000.0, 480, &rate, &samples) != 0) ::_exit(4);
        if (CX_FN(*lib, DAQ_Timing)(0, 0, 48000.0, 480, &rate, &samples) != 0) ::_exit(5);
        if (CX_FN(*lib, StartAO)(0) != 0 || CX_FN(*lib, StartAI)(0) != 0) ::_exit(6);
        std::vector<double> row(480);
        double* rows[2] = {row.data(), row.data()};
        for (int n = 0; n < 3; ++n) CX_FN(*lib, WriteDoubleData)(0, 0, rows, 2, 480, 5.0);
        // Runs exit handlers and static destructors while both streams are going, as a return from
        // main would. Locals are not destroyed, so dir is left to the parent.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash during exit shows up here as a signal, before the exit code is looked at.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace calderix::test
