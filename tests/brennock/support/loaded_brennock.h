#pragma once
// The library as a host sees it: a copy of a built libBrennock.so in a
// module folder of its own, loaded by path.

#include <dlfcn.h>

#include <string>
#include <vector>

#include "brennock.h"
#include "loaded_shared_library.h"
#include "sim/brennock_sim.h"
#include "standins/qualcomm_standins.h"
#include "support/brennock_files.h"

namespace brennock::test {

class LoadedBrennock {
public:
    /// Lays out <folder>/module/libBrennock.so, a copy of `built`, with
    /// copies of the Qualcomm stand-ins beside it unless left out.
    LoadedBrennock(const std::string& built, const ScratchFolder& folder, bool withQualcommLibraries = true);
    ~LoadedBrennock();
    LoadedBrennock(const LoadedBrennock&) = delete;
    LoadedBrennock& operator=(const LoadedBrennock&) = delete;

    const std::string& moduleFolder() const { return module_; }
    std::string logPath() const { return module_ + "/Dongle.log"; }
    /// The lines of Dongle.log without their stamps (none when it is missing).
    std::vector<std::string> logLines() const;

    /// Loads the copy (RTLD_NOW | RTLD_LOCAL); what it wrote to standard
    /// error meanwhile is kept.
    void Load() { library_.Load(); }
    /// Loads it and gives dlerror() instead of failing the test.
    std::string TryLoad() { return library_.TryLoad(); }
    /// Unloads it and checks that it left the process.
    void Unload();
    const std::string& loadStderr() const { return library_.loadStderr(); }

    void* Symbol(const char* name) const { return library_.Symbol(name); }
    /// The library-wide state text of the test build.
    std::string Snapshot() const;

    /// A function of the stand-in copy beside the library
    /// ("libTestFlash.so" or "libTestEngine.so"), loaded as the library's
    /// own dependency.
    void* StandinSymbol(const char* library, const char* name);

private:
    std::string module_;
    tessara::test::LoadedSharedLibrary library_;
    std::vector<void*> standins_;
};

/// A function of the loaded library, typed by its declaration.
#define BK_FN(lib, name) (reinterpret_cast<decltype(&::name)>((lib).Symbol(#name)))
/// A control of a stand-in beside the loaded library.
#define TF_FN(lib, name) (reinterpret_cast<decltype(&::name)>((lib).StandinSymbol("libTestFlash.so", #name)))
#define TE_FN(lib, name) (reinterpret_cast<decltype(&::name)>((lib).StandinSymbol("libTestEngine.so", #name)))

}  // namespace brennock::test
