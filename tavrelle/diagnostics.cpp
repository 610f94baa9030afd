/*
 * Funnels both overloads through one mutex-guarded write, so concurrent reports stay whole lines.
 */
#include "tavrelle/diagnostics.h"

#include "tavrelle/errors.h"

#include <cstdio>
#include <mutex>

namespace tavrelle::detail {

void report(const std::string& line)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void report(const std::string& prefix, const std::exception_ptr& error)
{
    // error_text runs before the one-argument overload locks the mutex, which is not recursive.
    report(prefix + error_text(error));
}

}  // namespace tavrelle::detail
