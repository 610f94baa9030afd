#pragma once
#include <QString>

namespace tessara {

class Hex2BinUtils {
public:
    /// One hex digit (either case) to four "0"/"1" characters, most significant first.
    static QString hex_to_binary_4bit(const QString& hex_char);
    /// Four "0"/"1" characters to one upper-case hex digit.
    static QString binary_4bit_to_hex(const QString& binary_str);
};

}  // namespace tessara
