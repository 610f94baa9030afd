#pragma once
// The library as a host sees it: a copy of a built libCalderix.so loaded by
// path from a folder of its own (so its Calderix.log is the test's), with
// HOME pointing at a fresh home folder while it loads.

#include <dlfcn.h>

#include <string>

#include "calderix.h"
#include "loaded_shared_library.h"
#include "support/test_files.h"

namespace calderix::test {

class LoadedLibrary {
public:
    /// Lays out <dir>/home and <dir>/lib/libCalderix.so (a copy of `built`).
    LoadedLibrary(const std::string& built, const TempDir& dir);
    /// A library already loaded elsewhere (a `dlopen` handle, closed with this
    /// object): Symbol serves, Load and Unload do not.
    explicit LoadedLibrary(void* handle) : library_(handle) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    /// HOME used for the load; by default <dir>/home.
    void SetHome(const std::string& home) { home_ = home; }
    const std::string& home() const { return home_; }
    /// XDG_CONFIG_HOME used for the load; by default unset.
    void SetConfigHome(const std::string& folder) { configHome_ = folder; }
    std::string libraryFolder() const { return folder_; }
    std::string fileLogPath() const { return folder_ + "/Calderix.log"; }

    /// Loads the copy; what the library wrote to standard error meanwhile
    /// is kept in loadStderr().
    void Load();
    /// Unloads it and checks that it is really gone from the process.
    void Unload() { library_.Unload(); }
    bool loaded() const { return library_.loaded(); }
    const std::string& loadStderr() const { return library_.loadStderr(); }

    void* Symbol(const char* name) const { return library_.Symbol(name); }

private:
    std::string folder_;
    std::string home_;
    std::string configHome_;
    tessara::test::LoadedSharedLibrary library_;
};

/// A function of the loaded library, typed by its declaration in calderix.h
/// (or in the simulator's header).
#define CX_FN(lib, name) (reinterpret_cast<decltype(&::name)>((lib).Symbol(#name)))

}  // namespace calderix::test
