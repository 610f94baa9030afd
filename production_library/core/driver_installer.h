#pragma once
// The Qualcomm driver installation: the driver installer and the
// transport-unlock program from the module folder, then the download-unlock
// command to the dongle.

#include <string>

namespace brennock {

inline constexpr const char* kInstallerName = "QTIL_Drivers_WIN_CDA.exe";
inline constexpr const char* kUnlockToolName = "TransportUnlock.exe";
inline constexpr const char* kUnlockKeyFileName = "0.txt";
/// Setting: how long each program may run, in seconds.
inline constexpr const char* kProgramTimeLimitKey = "ProgramTimeLimitSeconds";
inline constexpr const char* kDefaultProgramTimeLimit = "600";

/// 1 when both programs were started and have ended; 0 when there is no
/// module folder, a program failed to start, or it overran its time limit.
int InstallDriver();

}  // namespace brennock
