#pragma once
// Background threads that do heavy work next to the GUI thread (analysing a
// capture, freeing its buffers) run at a lower priority, so that on a busy
// machine the window keeps answering while they wait for a core.

namespace tessara {

/// Lowers the calling thread's scheduling priority a little (on Linux its
/// nice value goes up by 5: about a third of a normal thread's share of a
/// busy core, so its work still gets on); threads it starts afterwards
/// inherit it.  Failing to do so changes nothing else.
void lower_current_thread_priority();

}  // namespace tessara
