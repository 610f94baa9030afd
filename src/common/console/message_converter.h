#pragma once
// Conversions of console texts between the three display modes.
//
//   Normal  a command as typed for sending; shown with ">" in front and the
//           escape text \r\n (four characters) at the end, control characters
//           removed.
//   Codes   plain text in which CR, LF, TAB, BS and FF are written as the
//           two-character escape texts \r, \n, \t, \b, \f.
//   Hex     every character as its code in lower-case hex, at least two
//           digits, no separators; read back as bytes decoded as UTF-8.

#include "cores/enums.h"

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tessara {

class MessageConverter {
public:
    /// Escape text to control character, in the order replacements are made.
    static const QList<QPair<QString, QChar>>& SPECIAL_CHARS();

    static QString normal_to_normal(const QString& text);
    static QString normal_to_code(const QString& text);
    static QString normal_to_hex(const QString& text);
    static QString code_to_hex(const QString& text);
    static QString code_to_normal(const QString& text);
    /// The conversions from Hex throw InvalidArgumentError when the digits do
    /// not decode as UTF-8 text.
    static QString hex_to_normal(const QString& text);
    static QString hex_to_code(const QString& text);

    /// The conversion of the pair; Codes to Codes and Hex to Hex give the text
    /// back unchanged, while Normal to Normal adds the prefix and the suffix.
    static QString source2target(const QString& text, DisplayModeEnum source_mode, DisplayModeEnum target_mode);
    /// `source2target` without the error: nothing where the text cannot be
    /// converted (hex digits that do not decode as UTF-8).
    static std::optional<QString> try_source2target(const QString& text, DisplayModeEnum source_mode,
                                                    DisplayModeEnum target_mode);

    /// Every escape text turned into its control character, row by row.
    static QString char2special_char(const QString& text);
};

}  // namespace tessara
