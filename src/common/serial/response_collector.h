#pragma once
// Collects reply lines for the commands that wait for them, by time: every
// line that arrives after a command was written belongs to it, until the
// dongle has been silent for `response_wait_time` or the command's time-out
// has passed.

#include "common/serial/command.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace tessara {

class ResponseCollector {
public:
    /// Seconds of silence after which a pending command is complete, unless
    /// the pipeline's options say otherwise.
    static constexpr double kResponseWaitTime = 1.0;
    /// Seconds during which lines after a secret command are masked in logs.
    static constexpr double sensitive_window = 1.0;

    explicit ResponseCollector(std::shared_ptr<const PipelineClock> clock = PipelineClock::steady(),
                               double response_wait_time = kResponseWaitTime);

    /// Seconds of silence after which a pending command is complete.
    double response_wait_time() const { return response_wait_time_; }

    /// Registers a command just before it is written.  A command whose caller
    /// has already given up is not registered: false, and it is not to be sent.
    bool add_command(const CommandPtr& command);
    /// A line arrived: every pending command within its time-out gets it.
    void process_data(const QString& line);
    /// False only while every pending command hides its replies.
    bool should_show_to_user() const;
    /// True while a line may belong to a secret command (logs mask it).
    bool should_mask_lines() const;
    /// Both decisions for the next line, under one hold of the lock.
    struct LineDisplay {
        bool show = true;
        bool mask = false;
    };
    LineDisplay line_display() const;
    /// Completes every command silent for longer than `response_wait_time`.
    void check_completion();
    /// Waits up to `timeout` seconds for the command's lines; when the wait
    /// expires, completes it as timed out (or gives it up while it is still
    /// queued) and returns the lines collected so far.  Lines arrive trimmed
    /// and never blank (the port thread cuts them so), and are handed on as
    /// they arrived.
    QStringList get_response(const CommandPtr& command, double timeout);
    /// Drops a registration whose write failed; its caller gets no lines.
    void cancel_command(const QString& id);
    /// The port is gone: every pending command completes at once with the
    /// lines it has collected.
    void complete_all();
    /// A secret command went out without waiting: mask the lines that follow.
    void note_sensitive_written();

    bool is_pending(const QString& id) const;
    /// The records of the pending commands, in registration order.
    std::vector<CommandPtr> pending_commands() const;
    std::size_t pending_count() const;

private:
    struct Pending {
        CommandPtr command;
        QStringList buffer;
        double last_activity = 0.0;
        /// A line of the buffer arrived while lines were masked.
        bool masked = false;
    };

    void _complete_command(const QString& id, bool timed_out = false);
    std::vector<Pending>::iterator find_(const QString& id);
    bool any_pending_sensitive_() const;
    bool should_show_locked_() const;
    bool should_mask_locked_() const;

    std::shared_ptr<const PipelineClock> clock_;
    double response_wait_time_;
    mutable std::recursive_mutex lock_;
    // Registration order; few entries at a time.
    std::vector<Pending> pending_;
    double sensitive_until_ = -1.0;
    bool sensitive_window_set_ = false;  // no clock to read before the first secret
};

}  // namespace tessara
