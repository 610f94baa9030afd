#pragma once
#include <QString>

namespace tessara {

class Hex2Dec {
public:
    /// 0 to 255 to two upper-case hex digits ("09", "FF").
    static QString dec2hex(int n);
    /// Exactly two characters read as a base-16 number.
    static int hex2dec(const QString& s);
    /// Exactly one character read as a base-16 number.
    static int single_hex2dec(const QString& s);
    /// 0 to 15 to one upper-case hex digit.
    static QString single_dec2hex(int n);
};

}  // namespace tessara
