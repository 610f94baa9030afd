#pragma once
// The errors a future raises on its own account, and the text of any error it
// carries.  Both waits (`result`, `exception`) raise these; a task's own error
// travels as the task threw it.

#include <exception>
#include <stdexcept>
#include <string>

namespace tavrelle {

/// The future was cancelled (by `cancel`, its time limit or a forced stop); it has no outcome.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("") {}
};

/// A wait ran past its limit before the outcome arrived.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("") {}
};

/// The text of a carried error: `what()` of a standard exception, "unknown error" otherwise.
std::string error_text(const std::exception_ptr& error);

}  // namespace tavrelle
