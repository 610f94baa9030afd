#pragma once
// How one command is sent, carried as one value from the command interfaces
// down to the queued `Command` record.  Built with designated initialisers:
//
//     pipeline.execute(text, {.read_response = true, .timeout = 2.0, .show_cmd = false});

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tessara {

/// Tells the sender when the port thread has written its command, and lets
/// the sender withdraw a command that has not been written in time.
///
///     auto notice = std::make_shared<WriteNotice>();
///     pipeline.send_command_async(">DISC\r\n", {.write_notice = notice});
///     if (!notice->wait_written(std::chrono::milliseconds(500))) { ... }  // withdrawn
class WriteNotice {
public:
    /// Port thread, before the write: true when the command is still wanted
    /// (from then on it can no longer be withdrawn).
    bool claim();
    /// Port thread, after the write (or its failure).
    void done(bool written);
    /// Waits up to `timeout` for the command to be taken for writing; not
    /// taken by then, it is withdrawn and never written.  A command taken in
    /// time is waited for until its write has ended (the write time-out
    /// bounds that).  True when it was written.
    bool wait_written(std::chrono::milliseconds timeout);
    bool written() const;
    bool withdrawn() const;

private:
    enum class State { Queued, Claimed, Written, Failed, Withdrawn };
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    State state_ = State::Queued;
};

struct CommandOptions {
    /// The caller waits for the reply lines.
    bool read_response = false;
    /// Seconds, counted from queueing.
    double timeout = 5.0;
    /// Reply lines are shown to the user while the command waits.
    bool show_cmd = true;
    /// The text and its reply lines carry a secret: logs show them masked.
    bool sensitive = false;
    /// Told when the command is written; withdraws it when not written in time.
    std::shared_ptr<WriteNotice> write_notice = {};
};

}  // namespace tessara
