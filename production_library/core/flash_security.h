#pragma once
// Switching on a Qualcomm dongle's flash security with the host's key.

namespace brennock {

/// The body of SetLock (arguments checked by the export): 0 switched on;
/// 4 or 18 from discovery; 1 or 5 from the flash open; 14 not switched on.
/// The key goes to TestFlash as given and is never logged.
int SetLockBody(const char* deviceId, const char* key);

}  // namespace brennock
