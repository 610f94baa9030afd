#pragma once
// Finding the Qualcomm device with a given device identifier: TestFlash
// lists the ports, TestEngine opens each in turn and reads the device's
// address from its configuration store.  Discovery leaves the matched port
// in strFoundPort, the open connection in hTestEngine and the device's
// address and crystal trims in the library-wide state, which
// WriteBackDeviceConfig writes back after programming.

#include <cstdint>
#include <string>
#include <vector>

namespace brennock {

inline constexpr const char* kBdAddressKey = "bt2:BD_ADDRESS";
inline constexpr const char* kXtalLoadCapacitanceKey = "system3:XtalLoadCapacitance";
inline constexpr const char* kXtalFreqTrimKey = "system3:XtalFreqTrim";
inline constexpr const char* kSdbFileName = "518x.sdb";
inline constexpr const char* kConfigStoreSuffix = ":QCC518X_CONFIG";

/// The two pieces of a port entry that are used.
struct PortEntry {
    /// Before the first blank; empty without a blank.
    std::string transport;
    /// From after the first "(" (the start without one) to the first ")";
    /// empty without a ")" or when it comes first.
    std::string port;
};
PortEntry ParsePortEntry(const std::string& entry);

/// The transport code of a transport word (exact case), -1 for any other.
int GetTransportCode(const std::string& word);

/// Splits at every `separator`; the rest after the last one is always an
/// element, so "" gives one empty element.  The number of elements.
int SplitByComma(const std::string& text, char separator, std::vector<std::string>& list);

/// The address of a raw "bt2:BD_ADDRESS" text: blanks removed, then the
/// characters at 5 and 6, 3 and 4, 1 and 2 (shorter where the text is).
std::string DeriveAddress(const std::string& raw);

/// Copies the configuration database over `target`, creating its folder
/// (one level).  True when copied.
bool CopySdbFile(const std::string& source, const std::string& target);

/// The configuration store text of strSdbPath.
std::string ConfigStoreText();

/// Opens a TestEngine connection into hTestEngine, up to 21 calls 500 ms
/// apart: the handle, 0 when every call failed.
std::uint32_t OpenTestEngineWithRetries(int transportCode, const std::string& port);
/// Initialises the cache, up to 21 calls 500 ms apart; `last` receives the
/// last value.  True on 1.
bool InitConfigCacheWithRetries(std::uint32_t handle, const std::string& store, int& last);

/// 0 found; 4 no port answered; 18 ports answered but none matched.  Installs
/// the driver and searches once more when nothing was found, once per
/// export call.
int DiscoverDevice(const std::string& deviceId);
int MatchDeviceOnPorts(const std::vector<std::string>& ports, const std::vector<std::string>& transports,
                       const std::string& deviceId);

/// Writes the saved address and trims back to the device of `portEntry`.
bool WriteBackDeviceConfig(const std::string& portEntry);

}  // namespace brennock
