// The helpers that give texts and sequences the meaning the original program
// relied on.  Expected values were taken from the original language.

#include "cores/errors.h"
#include "utils/py_slice.h"
#include "utils/py_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using tessara::py::Slice;

namespace {

// One slice with the positions it must select, in the order they are visited. The slice holds
// start, stop and step; an empty value means that part was left out, which is not the same as
// zero.
struct SliceCase {
    qsizetype length;
    Slice slice;
    std::vector<qsizetype> positions;
};

}  // namespace

TEST(PySlice, SelectsThePositionsTheOriginalSlicesSelect)
{
    // Negative ends count from the back and are then limited to the sequence. For length 5 and
    // {-1, -10, -1}, the start is 4 and the stop falls before position 0, so all five are visited
    // backwards. With {4, 1, -2} the walk takes 4 and 2, and the next position, 0, lies beyond the
    // stop.
    const std::vector<SliceCase> cases{
        {0, {{}, {}, {}}, {}},
        {0, {{}, {}, -1}, {}},
        {0, {-1, -10, -1}, {}},
        {5, {{}, {}, {}}, {0, 1, 2, 3, 4}},
        {5, {{}, {}, -1}, {4, 3, 2, 1, 0}},
        {5, {1, {}, {}}, {1, 2, 3, 4}},
        {5, {-2, {}, {}}, {3, 4}},
        {5, {{}, -1, {}}, {0, 1, 2, 3}},
        {5, {10, {}, {}}, {}},
        {5, {-10, {}, {}}, {0, 1, 2, 3, 4}},
        {5, {{}, 10, {}}, {0, 1, 2, 3, 4}},
        {5, {{}, -10, {}}, {}},
        {5, {{}, {}, 2}, {0, 2, 4}},
        {5, {{}, {}, -2}, {4, 2, 0}},
        {5, {3, 0, -1}, {3, 2, 1}},
        {5, {-1, -10, -1}, {4, 3, 2, 1, 0}},
        {5, {10, {}, -1}, {4, 3, 2, 1, 0}},
        {5, {0, 5, 3}, {0, 3}},
        {5, {4, 1, -2}, {4, 2}},
        {5, {2, 2, {}}, {}},
        {5, {-100, 100, {}}, {0, 1, 2, 3, 4}},
        {5, {{}, {}, 7}, {0}},
        {5, {1, -1, {}}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        // A part left out is printed as -999, a value that no case uses.
        SCOPED_TRACE(testing::Message() << "length " << c.length << " start " << c.slice.start.value_or(-999)
                                        << " stop " << c.slice.stop.value_or(-999) << " step "
                                        << c.slice.step.value_or(-999));
        EXPECT_EQ(tessara::py::slice_positions(c.slice, c.length), c.positions);
        // The count is worked out apart from the list of positions, so the two have to agree.
        EXPECT_EQ(tessara::py::slice_indices(c.slice, c.length).count, static_cast<qsizetype>(c.positions.size()));
    }
}

TEST(PySlice, ExtremeStepsStayInsideTheSequenceAndStepZeroIsRefused)
{
    constexpr qsizetype most = std::numeric_limits<qsizetype>::max();
    constexpr qsizetype least = std::numeric_limits<qsizetype>::min();
    // Only position 1 is taken. Adding this step to it would overflow, so the walk must end
    // without relying on that sum.
    EXPECT_EQ(tessara::py::slice_positions({1, {}, most}, 5), (std::vector<qsizetype>{1}));
    // The smallest value has no positive counterpart in its type, so it cannot simply be negated
    // to find the size of the step. With no start given, a backward walk begins at the last
    // position, 4.
    EXPECT_EQ(tessara::py::slice_positions({{}, {}, least}, 5), (std::vector<qsizetype>{4}));
    // Here the ends are extreme and not the step; they are limited to 0 and 3.
    EXPECT_EQ(tessara::py::slice_positions({least, most, {}}, 3), (std::vector<qsizetype>{0, 1, 2}));
    // With a step of zero the walk would not move, so it is an error and not an empty result.
    EXPECT_THROW(tessara::py::slice_positions({{}, {}, 0}, 5), tessara::InvalidArgumentError);
}

TEST(PyText, WhiteSpaceIsTheOriginalsSetNotQtsTrimmedSet)
{
    // The information separators 0x1C to 0x1F count as white space there.
    EXPECT_EQ(tessara::py::strip(QString::fromUtf8("\x1c\t a b \x1f\xc2\x85\u3000")), QStringLiteral("a b"));
    EXPECT_EQ(tessara::py::strip(QStringLiteral(" \u200b ")), QStringLiteral("\u200b"));  // zero width space is not
    // Being a control character is not enough to be stripped: 0x01 and 0x7F stay at the ends.
    EXPECT_EQ(tessara::py::strip(QStringLiteral("\x01x\x7f")), QStringLiteral("\x01x\x7f"));
    EXPECT_EQ(tessara::py::strip(QStringLiteral("   ")), QString());
    // Characters beyond the Basic Multilingual Plane at either end stay.
    EXPECT_EQ(tessara::py::strip(QStringLiteral("\u3000\U0001F600 a\U0001F600\u2028")),
              QStringLiteral("\U0001F600 a\U0001F600"));
    // The character takes two UTF-16 units in a QString, and neither half may be taken for white
    // space or cut off.
    EXPECT_EQ(tessara::py::strip(QStringLiteral("\U0001F600")), QStringLiteral("\U0001F600"));
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U'\x1c', U'\x1f', U' ', U'\x85', U'\xa0', U'\u1680',
                       U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
        EXPECT_TRUE(tessara::py::is_space(c)) << static_cast<unsigned>(c);
    }
    // These lie close to the set or are often taken for white space, such as U+200B and U+FEFF,
    // and must not be stripped.
    for (char32_t c : {U'\x00', U'\x08', U'\x1b', U'\x7f', U'\u180e', U'\u200b', U'\ufeff', U'a'}) {
        EXPECT_FALSE(tessara::py::is_space(c)) << static_cast<unsigned>(c);
    }

    // With a set of its own, strip removes these characters instead of white space, in whatever
    // order they stand at the ends.
    const tessara::py::CharSet set(u"=, ");
    // The equals sign between a and b stays, because stripping stops at the first character
    // outside the set.
    EXPECT_EQ(tessara::py::strip(U"= ,a=b, =", set), U"a=b");
}

TEST(PyText, UpperCaseMatchingKeepsEveryCharacterInItsPlace)
{
    // The text is put into upper case one character at a time, while the keywords here are already
    // given so. "scan_" has five characters, so DEVICE is found at 5.
    EXPECT_TRUE(tessara::py::upper_starts_with_at(U"scan_device=1", 5, U"DEVICE"));
    EXPECT_TRUE(tessara::py::upper_starts_with_at(U"Device", 0, U"DEVICE"));
    EXPECT_FALSE(tessara::py::upper_starts_with_at(U"Devic", 0, U"DEVICE"));
    // A position beyond the end of the text gives false and reads nothing.
    EXPECT_FALSE(tessara::py::upper_starts_with_at(U"x", 5, U"X"));
    // "ß" would become "SS" in a whole-text upper case and move what follows;
    // here it stays one character, so the keyword is found where it is.
    const std::u32string text = U"ßNAME";
    EXPECT_TRUE(tessara::py::upper_starts_with_at(text, 1, U"NAME"));
    EXPECT_FALSE(tessara::py::upper_starts_with_at(U"ßX", 0, U"SS"));
    // The dotless i is an i in upper case, as in the original.
    EXPECT_TRUE(tessara::py::upper_starts_with_at(U"devıce", 0, U"DEVICE"));
}

TEST(PyText, LettersDigitsAndDecimals)
{
    // Wider than ASCII: accented and Chinese letters, an Arabic digit, a superscript and a letter
    // outside the Basic Multilingual Plane all count.
    for (char32_t c : {U'a', U'Z', U'0', U'\u00e9', U'\u4e2d', U'\u0663', U'\u00b2', U'\U0001d400'}) {
        EXPECT_TRUE(tessara::py::is_alnum(c)) << static_cast<unsigned>(c);
    }
    // U+0301 is a combining accent, a mark and not a letter, so it does not count even though it
    // belongs to the letter before it.
    for (char32_t c : {U'_', U' ', U'=', U'-', U'\u0301'}) {
        EXPECT_FALSE(tessara::py::is_alnum(c)) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(tessara::py::decimal_value(U'7'), 7);
    EXPECT_EQ(tessara::py::decimal_value(U'\u0663'), 3);   // ARABIC-INDIC DIGIT THREE
    // Being a letter or digit in the test above does not mean having a decimal value; -1 reports
    // that there is none, as 0 is a real digit's value.
    EXPECT_EQ(tessara::py::decimal_value(U'\u00b2'), -1);  // superscript two is no decimal digit
    EXPECT_EQ(tessara::py::decimal_value(U'x'), -1);
}

TEST(PyText, ReprQuotesAndEscapesLikeTheOriginal)
{
    // Single quotes are used unless the text has a single quote and no double one; with both, the
    // single quote is escaped. Characters that cannot be printed are written by their size: two
    // digits after x for U+00A0, four after u for U+2028 and eight after U for U+E0001. Printable
    // ones such as U+4E2D and U+1F600 stay as they are.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("abc"), QStringLiteral("'abc'")},
        {QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("'say \"hi\"'")},
        {QStringLiteral("both ' and \""), QStringLiteral("'both \\' and \"'")},
        {QStringLiteral("a\tb\nc\rd\\"), QStringLiteral("'a\\tb\\nc\\rd\\\\'")},
        {QStringLiteral("\x01\x7f"), QStringLiteral("'\\x01\\x7f'")},
        {QStringLiteral("\u00e9\u4e2d"), QStringLiteral("'\u00e9\u4e2d'")},
        {QStringLiteral("\u00a0\u2028"), QStringLiteral("'\\xa0\\u2028'")},
        {QStringLiteral("\U0001F600"), QStringLiteral("'\U0001F600'")},
        {QStringLiteral("\U000E0001"), QStringLiteral("'\\U000e0001'")},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(tessara::py::repr(text), expected);
    }
}
