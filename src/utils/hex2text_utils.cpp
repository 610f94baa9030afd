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

/// How a scan of hex digit pairs ended.
enum class PairScan {
    Done,     // every pair read
    Stopped,  // `take` refused the pair at the position reached
    Bad,      // not pairs of hex digits
};

/// Reads `hex` as pairs of hex digits, white space between the pairs
/// skipped, handing each byte to `take`, which returns false to stop there.
template <typename Take>
PairScan scan_pairs(const QString& hex, Take&& take)
{
    qsizetype i = 0;
    const qsizetype n = hex.size();
    while (true) {
        while (i < n && is_space(hex[i])) {
            ++i;
        }
        if (i >= n) {
            return PairScan::Done;
        }
        if (i + 1 >= n) {
            return PairScan::Bad;
        }
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return PairScan::Bad;
        }
        if (!take(static_cast<unsigned char>(hi * 16 + lo))) {
            return PairScan::Stopped;
        }
        i += 2;
    }
}

std::optional<QByteArray> read_pairs(const QString& hex)
{
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    char* bytes = out.data();
    qsizetype count = 0;
    const PairScan scan = scan_pairs(hex, [&](unsigned char byte) {
        bytes[count++] = static_cast<char>(byte);
        return true;
    });
    if (scan != PairScan::Done) {
        return std::nullopt;
    }
    out.truncate(count);
    return out;
}

/// Whether `bytes` are well-formed UTF-8: no stray or missing continuation
/// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool well_formed_utf8(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto continuation = [&](qsizetype at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < n && s[at] >= low && s[at] <= high;
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

/// Whether `hex` reads as pairs of hex digits (white space between pairs),
/// as read_pairs reads it, without making the bytes.
bool reads_as_pairs(const QString& hex)
{
    return scan_pairs(hex, [](unsigned char) { return true; }) == PairScan::Done;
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

std::optional<QString> Hex2TextUtils::try_hex2text(const QString& hex)
{
    if (hex.isEmpty()) {
        return QString();
    }
    // Bytes below 0x80 are their own characters: most hex lines decode
    // without the decoder.
    QString ascii(hex.size() / 2, Qt::Uninitialized);
    QChar* out = ascii.data();
    qsizetype count = 0;
    const PairScan scan = scan_pairs(hex, [&](unsigned char byte) {
        if (byte >= 0x80) {
            return false;
        }
        out[count++] = QChar(static_cast<char16_t>(byte));
        return true;
    });
    if (scan == PairScan::Done) {
        ascii.truncate(count);
        return ascii;
    }
    if (scan == PairScan::Bad) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = read_pairs(hex);
    if (!bytes || !well_formed_utf8(*bytes)) {
        return std::nullopt;
    }
    QStringDecoder decode(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(*bytes);
    if (decode.hasError()) {
        return std::nullopt;
    }
    return text;
}

bool Hex2TextUtils::is_hex(const QString& text)
{
    return !text.isEmpty() && reads_as_pairs(text);
}

}  // namespace tessara
