#pragma once
// The library-wide state: one copy per process, made at load and released
// at unload in the reverse order.  Nothing guards it: the host calls the
// exports one at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "core/serial_communication.h"

namespace brennock {

inline constexpr int kDefaultBaudRate = 921600;

struct LibraryState {
    /// Rate of every serial port and TestEngine connection opened from now on.
    int nBaudRate = kDefaultBaudRate;
    /// Working copy of the Qualcomm configuration database; the first burn
    /// puts the root folder in front of it.
    std::string strSdbPath = "Quorlix/518x.sdb";
    /// The firmware table of the production database.
    const std::string strTableName = "DONGLE_Device_Info";
    /// Port of the download unlock and lock commands.
    std::string strLockPort;
    /// Port and transport entries of the device that discovery matched.
    std::string strFoundPort;
    std::string strFoundTransport;
    /// Device values last read by discovery, written back after a burn.
    std::string strBdAddress;
    std::string strXtalLoadCapacitance;
    std::string strXtalFreqTrim;
    /// The open TestEngine connection, 0 for none.
    std::uint32_t hTestEngine = 0;
    /// Firmware path of the burn in progress (the caller's text).
    const char* pCharFirmwarePath = nullptr;
    /// Set when the driver was installed during the current export call.
    int bDriverInstalled = 0;
    /// The root folder the first burn put in front of strSdbPath (read once
    /// per process).
    std::string sdbRoot;
    bool sdbRootTaken = false;
    /// The link of the download unlock and lock commands.
    SerialCommunication serialCommunication;
};

/// Load: the platform, the module folder, then the state.  `moduleFolder`
/// is where Dongle.log and the files beside the library live; the shared
/// library passes its own folder.
void AttachProcess(const std::string& moduleFolder);
/// Unload: everything made at load, in reverse order.
void DetachProcess();
bool Attached();

LibraryState& State();
/// The module folder given at load (empty: none).
const std::string& ModuleFolder();

}  // namespace brennock
