// Stand-in of TestFlash for tests: scripted answers and the shared trace.

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standins/qualcomm_standins.h"
#include "vendor/test_flash.h"

#define TF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An answer given regardless of the buffer size; `length` is written back to the caller unless
// negative, and `fill` says whether the lists are copied too.
struct PortAnswer {
    int result;
    int length;
    bool fill;
};

// The whole script of the library. The initial values describe one that succeeds at once with no
// ports, which is the state TfSim_Reset restores by assigning a fresh object.
struct Flash {
    std::string ports;
    std::string transports;
    int count = 0;
    int result = 0;
    int tooSmallResult = 1;
    std::deque<PortAnswer> answers;
    int failOpens = 0;
    std::map<std::string, int> results;
    // Must never be empty, since flGetProgress indexes up to size() - 1.
    std::vector<int> progress{100};
    std::size_t progressAt = 0;
};

// Guards the trace and the script. It is not recursive: Record and ResultOf expect it to be held,
// whereas Simple takes it itself and must not be called under it.
std::mutex Mutex;
std::vector<std::string> Trace;
Flash TheFlash;

void Record(const std::string& line)
{
    Trace.push_back(line);
}

// An operation without a scripted result answers 0.
int ResultOf(const char* operation)
{
    const auto it = TheFlash.results.find(operation);
    return it == TheFlash.results.end() ? 0 : it->second;
}

// Serves the calls that just answer their scripted result. Looking it up and recording it happen
// under one lock, so the trace keeps the order in which calls were answered.
int Simple(const char* operation, const std::string& args)
{
    std::lock_guard guard(Mutex);
    const int r = ResultOf(operation);
    Record(std::string(operation) + "(" + args + ")=" + std::to_string(r));
    return r;
}

}  // namespace

QC_STANDIN_API void QcSim_TraceAppend(const char* line)
{
    std::lock_guard guard(Mutex);
    Record(line != nullptr ? line : "");
}

QC_STANDIN_API int QcSim_TraceCount(void)
{
    std::lock_guard guard(Mutex);
    return static_cast<int>(Trace.size());
}

QC_STANDIN_API int QcSim_TraceAt(int i, char* line, int size)
{
    std::lock_guard guard(Mutex);
    if (i < 0 || static_cast<std::size_t>(i) >= Trace.size()) return -1;
    const std::string& t = Trace[static_cast<std::size_t>(i)];
    // A null buffer or size 0 just asks for the length. Otherwise the text is cut to size - 1
    // characters plus its zero, and the result remains the full length.
    if (line != nullptr && size > 0) {
        const std::size_t n = std::min(t.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(line, t.data(), n);
        line[n] = '\0';
    }
    return static_cast<int>(t.size());
}

QC_STANDIN_API void QcSim_TraceClear(void)
{
    std::lock_guard guard(Mutex);
    Trace.clear();
}

// Leaves the trace alone; QcSim_TraceClear empties that separately.
QC_STANDIN_API void TfSim_Reset(void)
{
    std::lock_guard guard(Mutex);
    TheFlash = Flash{};
}

QC_STANDIN_API void TfSim_SetPorts(const char* ports, const char* transports, int count, int result)
{
    std::lock_guard guard(Mutex);
    TheFlash.ports = ports != nullptr ? ports : "";
    TheFlash.transports = transports != nullptr ? transports : "";
    TheFlash.count = count;
    TheFlash.result = result;
}

QC_STANDIN_API void TfSim_SetTooSmallResult(int result)
{
    std::lock_guard guard(Mutex);
    TheFlash.tooSmallResult = result;
}

QC_STANDIN_API void TfSim_QueuePortAnswer(int result, int length, int fill)
{
    std::lock_guard guard(Mutex);
    TheFlash.answers.push_back({result, length, fill != 0});
}

QC_STANDIN_API void TfSim_FailOpens(int count)
{
    std::lock_guard guard(Mutex);
    TheFlash.failOpens = count;
}

QC_STANDIN_API int TfSim_SetResult(const char* operation, int result)
{
    // A name outside this list is refused with -1, so a misspelt operation does not pass unnoticed
    // as a result that is never used.
    static const char* const kKnown[] = {"flReadProgramFiles", "flSetFlashType", "flSetSubsysChipSel",
                                         "flProgramSpawn",     "flGetLastError", "flSetSecurityKey",
                                         "flEnableSecurity",   "flClose"};
    std::lock_guard guard(Mutex);
    for (const char* known : kKnown) {
        if (operation != nullptr && std::strcmp(operation, known) == 0) {
            TheFlash.results[known] = result;
            return 0;
        }
    }
    return -1;
}

QC_STANDIN_API void TfSim_SetProgress(const int* values, int count)
{
    std::lock_guard guard(Mutex);
    // A count of 0 or less gives no values, and the next line then puts back the single 100 that
    // flGetProgress relies on.
    TheFlash.progress.assign(values, values + (count > 0 ? count : 0));
    if (TheFlash.progress.empty()) TheFlash.progress.push_back(100);
    TheFlash.progressAt = 0;
}

TF_EXPORT int32_t flGetAvailablePorts(uint16_t* maxLen, char* ports, char* transports, uint16_t* count)
{
    std::lock_guard guard(Mutex);
    // Kept before anything is written, because *maxLen is both input and output and the trace
    // shows the two.
    const unsigned given = maxLen != nullptr ? *maxLen : 0;
    // Copies as much of a list (with its zero) as the length allows: a list
    // that does not fit arrives without its zero.
    const auto copy = [given](char* out, const std::string& list) {
        if (out != nullptr) std::memcpy(out, list.c_str(), std::min<std::size_t>(list.size() + 1, given));
    };
    const auto fill = [&] {
        copy(ports, TheFlash.ports);
        copy(transports, TheFlash.transports);
        if (count != nullptr) *count = static_cast<uint16_t>(TheFlash.count);
    };
    int result;
    // Queued answers go first, one per call; the size check and the lists' own result apply again
    // once the queue is empty.
    if (!TheFlash.answers.empty()) {
        const PortAnswer a = TheFlash.answers.front();
        TheFlash.answers.pop_front();
        if (a.fill) fill();
        if (a.length >= 0 && maxLen != nullptr) *maxLen = static_cast<uint16_t>(a.length);
        result = a.result;
    } else {
        // One length serves both buffers, so the longer list decides: "USBDBG (100)" with "USBDBG"
        // needs 12 + 1 = 13, and a given 12 is too small. A null maxLen counts as 0 and never
        // suffices.
        const std::size_t needed = std::max(TheFlash.ports.size(), TheFlash.transports.size()) + 1;
        if (needed > given) {
            if (maxLen != nullptr) *maxLen = static_cast<uint16_t>(needed);
            result = TheFlash.tooSmallResult;
        } else {
            fill();
            result = TheFlash.result;
        }
    }
    Record("flGetAvailablePorts(len=" + std::to_string(given) + ")=" + std::to_string(result) + " len=" +
           std::to_string(maxLen != nullptr ? *maxLen : 0) + " count=" + std::to_string(count != nullptr ? *count : 0));
    return result;
}

TF_EXPORT int32_t flOpen(uint32_t port, uint32_t xtal, uint32_t delays, uint32_t transport)
{
    std::lock_guard guard(Mutex);
    int r = 0;
    // A positive count runs down to 0, after which opens succeed; a negative one is not used up,
    // so opens go on failing.
    if (TheFlash.failOpens != 0) {
        r = 1;
        if (TheFlash.failOpens > 0) --TheFlash.failOpens;
    }
    Record("flOpen(" + std::to_string(port) + "," + std::to_string(xtal) + "," + std::to_string(delays) + "," +
           std::to_string(transport) + ")=" + std::to_string(r));
    return r;
}

TF_EXPORT int32_t flReadProgramFiles(const char* path)
{
    return Simple("flReadProgramFiles", path != nullptr ? path : "(null)");
}

TF_EXPORT int32_t flSetFlashType(uint32_t type)
{
    return Simple("flSetFlashType", std::to_string(type));
}

TF_EXPORT int32_t flSetSubsysChipSel(uint32_t subsystem, uint32_t chip)
{
    return Simple("flSetSubsysChipSel", std::to_string(subsystem) + "," + std::to_string(chip));
}

TF_EXPORT int32_t flProgramSpawn(void)
{
    return Simple("flProgramSpawn", "");
}

TF_EXPORT int32_t flGetProgress(void)
{
    std::lock_guard guard(Mutex);
    // With the values 10, 50 the calls answer 10, 50, 50 and so on, as the index stops at the last
    // one while progressAt counts on.
    const int p = TheFlash.progress[std::min(TheFlash.progressAt, TheFlash.progress.size() - 1)];
    ++TheFlash.progressAt;
    Record("flGetProgress()=" + std::to_string(p));
    return p;
}

TF_EXPORT int32_t flGetLastError(void)
{
    return Simple("flGetLastError", "");
}

TF_EXPORT int32_t flSetSecurityKey(const char* key)
{
    return Simple("flSetSecurityKey", key != nullptr ? key : "(null)");
}

TF_EXPORT int32_t flEnableSecurity(uint32_t enable)
{
    return Simple("flEnableSecurity", std::to_string(enable));
}

TF_EXPORT int32_t flClose(void)
{
    return Simple("flClose", "");
}
