/*
 * Picks single values out of reply lines with regular expressions, and the first line that matches
 * decides the result.
 */
#include "apis/zarvo_replies.h"

#include <QRegularExpression>

namespace tessara::zarvo_reply {

QString firmware_version(const QStringList& lines)
{
    // The "V" must be a capital, so "VER= V1.2" gives "1.2".
    static const QRegularExpression re(QStringLiteral("=[ \\t]*V(.*)"));
    for (const QString& line : lines) {
        const auto m = re.match(line);
        if (m.hasMatch()) {
            return m.captured(1).trimmed();
        }
    }
    return {};
}

int rssi(const QStringList& lines)
{
    static const QRegularExpression re(QStringLiteral("=[ \\t]*([+-]?\\d+)"));
    for (const QString& line : lines) {
        const auto m = re.match(line);
        if (m.hasMatch()) {
            bool ok = false;
            const int value = m.captured(1).toInt(&ok);
            // "RSSI=-56" gives -56; digits too large for an int give 1, and later lines are not
            // tried.
            return ok ? value : 1;
        }
    }
    return 1;
}

}  // namespace tessara::zarvo_reply
