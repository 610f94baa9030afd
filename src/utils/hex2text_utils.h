#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace tessara {

class Hex2TextUtils {
public:
    /// Every character (code point) in lower-case hex, at least two digits,
    /// no separators: "é" gives "e9", U+4E2D gives "4e2d".  Not the UTF-8 form.
    static QString text2hex(const QString& text);
    /// Pairs of hex digits (white space between pairs skipped) decoded as
    /// UTF-8.  Throws InvalidArgumentError when the text is not hex pairs or
    /// the bytes are not UTF-8.
    static QString hex2text(const QString& hex);
    /// `hex2text` without the error: nothing where it would throw.
    static std::optional<QString> try_hex2text(const QString& hex);
    /// The bytes of `hex2text`, not decoded.
    static QByteArray hex2bytes(const QString& hex);
    /// True when the text reads as pairs of hex digits (false when empty).
    static bool is_hex(const QString& text);
};

}  // namespace tessara
