#pragma once
// Settings of the library: the environment variable BRENNOCK_<key>, else
// the key in section [Brennock] of Brennock.ini in the module folder, else
// the fallback.  Read afresh at every use; the library never writes them.
//
// Brennock.ini may hold secrets (the database connection string): keep it
// readable by the host's account only.  Values are never logged.

#include <string>
#include <string_view>

namespace brennock {

inline constexpr const char* kSettingsFileName = "Brennock.ini";
inline constexpr const char* kSettingsSection = "Brennock";

std::string ReadSetting(std::string_view key, std::string_view fallback);

/// The value of `key` in `section` of an INI file (names matched without
/// regard to case, blanks around the value removed), or `fallback`.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view fallback);

}  // namespace brennock
