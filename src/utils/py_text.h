#pragma once
// Character classes and text operations with the meaning the original
// language gives them, for code that must read dongle texts exactly as the
// original program did.  Everything works on whole characters (code points),
// never on UTF-16 halves.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

namespace tessara::py {

/// White space as the original's `str.isspace()` knows it: TAB, LF, VT, FF,
/// CR, the four information separators 0x1C to 0x1F, blank, NEL, NBSP and the
/// other Unicode space separators (U+1680, U+2000 to U+200A, U+2028, U+2029,
/// U+202F, U+205F, U+3000).
bool is_space(char32_t c);

/// `str.isalnum()` of one character: a letter (Lu, Ll, Lt, Lm, Lo) or a
/// number (Nd, Nl, No).
bool is_alnum(char32_t c);

/// A decimal digit of any script (category Nd), as the original's `\d`
/// matches it; `decimal_value` is its value 0 to 9 (-1 for other characters).
bool is_decimal(char32_t c);
int decimal_value(char32_t c);

/// The upper case of one character that is itself one character (the simple
/// mapping), so that comparing a text in upper case keeps every position
/// where it was: "ß" stays "ß" instead of becoming "SS".
char32_t upper(char32_t c);

/// True when `text` from `pos` on, each character in upper case, begins with
/// `word`.  `word` is compared as given, so it should be upper case already.
bool upper_starts_with_at(std::u32string_view text, std::size_t pos, std::u32string_view word);

/// A set of characters, as the original uses a string of characters for
/// `c in chars` and `str.strip(chars)`.
class CharSet {
public:
    explicit CharSet(QStringView chars);
    bool contains(char32_t c) const { return chars_.find(c) != std::u32string::npos; }
    /// The members in the order given.
    const std::u32string& chars() const { return chars_; }

private:
    std::u32string chars_;
};

/// `str.strip()`: white space (`is_space`) removed at both ends.
QString strip(const QString& text);
/// `str.strip(chars)`: members of `chars` removed at both ends.
std::u32string strip(std::u32string_view text, const CharSet& chars);

/// `repr()` of a text: in single quotes (double quotes when the text holds a
/// single quote and no double quote), with backslash, the quote, TAB, LF and
/// CR escaped and other characters that do not print written as \xhh, \uhhhh
/// or \Uhhhhhhhh.
QString repr(const QString& text);

}  // namespace tessara::py
