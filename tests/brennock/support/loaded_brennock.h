#pragma once
// The library as a host sees it: a copy of a built libBrennock.so in a
// module folder of its own, loaded by path.

#include <dlfcn.h>

#include <string>

#include "brennock.h"
#include "sim/brennock_sim.h"
#include "support/brennock_files.h"

namespace brennock::test {

class LoadedBrennock {
public:
    /// Lays out <folder>/module/libBrennock.so, a copy of `built`.
    LoadedBrennock(const std::string& built, const ScratchFolder& folder);
    ~LoadedBrennock();
    LoadedBrennock(const LoadedBrennock&) = delete;
    LoadedBrennock& operator=(const LoadedBrennock&) = delete;

    const std::string& moduleFolder() const { return module_; }
    std::string logPath() const { return module_ + "/Dongle.log"; }
    /// The lines of Dongle.log without their stamps (none when it is missing).
    std::vector<std::string> logLines() const;

    /// Loads the copy (RTLD_NOW | RTLD_LOCAL); what it wrote to standard
    /// error meanwhile is kept.
    void Load();
    /// Loads it and gives dlerror() instead of failing the test.
    std::string TryLoad();
    /// Unloads it and checks that it left the process.
    void Unload();
    const std::string& loadStderr() const { return loadStderr_; }

    void* Symbol(const char* name) const;
    /// The library-wide state text of the test build.
    std::string Snapshot() const;

private:
    std::string module_;
    std::string path_;
    std::string loadStderr_;
    void* handle_ = nullptr;
};

/// A function of the loaded library, typed by its declaration.
#define BK_FN(lib, name) (reinterpret_cast<decltype(&::name)>((lib).Symbol(#name)))

}  // namespace brennock::test
