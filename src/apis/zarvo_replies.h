#pragma once
// Readers of Zarvo replies: each takes the reply lines as the pipeline hands
// them over (trimmed, none blank; none when nothing came).

#include <QString>
#include <QStringList>

namespace tessara::zarvo_reply {

/// The firmware version: after the first "=" followed (after optional
/// blanks) by "V", the rest of that line after the "V", trimmed; else empty.
QString firmware_version(const QStringList& lines);
/// The first signed whole number that follows an "=" (blanks between); 1
/// when there is none (an RSSI reading is never positive).
int rssi(const QStringList& lines);

}  // namespace tessara::zarvo_reply
