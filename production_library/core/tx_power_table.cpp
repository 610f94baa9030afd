/*
 * Builds the power table for a level, turns it into text and back, and moves it to or from the
 * device through TestEngine's configuration cache. The two body functions run discovery first and
 * then write or read over the connection held in the shared hTestEngine. The order is fixed: open,
 * initialise the cache, load it, touch the item, close. Once a connection exists, the handle is
 * closed and cleared whether or not the steps between succeeded.
 */
#include "core/tx_power_table.h"

#include <cstdlib>
#include <cstring>

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/qualcomm_discovery.h"
#include "core/result_codes.h"
#include "vendor/test_engine.h"

namespace brennock {
namespace {

constexpr std::uint32_t kTableBytes = 2048;
// The 38th "{" opens row 8, entry 1: one for the table, 5 for each of the 7 rows before it (35),
// one for row 8 and one for the entry. A change to the layout in FormatTxPowerTable changes this
// number.
constexpr int kRow8OpeningBrace = 38;

// Packs the bytes from the lowest up: E(0x4, 0x50, 0x3, 4) gives 0x035004 with 4 dBm, and the
// highest byte stays 0.
constexpr TxPowerEntry E(std::uint32_t b1, std::uint32_t b2, std::uint32_t b3, std::int32_t dBm)
{
    return {b1 | (b2 << 8) | (b3 << 16), dBm};
}

constexpr TxPowerRow Same(TxPowerEntry e)
{
    return {e, e, e, e};
}

// These serve twice: as rows 1 to 7 of each table, and as the source of row 8 for levels 1 to 7.
constexpr TxPowerRow kFixedRows[7] = {
    Same(E(0x5, 0x8, 0x3, -16)),
    Same(E(0x4, 0xc, 0x3, -12)),
    Same(E(0x4, 0x13, 0x3, -8)),
    Same(E(0x4, 0x1f, 0x3, -4)),
    Same(E(0x4, 0x32, 0x3, 0)),
    {E(0x4, 0x50, 0x3, 4), E(0x4, 0x50, 0x3, 4), E(0x4, 0x50, 0x3, 4), E(0x4, 0x4e, 0x3, 4)},
    {E(0x4, 0x9a, 0x3, 10), E(0x4, 0x6c, 0x3, 8), E(0x4, 0x9a, 0x3, 10), E(0x4, 0x7b, 0x3, 9)},
};
constexpr TxPowerRow kTopRow = {E(0x0, 0xed, 0x3, 15), E(0x0, 0xa1, 0x3, 11), E(0x0, 0xed, 0x3, 15),
                                E(0x0, 0xbe, 0x3, 13)};
constexpr TxPowerRow kEmptyRow = Same(E(0, 0, 0, 0));

// The connection both operations work on: discovery's, else a new one on the
// port entry; then the cache initialised.  False (with its line) when there
// is no connection at all.
bool OpenForTable(const std::string& portEntry, bool& initialised)
{
    LibraryState& st = State();
    if (st.hTestEngine == 0) {
        const PortEntry entry = ParsePortEntry(portEntry);
        OpenTestEngineWithRetries(GetTransportCode(entry.transport), entry.port);
    }
    // Tested again because the opening attempt leaves its handle in the shared state. After false
    // there is nothing to close; after true the caller must call CloseTable, even when initialised
    // is false.
    if (st.hTestEngine == 0) {
        WriteDongleLog("打开驱动失败");
        return false;
    }
    WriteDongleLog("打开驱动成功");
    int last = 0;
    initialised = InitConfigCacheWithRetries(st.hTestEngine, ConfigStoreText(), last);
    return true;
}

void CloseTable(int mode)
{
    LibraryState& st = State();
    closeTestEngineEx(st.hTestEngine, static_cast<std::uint32_t>(mode));
    WriteDongleLog("关闭连接");
    // Clearing the handle makes the next OpenForTable open a new connection instead of using the
    // closed one.
    st.hTestEngine = 0;
}

}  // namespace

TxPowerTable GetTxPowerTable(int powerLevel)
{
    TxPowerTable t{};
    for (int r = 0; r < 7; ++r) t[static_cast<std::size_t>(r)] = kFixedRows[r];
    // Index 7 is row 8. Level 5 copies row 5, so its first entry is 0 dBm; a level outside 1 to 7,
    // such as 0 or 8, takes kTopRow with 15 dBm and is not refused.
    t[7] = powerLevel >= 1 && powerLevel <= 7 ? kFixedRows[powerLevel - 1] : kTopRow;
    t[8] = kEmptyRow;
    t[9] = kEmptyRow;
    return t;
}

std::string FormatTxPowerTable(const TxPowerTable& table)
{
    std::string text = "{";
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (r > 0) text += ",";
        text += "{";
        for (std::size_t e = 0; e < table[r].size(); ++e) {
            if (e > 0) text += ",";
            const TxPowerEntry& x = table[r][e];
            text += LogText("{0x%x, 0x%x, 0x%x, 0x%x, %d}", x.bytes & 0xff, (x.bytes >> 8) & 0xff,
                            (x.bytes >> 16) & 0xff, 0u, static_cast<int>(x.dBm));
        }
        text += "}";
    }
    return text + "}";
}

// text must be a zero-terminated string, not null. An empty one has no brace and gives
// kUnreadableDbm.
int ParseTxPowerTable(const char* text)
{
    const char* p = text;
    for (int n = 0; n < kRow8OpeningBrace; ++n) {
        p = std::strchr(p, '{');
        if (p == nullptr) return kUnreadableDbm;
        ++p;
    }
    const char* close = std::strchr(p, '}');
    // Cutting the field at its "}" keeps the number parsing from running into the next entry.
    const std::string field = close != nullptr ? std::string(p, close) : std::string(p);
    const char* q = field.c_str();
    const char* const end = q + field.size();
    for (int n = 0; n < 4; ++n) {
        char* after = nullptr;
        std::strtoul(q, &after, 16);
        if (after == q) return kUnreadableDbm;
        q = after;
        // Each hex value is followed by ", ", which is stepped over without being compared; the
        // length test keeps q within the field. From "0x0, 0xed, 0x3, 0x0, 15" the loop leaves q
        // at "15".
        if (end - q < 2) return kUnreadableDbm;
        q += 2;
    }
    char* after = nullptr;
    const long dBm = std::strtol(q, &after, 10);
    if (after == q) return kUnreadableDbm;
    return static_cast<int>(dBm);
}

bool WriteTxPowerTable(int powerLevel, const std::string& portEntry)
{
    bool initialised = false;
    if (!OpenForTable(portEntry, initialised)) return false;
    const TeHandle handle = State().hTestEngine;
    // All start false, so a step that was never reached counts as failed in the final result.
    bool loaded = false, item = false, written = false;
    if (initialised) {
        WriteDongleLog("写入DBM");
        loaded = teConfigCacheRead(handle, nullptr, 0) == 1;
        if (loaded) {
            const std::string text = FormatTxPowerTable(GetTxPowerTable(powerLevel));
            item = (teConfigCacheWriteItem(handle, kTxPowerTableKey, text.c_str()) & 1) != 0;
            WriteDongleLog(LogText("写入功率：%d", powerLevel));
            // Only a cache that was loaded goes back to the device.
            written = teConfigCacheWrite(handle, nullptr, 0) == 1;
        }
    }
    const bool ok = initialised && loaded && item && written;
    WriteDongleLog(ok ? "写入设备参数成功" : "写入设备参数失败");
    CloseTable(1);
    return ok;
}

bool ReadTxPowerTable(const std::string& portEntry, int& dBm)
{
    bool initialised = false;
    if (!OpenForTable(portEntry, initialised)) return false;
    const TeHandle handle = State().hTestEngine;
    bool ok = false;
    if (initialised) {
        WriteDongleLog("读取DBM");
        // When the cache does not load, dBm keeps the value the caller had in it.
        if (teConfigCacheRead(handle, nullptr, 0) == 1) {
            char buffer[kTableBytes] = {};
            std::uint32_t size = kTableBytes;
            ok = (teConfigCacheReadItem(handle, kTxPowerTableKey, buffer, &size) & 1) != 0;
            // Guarantees an end to the text for the log and the parser, even if the item filled
            // the whole buffer.
            buffer[kTableBytes - 1] = '\0';
            WriteDongleLog(buffer);
            dBm = ParseTxPowerTable(buffer);
        }
    }
    WriteDongleLog(ok ? "读取设备参数成功" : "读取设备参数失败");
    CloseTable(2);
    return ok;
}

int SetTxPowerBody(const char* deviceId, int powerLevel)
{
    LibraryState& st = State();
    st.bDriverInstalled = 0;
    const int found = DiscoverDevice(deviceId);
    // A discovery failure is returned with its own code, and the table is not touched.
    if (found != code::kSuccess) return found;
    return WriteTxPowerTable(powerLevel, st.strFoundPort) ? code::kSuccess : code::kTxPowerWriteFailed;
}

int GetTxPowerBody(const char* deviceId, int* dBm)
{
    LibraryState& st = State();
    st.bDriverInstalled = 0;
    const int found = DiscoverDevice(deviceId);
    if (found != code::kSuccess) return found;
    // An item that was read but could not be parsed also counts as a failed read; *dBm may then
    // hold kUnreadableDbm.
    if (!ReadTxPowerTable(st.strFoundPort, *dBm) || *dBm == kUnreadableDbm) return code::kTxPowerReadFailed;
    return code::kSuccess;
}

}  // namespace brennock
