// The consoles' view under the console dock: lines added as a batch show the
// same as lines added one by one (text, time stamps, colours, the newest 100
// kept, following the newest line, Hex and wrap), a batch is one edit of the
// view, and the serial layer's batches reach the consoles that way.

#include "common/console/console_batch.h"
#include "common/console/message.h"
#include "common/serial/polling_handler.h"
#include "presenters/console_dock.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "widgets/console_scroll.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

#include <memory>
#include <thread>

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

/// What the consoles did with each line before: the line's text form
/// appended, then, when following, the view at the newest line.
void append_one(QTextEdit& view, const MessageEntry& entry, bool follow)
{
    view.append(entry.to_string());
    if (follow) {
        scroll_to_newest_line(&view);
    }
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
        return ::testing::AssertionFailure() << "HTML differs:\n"
                                             << a->toHtml().toStdString() << "\n----\n"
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
        return ::testing::AssertionFailure()
               << "cursor " << expected.textCursor().position() << " and " << actual.textCursor().position();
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

struct BatchCase {
    const char* name;
    int before;   // lines in the view before
    int batch;    // lines in the batch
    int newest;   // lines the view keeps (0: all)
    bool follow;  // "Lastest Logs"
    bool hex;     // entries shown in Hex
};

class ConsoleDockBatches : public ::testing::TestWithParam<BatchCase> {};

// A batch shows what its lines showed one by one, whatever the view held
// before, the batch's size against the 100 kept, following or not, and Hex.
TEST_P(ConsoleDockBatches, ShowWhatTheLinesShowedOneByOne)
{
    const BatchCase& c = GetParam();
    Message log;
    bool follow = c.follow;
    auto expected = make_view(c.newest);
    auto actual = make_view(c.newest);
    ConsoleDock dock(log, {.view = actual.get()},
                     {.newest_lines = c.newest,
                      .shown_in = c.hex ? std::optional(DisplayModeEnum::Hex) : std::nullopt,
                      .follow_newest = &follow});
    QList<MessageEntry> entries = sample_entries(c.before + c.batch);
    if (c.hex) {
        for (MessageEntry& entry : entries) {
            entry.set_display_mode(DisplayModeEnum::Hex);
        }
    }
    // The lines before come one by one into both, the batch after them.
    for (int i = 0; i < c.before; ++i) {
        append_one(*expected, entries[i], c.follow);
        dock.show(entries[i]);
    }
    ASSERT_TRUE(same_document(*expected, *actual));
    int edits = 0;
    QObject::connect(actual->document(), &QTextDocument::contentsChange, actual.get(), [&] { ++edits; });
    {
        const ConsoleBatch batch;
        for (int i = c.before; i < entries.size(); ++i) {
            append_one(*expected, entries[i], c.follow);
            dock.show(entries[i]);
        }
        EXPECT_EQ(edits, 0) << "the batch's lines wait for its end";
    }
    EXPECT_EQ(edits, c.batch > 0 ? 1 : 0) << "one edit for the whole batch";
    EXPECT_TRUE(same_document(*expected, *actual));
    EXPECT_TRUE(same_picture(*expected, *actual));
    if (c.newest > 0) {
        EXPECT_LE(actual->document()->blockCount(), c.newest);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleDockBatches,
                         ::testing::Values(BatchCase{"one_line_into_an_empty_view", 0, 1, 100, true, false},
                                           BatchCase{"a_few_into_an_empty_view", 0, 7, 100, true, false},
                                           BatchCase{"a_pass_of_the_port_thread", 100, 92, 100, true, false},
                                           BatchCase{"exactly_the_hundred", 100, 100, 100, true, false},
                                           BatchCase{"one_more_than_kept", 40, 101, 100, true, false},
                                           BatchCase{"far_more_than_kept", 100, 250, 100, true, false},
                                           BatchCase{"filling_up", 37, 50, 100, true, false},
                                           BatchCase{"not_following", 100, 92, 100, false, false},
                                           BatchCase{"not_following_from_empty", 0, 30, 100, false, false},
                                           BatchCase{"in_hex", 100, 92, 100, true, true},
                                           BatchCase{"every_line_kept", 120, 92, 0, true, true},
                                           BatchCase{"every_line_kept_from_empty", 0, 150, 0, true, true}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// Lines of any characters (control characters, white space of every kind,
// marks, lone surrogates, what HTML escapes) show as the HTML text forms show
// them one by one: the view reads a form as HTML unless its text is one HTML
// shows unchanged.
TEST(ConsoleDock, LinesOfAnyCharactersShowAsTheirTextFormsDo)
{
    const char16_t pool[] = {u' ',      u' ',      u'a',      u'Z',      u'0',      u'&',      u'<',      u'>',
                             u'"',      u'\'',     u'\\',     u'\0',     u'\x01',   u'\t',     u'\n',     u'\r',
                             u'\x0b',   u'\x1b',   u'\x7f',   u'\x85',   u'\xa0',   u'\xad',   u'\xe9',   u'\u0301',
                             u'\u05d0', u'\u200b', u'\u200e', u'\u2028', u'\u2029', u'\u3000', u'\u4e2d', u'\ufeff',
                             u'\ufffc', u'\ufffd', 0xD83D,    0xDE00};
    Message log;
    auto expected = make_view(0);
    auto actual = make_view(0);
    ConsoleDock dock(log, {.view = actual.get()}, {});
    quint32 seed = 52;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int batch = 0; batch < 5; ++batch) {
        const ConsoleBatch open;
        for (int line = 0; line < 60; ++line) {
            QString text;
            for (quint32 n = 1 + next(8); n > 0; --n) {
                text += QChar(pool[next(std::size(pool))]);
            }
            const MessageEntry entry(text, DisplayModeEnum::Codes, DisplayModeEnum::Codes,
                                     line % 2 ? MsgInOrOutTypeEnum::Send : MsgInOrOutTypeEnum::Received);
            append_one(*expected, entry, true);
            dock.show(entry);
        }
    }
    EXPECT_TRUE(same_document(*expected, *actual));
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

// The batch machinery itself: lines wait for the batch's end, a console
// showing a line of its own meanwhile keeps the order, an inner batch shows
// what the outer one gathered first, and a console that goes is forgotten.
TEST(ConsoleBatch, DefersRunsOnceAndKeepsTheOrder)
{
    EXPECT_FALSE(ConsoleBatch::is_open());
    QStringList ran;
    const int a = 0;
    const int b = 0;
    EXPECT_FALSE(ConsoleBatch::defer(&a, [&] { ran << "a"; })) << "no batch: nothing kept";
    {
        const ConsoleBatch outer;
        EXPECT_TRUE(ConsoleBatch::is_open());
        EXPECT_TRUE(ConsoleBatch::defer(&a, [&] { ran << "a1"; }));
        EXPECT_TRUE(ConsoleBatch::defer(&a, [&] { ran << "a2"; }));  // once per batch
        EXPECT_TRUE(ConsoleBatch::defer(&b, [&] { ran << "b"; }));
        {
            const ConsoleBatch inner;
            EXPECT_EQ(ran, (QStringList{"a1", "b"}));
            EXPECT_TRUE(ConsoleBatch::defer(&b, [&] { ran << "b-inner"; }));
        }
        EXPECT_EQ(ran, (QStringList{"a1", "b", "b-inner"}));
        EXPECT_TRUE(ConsoleBatch::defer(&a, [&] { ran << "a3"; }));
        EXPECT_TRUE(ConsoleBatch::defer(&b, [&] { ran << "b2"; }));
        ConsoleBatch::run_now(&a);
        EXPECT_EQ(ran.last(), "a3");
        ConsoleBatch::forget(&b);
    }
    EXPECT_EQ(ran, (QStringList{"a1", "b", "b-inner", "a3"}));
    EXPECT_FALSE(ConsoleBatch::is_open());
}

// A line shown out of a batch (a system line) while the batch is open comes
// after the batch's earlier lines, and a dock that goes leaves nothing behind.
TEST(ConsoleDock, KeepsTheOrderOfLinesInsideAndAroundABatch)
{
    Message log;
    auto view = make_view(Message::MAX_MESSAGE_NUMBER);
    ConsoleDock dock(log, {.view = view.get()}, {.newest_lines = Message::MAX_MESSAGE_NUMBER});
    {
        const ConsoleBatch batch;
        log.add_message("first");
        dock.refresh();
        log.add_message("second", DisplayModeEnum::Codes, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
        dock.refresh();
        EXPECT_TRUE(view->toPlainText().isEmpty());
        auto other_view = make_view(0);
        auto other =
            std::make_unique<ConsoleDock>(log, ConsoleDock::Widgets{.view = other_view.get()}, ConsoleDock::Options{});
        other->refresh();
        other.reset();  // gone before the batch ends
    }
    const QStringList lines = view->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("Received: first"));
    EXPECT_TRUE(lines[1].endsWith("System: second"));
    log.add_message("third");
    dock.refresh();
    EXPECT_TRUE(view->toPlainText().endsWith("Received: third")) << "outside a batch: at once";
    dock.clear();
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(log.lastest_msg().has_value());
}

// The serial layer's batch from the port thread: every line reaches the
// console, in order, in one edit of its view.
TEST(ConsoleDock, ABatchFromThePortThreadIsOneEditOfEachConsole)
{
    Message& log = singleton<Message>();
    log.clear();
    bool follow = true;
    auto main_view = make_view(Message::MAX_MESSAGE_NUMBER);
    auto ble_view = make_view(Message::MAX_MESSAGE_NUMBER);
    ConsoleDock main_console(log, {.view = main_view.get()},
                             {.newest_lines = Message::MAX_MESSAGE_NUMBER, .follow_newest = &follow});
    ConsoleDock ble_console(log, {.view = ble_view.get()},
                            {.newest_lines = Message::MAX_MESSAGE_NUMBER, .follow_newest = &follow});
    QObject window;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::receive_msg_signal, &window,
                     [&](const QString& line) {
                         if (log.add_received_message(line)) {
                             main_console.refresh();
                         }
                     });
    QObject::connect(&NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::receive_msg_signal, &window,
                     [&](const QString& line) {
                         if (log.add_received_message(line)) {
                             ble_console.refresh();
                         }
                     });
    int main_edits = 0;
    int ble_edits = 0;
    QObject::connect(main_view->document(), &QTextDocument::contentsChange, &window, [&] { ++main_edits; });
    QObject::connect(ble_view->document(), &QTextDocument::contentsChange, &window, [&] { ++ble_edits; });

    PollingHandler handler;
    constexpr int kLines = 150;
    std::thread port([&] {
        handler.begin_batch();
        for (int i = 0; i < kLines; ++i) {
            handler.process_data_with_flag(QStringLiteral("line %1").arg(i));
        }
        handler.end_batch();
    });
    port.join();
    QTRY_VERIFY(main_view->toPlainText().endsWith("Received: line 149"));
    EXPECT_EQ(main_edits, 1);
    EXPECT_EQ(ble_edits, 1);
    EXPECT_TRUE(ble_view->toPlainText().endsWith("Received: line 149"));
    for (QTextEdit* view : {main_view.get(), ble_view.get()}) {
        ASSERT_EQ(view->document()->blockCount(), 100);
        EXPECT_TRUE(view->document()->firstBlock().text().endsWith("Received: line 50"));
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    }
}

}  // namespace
}  // namespace tessara::test
