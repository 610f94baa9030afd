/*
 * Checks a parser that finds known keywords in a line of device text and returns a map from each
 * keyword to the value after it. A value runs from its keyword to the next different keyword or
 * the end of the text, and separators and blanks are stripped from both of its ends. The tests
 * feed tables of text and expected map through expect_cases, then vary the keyword order, the
 * characters around keywords, the separator sets and the constructor's checks.
 */
#include "common/parsing/keyword_state_machine_parser.h"

#include "cores/errors.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

using tessara::KeywordStateMachineParser;
using Values = QMap<QString, QString>;

// Found by the test framework beside QMap, in the global namespace.
static void PrintTo(const Values& values, std::ostream* os)
{
    *os << '{';
    // QMap iterates in key order, so a failure prints both maps sorted alike, whatever order the
    // text had.
    for (auto it = values.begin(); it != values.end(); ++it) {
        *os << (it == values.begin() ? "" : ", ") << it.key().toStdString() << ": \"" << it.value().toStdString()
            << '"';
    }
    *os << '}';
}

namespace {

struct Case {
    const char* name;
    QString text;
    Values expected;
};

// A mismatch does not stop the loop, so one run reports each failing case, told apart by its name.
void expect_cases(const KeywordStateMachineParser& parser, const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        const Values got = parser.parse(c.text);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace

TEST(KeywordStateMachineParser, ReadsValuesInAnyOrderWithOrWithoutSeparators)
{
    const KeywordStateMachineParser parser({"DEVICE", "RSSI", "NAME", "CLASS"});
    // In "RSSI=-78DEVICE=..." the value of RSSI stops where DEVICE begins, giving "-78" with no
    // separator between them. In "NAME= a ,, : " blanks and separators alternate at the end, so
    // one pass over each set would leave some behind; stripping goes on until only "a" remains.
    expect_cases(parser,
                 {
                     {"a search line",
                      "DEVICE=00BB435B577D RSSI=-65 NAME=1MORE HQ31, CLASS=240404",
                      {{"DEVICE", "00BB435B577D"}, {"RSSI", "-65"}, {"NAME", "1MORE HQ31"}, {"CLASS", "240404"}}},
                     {"no separator before the next keyword",
                      "RSSI=-78DEVICE=00BB435B577D  NAME=1MORE HQ31, CLASS=240404",
                      {{"DEVICE", "00BB435B577D"}, {"RSSI", "-78"}, {"NAME", "1MORE HQ31"}, {"CLASS", "240404"}}},
                     {"trailing separators and blanks",
                      "NAME=1MORE HQ31CLASS=240404DEVICE=00BB435B577D RSSI=-11 , ",
                      {{"DEVICE", "00BB435B577D"}, {"RSSI", "-11"}, {"NAME", "1MORE HQ31"}, {"CLASS", "240404"}}},
                     {"any letter case, values kept as written",
                      "device: 00bb435b577d, Name = Earbud x",
                      {{"DEVICE", "00bb435b577d"}, {"NAME", "Earbud x"}}},
                     {"separators and blanks of every kind after a keyword", "NAME \t=:, ,x", {{"NAME", "x"}}},
                     {"cleaning repeats until no separator ends the value", "NAME= a ,, : ", {{"NAME", "a"}}},
                     {"a separator inside a value stays", "NAME=a=b,c:d", {{"NAME", "a=b,c:d"}}},
                 });
}

TEST(KeywordStateMachineParser, WhereKeywordsMatchAndWhereValuesEnd)
{
    const KeywordStateMachineParser parser({"DEVICE", "RSSI", "NAME", "CLASS"});
    // Only the character after a keyword decides a match: a letter or digit, "é" included,
    // prevents it, while an underscore does not. So "NAME=MYDEVICE" ends NAME at "MY", and DEVICE,
    // with nothing after it, gets no entry. A keyword whose value is empty is left out of the map
    // and not stored as an empty string.
    expect_cases(parser,
                 {
                     {"the character before a keyword is not looked at",
                      "SCAN_DEVICE=00BB435B577D",
                      {{"DEVICE", "00BB435B577D"}}},
                     {"a letter or digit after it is no match", "DEVICES=1 NAME1=2 NAMEé=3 CLASS=4", {{"CLASS", "4"}}},
                     {"an underscore after it is a match", "DEVICE_X=1", {{"DEVICE", "_X=1"}}},
                     {"a keyword inside a value ends the value",
                      "NAME=MYDEVICE 00BB435B577D",
                      {{"NAME", "MY"}, {"DEVICE", "00BB435B577D"}}},
                     {"a keyword ending a value at the end of the text", "NAME=MYDEVICE", {{"NAME", "MY"}}},
                     {"the current keyword does not end its own value", "NAME=A NAME=B", {{"NAME", "A NAME=B"}}},
                     {"a later value replaces an earlier one", "RSSI=1 NAME=x RSSI=2", {{"RSSI", "2"}, {"NAME", "x"}}},
                     {"a keyword with nothing after it", "DEVICE=", {}},
                     {"a keyword followed by separators only", "NAME= , : ", {}},
                     {"an empty value before the next keyword", "NAME=,, RSSI=-1 CLASS= NAME", {{"RSSI", "-1"}}},
                     {"the current keyword right after itself", "NAME=NAME=x", {{"NAME", "NAME=x"}}},
                     {"no keyword at all", "OK", {}},
                     {"nothing", "", {}},
                 });
}

TEST(KeywordStateMachineParser, FirstKeywordInListOrderWins)
{
    const KeywordStateMachineParser longer_first({"SERVICE UUID TYPE", "SERVICE UUID"});
    // Both keywords can match at the same position, and the longer one is tried first. For
    // "Service UUID = 0x1800" it fails at the "=", so the shorter one matches; its value then ends
    // where the longer keyword starts.
    expect_cases(longer_first, {
                                   {"both",
                                    "Service UUID = 0x1800, Service UUID Type = 0x01",
                                    {{"SERVICE UUID", "0x1800"}, {"SERVICE UUID TYPE", "0x01"}}},
                                   {"both, the other way round",
                                    "Service UUID Type = 0x01 Service UUID = 0x1800",
                                    {{"SERVICE UUID", "0x1800"}, {"SERVICE UUID TYPE", "0x01"}}},
                               });
    // With the shorter keyword first the longer one is never found: its text
    // reads as the shorter keyword's value.
    const KeywordStateMachineParser shorter_first({"SERVICE UUID", "SERVICE UUID TYPE"});
    expect_cases(shorter_first, {
                                    {"shorter first", "Service UUID Type = 0x01", {{"SERVICE UUID", "Type = 0x01"}}},
                                });
}

TEST(KeywordStateMachineParser, PositionsStayPutAroundCharactersThatGrowInUpperCase)
{
    // "ß" is "SS" in a whole-text upper case; matched per character it keeps
    // the keyword and its value where they are.
    const KeywordStateMachineParser parser({"NAME", "RSSI"});
    // The ligature would become the two letters "FI" in upper case, and the emoji takes two UTF-16
    // units in a QString, so a wrong offset would cut the value or miss the keyword.
    expect_cases(parser,
                 {
                     {"before a keyword", "ßNAME=Straße RSSI=-1", {{"NAME", "Straße"}, {"RSSI", "-1"}}},
                     {"ligature before a keyword", "ﬁNAME=x", {{"NAME", "x"}}},
                     {"characters outside the basic plane", "NAME=😀 Bud RSSI=-5", {{"NAME", "😀 Bud"}, {"RSSI", "-5"}}},
                 });
}

TEST(KeywordStateMachineParser, OwnSeparatorsAndWhiteSpace)
{
    const KeywordStateMachineParser parser({"A", "B"}, QStringLiteral(";"), QStringLiteral("_"));
    // The given sets replace the defaults. After A, ";_" is skipped and "_;;" is stripped from the
    // end, leaving "x"; "=" is no separator now, so it stays in B's value. A blank still ends the
    // keyword but is kept in " x ".
    expect_cases(parser, {
                             {"own sets", "A;_x_;;B=1", {{"A", "x"}, {"B", "=1"}}},
                             {"a blank is no white space here", "A x ", {{"A", " x "}}},
                         });
}

TEST(KeywordStateMachineParser, KeywordsThatCouldNeverMatchAreRefused)
{
    EXPECT_THROW(KeywordStateMachineParser({"DEVICE", ""}), tessara::InvalidArgumentError);
    // Text is compared in upper case, so a keyword with lower-case letters could not be found.
    // Digits, blanks and underscores are accepted, and an empty keyword list is valid but finds
    // nothing.
    EXPECT_THROW(KeywordStateMachineParser({"Device"}), tessara::InvalidArgumentError);
    EXPECT_NO_THROW(KeywordStateMachineParser({"ADV_SID", "DEVICE ADDRESS", "X1"}));
    EXPECT_TRUE(KeywordStateMachineParser({}).parse("DEVICE=1").isEmpty());
}
