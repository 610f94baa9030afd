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

/// UTF-8 to UTF-16 and back (for ODBC); a byte sequence or unit that is not
/// valid becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace brennock
