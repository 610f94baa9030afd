/*
 * Converts between one hex digit and its four-bit text, throwing InvalidArgumentError for input of
 * the wrong length or alphabet.
 */
#include "utils/hex2bin_utils.h"

#include "cores/errors.h"

namespace tessara {

QString Hex2BinUtils::hex_to_binary_4bit(const QString& hex_char)
{
    if (hex_char.toStdU32String().size() != 1) {
        throw InvalidArgumentError(QStringLiteral("输入必须是单个十六进制字符,当前为:") + hex_char);
    }
    bool ok = false;
    const int value = hex_char.toInt(&ok, 16);
    // The length check above leaves one character, so contains() tests membership, not a longer
    // substring.
    if (!ok || !QStringLiteral("0123456789abcdefABCDEF").contains(hex_char)) {
        throw InvalidArgumentError(QStringLiteral("输入必须是有效的十六进制字符,当前为:") + hex_char);
    }
    // number() drops leading zeros, so 3 comes out as "11" and is padded to "0011".
    return QString::number(value, 2).rightJustified(4, QLatin1Char('0'));
}

QString Hex2BinUtils::binary_4bit_to_hex(const QString& binary_str)
{
    if (binary_str.toStdU32String().size() != 4) {
        throw InvalidArgumentError(QStringLiteral("输入必须是4位二进制字符串, 当前为:") + binary_str);
    }
    int value = 0;
    for (QChar c : binary_str) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1')) {
            throw InvalidArgumentError(QStringLiteral("输入必须只包含0和1, 当前为:") + binary_str);
        }
        // Shifts in one bit per character: "1010" runs through 1, 2, 5 and 10, giving "A".
        value = value * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return QString::number(value, 16).toUpper();
}

}  // namespace tessara
