#pragma once
// Load and unload of the library as a whole, and the state the loaded
// library owns.  The shared library runs AttachProcess and DetachProcess when
// it is mapped into and out of a process; tests that link the library's code
// directly run them themselves.
//
// Between DetachProcess and the next AttachProcess the library is not
// loaded: a host may still call in then (an exit handler of the host that was
// registered before the library loaded runs after the library's unload), and
// every export answers such a call at once, before it touches any state
// (see GuardedExport).

#include <string>

namespace calderix {

namespace usb {
class Backend;
}
class DeviceTables;

/// Load: the per-device tables, then the application object and its start.
void AttachProcess();
/// Unload: the application object's end, then everything made at load, in
/// reverse order.
void DetachProcess();

/// True from the end of AttachProcess to the start of DetachProcess.
bool IsLoaded() noexcept;

/// The per-device tables of the loaded library (also while AttachProcess and
/// DetachProcess run).  Throws std::logic_error when there are none (the
/// exports never get that far).
DeviceTables& Tables();

/// The USB layer of the loaded library (throws as Tables does).
usb::Backend& TheBackend();

/// Full path of Tool_Cfg.ini, empty when there is none (see CalderixApp) or
/// when the library is not loaded.
const std::string& ConfigFilePath();

}  // namespace calderix
