#pragma once
// Programming a Qualcomm dongle's flash through TestFlash: unlock the
// download mode, find the device, open the flash connection, program, write
// the saved device values back, lock again.

namespace brennock {

/// Setting: the folder put in front of strSdbPath by the first burn (an
/// absolute folder ending in "/"; the user's home folder by default).
inline constexpr const char* kSdbRootKey = "SdbRoot";

/// The bodies of BurnQualcommFirmware and BurnFirmware (arguments checked
/// by the export).  Result codes of result_codes.h.
int BurnQualcommFirmwareBody(const char* deviceId, const char* firmwarePath, const char* serialPortName);
int BurnFirmwareBody(const char* deviceId, const char* firmwarePath);

int StartQualcommBurn(const char* deviceId, const char* firmwarePath);
int RunQualcommBurn();
/// 0 open; 5 nothing selected; 1 not opened after 21 calls 1000 ms apart.
int OpenFlashDevice();
/// 0 programmed; 11 failed; 12 no path.
int ProgramFirmware();

/// The leading decimal number of a text, as atoi reads it (0 without one).
long LeadingNumber(const char* text);

}  // namespace brennock
