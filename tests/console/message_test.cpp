/*
 * Checks the console log from the text handed in to the HTML line shown. Adding a text trims it,
 * splits it at CR LF and detects the mode of each part; the entry keeps that text unchanged and
 * converts it only when it is displayed, so display modes can be switched at will. The remaining
 * tests cover the ring of 100 entries, reading the newest ones by direction, and
 * ReceivedLineScope, which lets several consoles report one received line without doubling it.
 */
#include "common/console/message.h"

#include "cores/errors.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTime>

#include <vector>

using tessara::DisplayModeEnum;
using tessara::Message;
using tessara::MessageEntry;
using tessara::MsgInOrOutTypeEnum;

namespace {

// These are four visible characters, backslash, r, backslash, n, and not the two control
// characters. Normal views end with them.
const QString crlf = QStringLiteral("\\r\\n");

// Gives the texts as they were stored, oldest first, whatever display mode the entries have.
QStringList originals(const Message& log)
{
    QStringList texts;
    for (const MessageEntry& entry : log.msg_list()) texts << entry.original_msg();
    return texts;
}

// Gives the texts as converted for each entry's present display mode, so together with originals
// it tells a change of view from a change of content.
QStringList display_texts(const Message& log)
{
    QStringList texts;
    for (const MessageEntry& entry : log.msg_list()) texts << entry.get_display_text();
    return texts;
}

// The span around a console line, with the time replaced by T.
QString without_time(const QString& html)
{
    // Matches only a bracketed time with three digits of milliseconds, so other brackets in a line
    // stay as they are. It is static so that the pattern is built once.
    static const QRegularExpression time(QStringLiteral(R"(\[\d\d:\d\d:\d\d\.\d\d\d\])"));
    QString out = html;
    out.replace(time, QStringLiteral("[T]"));
    return out;
}

}  // namespace

// The display mode passed to add_message also decides how typed escapes are read: in Codes they
// stay text, and in the other modes they become control characters before the split. That is why
// the same typed CR LF escape gives two entries in Normal and one in Codes.
TEST(Message, AddSplitsAtCrLfAndDropsEmptyParts)
{
    struct Case {
        const char* name;
        QString text;
        DisplayModeEnum display_mode;
        QStringList entries;
    };
    // In the row trimmed once, the blanks around the whole text go first, then the split leaves
    // "a" and " b"; the blank before b was inside the text and stays.
    const std::vector<Case> cases{
        {"a CR LF b", "a\r\nb", DisplayModeEnum::Codes, {"a", "b"}},
        {"typed CR LF escape in Normal splits", "A\\r\\nB", DisplayModeEnum::Normal, {"A", "B"}},
        {"typed CR LF escape in Codes stays text", "A\\r\\nB", DisplayModeEnum::Codes, {"A\\r\\nB"}},
        {"blanks only", "  \t ", DisplayModeEnum::Codes, {}},
        {"empty parts between CR LFs", "\r\n\r\nx\r\n\r\n", DisplayModeEnum::Codes, {"x"}},
        {"trimmed once, parts not again", "  a\r\n b  ", DisplayModeEnum::Codes, {"a", " b"}},
        {"a lone LF does not split", "a\nb", DisplayModeEnum::Codes, {"a\nb"}},
        {"other escapes become controls outside Codes", "a\\tb", DisplayModeEnum::Hex, {"a\tb"}},
    };
    for (const auto& c : cases) {
        Message log;
        // No original mode is named, so each part's mode is detected; the third argument is the
        // display mode.
        log.add_message(c.text, std::nullopt, c.display_mode);
        EXPECT_EQ(originals(log), c.entries) << c.name;
    }

    Message log;
    log.add_message("A\\r\\nB", std::nullopt, DisplayModeEnum::Codes);
    // The kept escape also decides the detected mode: a part that holds an escape text counts as
    // Codes.
    EXPECT_EQ(log.lastest_msg()->msg_original_type(), DisplayModeEnum::Codes);
}

TEST(Message, ModeIsDetectedPerPartUnlessNamed)
{
    struct Case {
        QString text;
        DisplayModeEnum detected;
    };
    // Hex needs digits in full pairs, with blanks allowed between them, so "1234" is hex and "123"
    // is Normal. A real tab is no escape text, so "a" and "b" around one are Normal as well.
    const std::vector<Case> cases{
        {"0D0A", DisplayModeEnum::Hex},       {"1234", DisplayModeEnum::Hex},
        {"12 34", DisplayModeEnum::Hex},      {"123", DisplayModeEnum::Normal},
        {">STATUS", DisplayModeEnum::Normal}, {"AB\\t", DisplayModeEnum::Codes},  // an escape text wins over hex
        {"\\f", DisplayModeEnum::Codes},      {"a\tb", DisplayModeEnum::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageEntry(c.text).msg_original_type(), c.detected) << c.text.toStdString();
    }
    // A mode that is named is taken as it is, although detection would call these digits Hex.
    EXPECT_EQ(MessageEntry("0D0A", DisplayModeEnum::Normal).msg_original_type(), DisplayModeEnum::Normal);

    // An entry made directly is shown as Normal and counts as received.
    const MessageEntry entry("x");
    EXPECT_EQ(entry.display_mode(), DisplayModeEnum::Normal);
    EXPECT_EQ(entry.msg_in_or_out_type(), MsgInOrOutTypeEnum::Received);

    Message log;
    // Detection runs after the split, so one call can make entries of three different modes. The
    // display mode is Codes, which keeps the typed tab escape as text and lets the last part be
    // found as Codes.
    log.add_message("0102\r\nhello\r\nA\\tB", std::nullopt, DisplayModeEnum::Codes);
    std::vector<DisplayModeEnum> modes;
    for (const auto& e : log.msg_list()) modes.push_back(e.msg_original_type());
    EXPECT_EQ(modes,
              (std::vector<DisplayModeEnum>{DisplayModeEnum::Hex, DisplayModeEnum::Normal, DisplayModeEnum::Codes}));
}

// Follows single lines through the console's views. An entry's original mode is the source of each
// conversion and its display mode the target, so both have to be known to predict what is shown.
TEST(Message, ConsoleViewsOfTheWorkedLines)
{
    Message log;
    // A received ">STATUS" is Normal text: shown as Codes without the prompt,
    // and after the Hex view is switched off with prompt and line end.
    log.add_message(">STATUS");
    EXPECT_EQ(log.lastest_msg()->msg_original_type(), DisplayModeEnum::Normal);
    EXPECT_EQ(log.lastest_msg()->command(), "STATUS");
    log.set_display_mode(DisplayModeEnum::Hex);
    // The prompt is not part of the digits: 53 54 41 54 55 53 is STATUS alone.
    EXPECT_EQ(log.lastest_msg()->command(), "535441545553");
    // Takes each entry back to its own original mode. For this one that is Normal, so it now shows
    // a prompt and a line end, and not the Codes view it had at first.
    log.reset_display_mode();
    EXPECT_EQ(log.lastest_msg()->command(), ">STATUS" + crlf);

    // A received 0D0A is hex and shows as the escape texts of CR and LF.
    log.add_message("0D0A");
    EXPECT_EQ(log.lastest_msg()->command(), crlf);

    // A line the user sends in Normal mode goes out with prompt and line end.
    log.add_message("STATUS", std::nullopt, DisplayModeEnum::Normal, MsgInOrOutTypeEnum::Send);
    EXPECT_EQ(log.lastest_msg()->command(), ">STATUS" + crlf);

    // The ENC tool shows its received lines as hex.
    log.add_message("AT", std::nullopt, DisplayModeEnum::Hex);
    EXPECT_EQ(log.lastest_msg()->command(), "4154");

    // Switching every entry and back loses nothing.
    const QStringList before = display_texts(log);
    log.set_display_mode(DisplayModeEnum::Hex);
    // The first and third entries look alike here, because the prompt that only one of them was
    // received with is dropped on the way to hex.
    EXPECT_EQ(display_texts(log), (QStringList{"535441545553", "0D0A", "535441545553", "4154"}));
    log.set_display_mode(DisplayModeEnum::Codes);
    EXPECT_EQ(display_texts(log), (QStringList{"STATUS", crlf, "STATUS", "AT"}));
    log.reset_display_mode();
    // The reset goes by original mode, not by the mode an entry was added with: 0D0A was first
    // shown as escape texts and now shows its digits, and AT was shown as 4154 and is now a Normal
    // line.
    EXPECT_EQ(display_texts(log), (QStringList{">STATUS" + crlf, "0D0A", ">STATUS" + crlf, ">AT" + crlf}));
    EXPECT_EQ(originals(log), (QStringList{">STATUS", "0D0A", "STATUS", "AT"}));
}

// Device output can look like hex without being UTF-8 underneath. Display then falls back to the
// stored text, where the converter itself would throw.
TEST(Message, HexThatDoesNotDecodeShowsTheDigitsAsReceived)
{
    Message log;
    log.add_message("FF");
    log.add_message("48656cff");
    // The Normal given here is only the display mode. The text is still detected as hex, so it
    // takes the same fallback and gets no prompt or line end.
    log.add_message("FF", std::nullopt, DisplayModeEnum::Normal, MsgInOrOutTypeEnum::Send);
    for (DisplayModeEnum mode : {DisplayModeEnum::Normal, DisplayModeEnum::Codes, DisplayModeEnum::Hex}) {
        log.set_display_mode(mode);
        EXPECT_EQ(display_texts(log), (QStringList{"FF", "48656cff", "FF"}));
        // Building the HTML converts the text too, so it must fall back in the same way; otherwise
        // one such line would stop the whole log from being shown.
        EXPECT_NO_THROW((void)log.to_string());
    }
    // A text named as hex that is no hex at all is shown as it is, too.
    EXPECT_EQ(MessageEntry("zz", DisplayModeEnum::Hex, DisplayModeEnum::Codes).get_display_text(), "zz");
}

TEST(Message, TextFormIsOneStyledSpanPerEntry)
{
    Message log;
    log.add_message("OK");
    log.add_message("STATUS", std::nullopt, DisplayModeEnum::Normal, MsgInOrOutTypeEnum::Send);
    // Both modes are named and equal, so the text passes from Codes to Codes without any change.
    log.add_message("System Start, Waiting for command", DisplayModeEnum::Codes, DisplayModeEnum::Codes,
                    MsgInOrOutTypeEnum::System);

    // The list is in order of arrival, so index 0 is the received line, 1 the sent one and 2 the
    // system one.
    const auto list = log.msg_list();
    EXPECT_EQ(without_time(list[0].to_string()),
              R"(<span style="background-color:transparent; color:black">[T] Received: OK</span>)");
    // The prompt becomes &gt; because the shown text is escaped for HTML; the line end is printed
    // as its four visible characters.
    EXPECT_EQ(without_time(list[1].to_string()),
              R"(<span style="background-color:#eff6fc; color:#00188f">[T] Send: &gt;STATUS\r\n</span>)");
    EXPECT_EQ(without_time(list[2].to_string()),
              R"(<span style="background-color:#e1dfdd;">[T] System: System Start, Waiting for command</span>)");
    // Entries are joined by a single line feed, with none after the last.
    EXPECT_EQ(log.to_string(), list[0].to_string() + "\n" + list[1].to_string() + "\n" + list[2].to_string());

    // The time of day to the millisecond, two digits each.
    static const QRegularExpression stamp(
        QStringLiteral(R"(^<span style="[^"]*">\[([0-2]\d):([0-5]\d):([0-5]\d)\.\d{3}\] )"));
    const auto match = stamp.match(list[0].to_string());
    ASSERT_TRUE(match.hasMatch()) << list[0].to_string().toStdString();
    // The pattern alone would let 24 to 29 through as an hour.
    EXPECT_LE(match.captured(1).toInt(), 23);
}

TEST(Message, DeviceTextIsEscapedForTheConsolesHtml)
{
    Message log;
    // The x in the raw string's delimiter is needed: the text itself contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    log.add_message(R"x(NAME=<img src=x onerror="alert(1)"> & <b>bold</b>)x");
    const QString html = log.lastest_msg()->to_string();
    // The angle brackets, the quotes and the ampersand are all replaced, so a device cannot add
    // tags or attributes to the console's page. The span around the text is the log's own and
    // stays markup.
    EXPECT_EQ(without_time(html), "<span style=\"background-color:transparent; color:black\">[T] Received: "
                                  "NAME=&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; &lt;b&gt;bold&lt;/b&gt;"
                                  "</span>");
    // Only the shown text is escaped; what a search reads stays as received.
    EXPECT_EQ(log.lastest_msg()->original_msg(), R"x(NAME=<img src=x onerror="alert(1)"> & <b>bold</b>)x");
    EXPECT_EQ(log.lastest_msg()->command(), R"x(NAME=<img src=x onerror="alert(1)"> & <b>bold</b>)x");
}

TEST(Message, AnEntrysTimeIsTheLocalTimeOfDayItWasMadeAt)
{
    // Several rounds are run because one that crosses midnight is skipped; the others still check
    // something.
    for (int round = 0; round < 3; ++round) {
        const QTime before = QTime::currentTime();
        const MessageEntry entry(QStringLiteral("OK"));
        const QTime after = QTime::currentTime();
        static const QRegularExpression stamp(QStringLiteral(R"(\[(\d\d:\d\d:\d\d\.\d\d\d)\])"));
        const auto match = stamp.match(entry.to_string());
        ASSERT_TRUE(match.hasMatch());
        const QTime made = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz"));
        ASSERT_TRUE(made.isValid());
        if (after < before) {
            continue;  // midnight came in between
        }
        // The entry's time must lie between the two clock readings. Equal values are allowed,
        // since all three may fall in the same millisecond.
        EXPECT_LE(before, made);
        EXPECT_LE(made, after);
    }
}

// Several consoles may each report the same received line. While a ReceivedLineScope for that line
// is alive, the first report adds the entry and later ones only find it; the result tells whether
// the line is in the log, not whether this call added it.
TEST(Message, AReceivedLineHandedToSeveralConsolesMakesOneEntry)
{
    Message log;
    const QString line = QStringLiteral("KEY=PLAY");
    // Outside a hand-over every add is a line of its own.
    EXPECT_TRUE(log.add_received_message(line));
    EXPECT_TRUE(log.add_received_message(line));
    EXPECT_EQ(originals(log), (QStringList{line, line}));
    {
        const tessara::ReceivedLineScope scope(log, line);
        EXPECT_TRUE(log.add_received_message(line));  // the first console adds it
        EXPECT_TRUE(log.add_received_message(line));  // the second finds it
        // Asking for another display mode does not make a second entry, nor does it change the
        // first one, as the check on the third entry shows below.
        EXPECT_TRUE(log.add_received_message(line, DisplayModeEnum::Hex));
        // The scope holds back repeats of its own line only, so another text is added as usual.
        EXPECT_TRUE(log.add_received_message(QStringLiteral("other")));  // not the line handed out
        {
            // Scopes nest: the inner line is tracked while this one lives, and when it ends the
            // outer line is known again together with the entry already made for it.
            const tessara::ReceivedLineScope inner(log, QStringLiteral("inner"));
            EXPECT_TRUE(log.add_received_message(QStringLiteral("inner")));
            EXPECT_TRUE(log.add_received_message(QStringLiteral("inner")));
        }
        EXPECT_TRUE(log.add_received_message(line));  // the outer hand-over again
    }
    // Nine calls gave true but only five entries exist: two from outside the scope, one for the
    // outer line, "other", and one for the inner line.
    EXPECT_EQ(originals(log), (QStringList{line, line, line, "other", "inner"}));
    const auto entry = log.msg_list()[2];
    EXPECT_EQ(entry.msg_in_or_out_type(), MsgInOrOutTypeEnum::Received);
    EXPECT_EQ(entry.display_mode(), DisplayModeEnum::Codes);
    EXPECT_EQ(entry.msg_original_type(), DisplayModeEnum::Normal);

    // Blanks add nothing; a line cleared away while handed out is not found.
    EXPECT_FALSE(log.add_received_message(QStringLiteral("   ")));
    {
        const tessara::ReceivedLineScope scope(log, QStringLiteral("gone"));
        EXPECT_TRUE(log.add_received_message(QStringLiteral("gone")));
        log.clear();
        // The scope remembers that the line was already added, so it is not added again; as the
        // entry is gone from the log, the answer is false.
        EXPECT_FALSE(log.add_received_message(QStringLiteral("gone")));
    }
    EXPECT_TRUE(originals(log).isEmpty());
    // The first console's display mode is the entry's.
    {
        const tessara::ReceivedLineScope scope(log, QStringLiteral("4f4b"));
        EXPECT_TRUE(log.add_received_message(QStringLiteral("4f4b"), DisplayModeEnum::Hex));
        EXPECT_TRUE(log.add_received_message(QStringLiteral("4f4b")));
    }
    // Must hold before the next line, which reads the newest entry without testing that there is
    // one.
    ASSERT_EQ(log.msg_list().size(), 1);
    EXPECT_EQ(log.lastest_msg()->display_mode(), DisplayModeEnum::Hex);
}

TEST(Message, KeepsTheNewestHundredEntries)
{
    Message log;
    EXPECT_FALSE(log.lastest_msg().has_value());
    for (int i = 1; i <= 101; ++i) log.add_message(QStringLiteral("line %1").arg(i));
    const auto list = log.msg_list();
    EXPECT_EQ(list.size(), Message::MAX_MESSAGE_NUMBER);
    EXPECT_EQ(list[0].original_msg(), "line 2");
    EXPECT_EQ(log.lastest_msg()->original_msg(), "line 101");

    log.clear();
    EXPECT_TRUE(log.msg_list().is_empty());
    // An empty log gives an empty optional and no blank entry, so callers have to test it before
    // use.
    EXPECT_FALSE(log.lastest_msg().has_value());
}

// The count applies after the choice by direction: asking for two sent entries gives s2 and s1,
// although r3 and r2 are newer than s1.
TEST(Message, RecentMessagesNewestFirstAndByDirection)
{
    Message log;
    log.add_message("r1");
    log.add_message("s1", std::nullopt, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::Send);
    log.add_message("r2");
    log.add_message("s2", std::nullopt, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::Send);
    log.add_message("r3");

    auto texts = [](const QList<MessageEntry>& entries) {
        QStringList out;
        for (const auto& e : entries) out << e.original_msg();
        return out;
    };
    // Without arguments a single entry is returned.
    EXPECT_EQ(texts(log.get_recent_messages()), QStringList{"r3"});
    EXPECT_EQ(texts(log.get_recent_messages(3)), (QStringList{"r3", "s2", "r2"}));
    // Asking for more than there is gives what there is.
    EXPECT_EQ(texts(log.get_recent_messages(10)), (QStringList{"r3", "s2", "r2", "s1", "r1"}));
    EXPECT_EQ(texts(log.get_recent_messages(2, MsgInOrOutTypeEnum::Send)), (QStringList{"s2", "s1"}));
    EXPECT_EQ(texts(log.get_recent_messages(2, MsgInOrOutTypeEnum::Received)), (QStringList{"r3", "r2"}));
    EXPECT_TRUE(log.get_recent_messages(5, MsgInOrOutTypeEnum::System).isEmpty());
    EXPECT_TRUE(log.get_recent_messages(0).isEmpty());
    // Zero is a valid count with an empty result, but a negative one is refused with an error.
    EXPECT_THROW(log.get_recent_messages(-1), tessara::InvalidArgumentError);
}

// The copy is followed by all that could disturb a reference into the log: a new display mode,
// enough appends to push the entry out, and a clear.
TEST(Message, ANewestEntryReadIsACopy)
{
    Message log;
    log.add_message(">STATUS");
    const auto copy = log.lastest_msg();
    log.set_display_mode(DisplayModeEnum::Hex);
    for (int i = 0; i < 150; ++i) log.add_message(QStringLiteral("x%1").arg(i));
    log.clear();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->original_msg(), ">STATUS");
    // Still the mode at the time of reading, although the log switched its own entry to Hex
    // afterwards.
    EXPECT_EQ(copy->display_mode(), DisplayModeEnum::Codes);
}

// These words appear in front of each console line, so changing one also changes the HTML checked
// above.
TEST(Message, DirectionValues)
{
    EXPECT_EQ(tessara::msg_in_or_out_type_value(MsgInOrOutTypeEnum::Received), "Received");
    EXPECT_EQ(tessara::msg_in_or_out_type_value(MsgInOrOutTypeEnum::Send), "Send");
    EXPECT_EQ(tessara::msg_in_or_out_type_value(MsgInOrOutTypeEnum::System), "System");
}
