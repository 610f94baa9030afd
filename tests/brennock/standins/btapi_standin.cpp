// Stand-in of the Airoha library btapi for tests.  The burn loads and
// unloads it every time, so it keeps nothing: it appends a line per call to
// the file named by BTAPI_STANDIN_TRACE, and takes the values its tasks
// answer from BTAPI_STANDIN_SCRIPT, "Task=v1,v2,...;Task=..." (successive
// transactComplete values of that task, the last one repeating; 0 for a
// task not named).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define BTAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// `values` holds the answers per task as read from the script; `used` counts the completions
// already answered for that task and so picks the next value.
struct Script {
    std::map<std::string, std::vector<int>> values;
    std::map<std::string, std::size_t> used;
};

// The script is built on first use, because ReadScript runs from a load-time function whose order
// against the construction of this file's globals is not fixed.
Script& TheScript()
{
    static Script script;
    return script;
}

std::string CurrentTask;
int Handle = 0;

void Trace(const std::string& line)
{
    const char* path = std::getenv("BTAPI_STANDIN_TRACE");
    if (path == nullptr) return;
    // Opened for appending and closed again for each line, so the lines of successive loads gather
    // in one file and none waits in a buffer when the library is unloaded.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void ReadScript()
{
    const char* text = std::getenv("BTAPI_STANDIN_SCRIPT");
    std::string s = text != nullptr ? text : "";
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find(';', pos);
        if (end == std::string::npos) end = s.size();
        const std::string item = s.substr(pos, end - pos);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            // "A=1,2;B=3" gives A the values 1, 2 and B the value 3. A task named twice has its
            // later values added to the same list.
            std::vector<int>& values = TheScript().values[item.substr(0, eq)];
            std::size_t p = eq + 1;
            // The bound includes the end of the item, so an empty last piece still counts as a
            // value: "A=" gives 0, and "A=1," gives 1, 0.
            while (p <= item.size()) {
                std::size_t comma = item.find(',', p);
                if (comma == std::string::npos) comma = item.size();
                values.push_back(std::atoi(item.substr(p, comma - p).c_str()));
                p = comma + 1;
            }
        }
        pos = end + 1;
    }
}

// Runs while the library is being loaded, so both environment variables must be set before that; a
// script changed later is not seen until the next load.
__attribute__((constructor)) void Loaded()
{
    ReadScript();
    Trace("load");
}

__attribute__((destructor)) void Unloaded()
{
    Trace("unload");
}

// The trace shows a letter instead of the address, which would differ from run to run.
std::string HandleText(void* h)
{
    return h == &Handle ? "h" : "?";
}

}  // namespace

BTAPI_EXPORT int globalInitResource(void)
{
    Trace("globalInitResource()");
    return 0;
}

BTAPI_EXPORT int globalFreeResource(void)
{
    Trace("globalFreeResource()");
    return 0;
}

BTAPI_EXPORT void* getHandler(void)
{
    Trace("getHandler()");
    return &Handle;
}

BTAPI_EXPORT void* getSlotHandler(int)
{
    Trace("getSlotHandler()");
    return &Handle;
}

BTAPI_EXPORT int destroyHandler(void* h)
{
    Trace("destroyHandler(" + HandleText(h) + ")");
    return 0;
}

BTAPI_EXPORT int regCallbackDevice(void*)
{
    Trace("regCallbackDevice()");
    return 0;
}

BTAPI_EXPORT int deRegCallbackDevice(void*)
{
    Trace("deRegCallbackDevice()");
    return 0;
}

BTAPI_EXPORT int transactStart(void* h, int kind)
{
    Trace("transactStart(" + HandleText(h) + "," + std::to_string(kind) + ")");
    // The task of an earlier transaction must not choose the answer of this one.
    CurrentTask.clear();
    return 0;
}

BTAPI_EXPORT int transactParam(void* h, const char* key, const char* value)
{
    const std::string k = key != nullptr ? key : "(null)";
    const std::string v = value != nullptr ? value : "(null)";
    // This parameter alone selects whose scripted values transactComplete answers; the others are
    // just traced.
    if (k == "airoha_task") CurrentTask = v;
    Trace("transactParam(" + HandleText(h) + "," + k + "=" + v + ")");
    return 0;
}

BTAPI_EXPORT int transactComplete(void* h)
{
    int r = 0;
    const auto it = TheScript().values.find(CurrentTask);
    if (it != TheScript().values.end() && !it->second.empty()) {
        std::size_t& used = TheScript().used[CurrentTask];
        // With the values 1,2 the index goes 0, 1, 1, so the answers are 1, 2, 2 and so on; `used`
        // keeps counting past the end.
        r = it->second[std::min(used, it->second.size() - 1)];
        ++used;
    }
    Trace("transactComplete(" + HandleText(h) + ")=" + std::to_string(r));
    return r;
}

#ifndef BTAPI_STANDIN_WITHOUT_TRANSACT_RESULT
// Building with the macro defined leaves this symbol out, so that a lookup by name finds nothing.
BTAPI_EXPORT int transactResult(void* h, const char* key, char* buffer, int size)
{
    Trace("transactResult(" + HandleText(h) + "," + std::string(key != nullptr ? key : "(null)") + "," +
          std::to_string(size) + ")");
    // snprintf cuts the text to the buffer and still ends it with a zero: size 3 gives "do".
    if (buffer != nullptr && size > 0) std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "done");
    return 0;
}
#endif

BTAPI_EXPORT int setLogResult(int)
{
    Trace("setLogResult()");
    return 0;
}
