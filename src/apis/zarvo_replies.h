#pragma once
// Readers of Zarvo replies (the reply lines joined by LF).

#include <QString>

namespace tessara::zarvo_reply {

/// The firmware version: after the first "=" followed (after optional
/// blanks) by "V", the rest of that line after the "V", trimmed; else empty.
QString firmware_version(const QString& reply);
/// The first signed whole number that follows an "=" (blanks between); 1
/// when there is none (an RSSI reading is never positive).
int rssi(const QString& reply);

}  // namespace tessara::zarvo_reply
