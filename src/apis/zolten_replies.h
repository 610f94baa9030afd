#pragma once
// Readers of Zolten-family replies: each takes the reply lines as the
// pipeline hands them over (trimmed, none blank; none when nothing came) and
// gives the result of one query.  Where a rule reads "the reply" as one
// text, that is the lines joined by LF (`text`).  No state, no I/O.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tessara::zolten_reply {

/// The reply as one text: the lines joined by LF.
QString text(const QStringList& lines);

/// The text after the first "=" when the reply begins with ">SYS_INFO_GET=".
std::optional<QString> sys_info(const QStringList& lines);
/// The reply with every ">SN_INFO_GET=" removed; nothing without a reply.
std::optional<QString> sn_info(const QStringList& lines);

/// The baud-rate query: `value` when the reply holds "BAUD_RATE_GET" and a
/// whole number after its last "="; `unparsable` when it holds the word but
/// no such number.
struct BaudRate {
    std::optional<int> value;
    bool unparsable = false;
};
BaudRate baud_rate(const QStringList& lines);

/// The text of a whole one-line reply ">MODE_GET=" + text, trimmed; else empty.
QString mode(const QStringList& lines);
/// The text after the last "=" (the whole reply without one).
QString cod(const QStringList& lines);
/// True for "enable" (any case), false for "disable", nothing otherwise.
std::optional<bool> profile_status(const QStringList& lines);
/// (text after "DEVICE=" up to white space, rest of the line after "NAME="),
/// two empty texts unless both are found.
std::pair<QString, QString> connected_info(const QStringList& lines);
/// The rest of the line after "LINK_KEY="; throws ReplyFormatError without it.
QString link_key(const QStringList& lines);
/// The last RSSI line's value (minus the digits after its last "-"), or nothing.
struct RssiReading {
    int value = 0;
    QString line;
};
std::optional<RssiReading> rssi_upload(const QStringList& lines);
/// The number after "POWER=", else after "BAT=", else -1.
int battery(const QStringList& lines);
/// (first line, digits after "SAMPLE_RATE" "=" with optional blanks).
std::pair<QString, QString> a2dp_audio_reset(const QStringList& lines);
/// The rate in Hz: nothing when the reply has no rate, 0 when it says 0.
std::optional<int> sample_rate(const QStringList& lines);
/// The current A2DP codec line; throws InvalidValueError with the texts of the program.
QString a2dp_codec(const QStringList& lines);
/// The HFP codec line after "PAIREDHFP"; throws InvalidValueError.
QString hfp_codec(const QStringList& lines);
/// The number of the first line ">AVRCP_VER_GET = 1.6" (any case); nothing otherwise.
std::optional<QString> avrcp_version(const QStringList& lines);
/// The whole number at the very end; -1 without a reply; throws ReplyFormatError otherwise.
int spp_channel(const QStringList& lines);
/// The text after the first "=" when the reply begins with ">SPP_RECV=".
std::optional<QString> spp_data(const QStringList& lines);

// Codec settings.

/// A one-line ">" + text + "=" + digits reply: true for 1, false for other digits.
std::optional<bool> codec_enabled(const QStringList& lines);
/// A one-line ">" + text + "=" reply: the text after the first "=".
std::optional<QString> codec_sample(const QStringList& lines);
/// The order values after "GET_CODEC_ORDER=", split at "&", trimmed, empty ones dropped.
QStringList codec_order_values(const QStringList& lines);
/// Codec-number reading: values are codec numbers (CODEC_INFO + 1) in order
/// of preference; throws LookupError for a value that is no codec number.
QStringList codec_order_by_number(const QStringList& values);
/// Position reading: value i is the place of `names[i]`; throws
/// InvalidValueError with the texts of the program (`dongle`: "Zolten" or "Zirel").
QStringList codec_order_by_position(const QStringList& values, const QStringList& names, const QString& dongle);
/// The trimmed text between the first "(" and the last ")" of a one-line reply.
QString bit_rate(const QStringList& lines);

// LE Audio and broadcast.

/// The letters, digits and underscores after the first "0x"; empty without a
/// reply; throws ReplyFormatError when there is no "0x".
QString broadcast_id(const QStringList& lines);
/// The same after the first "ADV_SID=".
QString advertisement_id(const QStringList& lines);
/// True when the reply holds "PBP MODE".
bool pbp_mode(const QStringList& lines);
/// The text after the last "=", trimmed.
QString broadcast_password(const QStringList& lines);

}  // namespace tessara::zolten_reply
