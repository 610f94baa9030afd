// The main window's console over a scripted dongle: the AVRCP key counters
// and the sample-rate reader on received lines, the display options, the
// send-mode conversion and what the quick-command rows send.

#include "console_printers.h"
#include "home_presenter_fixture.h"

#include "apis/zolten_api.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace tessara::test {
namespace {

// Lines go in through the shared signal bus and clicks go through the real widgets; the tests then
// read back what the window shows, what the shared Message log holds and what the scripted dongle
// got. The checks meet at three places: the AVRCP labels, the console text with its scroll bars,
// and the bytes written to the port. Tests of scrolling start with show_full_console(), because
// scroll ranges need a laid-out window, and tests of sending start with open_port(), which also
// empties the record of writes.
class ConsoleTest : public HomePresenterTest {
protected:
    /// A line from the dongle, as the serial layer hands it to the window.
    static void receive(const QString& line)
    {
        // The counter and sample-rate tests read their widgets straight after this emit, without
        // waiting, so they rely on the window having handled the line by the time it returns.
        emit NormalWidgetSignalBus::instance().receive_msg_signal(line, DisplayModeEnum::Codes);
    }

    /// The nine counters, in the order of the AVRCP dock.
    QStringList counters() const
    {
        QStringList texts;
        for (QLabel* label :
             {view()->get_avrcp_play_lb(), view()->get_avrcp_pause_lb(), view()->get_avrcp_vol_plus_lb(),
              view()->get_avrcp_vol_minus_lb(), view()->get_avrcp_previous_lb(), view()->get_avrcp_next_lb(),
              view()->get_avrcp_answer_call_lb(), view()->get_avrcp_hang_up_call_lb(),
              view()->get_avrcp_voice_assistant_lb()}) {
            texts << label->text();
        }
        return texts;
    }

    // The index follows the order of counters(): 2 gives a "1" at volume plus and "0" at the other
    // eight. With -1 the list stays all zeros, which is also the state expected after "Clear".
    static QStringList zeros_with_one_at(int index)
    {
        QStringList texts(9, QStringLiteral("0"));
        if (index >= 0) texts[index] = QStringLiteral("1");
        return texts;
    }

    /// The scripted dongle's port opened, as choosing the dongle opens it.
    void open_port()
    {
        presenter->model()->connect_equipment(dongle.port_name());
        ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
        // Drops whatever opening the port wrote, so wait_for_written(1) and written() in the tests
        // start with the test's own first command.
        dongle.clear_written();
    }

    QScrollBar* console_bar() const { return view()->get_interaction_textedit()->verticalScrollBar(); }

    /// The window on screen with a console short enough to scroll, holding
    /// a full log.
    void show_full_console()
    {
        view()->resize(1555, 883);
        view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view()));
        for (int i = 0; i < 100; ++i) {
            receive(
                QStringLiteral("STATUS LINE %1 of the dongle, long enough to be cut at the console's width").arg(i));
        }
        // The range grows only as the lines are laid out, so it is polled. More than 200 leaves a
        // middle position of at least 100 and keeps position 10 well away from the bottom.
        QTRY_VERIFY(console_bar()->maximum() > 200);
    }
};

TEST_F(ConsoleTest, AvrcpKeywordsCountTheFirstKeywordOfALineOnly)
{
    struct Case {
        const char* line;
        int counter;  ///< index in the dock, -1 for none
    };
    // A line holding two keywords raises one counter: "48K KEY=NEXT" expects a 1 at index 5 and
    // still a 0 at index 8, although 48K stands first in the line.
    const Case cases[] = {
        {"KEY=PLAY", 0},           {"AVRCP KEY=PAUSE", 1}, {"KEY=VOL+", 2},
        {"KEY=VOL-", 3},           {"KEY=PREV", 4},        {"KEY=NEXT", 5},
        {"ANSWER CALL", 6},        {"HAND UP", 7},         {"48K", 8},
        {"KEY=PLAY 48K", 0},  // both keywords: the first in table order only
        {"48K KEY=NEXT", 5},  // the table's order decides, not the line's
        {"key=play", -1},     // case-sensitive
        {"HANG UP", -1},      // the dongle's own spelling only
        {"SAMPLE_RATE=48000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts each case from zeros; otherwise the counts of earlier lines would add up and the
        // comparison with a single "1" would fail.
        QTest::mouseClick(view()->get_avrcp_clear_btn(), Qt::LeftButton);
        receive(QString::fromLatin1(c.line));
        EXPECT_EQ(counters(), zeros_with_one_at(c.counter));
    }

    // Counts add up until "Clear", which writes its own debug line.
    for (int i = 0; i < 3; ++i) receive(QStringLiteral("KEY=VOL+"));
    receive(QStringLiteral("HAND UP"));
    EXPECT_EQ(counters().at(2), "3");
    EXPECT_EQ(counters().at(7), "1");
    // The loop above has already clicked "Clear" for each case, so old entries must go before the
    // debug line can be credited to the next click.
    log.clear();
    QTest::mouseClick(view()->get_avrcp_clear_btn(), Qt::LeftButton);
    EXPECT_EQ(counters(), zeros_with_one_at(-1));
    EXPECT_TRUE(log.contains("cleared the AVRCP counters"));
}

TEST_F(ConsoleTest, SampleRateReportsSetTheFieldWithoutUnit)
{
    const QString unchanged = QStringLiteral("unchanged");
    // Thirty digits are more than a 64-bit integer can hold, which has at most twenty.
    const QString thirty_digits(30, QLatin1Char('9'));
    struct Case {
        QString line;
        QString field;
    };
    // The row with 17 nines tests the multiplication rather than the parsing: the number is just
    // under 1e17 and fits 64 bits, but a thousand times that is about 1e20, beyond even the
    // unsigned limit of about 1.8e19.
    const QList<Case> cases{
        {"SAMPLE_RATE=44100", "44100"},
        {"SAMPLE_RATE = 48000", "48000"},
        {"  sample_rate=\t96000  ", "96000"},
        {"A2DP SAMPLE_RATE=32000 SBC", "32000"},
        {"CVSD 8K", "8000"},
        {"cvsd8k", "8000"},
        {"mSBC 16K", "16000"},
        {"mSBC16K", "16000"},
        {"MSBC 16 K", "16000"},
        {"aptX Voice 32K", "32000"},
        {"APTXVOICE 32K", "32000"},
        {"SAMPLE_RATE=48000 mSBC 16K", "48000"},  // the first pattern that matches decides
        {"CVSD 8KHz", unchanged},                 // the K must end a word
        {"XCVSD 8K", unchanged},                  // CVSD must start one
        {"aptX 32K", unchanged},
        {"SAMPLE_RATE=0", unchanged},
        {"SAMPLE_RATE=0 mSBC 16K", unchanged},  // decided by the first, which is ignored
        {"SAMPLE_RATE=" + thirty_digits, unchanged},
        {"CVSD " + QString(17, QLatin1Char('9')) + "K", unchanged},  // fits, but not times 1000
        {"SAMPLE_RATE=", unchanged},
        {"KEY=PLAY", unchanged},
    };
    QLineEdit* field = view()->get_sample_rate_lineedit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A marker no report could produce shows whether the line wrote the field at all, and
        // keeps the previous case's rate from passing for this one's.
        field->setText(unchanged);
        receive(c.line);
        EXPECT_EQ(field->text(), c.field);
    }
    // The two kinds of rejected line differ in the log: a report of rate 0 is matched and then
    // ignored, while a line matching no pattern is named as not being a report.
    log.clear();
    receive(QStringLiteral("SAMPLE_RATE=0"));
    EXPECT_TRUE(log.contains("ignored"));
    receive(QStringLiteral("PAIREDA2DP"));
    EXPECT_TRUE(log.contains("Not a sample rate report: PAIREDA2DP"));
}

TEST_F(ConsoleTest, HexAndWrapKeepTheScrollPositionAndHexChangesTheSharedLog)
{
    show_full_console();
    QScrollBar* bar = console_bar();
    // Halfway down, a jump to either end shows up as a changed value.
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);

    QTest::mouseClick(view()->get_interaction_textedit_hex_cb(), Qt::LeftButton);
    ASSERT_TRUE(view()->get_interaction_textedit_hex_cb()->isChecked());
    EXPECT_EQ(bar->value(), middle);
    const QString hex_line = QStringLiteral("535441545553");  // "STATUS"
    EXPECT_TRUE(view()->get_interaction_textedit()->toPlainText().contains(hex_line));
    // The tick box acts on the stored entries as well as on the text shown, so the whole shared
    // log must have changed mode.
    for (const MessageEntry& entry : singleton<Message>().msg_list()) {
        EXPECT_EQ(entry.display_mode(), DisplayModeEnum::Hex);
    }

    QTest::mouseClick(view()->get_interaction_textedit_hex_cb(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), middle);
    EXPECT_FALSE(view()->get_interaction_textedit()->toPlainText().contains(hex_line));
    // receive() hands its lines over as Codes, yet after unticking the newest entry is expected in
    // Normal.
    EXPECT_EQ(singleton<Message>().lastest_msg()->display_mode(), DisplayModeEnum::Normal);

    // Wrapping spreads long lines over more rows and so can change the bar's range, but its value
    // has to stay the same in both directions.
    QTest::mouseClick(view()->get_interaction_wrap_cb(), Qt::LeftButton);
    EXPECT_EQ(view()->get_interaction_textedit()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(bar->value(), middle);
    QTest::mouseClick(view()->get_interaction_wrap_cb(), Qt::LeftButton);
    EXPECT_EQ(view()->get_interaction_textedit()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(bar->value(), middle);
}

TEST_F(ConsoleTest, WithLastestLogsUntickedNewLinesDoNotScroll)
{
    show_full_console();
    QScrollBar* bar = console_bar();
    EXPECT_EQ(bar->value(), bar->maximum());

    QTest::mouseClick(view()->get_scroll_to_latest_log_cb(), Qt::LeftButton);
    ASSERT_FALSE(view()->get_scroll_to_latest_log_cb()->isChecked());
    bar->setValue(10);
    // Kept to show that the range did not shrink; a maximum below 10 would make the bar clamp its
    // value and move without any scrolling by the console.
    const int maximum = bar->maximum();
    for (int i = 0; i < 5; ++i) receive(QStringLiteral("KEY=PLAY"));
    // The console holds its newest 100 lines: full, it gains none in height.
    QTRY_COMPARE(view()->get_avrcp_play_lb()->text(), QStringLiteral("5"));
    // Waits for the last line to be in the document, since a position checked earlier could hold
    // merely because nothing had been added yet.
    QTRY_VERIFY(view()->get_interaction_textedit()->document()->lastBlock().text().contains("KEY=PLAY"));
    EXPECT_GE(bar->maximum(), maximum);
    EXPECT_EQ(bar->value(), 10);

    QTest::mouseClick(view()->get_scroll_to_latest_log_cb(), Qt::LeftButton);
    // Ticking the box again is followed by a new line, and the bar is checked at the bottom only
    // after that line.
    receive(QStringLiteral("KEY=PAUSE"));
    QTRY_COMPARE(bar->value(), bar->maximum());
}

TEST_F(ConsoleTest, AFollowedConsoleShowsItsNewestLineFromTheTimeStamp)
{
    show_full_console();
    QScrollBar* sideways = view()->get_interaction_textedit()->horizontalScrollBar();
    // Without wrapping, the 200 characters make the line wider than the console, which gives the
    // sideways bar a range to move in.
    receive(QStringLiteral("DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=") + QString(200, QLatin1Char('x')));
    QTRY_VERIFY(sideways->maximum() > 0);
    // Moved fully right first, so that a value of 0 afterwards can only come from the console
    // returning to the left edge, where the time stamp stands.
    sideways->setValue(sideways->maximum());
    receive(QStringLiteral("KEY=PLAY"));
    QTRY_COMPARE(sideways->value(), 0);
    EXPECT_EQ(console_bar()->value(), console_bar()->maximum());
}

TEST_F(ConsoleTest, AWideLineTakenBeforeTheWindowShowsKeepsItsTimeStampInView)
{
    // As the start line is: added while the window is not yet on screen.
    receive(QStringLiteral("DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=") + QString(200, QLatin1Char('x')));
    view()->resize(1555, 883);
    view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view()));
    QScrollBar* sideways = view()->get_interaction_textedit()->horizontalScrollBar();
    QTRY_VERIFY(sideways->maximum() > 0);
    // A polled check for 0 would pass at once. The fixed wait gives late layout or scrolling the
    // time to move the bar before it is read.
    QTest::qWait(50);
    EXPECT_EQ(sideways->value(), 0);
    // In Qt a slider's position can differ from its value when tracking is off, so both are
    // checked.
    EXPECT_EQ(sideways->sliderPosition(), 0);
}

TEST_F(ConsoleTest, ClearEmptiesTheConsoleAndTheSharedLog)
{
    receive(QStringLiteral("KEY=PLAY"));
    // Makes sure there is something to clear; an empty console would pass the checks below without
    // the button doing anything.
    ASSERT_FALSE(view()->get_interaction_textedit()->toPlainText().isEmpty());
    QTest::mouseClick(view()->get_interaction_textedit_clear_btn(), Qt::LeftButton);
    EXPECT_TRUE(view()->get_interaction_textedit()->toPlainText().isEmpty());
    EXPECT_EQ(singleton<Message>().msg_list().size(), 0);
    // The counters are the AVRCP dock's and stay.
    EXPECT_EQ(counters().at(0), "1");
}

TEST_F(ConsoleTest, PickingASendModeConvertsTheTypedTextFromItsOwnMode)
{
    struct Case {
        QString typed;
        DisplayModeEnum picked;
        QString after;
    };
    // The source mode is read from the text, not from the button: the third row leaves the button
    // at Normal, and the fourth picks Normal again yet still turns "4154" into AT with its ">" and
    // escaped line end. Going to Hex, the escapes count as the bytes they stand for, so
    // ">AT\\r\\n" becomes 3e 41 54 0d 0a.
    const QList<Case> cases{
        {"AT", DisplayModeEnum::Hex, "4154"},
        {"AT", DisplayModeEnum::Codes, "AT"},
        {"AT", DisplayModeEnum::Normal, "AT"},  // already Normal: left alone
        {"4154", DisplayModeEnum::Normal, ">AT\\r\\n"},
        {"4154", DisplayModeEnum::Codes, "AT"},
        {"4154", DisplayModeEnum::Hex, "4154"},
        {">AT\\r\\n", DisplayModeEnum::Hex, "3e41540d0a"},
        {">AT\\r\\n", DisplayModeEnum::Normal, ">AT\\r\\n"},
        {">SET=1\\r\\n", DisplayModeEnum::Codes, ">SET=1\\r\\n"},
        {"", DisplayModeEnum::Hex, ""},
        {"FF", DisplayModeEnum::Normal, "FF"},  // no UTF-8 text: kept as typed
    };
    DisplayModeButton* button = view()->get_send_cmd_mode_btn();
    QLineEdit* line = view()->get_interaction_lineedit();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.typed + " -> " + display_mode_value(c.picked)).toStdString());
        line->setText(c.typed);
        button->set_current_mode(c.picked);
        EXPECT_EQ(line->text(), c.after);
    }

    // The button's current mode decides, not the mode the signal carries.
    button->set_current_mode(DisplayModeEnum::Hex);
    // Set after the mode, so the text is still unconverted when the signal below is emitted.
    line->setText(QStringLiteral("AT"));
    emit button->mode_selected(DisplayModeEnum::Codes);
    EXPECT_EQ(line->text(), "4154");
}

TEST_F(ConsoleTest, ABlankSendShowsAndSendsNothing)
{
    open_port();
    // An unchanged last number means no entry was logged, which the console text alone would not
    // prove.
    const std::uint64_t before = singleton<Message>().last_number();
    const QString shown = view()->get_interaction_textedit()->toPlainText();

    QLineEdit* line = view()->get_interaction_lineedit();
    line->setText(QStringLiteral("   "));
    // The Return key and the Send button are both tried, as either one can send the line.
    QTest::keyClick(line, Qt::Key_Return);
    QTest::mouseClick(view()->get_interaction_send_btn(), Qt::LeftButton);
    EXPECT_EQ(singleton<Message>().last_number(), before);
    EXPECT_EQ(view()->get_interaction_textedit()->toPlainText(), shown);

    // The next real line is the first thing the dongle gets.
    line->setText(QStringLiteral("STATUS"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(dongle.wait_for_written(1));
    // The list must hold exactly this one write, so a blank line sent earlier would show up here.
    // The typed STATUS gains its ">" and line end on the way out.
    EXPECT_EQ(dongle.written(), QList<QByteArray>{">STATUS\r\n"});
    EXPECT_EQ(line->text(), "STATUS");  // the send line keeps its text
}

TEST_F(ConsoleTest, QuickCommandRowsReachTheDongleAsTheirExactBytes)
{
    open_port();
    CMDBtnTable* table = view()->get_quick_cmd_table();
    table->loads({
        {"AT", "hex row", true, true},
        {">SYS_INFO_GET=?\\r\\n", "escape texts", false, true},
        {"AT+BTN", "plain text", false, false},
        {"0d0a", "hex digits unticked", false, true},
    });
    const std::uint64_t before = singleton<Message>().last_number();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTest::mouseClick(table->cellWidget(row, CMDBtnTable::button_column), Qt::LeftButton);
        // Each row is awaited before the next click, which keeps the writes in row order. The
        // count is row + 1 because open_port() emptied the record.
        ASSERT_TRUE(dongle.wait_for_written(row + 1)) << row;
    }
    // The ticked hex row sends its digits as text: AT leaves as the four characters 4154, not as
    // two bytes. The unticked "0d0a" also goes out as four characters, while the escapes of the
    // second row become a real CR and LF.
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{"4154", ">SYS_INFO_GET=?\r\n", "AT+BTN", "0d0a"}));

    // Logged as sent: hex rows in the Hex mode, the others as escape texts.
    const QList<MessageEntry> sent = singleton<Message>().get_recent_messages(4, MsgInOrOutTypeEnum::Send);
    ASSERT_EQ(sent.size(), 4);
    // At least four, which leaves room for other entries logged in between.
    EXPECT_GE(singleton<Message>().last_number(), before + 4);
    EXPECT_EQ(sent.at(3).display_mode(), DisplayModeEnum::Hex);
    EXPECT_EQ(sent.at(2).display_mode(), DisplayModeEnum::Codes);
    EXPECT_EQ(sent.at(1).display_mode(), DisplayModeEnum::Codes);
    // The unticked "0d0a" row counts as Hex in the log too, so the modes read Hex, Codes, Codes,
    // Hex from either end.
    EXPECT_EQ(sent.at(0).display_mode(), DisplayModeEnum::Hex);
}

}  // namespace
}  // namespace tessara::test
