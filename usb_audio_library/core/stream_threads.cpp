/*
 * Starts, stops and joins the streaming threads of a device slot. A start marks the exit code as
 * still active and runs the body, whose result then replaces that mark; a stop polls the code up
 * to a limit, aborts the endpoint if need be and joins. The stream loop ends on the slot's running
 * flag, so a caller clears that flag before it asks for a stop. Stops on the same device take
 * turns on its ThreadStopLock.
 */
#include "core/stream_threads.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/device_tables.h"
#include "core/library.h"
#include "core/log.h"
#include "core/streams.h"

namespace calderix {
namespace {

using Clock = std::chrono::steady_clock;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One direction's parts that a stop needs.
struct Direction {
    const char* function;
    const char* name;  // "AO" or "AI"
    StreamThread& thread;
    std::atomic<int32_t>& stopRequested;
    usb::BulkEndpoint* endpoint;
};

void AbortAndReset(usb::BulkEndpoint* endpoint)
{
    if (endpoint == nullptr) return;
    endpoint->Abort();
    endpoint->Reset();
}

void StopThread(int DeviceIndex, const Direction& d, int limitMs, bool skipSleep, bool skipAbort)
{
    // The clock starts before the lock is taken, so time spent waiting for another stop counts
    // against limitMs.
    const auto start = Clock::now();
    if (limitMs <= 0) limitMs = 2000;
    CX_INFO(d.function, "Stop %s_Thread Lock,DeviceIndex[%d]", d.name, DeviceIndex);
    std::lock_guard stop(Tables().ThreadStopLock[static_cast<std::size_t>(DeviceIndex)]);
    if (d.thread.thread.joinable()) {
        if (!skipAbort) {
            // Set before the abort, so that the reader thread sees the failing transfer as part of
            // a stop and skips its own abort and reset of the endpoint.
            d.stopRequested = 1;
            AbortAndReset(d.endpoint);
        }
        if (!skipSleep) Sleep(10);
        int code = d.thread.exitCode.load();
        CX_INFO(d.function, "Stop%s exit code [%d]", d.name, code);
        while (code == kThreadStillActive && MsSince(start) < limitMs) {
            Sleep(2);
            code = d.thread.exitCode.load();
            if (code == kThreadStillActive) Sleep(8);
            CX_INFO(d.function, "Stop%s exit code [%d]", d.name, code);
        }
        CX_INFO(d.function, "Stop%s wastetime [%d]ms", d.name, static_cast<int>(MsSince(start)));
        if (d.thread.exitCode.load() == kThreadStillActive) {
            d.stopRequested = 1;
            if (d.endpoint != nullptr) d.endpoint->Abort();
            Sleep(10);
            CX_WARN(d.function, "Had stopped %s_Thread DeviceIndex[%d]", d.name, DeviceIndex);
        }
        // Every wait inside the thread is bounded and it tests its running
        // bit in every pass, so it ends.
        d.thread.thread.join();
    }
    // Cleared even when there was no thread to join, so that the next thread does not begin with a
    // stop pending.
    d.stopRequested = 0;
    if (std::string(d.name) == "AI") CX_INFO(d.function, "Stop AI_Thread Unlock,DeviceIndex[%d]", DeviceIndex);
}

// Time-critical priority where the process may have it.
void RaisePriority(std::thread& thread)
{
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

}  // namespace

void StopWrThread(int DeviceIndex, int limitMs, bool skipSleep, bool skipAbort)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    StopThread(DeviceIndex,
               {"StopWrThread", "AO", slot.AoThread, slot.DeviceSlotConfig[slotcfg::AoStopRequested], slot.AoEndPoint},
               limitMs, skipSleep, skipAbort);
}

void StopRdThread(int DeviceIndex, int limitMs, bool skipSleep, bool skipAbort)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    StopThread(DeviceIndex,
               {"StopRdThread", "AI", slot.AiThread, slot.DeviceSlotConfig[slotcfg::AiStopRequested], slot.AiEndPoint},
               limitMs, skipSleep, skipAbort);
}

void StartStreamThread(StreamThread& t, int (*body)(int), int DeviceIndex, const char* name)
{
    // A thread that ended by itself is still joinable: collect it first.
    if (t.thread.joinable()) t.thread.join();
    // Set before the thread exists: set afterwards, it could overwrite the exit code of a body
    // that has already returned, and a stop would then poll for its whole limit.
    t.exitCode = kThreadStillActive;
    t.thread = std::thread([&t, body, DeviceIndex] { t.exitCode.store(body(DeviceIndex)); });
    char title[16];
    std::snprintf(title, sizeof title, "%s-%d", name, DeviceIndex);
    (void)pthread_setname_np(t.thread.native_handle(), title);
    RaisePriority(t.thread);
}

void EndSlotStreams(int DeviceIndex, int code)
{
    DeviceSlot& slot = Tables().Slot(DeviceIndex);
    // The exchange clears the running bit, which lets the thread's loop end; joinable() also
    // catches a thread that ended by itself and has not been collected.
    const bool ao = slot.AoRunning.exchange(false) || slot.AoThread.thread.joinable();
    if (ao) {
        StopWrThread(DeviceIndex, slot.AoXferTimeoutMs + 200, true, false);
        if (code != 0) {
            slot.AoErrorCode.store(code, std::memory_order_release);
            slot.AoErrorFlags = true;
        }
    }
    const bool ai = slot.AiRunning.exchange(false) || slot.AiThread.thread.joinable();
    if (ai) {
        StopRdThread(DeviceIndex, 200, true, false);
        if (code != 0) {
            // Stored after the join, so it replaces a code the reader thread left while ending,
            // and before the flag, so that a read that sees the flag finds this code.
            slot.AiErrorCode.store(code, std::memory_order_release);
            slot.AiErrorFlags = true;
        }
    }
    // Cleared once both threads are joined, because the reader thread uses its endpoint pointer
    // without a null check.
    slot.AoEndPoint = nullptr;
    slot.AiEndPoint = nullptr;
}

}  // namespace calderix
