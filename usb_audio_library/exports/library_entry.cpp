// Load and unload of the shared library: the process-wide state is made when
// the library is mapped into a process and taken down when it is unmapped.
// Linked only into the shared libraries.

#include "core/library.h"

namespace {

__attribute__((constructor)) void CalderixProcessAttach() { calderix::AttachProcess(); }

__attribute__((destructor)) void CalderixProcessDetach() { calderix::DetachProcess(); }

}  // namespace
