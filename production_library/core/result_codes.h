#pragma once
// Results of the exports.  The device exports return 0 or one of the codes
// below; InstallDriver and the database exports return kDone or kFailed.

namespace brennock::code {

inline constexpr int kSuccess = 0;
/// The flash connection to the matched port failed to open.
inline constexpr int kFlashOpenFailed = 1;
/// No port was found, or no TestEngine connection opened on any port.
inline constexpr int kNoDevice = 4;
/// No matched port is known when the flash connection is to be opened.
inline constexpr int kNoMatchedPort = 5;
/// A required argument is null.
inline constexpr int kNullArgument = 6;
/// Programming failed.
inline constexpr int kProgrammingFailed = 11;
/// No firmware path is known when programming starts.
inline constexpr int kNoFirmwarePath = 12;
/// Flash security failed to switch on.
inline constexpr int kSecurityFailed = 14;
/// Writing the saved address and crystal values back failed.
inline constexpr int kWriteBackFailed = 15;
/// Writing the TX power table failed.
inline constexpr int kTxPowerWriteFailed = 16;
/// Reading the TX power table failed, or it held no power value.
inline constexpr int kTxPowerReadFailed = 17;
/// A connection opened, but no port matched the device id.
inline constexpr int kNoMatch = 18;

/// True/false results of InstallDriver and the database exports.
inline constexpr int kDone = 1;
inline constexpr int kFailed = 0;

}  // namespace brennock::code
