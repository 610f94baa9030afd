#include "presenters/console_dock.h"

#include "common/console/message.h"
#include "utils/logger.h"
#include "widgets/console_scroll.h"
#include "widgets/display_mode_button.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <exception>
#include <utility>

namespace tessara {

ConsoleDock::ConsoleDock(Message& log, Widgets widgets, Options options)
    : log_(log), widgets_(widgets), options_(std::move(options))
{
    if (options_.newest_lines > 0) {
        widgets_.view->document()->setMaximumBlockCount(options_.newest_lines);
    }
}

MessageEntry ConsoleDock::as_shown_(const MessageEntry& entry) const
{
    MessageEntry shown = entry;
    if (options_.shown_in) {
        shown.set_display_mode(*options_.shown_in);
    }
    return shown;
}

void ConsoleDock::refresh(bool full)
{
    if (!full) {
        if (const std::optional<MessageEntry> newest = log_.lastest_msg()) {
            show(*newest);
        }
        return;
    }
    widgets_.view->clear();
    for (const MessageEntry& entry : log_.msg_list()) {
        if (!options_.hidden || !options_.hidden(entry)) {
            widgets_.view->append(as_shown_(entry).to_string());
        }
    }
    if (follows_newest()) {
        scroll_to_newest_line(widgets_.view);
    }
}

void ConsoleDock::show(const MessageEntry& entry)
{
    if (options_.hidden && options_.hidden(entry)) {
        return;
    }
    widgets_.view->append(as_shown_(entry).to_string());
    if (follows_newest()) {
        scroll_to_newest_line(widgets_.view);
    }
}

void ConsoleDock::full_refresh_keeping_scroll()
{
    QScrollBar* bar = widgets_.view->verticalScrollBar();
    const int position = bar->value();
    refresh(true);
    bar->setValue(position);
}

void ConsoleDock::hex_changed(bool hex)
{
    // The entries of the shared log change their display mode: every console
    // that shows the log shows them so from now on.
    if (hex) {
        log_.set_display_mode(DisplayModeEnum::Hex);
    } else {
        log_.reset_display_mode();
    }
    full_refresh_keeping_scroll();
}

void ConsoleDock::wrap_changed(bool wrap)
{
    widgets_.view->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    full_refresh_keeping_scroll();
}

void ConsoleDock::follow_newest_changed(bool follow)
{
    if (options_.follow_newest != nullptr) {
        *options_.follow_newest = follow;
    }
}

void ConsoleDock::clear()
{
    widgets_.view->clear();
    log_.clear();
}

void ConsoleDock::send_mode_changed(const ModeOf& mode_of, const Transform& transform) const
{
    QLineEdit* line = widgets_.send_line;
    const QString text = line->text();
    if (text.isEmpty()) {
        return;
    }
    const DisplayModeEnum source = mode_of(text);
    const DisplayModeEnum target = widgets_.send_mode->get_current_mode();
    if (source == target) {
        return;
    }
    try {
        line->setText(transform(text, source, target));
    } catch (const std::exception& e) {
        // Hex digits that are no UTF-8 text stay as they were typed.
        TLOG_WARNING("Cannot convert the typed text to {}: {}", display_mode_value(target), e.what());
    }
}

}  // namespace tessara
