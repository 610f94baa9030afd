#pragma once
// The console of the main window, the BLE tool and the ENC tool: the view
// that shows the shared console log, and (main window and BLE tool) the
// dock's display options and the send line's conversion between modes.
//
//   ConsoleDock console(log, {.view = v->get_interaction_textedit(), .send_line = ..., .send_mode = ...},
//                       {.newest_lines = Message::MAX_MESSAGE_NUMBER, .follow_newest = &_is_scroll_to_lastest_log});
//   log.add_message(text);
//   console.refresh();              // the newest entry appended, then the view at the newest line
//   console.hex_changed(true);      // every entry shown in hex, the view kept where it was
//
// A line is added to the view in one edit of its document.  While the serial
// layer hands the consoles a batch of received lines (a ConsoleBatch is
// open), the console keeps them and adds them all in one edit when the batch
// closes, trimmed to the view's newest lines in the same edit; what the view
// shows is the same as when they come one by one.

#include "cores/enums.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QLineEdit;
class QTextEdit;

namespace tessara {

class DisplayModeButton;
class Message;
class MessageEntry;

class ConsoleDock {
public:
    struct Widgets {
        QTextEdit* view = nullptr;
        /// The send line and its mode button; none: no conversion.
        QLineEdit* send_line = nullptr;
        DisplayModeButton* send_mode = nullptr;
    };
    struct Options {
        /// The view keeps this many newest lines (the console log's
        /// capacity); 0: every line since the last full refresh or clear.
        int newest_lines = 0;
        /// Entries this console never shows (the BLE tool's scan reports).
        std::function<bool(const MessageEntry&)> hidden;
        /// Every entry shown in this mode, whatever the log shows it in.
        std::optional<DisplayModeEnum> shown_in;
        /// The presenter's "Lastest Logs" state: whether the view follows the
        /// newest line; none: it always does.
        bool* follow_newest = nullptr;
    };
    using ModeOf = std::function<DisplayModeEnum(const QString&)>;
    using Transform = std::function<QString(const QString&, DisplayModeEnum, DisplayModeEnum)>;

    ConsoleDock(Message& log, Widgets widgets, Options options);
    ~ConsoleDock();
    ConsoleDock(const ConsoleDock&) = delete;
    ConsoleDock& operator=(const ConsoleDock&) = delete;

    /// The newest entry of the log appended (`full`: the view emptied and
    /// every entry shown, oldest first); then, when the view follows the
    /// newest line, the view scrolled to it.
    void refresh(bool full = false);
    /// `entry` appended, as `refresh` does with the newest one.
    void show(const MessageEntry& entry);
    /// A full refresh that leaves the view where it was.
    void full_refresh_keeping_scroll();

    /// "Hex": every entry of the shared log shown in Hex, or back in its own
    /// mode; then a full refresh that keeps the view where it was.
    void hex_changed(bool hex);
    /// "wrap": lines wrapped at the view's width or not; the same refresh.
    void wrap_changed(bool wrap);
    /// "Lastest Logs": whether the view follows the newest line.
    void follow_newest_changed(bool follow);
    bool follows_newest() const { return options_.follow_newest == nullptr || *options_.follow_newest; }
    /// "Clear": the view and the console log (shared with the other windows).
    void clear();
    /// The send line's text converted from its own mode (`mode_of`) to the
    /// send-mode button's current one (`transform`); an empty text, equal
    /// modes or a text that cannot be converted stay as they are.
    void send_mode_changed(const ModeOf& mode_of, const Transform& transform) const;

private:
    /// Adds the entries' lines to the view in one edit.  `one_by_one`: as
    /// lines added one at a time with the view following each (the view's
    /// cursor at the start of the line before each next one).
    void append_(const QList<MessageEntry>& entries, bool one_by_one);
    void show_kept_();
    MessageEntry as_shown_(const MessageEntry& entry) const;

    Message& log_;
    Widgets widgets_;
    Options options_;
    /// Lines handed over while a batch is open, waiting for its end.
    QList<MessageEntry> kept_;
    /// The character format each span style of the entries' text forms gives.
    QHash<QString, QTextCharFormat> style_formats_;
};

}  // namespace tessara
