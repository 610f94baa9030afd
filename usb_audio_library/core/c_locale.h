#pragma once
// Number texts that do not depend on the host's locale.  A host may run with
// a locale whose decimal mark is a comma; the library reads and writes its
// numbers with a point and never changes the host's locale.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace calderix {

/// vsnprintf in the "C" locale, for the calling thread only.
int VFormatC(char* buffer, std::size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

/// vprintf-style formatting in the "C" locale into a string of any length
/// (empty when the format fails).  `args` is used up.
std::string VFormatCString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

/// printf-style formatting in the "C" locale into a string of any length.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Reads a number as atof does (leading blanks, an optional sign, the longest
/// number that follows; 0 when there is none or it is out of range), always
/// with a decimal point.
double ParseDouble(std::string_view text);

}  // namespace calderix
