/*
 * Turns the reply lines of one query into a typed result by searching for fixed markers, cutting
 * out the text behind them and converting it where a number is wanted. Most readers first join the
 * lines with text() and then share a few private helpers for the rest of a line, a word or a
 * number after a marker. A missing or malformed answer is reported in the way each reader's
 * callers expect: an empty text, nullopt, -1 or an exception. Codec orders take two steps:
 * codec_order_values splits the reply, then one of the two interpreters turns the values into
 * names. The readers keep no data between calls apart from constant patterns and names.
 */
#include "apis/zolten_replies.h"

#include "cores/errors.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tessara::zolten_reply {

// An empty list gives an empty text, which several readers use as their sign that no reply came.
QString text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

namespace {

// `found` must not be null; it tells a missing marker from one with nothing behind it, as both
// return an empty text. For "NAME=Bob\nX" and "NAME=", start is 5 and end is 8, so three
// characters, "Bob", are taken.
QString rest_of_line_after(const QString& reply, const QString& marker, bool* found)
{
    const auto at = reply.indexOf(marker);
    *found = at >= 0;
    if (at < 0) {
        return {};
    }
    const auto start = at + marker.size();
    const auto end = reply.indexOf(QLatin1Char('\n'), start);
    return end < 0 ? reply.mid(start) : reply.mid(start, end - start);
}

QString word_after(const QString& reply, const QString& marker, bool* found)
{
    const auto at = reply.indexOf(marker);
    *found = at >= 0;
    if (at < 0) {
        return {};
    }
    // The star lets the pattern match nothing, so a marker followed by a blank or a sign yields an
    // empty word. "12AB, ok" yields "12AB".
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]*"));
    return word.match(reply.mid(at + marker.size())).captured(0);
}

std::optional<int> number_after(const QString& reply, const QString& marker)
{
    // The marker is escaped so that it is matched literally. Digits must follow it directly, but a
    // later marker may still match: "BAT=? BAT=80" gives 80.
    const QRegularExpression re(QRegularExpression::escape(marker) + QStringLiteral("(\\d+)"));
    const auto m = re.match(reply);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = m.captured(1).toInt(&ok);
    // Digits too large for an int count as no number.
    return ok ? std::optional<int>(value) : std::nullopt;
}

/// The word after the first `marker`; empty without a reply; throws
/// ReplyFormatError when the reply has no `marker`.
QString word_after_or_throw(const QStringList& lines, const QString& marker)
{
    if (lines.isEmpty()) {
        return {};
    }
    bool found = false;
    const QString word = word_after(text(lines), marker, &found);
    // Just the missing marker is an error; a marker with an empty word behind it returns the empty
    // word.
    if (!found) {
        throw ReplyFormatError("");
    }
    return word;
}

// Callers test this before matching because "$" in a pattern also matches in front of a final LF,
// so the pattern alone would not prove that there is one line.
bool one_line(const QString& reply)
{
    return !reply.contains(QLatin1Char('\n')) && !reply.contains(QLatin1Char('\r'));
}

}  // namespace

std::optional<QString> sys_info(const QStringList& lines)
{
    const QString reply = text(lines);
    if (!reply.startsWith(QStringLiteral(">SYS_INFO_GET="))) {
        return std::nullopt;
    }
    // The required prefix ends in the first "=", so any later one belongs to the value:
    // ">SYS_INFO_GET=a=b" gives "a=b".
    return reply.mid(reply.indexOf(QLatin1Char('=')) + 1);
}

std::optional<QString> sn_info(const QStringList& lines)
{
    const QString reply = text(lines);
    if (reply.isEmpty()) {
        return std::nullopt;
    }
    // remove() changes the text in place, hence the copy. A reply without the marker comes back
    // unchanged.
    QString out = reply;
    return out.remove(QStringLiteral(">SN_INFO_GET="));
}

BaudRate baud_rate(const QStringList& lines)
{
    const QString reply = text(lines);
    // Returned untouched, this means the reply was not about the baud rate: no value and not
    // unparsable.
    BaudRate out;
    if (!reply.contains(QStringLiteral("BAUD_RATE_GET"))) {
        return out;
    }
    // Everything behind the last "=" must form the number once blanks are gone. "115 200" reads as
    // 115200, but a further line after the number makes the reply unparsable.
    QString value = reply.mid(reply.lastIndexOf(QLatin1Char('=')) + 1);
    value.remove(QLatin1Char(' '));
    bool ok = false;
    const int rate = value.toInt(&ok);
    if (ok) {
        out.value = rate;
    } else {
        out.unparsable = true;
    }
    return out;
}

QString mode(const QStringList& lines)
{
    const QString reply = text(lines);
    static const QRegularExpression re(QStringLiteral("^>MODE_GET=(.+)$"));
    if (!one_line(reply)) {
        return {};
    }
    const auto m = re.match(reply);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString cod(const QStringList& lines)
{
    const QString reply = text(lines);
    // Without an "=" lastIndexOf gives -1, so the cut starts at 0 and keeps the whole reply.
    return reply.mid(reply.lastIndexOf(QLatin1Char('=')) + 1);
}

std::optional<bool> profile_status(const QStringList& lines)
{
    const QString reply = text(lines);
    const QString lower = reply.trimmed().toLower();
    // Tested first, so a reply holding both words counts as enabled. "disable" does not contain
    // "enable", so it cannot be caught here by mistake.
    if (lower.contains(QStringLiteral("enable"))) {
        return true;
    }
    if (lower.contains(QStringLiteral("disable"))) {
        return false;
    }
    return std::nullopt;
}

std::pair<QString, QString> connected_info(const QStringList& lines)
{
    const QString reply = text(lines);
    // The star accepts an empty value, so "DEVICE=" with nothing behind it still counts as found.
    // The name is read to the end of its line instead, because it may contain blanks.
    static const QRegularExpression device(QStringLiteral("DEVICE=(\\S*)"));
    const auto d = device.match(reply);
    bool has_name = false;
    const QString name = rest_of_line_after(reply, QStringLiteral("NAME="), &has_name);
    if (!d.hasMatch() || !has_name) {
        return {};
    }
    return {d.captured(1), name};
}

QString link_key(const QStringList& lines)
{
    const QString reply = text(lines);
    bool found = false;
    const QString key = rest_of_line_after(reply, QStringLiteral("LINK_KEY="), &found);
    // An empty key after the marker is returned as it is; just a missing marker throws.
    if (!found) {
        throw ReplyFormatError("");
    }
    return key;
}

std::optional<RssiReading> rssi_upload(const QStringList& lines)
{
    static const QRegularExpression minus(QStringLiteral("-(\\d+)"));
    // Walks from the newest line back. An RSSI line without a usable number does not end the
    // search; an older line may still supply the value.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.startsWith(QStringLiteral("RSSI"))) {
            continue;
        }
        QString digits;
        // Starts behind the four letters of "RSSI". The loop keeps the last match, so
        // "RSSI:-40,-52" leaves "52" and the result is -52.
        auto matches = minus.globalMatch(line, 4);
        while (matches.hasNext()) {
            digits = matches.next().captured(1);
        }
        bool ok = false;
        // With no match `digits` is empty and toInt fails, which sends the loop on to the line
        // before.
        const int value = digits.toInt(&ok);
        if (ok) {
            return RssiReading{-value, line};
        }
    }
    return std::nullopt;
}

int battery(const QStringList& lines)
{
    const QString reply = text(lines);
    // "POWER=" wins when both are present. If its digits are missing or overflow, "BAT=" is still
    // tried.
    if (const auto power = number_after(reply, QStringLiteral("POWER="))) {
        return *power;
    }
    if (const auto bat = number_after(reply, QStringLiteral("BAT="))) {
        return *bat;
    }
    return -1;
}

std::pair<QString, QString> a2dp_audio_reset(const QStringList& lines)
{
    const QString reply = text(lines);
    static const QRegularExpression rate(QStringLiteral("SAMPLE_RATE\\s*=\\s*(\\d+)"));
    // first() needs a non-empty list, hence the test. A failed match captures an empty text, so a
    // missing rate does not throw.
    return {lines.isEmpty() ? QString() : lines.first(), rate.match(reply).captured(1)};
}

std::optional<int> sample_rate(const QStringList& lines)
{
    const QString reply = text(lines);
    static const QRegularExpression rate(QStringLiteral("SAMPLE_RATE\\s*=\\s*(\\d+)"));
    const auto m = rate.match(reply);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = m.captured(1).toInt(&ok);
    // A rate too large for an int also gives 0, so 0 means present but not usable as a number,
    // while nullopt means absent.
    return ok ? value : 0;
}

QString a2dp_codec(const QStringList& lines)
{
    const QString reply = text(lines);
    if (lines.isEmpty()) {
        throw InvalidValueError(QStringLiteral("未获取到A2DP编解码器信息"));
    }
    // Searches backwards, so the latest fitting line wins. Lines that begin with ">" are passed
    // over even when they contain "A2DP".
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->contains(QStringLiteral("A2DP"), Qt::CaseInsensitive) && !it->startsWith(QLatin1Char('>'))) {
            return *it;
        }
    }
    throw InvalidValueError(QStringLiteral("无效的A2DP编解码器响应: '") + reply + QLatin1Char('\''));
}

QString hfp_codec(const QStringList& lines)
{
    // Without a "PAIREDHFP" line the second line is taken. With one, the line after its first
    // occurrence is: for {"X", "PAIREDHFP", "CVSD"} the match at 1 sets `at` to 2.
    qsizetype at = 1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(QStringLiteral("PAIREDHFP"), Qt::CaseInsensitive) == 0) {
            at = i + 1;
            break;
        }
    }
    // Covers a list that ends too early, including an empty one, and a second marker directly
    // after the first, which means no codec stands between them.
    if (at >= lines.size() || lines[at].compare(QStringLiteral("PAIREDHFP"), Qt::CaseInsensitive) == 0) {
        throw InvalidValueError(QStringLiteral("未获取到HFP编解码器信息"));
    }
    return lines[at];
}

std::optional<QString> avrcp_version(const QStringList& lines)
{
    // Each line is matched on its own and in full, so text after the version rules the line out.
    // Both "1" and "1.6" fit.
    static const QRegularExpression re(QStringLiteral("^>?AVRCP_VER_GET\\s*=\\s*(\\d+(?:\\.\\d+)?)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : lines) {
        const auto m = re.match(line);
        if (m.hasMatch()) {
            return m.captured(1);
        }
    }
    return std::nullopt;
}

int spp_channel(const QStringList& lines)
{
    const QString reply = text(lines);
    if (reply.isEmpty()) {
        return -1;
    }
    // The match starts at the leftmost digit of the final run, so "CH=12" gives 12 and not 2.
    static const QRegularExpression re(QStringLiteral("(\\d+)$"));
    const auto m = re.match(reply);
    if (!m.hasMatch()) {
        throw ReplyFormatError("");
    }
    bool ok = false;
    const int value = m.captured(1).toInt(&ok);
    // Digits that overflow an int are treated like a malformed reply, not like the -1 of an absent
    // one.
    if (!ok) {
        throw ReplyFormatError("");
    }
    return value;
}

std::optional<QString> spp_data(const QStringList& lines)
{
    const QString reply = text(lines);
    if (!reply.startsWith(QStringLiteral(">SPP_RECV="))) {
        return std::nullopt;
    }
    // Cuts at the prefix's own "=". Later "=" signs and further lines stay in the data, the lines
    // joined by LF.
    return reply.mid(reply.indexOf(QLatin1Char('=')) + 1);
}

std::optional<bool> codec_enabled(const QStringList& lines)
{
    const QString reply = text(lines);
    // The greedy ".*" runs to the last "=", so ">A=1=0" captures "0".
    static const QRegularExpression re(QStringLiteral("^>.*=(\\d+)$"));
    const QString t = reply.trimmed();
    if (!one_line(t)) {
        return std::nullopt;
    }
    const auto m = re.match(t);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Compared as text, not as a number: "01" is false.
    return m.captured(1) == QStringLiteral("1");
}

std::optional<QString> codec_sample(const QStringList& lines)
{
    const QString reply = text(lines);
    const QString t = reply.trimmed();
    if (!one_line(t) || !t.startsWith(QLatin1Char('>')) || !t.contains(QLatin1Char('='))) {
        return std::nullopt;
    }
    return t.mid(t.indexOf(QLatin1Char('=')) + 1);
}

QStringList codec_order_values(const QStringList& lines)
{
    const QString reply = text(lines);
    if (reply.isEmpty() || !reply.contains(QStringLiteral("GET_CODEC"))) {
        return {};
    }
    bool found = false;
    const QString rest = rest_of_line_after(reply, QStringLiteral("GET_CODEC_ORDER="), &found);
    if (!found) {
        return {};
    }
    QStringList out;
    // Just the marker's own line is split. "1& 3&&2" gives "1", "3", "2", the empty piece between
    // the two "&" being dropped.
    for (const QString& piece : rest.split(QLatin1Char('&'))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) {
            out.append(t);
        }
    }
    return out;
}

QStringList codec_order_by_number(const QStringList& values)
{
    // The position in this list is the codec number minus one, so reordering it changes what the
    // values mean. For example, {"2", "1"} gives AAC, then SBC.
    static const QStringList names{QStringLiteral("SBC"),           QStringLiteral("AAC"),     QStringLiteral("APTX"),
                                   QStringLiteral("APTX_ADAPTIVE"), QStringLiteral("APTX_HD"), QStringLiteral("LDAC"),
                                   QStringLiteral("LHDC")};
    QStringList out;
    for (const QString& value : values) {
        bool ok = false;
        const int number = value.toInt(&ok);
        // The range test guards the index below: 0 and 8 throw. Repeated numbers are not refused
        // here.
        if (!ok || number < 1 || number > names.size()) {
            throw LookupError(value);
        }
        out.append(names[number - 1]);
    }
    return out;
}

QStringList codec_order_by_position(const QStringList& values, const QStringList& names, const QString& dongle)
{
    // No values means no order to report, so this returns before the length test, which would
    // otherwise throw.
    if (values.isEmpty()) {
        return {};
    }
    const auto n = names.size();
    if (values.size() != n) {
        throw InvalidValueError(dongle + QStringLiteral("编解码器顺序长度不正确"));
    }
    std::vector<std::pair<int, QString>> places;
    QSet<int> seen;
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        const int place = values[i].toInt(&ok);
        if (!ok) {
            throw InvalidValueError(QStringLiteral("无法解析为整数: '") + values[i] + QLatin1Char('\''));
        }
        seen.insert(place);
        places.emplace_back(place, names[i]);
    }
    // Equal sizes rule out duplicates, and the loop then proves that the places are 1 to n. With n
    // = 3, places 2, 2, 3 fail on size, and 0, 1, 2 fail because 3 is missing.
    bool exact = seen.size() == n;
    for (int k = 1; exact && k <= n; ++k) {
        exact = seen.contains(k);
    }
    if (!exact) {
        throw InvalidValueError(dongle + QStringLiteral("编解码器顺序位置必须为1-%1且不能重复").arg(n));
    }
    // Pairs sort by place first, and places are unique by now, so names never decide. Names SBC,
    // AAC, LDAC with values 3, 1, 2 come out as AAC, LDAC, SBC.
    std::sort(places.begin(), places.end());
    QStringList out;
    for (const auto& p : places) {
        out.append(p.second);
    }
    return out;
}

QString bit_rate(const QStringList& lines)
{
    const QString reply = text(lines);
    if (!one_line(reply)) {
        return {};
    }
    // The outermost pair is used, so inner brackets stay in the result. In "SBC (328 kbps)" open
    // is 4 and close is 13, which leaves the 8 characters "328 kbps".
    const auto open = reply.indexOf(QLatin1Char('('));
    const auto close = reply.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open) {
        return {};
    }
    return reply.mid(open + 1, close - open - 1).trimmed();
}

QString broadcast_id(const QStringList& lines)
{
    // The word is not checked to be hexadecimal; it simply ends at the first character that is no
    // letter, digit or underscore.
    return word_after_or_throw(lines, QStringLiteral("0x"));
}

QString advertisement_id(const QStringList& lines)
{
    return word_after_or_throw(lines, QStringLiteral("ADV_SID="));
}

bool pbp_mode(const QStringList& lines)
{
    const QString reply = text(lines);
    // The comparison is case-sensitive, and an empty reply gives false.
    return reply.contains(QStringLiteral("PBP MODE"));
}

QString broadcast_password(const QStringList& lines)
{
    const QString reply = text(lines);
    // A reply without an "=" is kept whole, then trimmed.
    return reply.mid(reply.lastIndexOf(QLatin1Char('=')) + 1).trimmed();
}

}  // namespace tessara::zolten_reply
