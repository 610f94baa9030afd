/*
 * Copies the valid sequences of a byte string into a second buffer and lets Qt decode that. The
 * lead byte fixes the length of a sequence and the range allowed for its second byte; a sequence
 * is copied whole or loses its lead byte, after which the scan goes on with the next byte.
 */
#include "utils/utf8_text.h"

namespace tessara {

QString decode_utf8_dropping_invalid(const QByteArray& bytes)
{
    // UTF-8 with every byte that does not belong to a valid sequence dropped.
    QByteArray clean;
    clean.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            clean.append(static_cast<char>(c));
            ++i;
            continue;
        }
        int length = 0;
        // These bounds hold for the second byte alone; later bytes are tested against 0x80 to
        // 0xBF.
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                lo = 0xA0;  // no overlong forms
            } else if (c == 0xED) {
                hi = 0x9F;  // no surrogates
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                lo = 0x90;
            } else if (c == 0xF4) {
                hi = 0x8F;  // nothing above U+10FFFF
            }
        }
        // Length 0 means a stray continuation byte or one that starts no sequence, such as 0xC0 or
        // 0xF5. The second test also keeps the reads below inside the buffer.
        if (length == 0 || i + length > n) {
            ++i;
            continue;
        }
        bool valid = p[i + 1] >= lo && p[i + 1] <= hi;
        for (int k = 2; valid && k < length; ++k) {
            valid = p[i + k] >= 0x80 && p[i + k] <= 0xBF;
        }
        if (!valid) {
            // Just one byte is skipped, so good text behind a broken lead survives: E4 41 42 gives
            // "AB".
            ++i;
            continue;
        }
        clean.append(reinterpret_cast<const char*>(p + i), length);
        i += length;
    }
    return QString::fromUtf8(clean);
}

}  // namespace tessara
