#pragma once
// The library's application object: what happens at load and unload.

#include <string>

namespace calderix {

inline constexpr const char* kConfigSubPath = "Dvk_Config/Tool_Cfg.ini";
/// Room for the configuration path, terminating zero included.
inline constexpr std::size_t kConfigPathBytes = 256;

class CalderixApp {
public:
    /// Load: reads and rewrites Tool_Cfg.ini and decides whether logging is
    /// on.  Always true: the library always loads.
    bool InitInstance();
    /// Unload: writes the log out and closes its channel.
    int ExitInstance();

    /// Full path of Tool_Cfg.ini; empty when there is no usable Documents
    /// folder.
    const std::string& ConfigFilePath() const { return configFilePath_; }

private:
    std::string configFilePath_;
};

/// Reports a problem found while loading, where a GUI platform would show a
/// message box: standard error and Calderix.log.
void ReportLoadProblem(const char* text);

}  // namespace calderix
