#pragma once
// The icons and logos of the windows, compiled into the program from
// resources.qrc under the prefixes /icons, /enc and /ble.

namespace tessara {

// Registers the bundle with Qt's resource system.  Every form that shows one
// of its images calls this before it builds its widgets; the first call
// registers, later calls (from any thread) return at once.  The bundle stays
// registered until the process ends.
void init_resources();

}  // namespace tessara
