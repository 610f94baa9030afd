// The consoles' view under the console dock: Hex and wrap redraw the view
// from the log as the lines showed one by one, and Clear empties the view and
// the log.

#include "common/console/message.h"
#include "presenters/console_dock.h"
#include "widgets/console_scroll.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace tessara::test {
namespace {

/// A console view as the windows make it.
std::unique_ptr<QTextEdit> make_view(int newest_lines)
{
    auto view = std::make_unique<QTextEdit>();
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QTextEdit::NoWrap);
    if (newest_lines > 0) {
        view->document()->setMaximumBlockCount(newest_lines);
    }
    view->resize(520, 260);
    view->show();
    return view;
}

std::string describe(const QTextBlock& x, const QTextBlock& y)
{
    std::string out;
    for (const QTextBlock& b : {x, y}) {
        out += "\n  ";
        const auto props = b.charFormat().properties();
        for (auto it = props.begin(); it != props.end(); ++it) {
            QString v;
            QDebug(&v) << it.value();
            out += std::to_string(it.key()) + "=" + v.toStdString() + " ";
        }
    }
    return out;
}

/// Everything of two documents that can show, compared block by block and
/// run by run; the first difference is reported.
::testing::AssertionResult same_document(const QTextEdit& expected, const QTextEdit& actual)
{
    const QTextDocument* a = expected.document();
    const QTextDocument* b = actual.document();
    if (a->blockCount() != b->blockCount()) {
        return ::testing::AssertionFailure() << "blocks " << a->blockCount() << " and " << b->blockCount();
    }
    if (a->toHtml() != b->toHtml()) {
        return ::testing::AssertionFailure() << "HTML differs:\n" << a->toHtml().toStdString() << "\n----\n"
                                             << b->toHtml().toStdString();
    }
    for (QTextBlock x = a->begin(), y = b->begin(); x.isValid(); x = x.next(), y = y.next()) {
        if (x.text() != y.text() || x.blockFormat() != y.blockFormat() || x.charFormat() != y.charFormat()) {
            return ::testing::AssertionFailure()
                   << "block " << x.blockNumber() << " differs: " << x.text().toStdString() << " / "
                   << y.text().toStdString() << (x.text() != y.text() ? " (text)" : "")
                   << (x.blockFormat() != y.blockFormat() ? " (block format)" : "")
                   << (x.charFormat() != y.charFormat() ? " (block's character format)" : "") << describe(x, y);
        }
        auto i = x.begin();
        auto j = y.begin();
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j) {
            if (i.fragment().text() != j.fragment().text() || i.fragment().charFormat() != j.fragment().charFormat()) {
                return ::testing::AssertionFailure()
                       << "block " << x.blockNumber() << ": run " << i.fragment().text().toStdString() << " / "
                       << j.fragment().text().toStdString();
            }
        }
        if (!i.atEnd() || !j.atEnd()) {
            return ::testing::AssertionFailure() << "block " << x.blockNumber() << ": runs differ in number";
        }
    }
    if (expected.textCursor().position() != actual.textCursor().position() ||
        expected.textCursor().charFormat() != actual.textCursor().charFormat()) {
        return ::testing::AssertionFailure() << "cursor " << expected.textCursor().position() << " and "
                                             << actual.textCursor().position();
    }
    return ::testing::AssertionSuccess();
}

/// The two views as painted, and where their scroll bars stand.
::testing::AssertionResult same_picture(QTextEdit& expected, QTextEdit& actual)
{
    QCoreApplication::processEvents();
    if (expected.verticalScrollBar()->value() != actual.verticalScrollBar()->value() ||
        expected.horizontalScrollBar()->value() != actual.horizontalScrollBar()->value()) {
        return ::testing::AssertionFailure() << "scrolled to " << expected.verticalScrollBar()->value() << " and "
                                             << actual.verticalScrollBar()->value();
    }
    if (expected.grab().toImage() != actual.grab().toImage()) {
        return ::testing::AssertionFailure() << "the pictures differ";
    }
    return ::testing::AssertionSuccess();
}

/// Texts of every kind a console meets: plain replies, blanks that HTML
/// folds, characters it escapes, escape texts, text outside ASCII, hex that
/// is no UTF-8, a line wider than the view.
QList<MessageEntry> sample_entries(int count)
{
    const QString texts[] = {
        QStringLiteral("00000042"),
        QStringLiteral("Update PHY OK"),
        QStringLiteral("a  b   c"),
        QStringLiteral("<b>bold?</b> & \"quoted\" &amp;"),
        QStringLiteral("tab\\there\\r\\n"),
        QStringLiteral("Realtek选择麦克风成功,mic_sel=4"),
        QStringLiteral("emoji \U0001F600 ok"),
        QStringLiteral("FF"),
        QStringLiteral("0D0A"),
        QStringLiteral(">STATUS"),
        QString(300, QLatin1Char('w')),
        QStringLiteral("x\ty"),
    };
    const MsgInOrOutTypeEnum directions[] = {MsgInOrOutTypeEnum::Received, MsgInOrOutTypeEnum::Send,
                                             MsgInOrOutTypeEnum::Received, MsgInOrOutTypeEnum::System};
    QList<MessageEntry> entries;
    for (int i = 0; i < count; ++i) {
        const QString& text = texts[i % std::size(texts)];
        entries.append(MessageEntry(i % 3 == 0 ? text + QStringLiteral(" %1").arg(i) : text, std::nullopt,
                                    DisplayModeEnum::Codes, directions[i % std::size(directions)]));
    }
    return entries;
}

// Hex and wrap redraw the whole view from the log (skipping what the console
// hides), where it was; the result is the view the lines made one by one.
TEST(ConsoleDock, FullRefreshesShowTheLogAsLinesAppendedOneByOne)
{
    Message log;
    bool follow = true;
    auto expected = make_view(Message::MAX_MESSAGE_NUMBER);
    auto actual = make_view(Message::MAX_MESSAGE_NUMBER);
    const auto hidden = [](const MessageEntry& entry) { return entry.original_msg().startsWith("Update"); };
    ConsoleDock dock(log, {.view = actual.get()},
                     {.newest_lines = Message::MAX_MESSAGE_NUMBER, .hidden = hidden, .follow_newest = &follow});
    for (const MessageEntry& entry : sample_entries(130)) {
        log.add_message(entry.original_msg(), std::nullopt, DisplayModeEnum::Codes, entry.msg_in_or_out_type());
    }
    const auto reference = [&](bool hex, bool wrap, bool keep_scroll = true) {
        expected->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
        const int position = expected->verticalScrollBar()->value();
        expected->clear();
        for (MessageEntry entry : log.msg_list()) {
            if (hidden(entry)) {
                continue;
            }
            if (hex) {
                entry.set_display_mode(DisplayModeEnum::Hex);
            }
            expected->append(entry.to_string());
        }
        scroll_to_newest_line(expected.get());
        if (keep_scroll) {
            expected->verticalScrollBar()->setValue(position);
        }
    };
    dock.refresh(true);
    reference(false, false, false);
    EXPECT_TRUE(same_document(*expected, *actual));
    dock.hex_changed(true);
    reference(true, false);
    EXPECT_TRUE(same_document(*expected, *actual));
    EXPECT_TRUE(same_picture(*expected, *actual));
    dock.wrap_changed(true);
    reference(true, true);
    EXPECT_TRUE(same_document(*expected, *actual));
    EXPECT_TRUE(same_picture(*expected, *actual));
    dock.hex_changed(false);
    reference(false, true);
    EXPECT_TRUE(same_document(*expected, *actual));
    EXPECT_FALSE(actual->toPlainText().contains("Update"));
}

// A line shows once it is logged, skipping what the console hides; Clear
// empties the view and the shared log.
TEST(ConsoleDock, ShowsTheNewestLineAndClearsViewAndLog)
{
    Message log;
    auto view = make_view(Message::MAX_MESSAGE_NUMBER);
    const auto hidden = [](const MessageEntry& entry) { return entry.original_msg().startsWith("Update"); };
    ConsoleDock dock(log, {.view = view.get()}, {.newest_lines = Message::MAX_MESSAGE_NUMBER, .hidden = hidden});
    log.add_message("first");
    dock.refresh();
    log.add_message("Update PHY OK");
    dock.refresh();
    log.add_message("second", DisplayModeEnum::Codes, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    dock.refresh();
    const QStringList lines = view->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("Received: first"));
    EXPECT_TRUE(lines[1].endsWith("System: second"));
    dock.clear();
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(log.lastest_msg().has_value());
}

}  // namespace
}  // namespace tessara::test
