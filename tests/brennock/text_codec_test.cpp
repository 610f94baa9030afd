// The test of the callers' texts: well-formed UTF-8 only.

#include <gtest/gtest.h>

#include <string>

#include "core/text_codec.h"

namespace brennock::test {
namespace {

// Checks the yes-or-no test first, then the converter, which also accepts malformed text: one FF
// byte becomes one U+FFFD and its neighbours survive.
TEST(TextCodec, OnlyWellFormedUtf8IsATextOfTheCaller)
{
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    };
    // The refused sequences sit at the edges of the encoding: C0 AF and E0 80 AF both spell 0x2F
    // in too many bytes, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the
    // highest code point.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with quotes", "O'Brien; --", true},
        {"Chinese", "版本说明", true},
        {"four bytes (U+1F600)", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"GBK", "\xB0\xE6\xB1\xBE", false},
        {"Latin-1", "caf\xE9", false},
        {"lone continuation byte", "a\x80", false},
        {"cut short at the end", "\xE7\x89", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"FF byte", "\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.what;
    }
    // The converter keeps what is well formed and marks the rest.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b\xF0\x9F\x98\x80"),
              std::u16string(u"a\uFFFDb\U0001F600"));
}

}  // namespace
}  // namespace brennock::test
