/*
 * Finds the folder that holds this code's own file and the user's home folder, trying a second
 * source when the first gives nothing and answering with an empty text when both fail.
 */
#include "core/module_folder.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace brennock {
namespace {

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    if (path == nullptr || ::realpath(path, resolved) == nullptr) return {};
    return resolved;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // The root keeps its slash: "/a.so" gives "/", "/opt/x/a.so" gives "/opt/x". Cutting at 0
    // would give the empty text that means not found.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string FindModuleFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&FindModuleFolder), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        const std::string folder = FolderOf(RealPath(info.dli_fname));
        if (!folder.empty()) return folder;
    }
    return FolderOf(RealPath("/proc/self/exe"));
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for no fixed limit. The strings of `pw` live in this buffer.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace brennock
