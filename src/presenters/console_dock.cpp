#include "presenters/console_dock.h"

#include "common/console/console_batch.h"
#include "common/console/message.h"
#include "utils/logger.h"
#include "widgets/console_scroll.h"
#include "widgets/display_mode_button.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <exception>
#include <utility>

namespace tessara {
namespace {

constexpr QStringView kSpanHead = u"<span style=\"";
constexpr QStringView kSpanOpen = u"\">";
constexpr QStringView kSpanTail = u"</span>";

/// An entry's text form (one HTML span) as its style and the text it shows,
/// when that text is one the HTML reader shows as it stands: no white space
/// but single blanks between other characters (the reader folds the rest),
/// the text form's four escapes read back.  False for any other text, which
/// is then read as HTML.
bool plain_of_form(const QString& form, QStringView& style, QString& text)
{
    if (!form.startsWith(kSpanHead) || !form.endsWith(kSpanTail)) {
        return false;
    }
    const qsizetype open = form.indexOf(kSpanOpen, kSpanHead.size());
    if (open < 0) {
        return false;
    }
    style = QStringView(form).mid(kSpanHead.size(), open - kSpanHead.size());
    const qsizetype begin = open + kSpanOpen.size();
    const QStringView body = QStringView(form).mid(begin, form.size() - kSpanTail.size() - begin);
    static constexpr std::pair<QStringView, char16_t> kEscapes[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}};
    text.resize(0);
    text.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        char16_t c = body[i].unicode();
        if (c == u'&') {
            const QStringView rest = body.mid(i);
            bool known = false;
            for (const auto& [escape, character] : kEscapes) {
                if (rest.startsWith(escape)) {
                    c = character;
                    i += escape.size() - 1;
                    known = true;
                    break;
                }
            }
            if (!known) {
                return false;
            }
        } else if (c == u'<' || c == u'>') {
            return false;
        }
        if (c == u' ' ? text.isEmpty() || text.back() == u' ' : QChar::isSpace(c)) {
            return false;  // white space the reader would fold
        }
        text.append(QChar(c));
    }
    return !text.isEmpty() && text.back() != u' ';
}

}  // namespace

ConsoleDock::ConsoleDock(Message& log, Widgets widgets, Options options)
    : log_(log), widgets_(widgets), options_(std::move(options))
{
    if (options_.newest_lines > 0) {
        widgets_.view->document()->setMaximumBlockCount(options_.newest_lines);
    }
}

ConsoleDock::~ConsoleDock()
{
    ConsoleBatch::forget(this);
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
    // Lines kept for a batch are in the log: the full view shows them.
    kept_.clear();
    ConsoleBatch::forget(this);
    QList<MessageEntry> entries;
    for (const MessageEntry& entry : log_.msg_list()) {
        if (!options_.hidden || !options_.hidden(entry)) {
            entries.append(as_shown_(entry));
        }
    }
    widgets_.view->clear();
    append_(entries, false);
    if (follows_newest()) {
        scroll_to_newest_line(widgets_.view);
    }
}

void ConsoleDock::show(const MessageEntry& entry)
{
    if (options_.hidden && options_.hidden(entry)) {
        return;
    }
    if (ConsoleBatch::is_open()) {
        if (kept_.isEmpty()) {
            ConsoleBatch::defer(this, [this] { show_kept_(); });
        }
        kept_.append(as_shown_(entry));
        return;
    }
    append_({as_shown_(entry)}, follows_newest());
    if (follows_newest()) {
        scroll_to_newest_line(widgets_.view);
    }
}

void ConsoleDock::show_kept_()
{
    const QList<MessageEntry> kept = std::exchange(kept_, {});
    if (kept.isEmpty()) {
        return;
    }
    append_(kept, follows_newest());
    if (follows_newest()) {
        scroll_to_newest_line(widgets_.view);
    }
}

void ConsoleDock::append_(const QList<MessageEntry>& entries, bool one_by_one)
{
    if (entries.isEmpty()) {
        return;
    }
    QTextEdit* view = widgets_.view;
    QTextDocument* doc = view->document();
    // Lines the trim would take out again in this edit are not added, but
    // for the one before the first kept, which gives that line its formats.
    const qsizetype keep = doc->maximumBlockCount();
    const qsizetype first = keep > 0 ? std::max<qsizetype>(entries.size() - keep - 1, 0) : 0;

    // Each line as QTextEdit::append adds it: a new block with the formats
    // where the view's cursor stands, then the line's text form read as
    // HTML.  The cursor stands at the start of the line before when the view
    // follows each line, else where it stood, moved on by the lines and the
    // trim; append keeps its typing format until a trim moves it.
    const QTextCursor view_cursor = view->textCursor();
    const bool view_selects = view_cursor.hasSelection();
    QTextCursor moved = view_cursor;  // moves with the edit, as the view's cursor does
    QTextCharFormat typing_format = view_cursor.charFormat();
    bool typing_kept = first == 0;
    qsizetype lines = first > 0 ? keep : (doc->isEmpty() ? 0 : doc->blockCount());
    QTextBlockFormat block_format = view_cursor.blockFormat();
    QTextCharFormat char_format = typing_format;
    // A read-only view at its bottom stays there, as with QTextEdit::append.
    const QScrollBar* bar = view->verticalScrollBar();
    const bool at_bottom = view->isReadOnly() ? bar->value() >= bar->maximum() : view_cursor.atEnd();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    edit.movePosition(QTextCursor::End);
    QString text;
    for (qsizetype i = first; i < entries.size(); ++i) {
        if (!one_by_one && i > first) {
            block_format = moved.blockFormat();
            if (typing_kept) {
                char_format = typing_format;
            } else {
                QTextCursor at(doc);
                at.setPosition(moved.position());
                char_format = at.charFormat();
            }
        }
        if (!doc->isEmpty()) {
            edit.insertBlock(block_format, char_format);
        } else {
            edit.setCharFormat(char_format);
        }
        const QString form = entries[i].to_string();
        QStringView style;
        const bool plain = plain_of_form(form, style, text);
        const auto known = plain ? style_formats_.constFind(style.toString()) : style_formats_.constEnd();
        if (known != style_formats_.constEnd()) {
            edit.insertText(text, *known);
        } else {
            edit.insertHtml(form);
            if (plain) {
                // What the reader made of this style, for the next lines in it.
                QTextCursor probe(doc);
                probe.setPosition(edit.position());
                style_formats_.insert(style.toString(), probe.charFormat());
            }
        }
        typing_format = char_format;
        typing_kept = !(keep > 0 && ++lines > keep);
        lines = std::min(lines, keep > 0 ? keep : lines);
        if (one_by_one) {
            const QTextCursor start(edit.block());
            block_format = start.blockFormat();
            char_format = start.charFormat();
        }
    }
    if (keep > 0 && doc->blockCount() > keep) {
        // The oldest lines out, as the document's own trim takes them, but
        // within this edit: the view lays its lines out once.
        QTextCursor trim(doc);
        trim.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, doc->blockCount() - static_cast<int>(keep));
        const QTextCharFormat first_format = trim.blockCharFormat();
        trim.removeSelectedText();
        trim.setBlockCharFormat(first_format);
    }
    edit.endEditBlock();
    if (!view_selects && typing_kept) {
        view->setCurrentCharFormat(typing_format);
    }
    if (at_bottom) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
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
    kept_.clear();
    ConsoleBatch::forget(this);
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
