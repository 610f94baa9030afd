#pragma once
// One queued dongle command, and how the log shows commands and reply lines.

#include "common/serial/command_options.h"
#include "common/serial/pipeline_clock.h"
#include "common/serial/response_queue.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tessara {

/// One queued command.
struct Command {
    /// Random (version 4) UUID, 36 characters.
    QString id;
    /// The exact text to send, terminator included.
    QString command;
    /// A caller waits for the reply lines.
    bool need_response = false;
    /// Reply lines are shown to the user while this command waits.
    bool show_cmd = true;
    /// Seconds, counted from `timestamp`.
    double timeout = 5.0;
    /// Present only when `need_response`.
    std::shared_ptr<ResponseQueue> response_queue;
    /// Monotonic seconds at which the command was queued.
    double timestamp = 0.0;
    /// The text and its reply lines carry a secret: logs show them masked.
    bool sensitive = false;
    /// Told when the command is written; may withdraw it before.
    std::shared_ptr<WriteNotice> write_notice;
    /// The port the pipeline was last asked to open when the command was
    /// queued (empty: none yet).  Opening another port drops the command.
    QString target_port;

    /// A record of `text` sent as `options` say, queued at `timestamp`: a new
    /// id, and a reply hand-over when the caller waits.
    static std::shared_ptr<Command> make(const QString& text, const CommandOptions& options, double timestamp);
    /// The options the record was made with.
    CommandOptions options() const
    {
        return {.read_response = need_response,
                .timeout = timeout,
                .show_cmd = show_cmd,
                .sensitive = sensitive,
                .write_notice = write_notice};
    }
};

using CommandPtr = std::shared_ptr<Command>;

namespace pipeline_text {
/// The first 8 characters of a command id, as the log shows it.
inline QString id8(const QString& id)
{
    return id.left(8);
}
/// A command text as the log shows it: trimmed, the value after the first
/// "=" masked when it is a secret.
QString command_for_log(const QString& command, bool sensitive);
/// A reply line as the log shows it: masked after its first "=" (wholly when
/// it has none) when it may carry a secret.
QString line_for_log(const QString& line, bool sensitive);
/// A list of lines as the log shows it: ['a', 'b'].
QString lines_for_log(const QStringList& lines, bool sensitive);
}  // namespace pipeline_text

}  // namespace tessara
