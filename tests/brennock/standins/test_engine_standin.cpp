// Stand-in of TestEngine for tests: devices by port name with their
// configuration items, scripted failures, calls written to the shared trace.

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "standins/qualcomm_standins.h"
#include "vendor/test_engine.h"

#define TE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One simulated device, kept by port name. Its settings and stored items outlive connections, so
// failure counts run on across reopened handles until TeSim_Reset.
struct Device {
    int openFailures = 0;  // -1: never opens
    int initFailures = 0;  // -1: never initialises
    int initFailValue = 0;
    int cacheReadResult = 1;
    // Above 0 it counts the reads that still succeed; at 0 cacheReadLater answers from then on,
    // and cacheReadResult no longer matters.
    int cacheReadSuccesses = -1;  // -1: cacheReadResult from the start
    int cacheReadLater = 1;
    int cacheWriteResult = 1;
    std::map<std::string, std::string> items;  // stored on the device
    std::map<std::string, int> readResults;
    std::map<std::string, int> writeResults;
};

// Holds the port's name, not a pointer to the device, so DeviceOf looks the device up afresh for
// each call. The cache belongs to this connection alone until it is written back.
struct Connection {
    std::string port;
    bool loaded = false;                       // teConfigCacheRead ran
    std::map<std::string, std::string> cache;  // read from and written to
};

// Guards the three objects below. It is not recursive: the exported functions take it, and the
// helpers DeviceOf and Named expect it to be held already.
std::mutex Mutex;
std::map<std::string, Device> Devices;
std::map<TeHandle, Connection> Connections;
TeHandle NextHandle = 101;

// Called with this file's mutex held; the trace takes its own mutex inside. The order is thus
// engine first, trace second, and the trace side must not call back into the engine.
void Record(const std::string& line)
{
    QcSim_TraceAppend(line.c_str());
}

std::string Text(const char* s)
{
    return s != nullptr ? s : "(null)";
}

// Null for a handle that was never given out or is already closed; the callers then answer 0.
Device* DeviceOf(TeHandle handle)
{
    const auto c = Connections.find(handle);
    if (c == Connections.end()) return nullptr;
    const auto d = Devices.find(c->second.port);
    return d == Devices.end() ? nullptr : &d->second;
}

// Creates the device when the port is new, so a setter alone, even one that scripts a failure,
// makes the port known to openTestEngine.
Device& Named(const char* port)
{
    return Devices[Text(port)];
}

int ResultIn(const std::map<std::string, int>& results, const std::string& key, int fallback)
{
    const auto it = results.find(key);
    return it == results.end() ? fallback : it->second;
}

}  // namespace

// Open connections are dropped without a close line, and the trace is left as it is;
// QcSim_TraceClear empties that.
QC_STANDIN_API void TeSim_Reset(void)
{
    std::lock_guard guard(Mutex);
    Devices.clear();
    Connections.clear();
    NextHandle = 101;
}

QC_STANDIN_API void TeSim_AddDevice(const char* port)
{
    std::lock_guard guard(Mutex);
    Named(port);
}

QC_STANDIN_API void TeSim_SetOpenFailures(const char* port, int count)
{
    std::lock_guard guard(Mutex);
    Named(port).openFailures = count;
}

QC_STANDIN_API void TeSim_SetInitFailures(const char* port, int count, int value)
{
    std::lock_guard guard(Mutex);
    Named(port).initFailures = count;
    Named(port).initFailValue = value;
}

QC_STANDIN_API void TeSim_SetCacheReadResult(const char* port, int result)
{
    std::lock_guard guard(Mutex);
    Named(port).cacheReadResult = result;
}

// With successes 2 and result 0 the reads answer 1, 1, 0, 0 and so on. The count is shared by the
// connections to that port.
QC_STANDIN_API void TeSim_FailCacheReadsAfter(const char* port, int successes, int result)
{
    std::lock_guard guard(Mutex);
    Named(port).cacheReadSuccesses = successes;
    Named(port).cacheReadLater = result;
}

QC_STANDIN_API void TeSim_SetCacheWriteResult(const char* port, int result)
{
    std::lock_guard guard(Mutex);
    Named(port).cacheWriteResult = result;
}

// Changes the device, not the caches already read from it: an open connection sees the new value
// after its next teConfigCacheRead.
QC_STANDIN_API void TeSim_SetItem(const char* port, const char* key, const char* value)
{
    std::lock_guard guard(Mutex);
    Named(port).items[Text(key)] = Text(value);
}

QC_STANDIN_API void TeSim_SetItemReadResult(const char* port, const char* key, int result)
{
    std::lock_guard guard(Mutex);
    Named(port).readResults[Text(key)] = result;
}

QC_STANDIN_API void TeSim_SetItemWriteResult(const char* port, const char* key, int result)
{
    std::lock_guard guard(Mutex);
    Named(port).writeResults[Text(key)] = result;
}

QC_STANDIN_API int TeSim_GetItem(const char* port, const char* key, char* value, int size)
{
    std::lock_guard guard(Mutex);
    const auto d = Devices.find(Text(port));
    if (d == Devices.end()) return -1;
    const auto it = d->second.items.find(Text(key));
    if (it == d->second.items.end()) return -1;
    // The copy is cut to leave room for its zero, while the result is the full length. Calling
    // with a null buffer therefore asks for the length alone.
    if (value != nullptr && size > 0) {
        const std::size_t n = std::min(it->second.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(value, it->second.data(), n);
        value[n] = '\0';
    }
    return static_cast<int>(it->second.size());
}

QC_STANDIN_API int TeSim_OpenConnections(void)
{
    std::lock_guard guard(Mutex);
    return static_cast<int>(Connections.size());
}

TE_EXPORT TeHandle openTestEngine(int32_t transport, const char* port, uint32_t dataRate, int32_t retryTimeout,
                                  int32_t usbTimeout)
{
    std::lock_guard guard(Mutex);
    // 0 stands for a failed open; real handles start at 101, so the two cannot be confused.
    TeHandle handle = 0;
    const auto d = Devices.find(Text(port));
    if (d != Devices.end()) {
        if (d->second.openFailures == 0) {
            handle = NextHandle++;
            // Each open gets a connection of its own with nothing loaded, even when the port
            // already has one.
            Connections[handle] = Connection{Text(port)};
        } else if (d->second.openFailures > 0) {
            // Only a positive count is used up, so -1 stays and the port never opens. A count of 2
            // fails twice and the third open succeeds.
            --d->second.openFailures;
        }
    }
    Record("openTestEngine(" + std::to_string(transport) + "," + Text(port) + "," + std::to_string(dataRate) + "," +
           std::to_string(retryTimeout) + "," + std::to_string(usbTimeout) + ")=" + std::to_string(handle));
    return handle;
}

TE_EXPORT int32_t teConfigCacheInit(TeHandle handle, const char* store)
{
    std::lock_guard guard(Mutex);
    const std::string text = Text(store);
    // The last colon parts file from configuration name, so a colon earlier in the path does no
    // harm: "Quorlix/518x.sdb:QCC518X_CONFIG" is traced as "Quorlix/518x.sdb,QCC518X_CONFIG".
    // Without a colon the name is empty.
    const std::size_t colon = text.rfind(':');
    const std::string file = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string name = colon == std::string::npos ? "" : text.substr(colon + 1);
    int r = 0;
    if (Device* d = DeviceOf(handle)) {
        if (d->initFailures == 0) {
            r = 1;
        } else {
            r = d->initFailValue;
            if (d->initFailures > 0) --d->initFailures;
        }
    }
    Record("teConfigCacheInit(" + std::to_string(handle) + "," + file + "," + name + ")=" + std::to_string(r));
    return r;
}

TE_EXPORT int32_t teConfigCacheRead(TeHandle handle, const char* file, uint32_t flags)
{
    std::lock_guard guard(Mutex);
    int r = 0;
    // Only a read from the device itself, with no file and no flags, is simulated; other forms
    // answer 0 and use up none of the scripted successes.
    if (Device* d = DeviceOf(handle); d != nullptr && file == nullptr && flags == 0) {
        r = d->cacheReadResult;
        if (d->cacheReadSuccesses > 0) {
            --d->cacheReadSuccesses;
            r = 1;
        } else if (d->cacheReadSuccesses == 0) {
            r = d->cacheReadLater;
        }
        // Exactly 1 counts as success here. The cache is replaced whole, so items written to it
        // but not yet stored are lost; after a failed read the earlier cache stays usable.
        if (r == 1) {
            Connections[handle].loaded = true;
            Connections[handle].cache = d->items;
        }
    }
    Record("teConfigCacheRead(" + std::to_string(handle) + ")=" + std::to_string(r));
    return r;
}

TE_EXPORT int32_t teConfigCacheReadItem(TeHandle handle, const char* key, char* value, uint32_t* maxLen)
{
    std::lock_guard guard(Mutex);
    const uint32_t given = maxLen != nullptr ? *maxLen : 0;
    int r = 0;
    Device* d = DeviceOf(handle);
    // Items can be read only after a teConfigCacheRead that succeeded on this handle; before that
    // the answer is 0 and the buffer is untouched.
    if (d != nullptr && Connections[handle].loaded) {
        r = ResultIn(d->readResults, Text(key), 1);
        const auto& cache = Connections[handle].cache;
        const auto it = cache.find(Text(key));
        // An item the cache lacks is not a failure: it reads as an empty text with the scripted
        // result, 1 by default.
        const std::string v = it == cache.end() ? "" : it->second;
        // The low bit decides whether a value is delivered: a scripted 3 still fills the buffer, a
        // 2 leaves buffer and length alone.
        if ((r & 1) != 0 && value != nullptr && given > 0) {
            // As much as fits; a value that does not fit arrives without its zero.
            std::memcpy(value, v.c_str(), std::min<std::size_t>(v.size() + 1, given));
            // The length is that of the whole value without its zero, even when cut: "[ 0a ]" into
            // 4 bytes delivers "[ 0a" and sets 6.
            if (maxLen != nullptr) *maxLen = static_cast<uint32_t>(v.size());
        }
    }
    Record("teConfigCacheReadItem(" + std::to_string(handle) + "," + Text(key) + ",len=" + std::to_string(given) +
           ")=" + std::to_string(r));
    return r;
}

TE_EXPORT int32_t teConfigCacheWriteItem(TeHandle handle, const char* key, const char* value)
{
    std::lock_guard guard(Mutex);
    int r = 0;
    Device* d = DeviceOf(handle);
    if (d != nullptr && Connections[handle].loaded) {
        r = ResultIn(d->writeResults, Text(key), 1);
        // Changes this connection's cache only; the device gets the value when teConfigCacheWrite
        // succeeds.
        if ((r & 1) != 0) Connections[handle].cache[Text(key)] = Text(value);
    }
    Record("teConfigCacheWriteItem(" + std::to_string(handle) + "," + Text(key) + "," + Text(value) +
           ")=" + std::to_string(r));
    return r;
}

TE_EXPORT int32_t teConfigCacheWrite(TeHandle handle, const char* file, uint32_t flags)
{
    std::lock_guard guard(Mutex);
    int r = 0;
    Device* d = DeviceOf(handle);
    if (d != nullptr && Connections[handle].loaded && file == nullptr && flags == 0) {
        r = d->cacheWriteResult;
        // The whole cache replaces the device's items, so a change made on the device since this
        // connection's last read is overwritten. On another result the device keeps what it had.
        if (r == 1) d->items = Connections[handle].cache;
    }
    Record("teConfigCacheWrite(" + std::to_string(handle) + ")=" + std::to_string(r));
    return r;
}

TE_EXPORT int32_t closeTestEngineEx(TeHandle handle, uint32_t mode)
{
    std::lock_guard guard(Mutex);
    // Erasing drops the cache with its unsaved writes. A second close of the same handle finds
    // nothing and answers 0, but is still traced.
    const bool known = Connections.erase(handle) > 0;
    Record("closeTestEngineEx(" + std::to_string(handle) + "," + std::to_string(mode) + ")");
    return known ? 1 : 0;
}
