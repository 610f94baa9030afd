#pragma once
// Checks of the arguments that a command interface places into a command
// text.  A CR, LF or NUL would end the command early and let the rest of the
// argument reach the dongle as a command of its own.

#include "cores/errors.h"

#include <QString>

namespace tessara::command_arguments {

/// The text of the error for such an argument.
inline const QString kLineBreakInArgument = QStringLiteral("参数不能包含回车、换行或空字符");

/// Throws InvalidArgumentError when `value` holds CR, LF or NUL.
inline void require_single_line(const QString& value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) {
            throw InvalidArgumentError(kLineBreakInArgument);
        }
    }
}

}  // namespace tessara::command_arguments
