#pragma once
// How one command is sent, carried as one value from the command interfaces
// down to the queued `Command` record.  Built with designated initialisers:
//
//     pipeline.execute(text, {.read_response = true, .timeout = 2.0, .show_cmd = false});

namespace tessara {

struct CommandOptions {
    /// The caller waits for the reply lines.
    bool read_response = false;
    /// Seconds, counted from queueing.
    double timeout = 5.0;
    /// Reply lines are shown to the user while the command waits.
    bool show_cmd = true;
    /// The text and its reply lines carry a secret: logs show them masked.
    bool sensitive = false;
};

}  // namespace tessara
