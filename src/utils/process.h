#pragma once

namespace tessara {

/// Ends the process at once with `code`, after the log has written every
/// queued record.
[[noreturn]] void end_process(int code);

}  // namespace tessara
