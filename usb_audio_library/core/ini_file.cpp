#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/c_locale.h"
#include "core/regular_file.h"

namespace calderix {
namespace {

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or "" (last line without one)
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// The whole file; nullopt when it cannot be read.  `missing` tells a file
// that is not there from one that is there but unreadable (a folder, a FIFO,
// a device, a link that leads nowhere or in a loop count as there).
std::optional<std::string> ReadWholeFile(const std::string& path, bool* missing = nullptr)
{
    if (missing != nullptr) *missing = false;
    const RegularFile file = RegularFile::ForReading(path);
    if (!file.ok()) {
        struct stat st {};
        if (missing != nullptr) *missing = file.error() == ENOENT && ::lstat(path.c_str(), &st) != 0;
        return std::nullopt;
    }
    std::string data;
    char chunk[4096];
    for (;;) {
        const long long n = file.ReadAt(data.size(), reinterpret_cast<uint8_t*>(chunk), sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    return data;
}

std::vector<Line> SplitLines(const std::string& data)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({data.substr(pos), ""});
            break;
        }
        std::size_t textEnd = nl;
        std::string end = "\n";
        if (textEnd > pos && data[textEnd - 1] == '\r') {
            --textEnd;
            end = "\r\n";
        }
        lines.push_back({data.substr(pos, textEnd - pos), end});
        pos = nl + 1;
    }
    return lines;
}

// The section a line opens, if it is a section header.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key and value of a line, if it has an '='.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// The file a write goes to: the file behind a symbolic link, so that the
// link stays and its file gets the write.
std::string WriteTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool WriteWholeFile(const std::string& target, const std::string& data)
{
    const std::string path = WriteTarget(target);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string tmp = folder + "/.ini-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    std::size_t written = 0;
    bool ok = true;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    std::string result(fallback);
    const std::optional<std::string> data = ReadWholeFile(path_);
    if (data) {
        bool inSection = false;
        for (const Line& line : SplitLines(*data)) {
            if (const auto name = SectionName(line.text)) {
                inSection = SameName(*name, section);
                continue;
            }
            std::string_view k, v;
            if (inSection && KeyValue(line.text, k, v) && SameName(k, key)) {
                result = std::string(Unquote(v));
                break;
            }
        }
    }
    if (result.size() > kMaxValueBytes) result.resize(kMaxValueBytes);
    return result;
}

double IniFile::ReadDouble(std::string_view section, std::string_view key, std::string_view fallback) const
{
    return ParseDouble(ReadString(section, key, fallback));
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    bool missing = false;
    const std::optional<std::string> data = ReadWholeFile(path_, &missing);
    // A file that is there but cannot be read is never replaced.
    if (!data && !missing) return false;
    std::vector<Line> lines = data ? SplitLines(*data) : std::vector<Line>{};
    // New lines take the file's own line end; a new file gets CR LF.
    std::string eol = "\r\n";
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            eol = line.end;
            break;
        }
    }
    const std::string entry = std::string(key) + "=" + std::string(value);

    std::optional<std::size_t> sectionAt;  // header line of the section
    std::size_t lastInSection = 0;         // last non-empty line of the section
    std::optional<std::size_t> keyAt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            if (sectionAt) break;  // the section ended
            if (SameName(*name, section)) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (!sectionAt) continue;
        if (!Trim(lines[i].text).empty()) lastInSection = i;
        std::string_view k, v;
        if (KeyValue(lines[i].text, k, v) && SameName(k, key)) {
            keyAt = i;
            break;
        }
    }

    if (keyAt) {
        lines[*keyAt].text = entry;
    } else if (sectionAt) {
        if (lines[lastInSection].end.empty()) lines[lastInSection].end = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastInSection) + 1, Line{entry, eol});
    } else {
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
        lines.push_back({"[" + std::string(section) + "]", eol});
        lines.push_back({entry, eol});
    }

    std::string out;
    for (const Line& line : lines) out += line.text + line.end;
    return WriteWholeFile(path_, out);
}

}  // namespace calderix
