/*
 * Checks how console text is turned between three forms: Normal with a prompt and a line end,
 * Codes with control characters written as escapes, and Hex digits. The single conversions are run
 * from a table first, then source2target, which picks one of them by its pair of modes. Hex input
 * that does not decode must raise InvalidArgumentError, and try_source2target must report the same
 * failures as an empty optional. The escape table that links escape texts to control characters is
 * checked last.
 */
#include "common/console/message_converter.h"

#include "cores/errors.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using tessara::DisplayModeEnum;
using tessara::MessageConverter;

namespace {

// The four characters of the CR LF escape text that Normal lines end with.
const QString crlf = QStringLiteral("\\r\\n");

// One row of the table: the name is printed when the row fails, and convert holds the static
// conversion under test, so all of them run through one loop.
struct Conversion {
    const char* name;
    std::function<QString(const QString&)> convert;
    QString input;
    QString expected;
};

}  // namespace

TEST(MessageConverter, EachConversionStepByStep)
{
    // The row with control characters gives its length, 8, because the text holds a NUL: seven
    // written characters and the literal's own terminator, of which only A and B remain. Hex is
    // written from code points, so U+00E9 becomes e9, but it is read as UTF-8, where the same
    // letter is c3a9. In the last row a backslash does not protect the one after it: backslash,
    // backslash, n becomes a backslash and a line feed.
    const std::vector<Conversion> cases{
        {"normal_to_normal adds prompt and line end", MessageConverter::normal_to_normal, "STATUS", ">STATUS" + crlf},
        {"normal_to_normal keeps one prompt", MessageConverter::normal_to_normal, ">STATUS", ">STATUS" + crlf},
        {"normal_to_normal drops control characters", MessageConverter::normal_to_normal,
         QString::fromLatin1("\x7f"
                             "A\tB\r\n\x00",
                             8),
         ">AB" + crlf},
        {"normal_to_normal of nothing", MessageConverter::normal_to_normal, "", ">" + crlf},
        {"normal_to_code strips prompt and line end", MessageConverter::normal_to_code, ">STATUS" + crlf, "STATUS"},
        {"normal_to_code strips one prompt only", MessageConverter::normal_to_code, ">>A", ">A"},
        {"normal_to_code strips one line end only", MessageConverter::normal_to_code, "A" + crlf + crlf, "A" + crlf},
        {"normal_to_code escapes the table's controls", MessageConverter::normal_to_code,
         QStringLiteral("A\tB\r\n\b\f\x01"), QStringLiteral("A\\tB\\r\\n\\b\\f\x01")},
        {"normal_to_hex", MessageConverter::normal_to_hex, ">AT" + crlf, "4154"},
        {"normal_to_hex turns escapes into controls", MessageConverter::normal_to_hex, "A\\tB", "410942"},
        {"code_to_hex", MessageConverter::code_to_hex, "A" + crlf, "410d0a"},
        {"code_to_hex writes code points", MessageConverter::code_to_hex, QStringLiteral("\u00e9\u4e2d"), "e94e2d"},
        {"code_to_normal", MessageConverter::code_to_normal, "STATUS" + crlf, ">STATUS" + crlf},
        {"code_to_normal drops escaped controls", MessageConverter::code_to_normal, "a\\tb", ">ab" + crlf},
        {"code_to_normal keeps a prompt", MessageConverter::code_to_normal, ">X", ">X" + crlf},
        {"hex_to_normal of CR LF", MessageConverter::hex_to_normal, "0D0A", ">" + crlf},
        {"hex_to_normal skips blanks between pairs", MessageConverter::hex_to_normal, "41 54", ">AT" + crlf},
        {"hex_to_normal decodes UTF-8", MessageConverter::hex_to_normal, "c3a9", QStringLiteral(">\u00e9") + crlf},
        {"hex_to_code of CR LF", MessageConverter::hex_to_code, "0D0A", crlf},
        {"hex_to_code", MessageConverter::hex_to_code, "3e410908", ">A\\t\\b"},
        {"hex_to_code of nothing", MessageConverter::hex_to_code, "", ""},
        {"char2special_char", MessageConverter::char2special_char, "\\r\\n\\t\\b\\f", "\r\n\t\b\f"},
        {"char2special_char after a backslash", MessageConverter::char2special_char, "\\\\n", "\\\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.convert(c.input), c.expected) << c.name;
    }
}

TEST(MessageConverter, Source2TargetPicksThePairsConversion)
{
    using M = DisplayModeEnum;
    // Normal to Normal is no plain copy: it still adds the prompt and the line end where they are
    // missing.
    EXPECT_EQ(MessageConverter::source2target("STATUS", M::Normal, M::Normal), ">STATUS" + crlf);
    EXPECT_EQ(MessageConverter::source2target(">STATUS", M::Normal, M::Codes), "STATUS");
    EXPECT_EQ(MessageConverter::source2target("AT", M::Normal, M::Hex), "4154");
    EXPECT_EQ(MessageConverter::source2target("a\\tb", M::Codes, M::Normal), ">ab" + crlf);
    // The escape is turned into its control character before the digits are written: A gives 41
    // and the carriage return gives 0d, not the digits of a backslash and an r.
    EXPECT_EQ(MessageConverter::source2target("A\\r", M::Codes, M::Hex), "410d");
    EXPECT_EQ(MessageConverter::source2target("4154", M::Hex, M::Normal), ">AT" + crlf);
    EXPECT_EQ(MessageConverter::source2target("0d0a", M::Hex, M::Codes), crlf);
    // The pairs of one mode with itself, but Normal, give the text back as it is.
    EXPECT_EQ(MessageConverter::source2target(">A\\r\\n\t", M::Codes, M::Codes), ">A\\r\\n\t");
    // Hex to Hex does not look at the digits, so even a text that is no hex comes back without an
    // error.
    EXPECT_EQ(MessageConverter::source2target("not hex", M::Hex, M::Hex), "not hex");
}

TEST(MessageConverter, HexThatIsNotUtf8IsReportedNotGuessed)
{
    // The byte FF can stand nowhere in UTF-8, so it fails alone as well as after the three good
    // bytes 48 65 6c in the next check. No replacement character is put in its place.
    EXPECT_THROW(MessageConverter::hex_to_normal("FF"), tessara::InvalidArgumentError);
    EXPECT_THROW(MessageConverter::hex_to_code("48656cff"), tessara::InvalidArgumentError);
    EXPECT_THROW(MessageConverter::source2target("FF", DisplayModeEnum::Hex, DisplayModeEnum::Codes),
                 tessara::InvalidArgumentError);
}

// Runs both functions over the same texts and targets, so a change to the decoding rules in one of
// them shows up as a difference here.
TEST(MessageConverter, TheConversionWithoutTheErrorAgreesWithTheOneThatThrows)
{
    // ASCII, several bytes, a byte-order mark, blanks between pairs, control
    // characters; a stray continuation byte, overlong forms, a surrogate,
    // beyond U+10FFFF, a cut sequence, no hex at all.
    const QStringList texts{"4f4b",     "e4b8ad41", "efbbbf41", "41 42\t43", "0d0a0962", "00013f7f", "c2a9",
                            "f09f9880", "FF",       "48656cff", "c0af",      "e080af",   "eda080",   "f4908080",
                            "e282",     "f0",       "80",       "zz",        "414",      "4 1",      "",
                            "f48fbfbf", "ee8080",   "dfbf",     "e0a080"};
    for (const QString& text : texts) {
        // With Hex as the target the text is handed back untouched, so even "zz" must give a value
        // there, while the other two targets have to decode it.
        for (DisplayModeEnum target : {DisplayModeEnum::Normal, DisplayModeEnum::Codes, DisplayModeEnum::Hex}) {
            // Stays empty if the call throws, which makes it directly comparable with the optional
            // that try_source2target returns. Only InvalidArgumentError is caught; another
            // exception fails the test.
            std::optional<QString> thrown_or_not;
            try {
                thrown_or_not = MessageConverter::source2target(text, DisplayModeEnum::Hex, target);
            } catch (const tessara::InvalidArgumentError&) {}
            EXPECT_EQ(MessageConverter::try_source2target(text, DisplayModeEnum::Hex, target), thrown_or_not)
                << text.toStdString() << " to " << static_cast<int>(target);
        }
    }
    // A pair that does not start from Hex goes through the same function and gives its value in
    // the optional.
    EXPECT_EQ(MessageConverter::try_source2target(">A", DisplayModeEnum::Normal, DisplayModeEnum::Codes), "A");
}

TEST(MessageConverter, EscapeTableInItsOrder)
{
    const auto& table = MessageConverter::SPECIAL_CHARS();
    // Stops the test on another size, because the loop below uses the table's index on two lists
    // of exactly five.
    ASSERT_EQ(table.size(), 5);
    const QStringList escapes{"\\r", "\\n", "\\t", "\\b", "\\f"};
    const QString controls = QStringLiteral("\r\n\t\b\f");
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].first, escapes[i]);
        // Each entry pairs the two-character escape text with the one control character it stands
        // for, so the first is compared as a string and the second as a character.
        EXPECT_EQ(table[i].second, controls[i]);
    }
}
