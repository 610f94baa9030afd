// Load and unload of the shared library: the process-wide state is made when
// the library is mapped into a process and taken down when it is unmapped, or
// when the process exits with the library still loaded (as most hosts do).
// Linked only into the shared libraries.
//
// On both paths the objects of static storage go in the reverse order of
// their making.  The unloader is made last at load, after everything that the
// unload still uses (the logging channel, the file log), so it runs first; an
// unload run from a destructor function would come after them at exit.

#include "core/library.h"

namespace {

struct Unloader {
    Unloader() = default;
    Unloader(const Unloader&) = delete;
    Unloader& operator=(const Unloader&) = delete;
    ~Unloader() { calderix::DetachProcess(); }
};

__attribute__((constructor)) void CalderixProcessAttach()
{
    calderix::AttachProcess();
    static const Unloader unloader;
}

}  // namespace
