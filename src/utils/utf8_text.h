#pragma once
// Lenient UTF-8 decoding for texts that come from devices: serial reply lines,
// unit names read from a library buffer.

#include <QByteArray>
#include <QString>

namespace tessara {

/// Decodes UTF-8, dropping every byte that does not belong to a valid
/// sequence (overlong forms, surrogates, code points above U+10FFFF, cut
/// sequences).  Nothing is put in place of a dropped byte.
QString decode_utf8_dropping_invalid(const QByteArray& bytes);

}  // namespace tessara
