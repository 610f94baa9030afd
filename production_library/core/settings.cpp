/*
 * Looks a setting up in the environment first and then in the INI file, which is scanned line by
 * line up to the first match. The parsing works on views into the current line, and only the value
 * found is copied out.
 */
#include "core/settings.h"

#include <cstdlib>
#include <sstream>

#include "core/library.h"
#include "core/regular_file.h"

namespace brennock {
namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view fallback)
{
    // Only a regular file is read: a settings file that is a FIFO or a
    // device gives the fallbacks, without waiting.
    std::string content;
    if (!ReadRegularFile(path, content)) return std::string(fallback);
    std::istringstream in(content);
    std::string raw;
    bool inSection = false;
    while (std::getline(in, raw)) {
        const std::string_view line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            // For "[Brennock]" the bracket closes at 9, so 8 characters from position 1 are
            // compared. A header without "]" ends the current section, and its keys are skipped.
            inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        // The first "=" splits the line, so a value may contain more of them: "a=b=c" gives key
        // "a" and value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), key)) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, since trimming came before.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::string(fallback);
}

std::string ReadSetting(std::string_view key, std::string_view fallback)
{
    const std::string variable = "BRENNOCK_" + std::string(key);
    // A variable that is set but empty still wins and gives an empty value, not the fallback.
    if (const char* value = std::getenv(variable.c_str()); value != nullptr) return value;
    const std::string& folder = ModuleFolder();
    if (folder.empty()) return std::string(fallback);
    return ReadIniValue(folder + "/" + kSettingsFileName, kSettingsSection, key, fallback);
}

}  // namespace brennock
