#pragma once
// Load and unload of the library as a whole.  The shared library runs these
// when it is mapped into and out of a process; tests that link the library's
// code directly run them themselves.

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

/// The USB layer of the loaded library.
usb::Backend& TheBackend();

/// Full path of Tool_Cfg.ini, empty when there is none (see CalderixApp).
const std::string& ConfigFilePath();

}  // namespace calderix
