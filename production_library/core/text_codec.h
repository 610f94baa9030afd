#pragma once
// Text conversions.  Narrow texts inside the library and at its interface
// are UTF-8; Dongle.log is written in GBK (code page 936).

#include <string>
#include <string_view>

namespace brennock {

/// Converts UTF-8 to GBK.  Stops at the first character GBK cannot hold or
/// at invalid UTF-8: `gbk` then holds what precedes it and the result is
/// false.
bool Utf8ToGbk(std::string_view utf8, std::string& gbk);

/// True when `text` is well-formed UTF-8 (no overlong form, no surrogate,
/// nothing above U+10FFFF): the callers' narrow texts must be, since the
/// library cannot read any other.
bool IsUtf8(std::string_view text);

/// UTF-8 to UTF-16 and back (for ODBC); a byte sequence or unit that is not
/// valid becomes U+FFFD.  Texts from callers are tested with IsUtf8 first,
/// so only the library's own texts and the database's pass through here.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace brennock
