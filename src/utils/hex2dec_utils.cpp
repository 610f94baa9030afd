/*
 * Converts between small integers and hex text. The two readers check the text's length and then
 * share one parser, whose failure becomes an InvalidArgumentError; the two writers check the range
 * before formatting.
 */
#include "utils/hex2dec_utils.h"

#include "cores/errors.h"

#include <optional>

namespace tessara {
namespace {

int hex_digit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    return -1;
}

// Reads a text as a base-16 integer the way the original language's integer
// parser does: white space around it, an optional sign, an optional "0x",
// single underscores between digits.
std::optional<int> parse_base16(const QString& text)
{
    QString s = text.trimmed();
    int sign = 1;
    // The sign is taken before the prefix, so "-0x1F" gives -31; a second sign fails later as a
    // non-digit.
    if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) {
        sign = s.startsWith(QLatin1Char('-')) ? -1 : 1;
        s.remove(0, 1);
    }
    bool prefixed = false;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        s.remove(0, 2);
        prefixed = true;
    }
    if (s.isEmpty()) {
        return std::nullopt;
    }
    long long value = 0;
    // Starting as true makes "_1" fail while "0x_1" passes. The same flag refuses doubled
    // underscores and, after the loop, a trailing one.
    bool last_underscore = !prefixed;  // no leading underscore unless after the prefix
    for (QChar c : s) {
        if (c == QLatin1Char('_')) {
            if (last_underscore) return std::nullopt;
            last_underscore = true;
            continue;
        }
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
        // Checking after each digit keeps the next multiplication far inside long long, however
        // long the text. The limit is on the magnitude, before the sign is applied.
        if (value > 0x7fffffff) return std::nullopt;
        last_underscore = false;
    }
    if (last_underscore) {
        return std::nullopt;
    }
    return static_cast<int>(sign * value);
}

int read_hex(const QString& s)
{
    if (const auto v = parse_base16(s)) {
        return *v;
    }
    throw InvalidArgumentError(QStringLiteral("无法将 '") + s +
                               QStringLiteral("' 转换为十进制数,请确保它是有效的十六进制表示."));
}

}  // namespace

QString Hex2Dec::dec2hex(int n)
{
    if (n < 0 || n > 255) {
        throw InvalidArgumentError(QStringLiteral("输入整数必须在 0 到 255 之间才能转换为两位的十六进制数."));
    }
    return QString::number(n, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

int Hex2Dec::hex2dec(const QString& s)
{
    if (s.toStdU32String().size() != 2) {
        throw InvalidArgumentError(QStringLiteral("输入必须是一个两位的十六进制字符串."));
    }
    // Two characters need not be two digits, since the parser trims and takes a sign: " 7" gives 7
    // and "-5" gives -5.
    return read_hex(s);
}

int Hex2Dec::single_hex2dec(const QString& s)
{
    if (s.toStdU32String().size() != 1) {
        throw InvalidArgumentError(QStringLiteral("输入必须是一个单个的十六进制字符."));
    }
    return read_hex(s);
}

QString Hex2Dec::single_dec2hex(int n)
{
    if (n < 0 || n > 15) {
        throw InvalidArgumentError(QStringLiteral("输入整数必须在 0 到 15 之间才能转换为单个的十六进制字符."));
    }
    return QString::number(n, 16).toUpper();
}

}  // namespace tessara
