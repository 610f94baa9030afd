#include "utils/thread_priority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessara {

namespace {
constexpr int kLowered = 5;
}

void lower_current_thread_priority()
{
#ifdef __linux__
    // On Linux each thread has a nice value of its own; the thread id names it.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, tid, now + kLowered > 19 ? 19 : now + kLowered);
    }
#endif
}

}  // namespace tessara
