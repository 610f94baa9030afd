/*
 * Finds folders by asking the environment first and the system second, and reports failure as an
 * empty string. DocumentsFolder builds on HomeFolder: the home path both locates user-dirs.dirs
 * and replaces $HOME inside it. LibraryFolder is independent of the user and asks the dynamic
 * loader where this code was loaded from. Nothing is kept between calls, so a changed environment
 * shows in the next call.
 */
#include "core/user_folders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace calderix {
namespace {

// The result is a view into the caller's text, so it must not outlive that text. A '\r' is cut at
// the end only, which lets lines with CRLF endings parse.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A name without a slash has no folder; "/a.so" gives "/" and "/x/a.so" gives "/x".
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    // realpath follows links and needs an existing file, so the folder found is that of the real
    // file, not of a link to it.
    if (path == nullptr || ::realpath(path, resolved) == nullptr) return {};
    return resolved;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: "$HOME/..." or an
// absolute path, in double quotes.
std::string DocumentsFromUserDirs(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    std::string result;
    // The loop runs on after a match, so the last well-formed entry wins, as it would in a shell.
    // A file that cannot be opened ends it at once with an empty result.
    while (std::getline(in, line)) {
        std::string_view l = TrimBlanks(line);
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
        if (l.substr(0, kKey.size()) != kKey) continue;
        l = TrimBlanks(l.substr(kKey.size()));
        // Demanding '=' right after the key rejects longer names that merely start with it.
        if (l.empty() || l.front() != '=') continue;
        l = TrimBlanks(l.substr(1));
        // The length check keeps a single quote from counting as both the opening and the closing
        // one.
        if (l.size() < 2 || l.front() != '"' || l.back() != '"') continue;
        l = l.substr(1, l.size() - 2);
        constexpr std::string_view kHome = "$HOME";
        // $HOME must be a whole path part: "$HOME/Docs" with home "/home/u" becomes
        // "/home/u/Docs", while "$HOMEWORK/x" is skipped.
        if (l.substr(0, kHome.size()) == kHome && (l.size() == kHome.size() || l[kHome.size()] == '/')) {
            result = home + std::string(l.substr(kHome.size()));
        } else if (!l.empty() && l.front() == '/') {
            result = std::string(l);
        }
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

}  // namespace

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes then serve.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
    // pw_dir points into the buffer and is copied into the returned string before the buffer goes.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string DocumentsFolder()
{
    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty()) return {};
    std::string configHome;
    // A relative XDG_CONFIG_HOME is ignored, just like an unset one.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        configHome = xdg;
    } else {
        configHome = home + "/.config";
    }
    std::string documents = DocumentsFromUserDirs(configHome + "/user-dirs.dirs", home);
    if (documents.empty()) documents = home + "/Documents";
    return documents;
}

std::string LibraryFolder()
{
    Dl_info info{};
    // The address of this very function tells the loader which loaded file is meant.
    if (::dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        const std::string folder = FolderOf(RealPath(info.dli_fname));
        if (!folder.empty()) return folder;
    }
    return FolderOf(RealPath("/proc/self/exe"));
}

}  // namespace calderix
