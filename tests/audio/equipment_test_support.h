#pragma once
// Helpers of the equipment tests.

#include "log_capture.h"

#include <QStringList>

namespace tessara::test {

/// The captured records as "LEVEL text" (level name, one blank, the text).
inline QStringList records(const LogCapture& log)
{
    QStringList out;
    for (const QString& line : log.lines()) {
        const QString level = line.section(QStringLiteral(" | "), 1, 1).trimmed();
        const qsizetype text = line.indexOf(QStringLiteral(" - "));
        out.append(level + QLatin1Char(' ') + (text < 0 ? QString() : line.mid(text + 3)));
    }
    return out;
}

/// Records of one level, text only.
inline QStringList records_at(const LogCapture& log, const QString& level)
{
    QStringList out;
    for (const QString& record : records(log)) {
        if (record.startsWith(level + QLatin1Char(' '))) {
            out.append(record.mid(level.size() + 1));
        }
    }
    return out;
}

}  // namespace tessara::test
