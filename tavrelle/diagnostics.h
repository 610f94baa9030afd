#pragma once
// Diagnostics of the futures and the pool (callback errors, clean-up warnings)
// go to the process's standard error stream, one line each, never to the
// application log.

#include <exception>
#include <string>

namespace tavrelle::detail {

/// Writes one line to standard error; safe from any thread.
void report(const std::string& line);
/// Writes `prefix` followed by the text of `error`.
void report(const std::string& prefix, const std::exception_ptr& error);

}  // namespace tavrelle::detail
