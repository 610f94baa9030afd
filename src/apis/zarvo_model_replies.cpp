/*
 * Reads Zarvo reply lines into values, object lists and verdicts. Scan reports have to be removed
 * with without_scan_reports first, since the other readers do not filter them out. The list
 * readers and server_handle go line by line, while the value and verdict readers search the whole
 * reply joined by LF.
 */
#include "apis/zarvo_model_replies.h"

#include "common/parsing/value_object_line_readers.h"
#include "utils/py_text.h"

#include <QRegularExpression>

namespace tessara::zarvo_model_reply {
namespace {

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

/// The trimmed value that `pattern` captures at the end of the reply.
std::optional<QString> value_at_end(const QStringList& lines, const QRegularExpression& pattern)
{
    // The patterns end in `$` without the multiline option, so a value followed by another line is
    // not found: "Value: 1" then "Value: 2" gives "2", and "Value: 1" then "ok" gives nothing. A
    // marker with no value after it gives an empty text, not nothing.
    const QRegularExpressionMatch match = pattern.match(joined(lines));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return py::strip(match.captured(1));
}

}  // namespace

std::optional<QStringList> without_scan_reports(const std::optional<QStringList>& lines)
{
    if (!lines) {
        return std::nullopt;
    }
    QStringList kept;
    for (const QString& line : *lines) {
        if (!parse_from_text<BLEBlueVO>(line)) {
            kept.append(line);
        }
    }
    // Reporting nothing instead of an empty list lets the caller treat a reply of pure scan
    // reports as no reply yet.
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return kept;
}

// A plain substring search, so "ok" inside a longer word counts too.
bool contains_ok(const QStringList& lines)
{
    return joined(lines).contains(QLatin1String("ok"), Qt::CaseInsensitive);
}

QList<ClientServiceVO> services(const QStringList& lines)
{
    QList<ClientServiceVO> found;
    for (const QString& line : lines) {
        if (auto service = parse_from_text<ClientServiceVO>(line)) {
            found.append(*service);
        }
    }
    return found;
}

QList<ClientCharacteristicVO> characteristics(const QStringList& lines)
{
    QList<ClientCharacteristicVO> found;
    for (const QString& line : lines) {
        if (auto characteristic = parse_from_text<ClientCharacteristicVO>(line)) {
            found.append(*characteristic);
        }
    }
    return found;
}

std::optional<QString> read_data(const QStringList& lines)
{
    static const QRegularExpression pattern(QStringLiteral("Read\\s+Data\\s*=\\s*([^\\n]*)$"));
    return value_at_end(lines, pattern);
}

QString server_handle(const QStringList& lines, const QString& keyword)
{
    // Built on each call because the keyword varies, and escaped so its characters match
    // literally. For "Service Handle", the line "Service Handle: 0x002A" gives "0x002A".
    const QRegularExpression pattern(QRegularExpression::escape(keyword) +
                                     QStringLiteral("\\s*:\\s*0x([0-9A-Fa-f]{4})"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) {
            return QStringLiteral("0x") + match.captured(1);
        }
    }
    return {};
}

std::optional<QString> server_value(const QStringList& lines)
{
    static const QRegularExpression pattern(QStringLiteral("Value\\s*:\\s*([^\\n]*)$"));
    return value_at_end(lines, pattern);
}

QString server_write_result(const QStringList& lines)
{
    const QString reply = joined(lines);
    // Tested before "ok", so a reply holding both is reported as the notify failure.
    if (reply.contains(QLatin1String("0x0008"))) {
        return QStringLiteral("Notify is not open!");
    }
    if (contains_ok(lines)) {
        return QStringLiteral("ok");
    }
    return reply;
}

PhyReading phy(const QStringList& lines)
{
    const QString reply = joined(lines);
    // Here "ok" comes first and wins over any code in the same reply, unlike in
    // server_write_result.
    if (contains_ok(lines)) {
        return {QStringLiteral("ok"), false};
    }
    if (reply.contains(QLatin1String("0x3002"))) {
        return {QStringLiteral("You must first connect to a Bluetooth device"), false};
    }
    if (reply.contains(QLatin1String("0x0007"))) {
        return {QStringLiteral("Invalid parameter"), false};
    }
    static const QRegularExpression code(QStringLiteral("Code\\s*:\\s*([^\\n]*)$"));
    const std::optional<QString> value = value_at_end(lines, code);
    // The flag is true even when no "Code:" value was found and the text is the whole reply.
    // "Code: 0x1234" gives "0x1234".
    return {value ? *value : py::strip(reply), true};
}

}  // namespace tessara::zarvo_model_reply
