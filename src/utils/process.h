#pragma once

namespace tessara {

/// Ends the process at once with `code`, after the log has written every
/// queued record.
[[noreturn]] void end_process(int code);

/// Chooses Qt's own event loop over GLib's for the application object made
/// after this call (a QT_NO_GLIB already set is kept).  Signals posted from
/// other threads then wake the loop once until it runs, rather than once per
/// event: the serial pipeline posts two per received line.
void use_plain_event_loop();

}  // namespace tessara
