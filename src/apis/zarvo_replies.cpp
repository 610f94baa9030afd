#include "apis/zarvo_replies.h"

#include <QRegularExpression>

namespace tessara::zarvo_reply {

QString firmware_version(const QString& reply)
{
    static const QRegularExpression re(QStringLiteral("=[ \\t]*V([^\\n]*)"));
    const auto m = re.match(reply);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

int rssi(const QString& reply)
{
    static const QRegularExpression re(QStringLiteral("=[ \\t]*([+-]?\\d+)"));
    const auto m = re.match(reply);
    bool ok = false;
    const int value = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok ? value : 1;
}

}  // namespace tessara::zarvo_reply
