#include "core/module_folder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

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

}  // namespace brennock
