#include "utils/hex2text_utils.h"

#include "cores/errors.h"

#include <QStringDecoder>

#include <optional>

namespace tessara {
namespace {

bool is_space(QChar c)
{
    // ASCII white space, as the hex reader of the original language skips it.
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

int digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

std::optional<QByteArray> read_pairs(const QString& hex)
{
    QByteArray out;
    out.reserve(hex.size() / 2);
    qsizetype i = 0;
    const qsizetype n = hex.size();
    while (true) {
        while (i < n && is_space(hex[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        if (i + 1 >= n) {
            return std::nullopt;
        }
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace

QString Hex2TextUtils::text2hex(const QString& text)
{
    QString out;
    for (char32_t cp : text.toStdU32String()) {
        out += QString::number(static_cast<uint>(cp), 16).rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

QByteArray Hex2TextUtils::hex2bytes(const QString& hex)
{
    if (hex.isEmpty()) {
        return {};
    }
    const auto bytes = read_pairs(hex);
    if (!bytes) {
        throw InvalidArgumentError(QStringLiteral("not a text of hex digit pairs: ") + hex);
    }
    return *bytes;
}

QString Hex2TextUtils::hex2text(const QString& hex)
{
    if (hex.isEmpty()) {
        return {};
    }
    const QByteArray bytes = hex2bytes(hex);
    // Strict UTF-8 that keeps every character, a leading byte-order mark too.
    QStringDecoder decode(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    if (decode.hasError()) {
        throw InvalidArgumentError(QStringLiteral("the hex digits are not UTF-8 text: ") + hex);
    }
    return text;
}

bool Hex2TextUtils::is_hex(const QString& text)
{
    return !text.isEmpty() && read_pairs(text).has_value();
}

}  // namespace tessara
