#pragma once
// Runs an outside program by its full path and waits for its end.

#include <string>
#include <vector>

namespace brennock {

enum class ProgramRun {
    Ended,       ///< started and ended (its exit status is not looked at)
    NotStarted,  ///< missing, not executable, or refused by the system
    TimedOut     ///< still running after the limit: ended and reaped
};

/// Starts argv[0] (a full path: no search, no shell) with the host's
/// environment and current folder, its standard streams on /dev/null and no
/// other descriptor of the host, and waits until it ends, at most
/// `limitSeconds`; a program still running then is sent SIGTERM, then
/// SIGKILL.
ProgramRun RunProgram(const std::vector<std::string>& argv, double limitSeconds);

}  // namespace brennock
