// The scripted platform of the test build and its controls.

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/library.h"
#include "core/platform.h"
#include "sim/brennock_sim.h"

namespace brennock {
namespace {

// Holds the requested length, not the time slept, so tests can check durations whatever the clock
// scale.
struct RecordedWait {
    int ms;
    unsigned long long thread;
};

// The cast relies on pthread_t being an integer, as on Linux. The system may reuse the number of a
// finished thread, so equal numbers mean the same thread only while it lives.
unsigned long long CurrentThread()
{
    return static_cast<unsigned long long>(::pthread_self());
}

// The library comes in through the Platform overrides while a test may script and read the same
// fields through the BkSim_ functions on another thread, so both sides take the mutex.
class SimPlatform final : public Platform {
public:
    SimPlatform() { Current = this; }
    ~SimPlatform() override
    {
        // Clears the pointer only if it still names this object, so destroying an older platform
        // after a newer one was constructed leaves the newer one reachable.
        if (Current == this) Current = nullptr;
    }

    void Wait(int ms) override
    {
        double real;
        {
            // The lock covers recording and choosing the sleep, not the sleep itself; otherwise
            // one waiting thread would hold up other waits and the controls.
            std::lock_guard guard(mutex);
            waits.push_back({ms, CurrentThread()});
            const auto it = realMs.find(ms);
            // An exact entry replaces the scaled time: at scale 0.01 a 500 ms wait sleeps 5 ms,
            // but after BkSim_SetWaitRealMs(500, 20) it sleeps 20 ms.
            real = it != realMs.end() ? it->second : ms * clockScale;
        }
        if (real > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(real));
    }

    void Notice(const std::string& text) override
    {
        {
            std::lock_guard guard(mutex);
            notices.push_back(text);
        }
        std::fprintf(stderr, "Brennock: %s\n", text.c_str());
    }

    // Uses up one queued entry per call, oldest first. After BkSim_ShortSerialWrites(2, 3) and
    // BkSim_FailSerialWrites(1), the next calls return 3, 3 and -1, then the full count again.
    long long SerialWriteAllowance(std::size_t count) override
    {
        std::lock_guard guard(mutex);
        if (writeFaults.empty()) return static_cast<long long>(count);
        const long long fault = writeFaults.front();
        writeFaults.pop_front();
        return fault;
    }

    static SimPlatform* Current;

    std::mutex mutex;
    double clockScale = 0.01;
    std::map<int, double> realMs;
    std::vector<RecordedWait> waits;
    std::vector<std::string> notices;
    std::deque<long long> writeFaults;  // -1: fail; n: first call moves n bytes
};

SimPlatform* SimPlatform::Current = nullptr;

// Runs f under the mutex, or returns `none` when no platform exists. The type of `none` is what f
// returns, so f cannot return void; the setters therefore end in ", 0". The mutex is not
// recursive, so f must not call Wait, Notice or another control that locks it.
template <typename F>
auto WithSim(F&& f, decltype(f(std::declval<SimPlatform&>())) none)
{
    SimPlatform* sim = SimPlatform::Current;
    if (sim == nullptr) return none;
    std::lock_guard guard(sim->mutex);
    return f(*sim);
}

// Returns the full length even when the copy is cut, so a result of `size` or more tells the
// caller to retry with a larger buffer. With size 5, "abcdefg" is copied as "abcd" plus the zero
// and 7 is returned. A null buffer or a size of 0 just measures.
int CopyOut(const std::string& text, char* out, int size)
{
    if (out != nullptr && size > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform()
{
    return std::make_unique<SimPlatform>();
}

}  // namespace brennock

using brennock::SimPlatform;
using brennock::WithSim;

BRENNOCK_SIM_API void BkSim_SetClockScale(double scale)
{
    WithSim([&](SimPlatform& s) { return s.clockScale = scale, 0; }, 0);
}

BRENNOCK_SIM_API void BkSim_SetWaitRealMs(int ms, int realMs)
{
    WithSim([&](SimPlatform& s) { return s.realMs[ms] = realMs, 0; }, 0);
}

BRENNOCK_SIM_API int BkSim_WaitCount(void)
{
    return WithSim([](SimPlatform& s) { return static_cast<int>(s.waits.size()); }, 0);
}

BRENNOCK_SIM_API int BkSim_WaitAt(int i, int* ms, unsigned long long* thread)
{
    return WithSim(
        [&](SimPlatform& s) {
            if (i < 0 || static_cast<std::size_t>(i) >= s.waits.size()) return -1;
            if (ms != nullptr) *ms = s.waits[static_cast<std::size_t>(i)].ms;
            if (thread != nullptr) *thread = s.waits[static_cast<std::size_t>(i)].thread;
            return 0;
        },
        -1);
}

BRENNOCK_SIM_API long long BkSim_WaitTotalMs(void)
{
    return WithSim(
        [](SimPlatform& s) {
            long long total = 0;
            for (const auto& w : s.waits) total += w.ms;
            return total;
        },
        0LL);
}

BRENNOCK_SIM_API void BkSim_ClearWaits(void)
{
    WithSim([](SimPlatform& s) { return s.waits.clear(), 0; }, 0);
}

BRENNOCK_SIM_API unsigned long long BkSim_ThisThread(void)
{
    return brennock::CurrentThread();
}

BRENNOCK_SIM_API int BkSim_NoticeCount(void)
{
    return WithSim([](SimPlatform& s) { return static_cast<int>(s.notices.size()); }, 0);
}

BRENNOCK_SIM_API int BkSim_NoticeAt(int i, char* text, int size)
{
    return WithSim(
        [&](SimPlatform& s) {
            if (i < 0 || static_cast<std::size_t>(i) >= s.notices.size()) return -1;
            return brennock::CopyOut(s.notices[static_cast<std::size_t>(i)], text, size);
        },
        -1);
}

BRENNOCK_SIM_API void BkSim_ClearNotices(void)
{
    WithSim([](SimPlatform& s) { return s.notices.clear(), 0; }, 0);
}

BRENNOCK_SIM_API void BkSim_FailSerialWrites(int count)
{
    // A count below zero becomes 0, because insert takes an unsigned count and would read it as a
    // huge one.
    WithSim([&](SimPlatform& s) { return s.writeFaults.insert(s.writeFaults.end(), count > 0 ? count : 0, -1), 0; }, 0);
}

BRENNOCK_SIM_API void BkSim_ShortSerialWrites(int count, int bytes)
{
    WithSim(
        [&](SimPlatform& s) {
            // Negative byte counts become 0, since a queued -1 would mean a failed write.
            return s.writeFaults.insert(s.writeFaults.end(), count > 0 ? count : 0, bytes < 0 ? 0 : bytes), 0;
        },
        0);
}

BRENNOCK_SIM_API int BkSim_StateSnapshot(char* text, int size)
{
    // Before the library is attached the snapshot is the empty text, with length 0.
    if (!brennock::Attached()) return brennock::CopyOut("", text, size);
    const brennock::LibraryState& st = brennock::State();
    std::string s;
    const auto line = [&s](const char* name, const std::string& value) { s += std::string(name) + "=" + value + "\n"; };
    line("nBaudRate", std::to_string(st.nBaudRate));
    line("strSdbPath", st.strSdbPath);
    line("strTableName", st.strTableName);
    line("strLockPort", st.strLockPort);
    line("strFoundPort", st.strFoundPort);
    line("strFoundTransport", st.strFoundTransport);
    line("strBdAddress", st.strBdAddress);
    line("strXtalLoadCapacitance", st.strXtalLoadCapacitance);
    line("strXtalFreqTrim", st.strXtalFreqTrim);
    line("hTestEngine", std::to_string(st.hTestEngine));
    // Reports just whether the pointer is set, as an address would differ from run to run and
    // spoil comparisons of snapshots.
    line("pCharFirmwarePath", st.pCharFirmwarePath == nullptr ? "null" : "set");
    line("bDriverInstalled", std::to_string(st.bDriverInstalled));
    line("serialCommunication", st.serialCommunication.serialPort.IsOpen() ? "open" : "closed");
    return brennock::CopyOut(s, text, size);
}
