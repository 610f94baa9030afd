/*
 * Lays out a double as text in three steps: std::to_chars gives the shortest scientific digits,
 * these are split into sign, bare digits and decimal exponent, and the exponent alone decides
 * between fixed and scientific notation. NaN and infinity return early, because they have no
 * digits to split.
 */
#include "utils/py_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessara::py {

std::string repr_float(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest digits that read back to the same double, in scientific form:
    // "d[.ddd]e[+-]XX".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    // For 1500.0 the text is "1.5e+03": e is 3, atoi() reads "+03" as 3, and the loop below leaves
    // the digits "15".
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] != '.') {
            digits.push_back(sci[i]);
        }
    }

    if (exponent < -4 || exponent >= 16) {
        // Scientific, as "1e+16" or "1.5e-05".
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        const int mag = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (mag < 10) {
            out += "0";
        }
        out += std::to_string(mag);
        return out;
    }

    std::string out;
    if (exponent < 0) {
        // 0.00015 has exponent -4 and digits "15", so three zeros go in between: "0.00015".
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        // With exponent 3 the integer part takes 4 digits, so "15" is padded to "1500" and gets
        // ".0"; "12345" with exponent 1 is cut after 2 digits into "12.345".
        if (digits.size() <= int_len) {
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return sign + out;
}

}  // namespace tessara::py
