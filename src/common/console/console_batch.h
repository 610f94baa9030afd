#pragma once
// A batch of received lines handed to the consoles together.  While a batch
// is open on a thread, a console that is handed a line may keep it and show
// it when the batch closes, together with the batch's other lines: one edit
// of its view per batch instead of one per line.
//
//   {
//       const ConsoleBatch batch;       // the serial layer, around one batch
//       for (line : lines) emit ...;    // a console keeps its line: ConsoleBatch::defer(this, show_kept)
//   }                                   // each console's show_kept runs once, in the order deferred
//
// Opening a batch inside another (a console that runs an event loop while a
// batch is open) first runs what the outer one has gathered, and closing one
// runs what was gathered since, so every console shows its lines in order.

#include <functional>

namespace tessara {

class ConsoleBatch {
public:
    ConsoleBatch();
    ~ConsoleBatch();
    ConsoleBatch(const ConsoleBatch&) = delete;
    ConsoleBatch& operator=(const ConsoleBatch&) = delete;

    /// True while a batch is open on this thread.
    static bool is_open();
    /// While a batch is open on this thread: `show_kept` runs once when it
    /// closes; a later call for the same `owner` before then changes nothing.
    /// False, running nothing, when no batch is open.
    static bool defer(const void* owner, std::function<void()> show_kept);
    /// Runs now what `owner` deferred, if anything (a console about to show
    /// a line out of the batch shows what it kept first).
    static void run_now(const void* owner);
    /// Drops what `owner` deferred (a console going away).
    static void forget(const void* owner);
};

}  // namespace tessara
