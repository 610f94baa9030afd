/*
 * Identifies a device by opening the listed ports one after another and comparing the address read
 * from each with the wanted identifier. DiscoverDevice gets the lists from TestFlash and hands
 * them to MatchDeviceOnPorts, which stops at the first match and leaves its connection open in the
 * state. If nothing matches, the driver is installed and the search runs once more.
 * WriteBackDeviceConfig later relies on the address and trims stored by that match, and it closes
 * the connection discovery left open. hTestEngine holds one handle at a time, so an older one must
 * be saved or closed before a new open.
 */
#include "core/qualcomm_discovery.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/dongle_log.h"
#include "core/driver_installer.h"
#include "core/library.h"
#include "core/platform.h"
#include "core/result_codes.h"
#include "vendor/test_engine.h"
#include "vendor/test_flash.h"

namespace brennock {
namespace {

constexpr int kRetryCalls = 20;
constexpr int kRetryGapMs = 500;
constexpr std::uint16_t kFirstPortBufferBytes = 256;
constexpr std::uint32_t kItemBytes = 128;
constexpr int kCloseAfterRead = 2;
constexpr int kCloseAfterWrite = 1;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// One item into a fresh 128-byte buffer, read within it.
std::string ReadItem(TeHandle handle, const char* key, bool& ok)
{
    char buffer[kItemBytes] = {};
    std::uint32_t length = kItemBytes;
    // Bit 0 of the return value marks success; the other bits are ignored.
    ok = (teConfigCacheReadItem(handle, key, buffer, &length) & 1) != 0;
    // Ends the text even if the call filled all 128 bytes.
    buffer[kItemBytes - 1] = '\0';
    return buffer;
}

// A port list as the query delivered it, read within the bytes given.
std::string ListText(const std::vector<char>& buffer, std::size_t given)
{
    // strnlen stops at the first zero byte or at the given size, so a list without a terminator is
    // not read past its buffer.
    return std::string(buffer.data(), ::strnlen(buffer.data(), given));
}

void CloseEngine(TeHandle handle, int mode)
{
    closeTestEngineEx(handle, static_cast<std::uint32_t>(mode));
}

}  // namespace

// "TRB (7)" has its blank at 3, "(" at 4 and ")" at 6, giving transport "TRB" and port "7".
PortEntry ParsePortEntry(const std::string& entry)
{
    PortEntry e;
    const std::size_t blank = entry.find(' ');
    if (blank != std::string::npos) e.transport = entry.substr(0, blank);
    const std::size_t open = entry.find('(');
    const std::size_t begin = open == std::string::npos ? 0 : open + 1;
    const std::size_t close = entry.find(')');
    if (close != std::string::npos && close >= begin) e.port = entry.substr(begin, close - begin);
    return e;
}

int GetTransportCode(const std::string& word)
{
    static const struct {
        const char* word;
        int code;
    } kCodes[] = {{"BCSP", 1},  {"USB", 2},   {"H4", 4},    {"H5", 8},
                  {"H4DS", 16}, {"PTAP", 64}, {"TRB", 128}, {"USBDBG", 256}};
    for (const auto& c : kCodes) {
        if (word == c.word) return c.code;
    }
    return -1;
}

// "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Empty elements are kept so that
// positions in the port and transport lists still correspond.
int SplitByComma(const std::string& text, char separator, std::vector<std::string>& list)
{
    list.clear();
    std::string rest = text;
    std::size_t at;
    while (!rest.empty() && (at = rest.find(separator)) != std::string::npos) {
        list.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
    }
    list.push_back(rest);
    return static_cast<int>(list.size());
}

// The character at 0 is skipped and the pairs are taken in reverse: "0 12 34 56" becomes "0123456"
// and then "56" + "34" + "12", or "563412".
std::string DeriveAddress(const std::string& raw)
{
    std::string s;
    for (const char c : raw) {
        if (c != ' ') s += c;
    }
    // substr throws when its start lies past the end, so a short text yields an empty piece
    // instead.
    const auto piece = [&s](std::size_t at) { return at < s.size() ? s.substr(at, 2) : std::string(); };
    return piece(5) + piece(3) + piece(1);
}

bool CopySdbFile(const std::string& source, const std::string& target)
{
    std::error_code ec;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        // create_directory makes a single level, so a missing parent folder ends in false. Errors
        // arrive through ec rather than as exceptions.
        if (!std::filesystem::create_directory(folder, ec) || ec) return false;
    }
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

std::string ConfigStoreText()
{
    return State().strSdbPath + kConfigStoreSuffix;
}

// Each attempt overwrites hTestEngine, so the caller must have closed or saved an earlier handle.
// A port that never opens costs 20 gaps of 500 ms, about 10 seconds, besides the calls themselves.
std::uint32_t OpenTestEngineWithRetries(int transportCode, const std::string& port)
{
    LibraryState& st = State();
    const auto open = [&] {
        return openTestEngine(transportCode, port.c_str(), static_cast<std::uint32_t>(st.nBaudRate), 1000, 0);
    };
    st.hTestEngine = open();
    for (int i = 0; i < kRetryCalls && st.hTestEngine == 0; ++i) {
        Wait(kRetryGapMs);
        st.hTestEngine = open();
    }
    return st.hTestEngine;
}

bool InitConfigCacheWithRetries(std::uint32_t handle, const std::string& store, int& last)
{
    last = teConfigCacheInit(handle, store.c_str());
    for (int i = 0; i < kRetryCalls && last != 1; ++i) {
        Wait(kRetryGapMs);
        // Any value other than 1 leads to another try; the caller logs the last one.
        last = teConfigCacheInit(handle, store.c_str());
    }
    return last == 1;
}

int MatchDeviceOnPorts(const std::vector<std::string>& ports, const std::vector<std::string>& transports,
                       const std::string& deviceId)
{
    LibraryState& st = State();
    const std::string folder = ModuleFolder() + "/";
    WriteDongleLog(folder);
    // Done before any port is opened, because the store text passed to the cache names this copied
    // file.
    CopySdbFile(folder + kSdbFileName, st.strSdbPath);
    // A connection an earlier call left open is closed before it is dropped.
    if (st.hTestEngine != 0) CloseEngine(st.hTestEngine, kCloseAfterRead);
    st.hTestEngine = 0;
    // Changes to kNoMatch once a port has opened and failed to match; later ports that do not open
    // leave that result alone.
    int result = code::kNoDevice;
    const std::string store = ConfigStoreText();

    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortEntry entry = ParsePortEntry(ports[i]);
        const TeHandle handle = OpenTestEngineWithRetries(GetTransportCode(entry.transport), entry.port);
        // The failed open has already left 0 in the state, so there is no connection to close.
        if (handle == 0) continue;
        WriteDongleLog("打开驱动成功");

        // Separates a device whose values could not be read from one that was read but differs;
        // only the log depends on it.
        bool compared = false;
        int last = 0;
        if (!InitConfigCacheWithRetries(handle, store, last)) {
            WriteDongleLog(LogText("初始化失败，返回值：%d", last));
        } else {
            WriteDongleLog("读取设备参数");
            if (teConfigCacheRead(handle, nullptr, 0) == 1) {
                bool a = false, b = false, c = false;
                // These go straight into the library-wide state and are overwritten by the next
                // port that is read. After a match they are the matched device's values, which the
                // write-back needs.
                st.strBdAddress = ReadItem(handle, kBdAddressKey, a);
                st.strXtalLoadCapacitance = ReadItem(handle, kXtalLoadCapacitanceKey, b);
                st.strXtalFreqTrim = ReadItem(handle, kXtalFreqTrimKey, c);
                WriteDongleLog(LogText("读入地址：%s; 读入粗调频偏：%s; 读入精调频偏：%s", st.strBdAddress.c_str(),
                                       st.strXtalLoadCapacitance.c_str(), st.strXtalFreqTrim.c_str()));
                if (a && b && c) {
                    compared = true;
                    const std::string address = DeriveAddress(st.strBdAddress);
                    WriteDongleLog(LogText("SN码为：%s, 地址为：%s", deviceId.c_str(), address.c_str()));
                    if (SameIgnoringCase(deviceId, address)) {
                        st.strFoundPort = ports[i];
                        // A transport list shorter than the port list gives an empty transport,
                        // which OpenFlashDevice answers with kNoMatchedPort.
                        st.strFoundTransport = i < transports.size() ? transports[i] : std::string();
                        WriteDongleLog("匹配SN码成功");
                        // Returns without closing: the handle stays in hTestEngine until
                        // WriteBackDeviceConfig takes it over.
                        return code::kSuccess;
                    }
                }
            }
        }
        if (!compared) WriteDongleLog("获取参数失败");
        CloseEngine(handle, kCloseAfterRead);
        st.hTestEngine = 0;
        WriteDongleLog("匹配SN码失败");
        result = code::kNoMatch;
    }
    return result;
}

int DiscoverDevice(const std::string& deviceId)
{
    LibraryState& st = State();
    std::uint16_t length = kFirstPortBufferBytes;
    std::uint16_t count = 0;
    // One byte more than the length passed, that byte zero.
    std::size_t given = length;
    std::vector<char> ports(given + 1, '\0');
    std::vector<char> transports(given + 1, '\0');
    int rc = flGetAvailablePorts(&length, ports.data(), transports.data(), &count);
    // length goes in as the buffer size and is read back as the size wanted, so a failed first
    // call is repeated with buffers of that size.
    if (rc != 0 && length != 0) {
        given = length;
        ports.assign(given + 1, '\0');
        transports.assign(given + 1, '\0');
        rc = flGetAvailablePorts(&length, ports.data(), transports.data(), &count);
        WriteDongleLog("数组长度不够");
    }

    int result;
    if (count == 0) {
        WriteDongleLog(LogText("搜索数量为0, 返回值：%d", rc));
        result = code::kNoDevice;
    } else {
        std::vector<std::string> portList, transportList;
        SplitByComma(ListText(ports, given), ',', portList);
        SplitByComma(ListText(transports, given), ',', transportList);
        result = MatchDeviceOnPorts(portList, transportList, deviceId);
    }

    // Applies both when no device was found and when none matched. The flag is set before the
    // recursive call, so the search nests at most one level deep.
    if (result != code::kSuccess && st.bDriverInstalled == 0) {
        InstallDriver();
        st.bDriverInstalled = 1;
        result = DiscoverDevice(deviceId);
    }
    return result;
}

bool WriteBackDeviceConfig(const std::string& portEntry)
{
    LibraryState& st = State();
    const std::string store = ConfigStoreText();
    const PortEntry entry = ParsePortEntry(portEntry);
    // Discovery's connection is kept apart from the new one.
    TeHandle discovery = st.hTestEngine;
    OpenTestEngineWithRetries(GetTransportCode(entry.transport), entry.port);
    if (st.hTestEngine == 0) {
        WriteDongleLog("打开驱动失败");
        // If no new connection opens, discovery's own is used for writing. Clearing the local copy
        // keeps the same handle from being closed twice below.
        st.hTestEngine = discovery;
        discovery = 0;
        if (st.hTestEngine == 0) return false;
    }
    WriteDongleLog("打开驱动成功");
    Wait(1000);

    bool result = false;
    int last = 0;
    const TeHandle handle = st.hTestEngine;
    if (InitConfigCacheWithRetries(handle, store, last)) {
        WriteDongleLog("写入设备参数");
        Wait(1000);
        // The cache is filled from the device first, so the three items are changed on top of its
        // current configuration.
        if (teConfigCacheRead(handle, nullptr, 0) == 1) {
            // All three items are tried before the results are tested, and the cache goes to the
            // device only if each succeeded.
            const bool a = (teConfigCacheWriteItem(handle, kBdAddressKey, st.strBdAddress.c_str()) & 1) != 0;
            const bool b =
                (teConfigCacheWriteItem(handle, kXtalLoadCapacitanceKey, st.strXtalLoadCapacitance.c_str()) & 1) != 0;
            const bool c = (teConfigCacheWriteItem(handle, kXtalFreqTrimKey, st.strXtalFreqTrim.c_str()) & 1) != 0;
            WriteDongleLog(LogText("写入地址：%s; 写入粗调频偏：%s; 写入精调频偏：%s", st.strBdAddress.c_str(),
                                   st.strXtalLoadCapacitance.c_str(), st.strXtalFreqTrim.c_str()));
            if (a && b && c && teConfigCacheWrite(handle, nullptr, 0) == 1) {
                WriteDongleLog("写入设备参数成功");
                result = true;
            }
        }
    }
    if (!result) WriteDongleLog("写入设备参数失败");
    if (st.hTestEngine != 0) {
        CloseEngine(st.hTestEngine, kCloseAfterWrite);
        WriteDongleLog("关闭连接");
        // Zeroed after closing, so that the next search does not close the same handle again.
        st.hTestEngine = 0;
    }
    if (discovery != 0) {
        CloseEngine(discovery, kCloseAfterWrite);
        WriteDongleLog("关闭连接");
    }
    return result;
}

}  // namespace brennock
