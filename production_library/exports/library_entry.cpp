// Load and unload of the shared library: the library-wide state is made
// when the library is mapped into a process and released when it is
// unmapped, or when the process exits with the library still loaded.  The
// unloader is made last at load, so it runs before any other object of
// static storage goes.

#include "core/library.h"
#include "core/module_folder.h"

namespace {

struct Unloader {
    Unloader() = default;
    Unloader(const Unloader&) = delete;
    Unloader& operator=(const Unloader&) = delete;
    ~Unloader() { brennock::DetachProcess(); }
};

__attribute__((constructor)) void BrennockProcessAttach()
{
    brennock::AttachProcess(brennock::FindModuleFolder());
    static const Unloader unloader;
}

}  // namespace
