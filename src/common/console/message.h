#pragma once
// The console message log: the last 100 lines that the consoles show (sent to
// a dongle, received from one, or told by the system), one log per process,
//
//   auto& log = tessara::singleton<Message>();
//   log.add_message(line);                        // a received line, shown as Codes
//   if (auto newest = log.lastest_msg()) parse(newest->original_msg());
//
// The consoles add on the GUI thread while the search threads read the newest
// entry from their own threads; every operation runs under the log's lock and
// readers get copies, which stay valid however the log changes afterwards.

#include "common/console/circular_queue.h"
#include "cores/enums.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <mutex>
#include <optional>

namespace tessara {

/// Direction of a log entry; the value text is the member's name.
enum class MsgInOrOutTypeEnum { Received, Send, System };

/// "Received", "Send" or "System".
QString msg_in_or_out_type_value(MsgInOrOutTypeEnum type);

/// One entry of the log.  Its text, detected mode, direction and time never
/// change; only the mode it is shown in does.
class MessageEntry {
public:
    /// `original_mode` absent: the mode is detected from `msg` (an escape text
    /// gives Codes, else hex digit pairs give Hex, else Normal).
    explicit MessageEntry(QString msg, std::optional<DisplayModeEnum> original_mode = std::nullopt,
                          DisplayModeEnum display_mode = DisplayModeEnum::Normal,
                          MsgInOrOutTypeEnum msg_type = MsgInOrOutTypeEnum::Received);

    /// The text as it was added.
    const QString& original_msg() const { return original_msg_; }
    /// The mode the text is written in.
    DisplayModeEnum msg_original_type() const { return msg_original_type_; }
    /// The mode the entry is shown in now.
    DisplayModeEnum display_mode() const { return display_mode_; }
    MsgInOrOutTypeEnum msg_in_or_out_type() const { return msg_in_or_out_type_; }

    /// The display text (what a console sends for a typed line).
    QString command() const { return get_display_text(); }

    void set_display_mode(DisplayModeEnum mode) { display_mode_ = mode; }
    /// Back to the mode the text is written in.
    void reset_display_mode() { display_mode_ = msg_original_type_; }

    /// The kept text converted from its own mode to the display mode, computed
    /// on every call.  Hex digits whose bytes are not UTF-8 cannot be shown as
    /// text; such an entry shows its kept hex digits in every mode.
    QString get_display_text() const;

    /// One console line: "[" time "] " direction ": " display text, in a span
    /// coloured by direction.  The display text is escaped for HTML, since it
    /// comes from remote devices.
    QString to_string() const;

    bool operator==(const MessageEntry&) const = default;

private:
    QString time_;
    QString original_msg_;
    DisplayModeEnum msg_original_type_;
    DisplayModeEnum display_mode_;
    MsgInOrOutTypeEnum msg_in_or_out_type_;
};

class Message {
public:
    static constexpr qsizetype MAX_MESSAGE_NUMBER = 100;

    Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    /// A copy of the ring of entries, oldest first.
    CircularQueue<MessageEntry> msg_list() const;
    /// A copy of the newest entry, or nothing when the log is empty.
    std::optional<MessageEntry> lastest_msg() const;
    /// The newest `count` entries, newest first; with `msg_typs` only entries of
    /// that direction are counted and returned.  A negative count throws
    /// InvalidArgumentError.
    QList<MessageEntry> get_recent_messages(qsizetype count = 1,
                                            std::optional<MsgInOrOutTypeEnum> msg_typs = std::nullopt) const;

    /// Shows every entry in `mode`.
    void set_display_mode(DisplayModeEnum mode);
    /// Shows every entry in the mode it is written in.
    void reset_display_mode();

    /// Trims `msg`, turns typed escape texts into control characters unless
    /// `display_mode` is Codes, splits the text at every CR LF and adds one
    /// entry per non-empty part.  A text that is empty after trimming adds
    /// nothing.
    void add_message(const QString& msg, std::optional<DisplayModeEnum> original_mode = std::nullopt,
                     DisplayModeEnum display_mode = DisplayModeEnum::Codes,
                     MsgInOrOutTypeEnum msg_type = MsgInOrOutTypeEnum::Received);

    void clear();

    /// The entries' console lines joined by LF, oldest first.
    QString to_string() const;

private:
    mutable std::mutex mutex_;
    CircularQueue<MessageEntry> msg_list_;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::MsgInOrOutTypeEnum)
