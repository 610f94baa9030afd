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

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    /// Local time of day at creation, milliseconds since midnight.
    std::uint32_t time_ms_ = 0;
    QString original_msg_;
    DisplayModeEnum msg_original_type_;
    DisplayModeEnum display_mode_;
    MsgInOrOutTypeEnum msg_in_or_out_type_;
};

/// An entry with its number: entries are numbered 1, 2, ... in the order
/// they are added, and numbers keep rising across `clear` and the ring's
/// overwrite, so a reader can ask for what came after the last one it read.
struct NumberedMessage {
    std::uint64_t number = 0;
    MessageEntry entry;
};

/// What a reader gets for a number: the entries still held that were added
/// after it (oldest first), how many of those were overwritten by the ring
/// before they were read, and the number of the newest entry ever added.
struct MessagesAfter {
    QList<NumberedMessage> entries;
    std::uint64_t overwritten = 0;
    std::uint64_t last_number = 0;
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

    /// A console's add of a line received from a dongle: `add_message(msg,
    /// absent, display_mode, Received)`, except while the serial layer hands
    /// that very line to the consoles (a ReceivedLineScope is open for it):
    /// then the first console adds it and the others find its entry, so the
    /// line enters the log once however many consoles show it.  True when an
    /// entry holds the line (added now or found).
    bool add_received_message(const QString& msg, DisplayModeEnum display_mode = DisplayModeEnum::Codes);

    /// While the window that sends `msg` hands it to the consoles (a
    /// SentLineScope is open for it): true once entries have been added since
    /// then, the sending window's own (its send handler comes first).  A
    /// console that shows what other windows send then shows the line without
    /// logging it again.
    bool sent_line_logged(const QString& msg) const;

    /// The newest entry `add_message` would make of these arguments, made
    /// but not added; nothing for a text that makes none.
    static std::optional<MessageEntry> entry_of(const QString& msg, std::optional<DisplayModeEnum> original_mode,
                                                DisplayModeEnum display_mode, MsgInOrOutTypeEnum msg_type);

    /// The number of the newest entry ever added; 0 before the first.
    std::uint64_t last_number() const;
    /// The newest entry alone (none when the log is empty), with
    /// `last_number`: a reader's first read.
    MessagesAfter newest_message() const;
    /// The entries numbered above `number`, oldest first.  Entries removed by
    /// `clear` are not counted as overwritten.
    MessagesAfter messages_after(std::uint64_t number) const;
    /// Waits until an entry numbered above `number` is added or `timeout`
    /// passes; true when there is one.
    bool wait_for_messages_after(std::uint64_t number, std::chrono::milliseconds timeout) const;

    /// The entries' console lines joined by LF, oldest first.
    QString to_string() const;

private:
    friend class ReceivedLineScope;
    friend class SentLineScope;

    std::uint64_t first_held_number_locked() const;
    bool holds_locked(std::uint64_t number) const;

    /// The received line being handed to the consoles, and the number of its
    /// entry once a console has added it (0 before).
    struct Publication {
        QString line;
        std::uint64_t number = 0;
        bool open = false;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable appended_;
    CircularQueue<MessageEntry> msg_list_;
    std::uint64_t last_number_ = 0;      // number of the newest entry ever added
    std::uint64_t cleared_through_ = 0;  // last number when the log was last cleared
    Publication publication_;
    /// The line a window is sending, and the newest number when it began.
    struct Sending {
        QString line;
        std::uint64_t number_before = 0;
        bool open = false;
    };
    Sending sending_;
};

/// While it lives, `line` is being handed to the consoles as one received
/// line: their `add_received_message` of it makes one entry between them.
/// The serial layer opens one around the emissions of each shown line; a
/// scope opened inside another (a console that runs an event loop) restores
/// the outer one when it closes.
class ReceivedLineScope {
public:
    ReceivedLineScope(Message& log, const QString& line);
    ~ReceivedLineScope();
    ReceivedLineScope(const ReceivedLineScope&) = delete;
    ReceivedLineScope& operator=(const ReceivedLineScope&) = delete;

private:
    Message& log_;
    Message::Publication outer_;
};

/// While it lives, the window that sends `line` hands it to the consoles
/// (its send handler logs it, the others show it): opened around the
/// emission of a sent line.  Scopes nest as ReceivedLineScope's do.
class SentLineScope {
public:
    SentLineScope(Message& log, const QString& line);
    ~SentLineScope();
    SentLineScope(const SentLineScope&) = delete;
    SentLineScope& operator=(const SentLineScope&) = delete;

private:
    Message& log_;
    Message::Sending outer_;
};

/// One reader's place in a log: its first read gives the newest entry alone,
/// each later read the entries added since the read before.  For one thread.
class MessageReader {
public:
    explicit MessageReader(const Message& log) : log_(log) {}

    MessagesAfter read();
    /// Waits until an entry newer than the last read is added or `timeout`
    /// passes; true when there is one.
    bool wait_for_more(std::chrono::milliseconds timeout) const;

private:
    const Message& log_;
    bool started_ = false;
    std::uint64_t last_number_ = 0;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::MsgInOrOutTypeEnum)
