// The LE Audio, broadcast source and game-mode commands of ZoltenQAPI.

#include "apis/command_arguments.h"
#include "apis/zolten_api.h"
#include "apis/zolten_replies.h"
#include "cores/errors.h"

#include <QRegularExpression>

namespace tessara {

// The argument check runs before anything is sent. The address goes out in upper case, so aa:bb
// and AA:BB give the same command text.
void ZoltenQAPI::le_connect(const QString& mac_address, bool show_cmd)
{
    command_arguments::require_single_line(mac_address);
    send_(QStringLiteral(">LE_CONN=") + mac_address.toUpper(), show_cmd);
}

void ZoltenQAPI::le_auto_connect(bool show_cmd)
{
    send_(QStringLiteral(">LE_NO_MAC_CON"), show_cmd);
}

// Modes other than 1 and 2 throw InvalidArgumentError before the send, so a refused mode puts no
// command on its way.
void ZoltenQAPI::set_le_connection_type(int mode, bool show_cmd)
{
    if (mode != 1 && mode != 2) {
        throw InvalidArgumentError(QStringLiteral("模式需为1或2"));
    }
    send_(QStringLiteral(">SET_LEACONN_MODE=") + QString::number(mode), show_cmd);
}

void ZoltenQAPI::le_disconnect(bool show_cmd)
{
    send_(QStringLiteral(">DISC"), show_cmd);
}

void ZoltenQAPI::le_reset(bool show_cmd)
{
    send_(QStringLiteral(">RST"), show_cmd);
}

void ZoltenQAPI::search_le_devices(int timeout_seconds, bool show_cmd)
{
    send_(QStringLiteral(">SEARCH=") + QString::number(timeout_seconds), show_cmd);
}

void ZoltenQAPI::search_le_stop(bool show_cmd)
{
    send_(QStringLiteral(">SEARCH_STOP"), show_cmd);
}

// Hands back the reply as it came, its lines joined by LF and with no prefix cut off. No reply
// gives an empty text, not an error.
QString ZoltenQAPI::check_connected_mode(bool show_cmd)
{
    return zolten_reply::text(query_(QStringLiteral(">CHECK_MODE"), show_cmd));
}

void ZoltenQAPI::start_audio_stream(bool show_cmd)
{
    send_(QStringLiteral(">START_AUDIO_STREAM"), show_cmd);
}

void ZoltenQAPI::stop_audio_stream(bool show_cmd)
{
    send_(QStringLiteral(">STOP_AUDIO_STREAM"), show_cmd);
}

void ZoltenQAPI::set_unicast_volume(int volume, bool show_cmd)
{
    // Both ends are allowed: 0 and 100 pass, while -1 and 101 throw before the command is built.
    if (volume < 0 || volume > 100) {
        throw InvalidArgumentError(QStringLiteral("音量需在0-100之间"));
    }
    send_(QStringLiteral(">SET_UNICAST_VOL=") + QString::number(volume), show_cmd);
}

void ZoltenQAPI::open_game_mode(bool show_cmd)
{
    send_(QStringLiteral(">OPEN_GAME_MODE"), show_cmd);
}

void ZoltenQAPI::close_game_mode(bool show_cmd)
{
    send_(QStringLiteral(">CLOSE_GAME_MODE"), show_cmd);
}

void ZoltenQAPI::open_broadcast(bool show_cmd)
{
    send_(QStringLiteral(">OPEN_BROADCAST"), show_cmd);
}

void ZoltenQAPI::close_broadcast(bool show_cmd)
{
    send_(QStringLiteral(">CLOSE_BROADCAST"), show_cmd);
}

void ZoltenQAPI::set_broadcast_id(const QString& broadcast_id, bool show_cmd)
{
    // The anchored pattern must cover the whole text, so blanks, signs and line breaks are refused
    // along with a seventh digit. That is why no separate single-line check is needed. Leading
    // zeros stay: "007" is sent as "007".
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,6}")));
    if (!digits.match(broadcast_id).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("广播ID需为6位以内数字"));
    }
    send_(QStringLiteral(">SET_BROADCAST_ID=") + broadcast_id, show_cmd);
}

QString ZoltenQAPI::get_broadcast_id(bool show_cmd)
{
    // The result is the word after the first "0x", without that prefix. A reply that has no "0x"
    // raises ReplyFormatError, while no reply at all gives an empty text.
    return zolten_reply::broadcast_id(query_(QStringLiteral(">GET_BROADCAST_ID=?"), show_cmd));
}

void ZoltenQAPI::set_bis_config(int bis_count, int channels, bool show_cmd)
{
    if (bis_count < 1 || bis_count > 2 || channels < 1 || channels > 2) {
        throw InvalidArgumentError(QStringLiteral("BIS数量和通道需在1-2之间"));
    }
    // The first arg() fills %1 and the second %2, so the order of the calls matters: two BIS with
    // one channel give ">SET_BIS=2,1".
    send_(QStringLiteral(">SET_BIS=%1,%2").arg(bis_count).arg(channels), show_cmd);
}

void ZoltenQAPI::set_advertisement_id(const QString& adv_id, bool show_cmd)
{
    // The class has no repeat count, so the empty text and "1A" both fail. The case of the letter
    // is sent as given.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]")));
    if (!hex.match(adv_id).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("广告ID需为单个十六进制字符"));
    }
    send_(QStringLiteral(">SET_ADV_SID=") + adv_id, show_cmd);
}

QString ZoltenQAPI::get_advertisement_id(bool show_cmd)
{
    return zolten_reply::advertisement_id(query_(QStringLiteral(">GET_ADV_SID=?"), show_cmd));
}

bool ZoltenQAPI::check_pbp_mode(bool show_cmd)
{
    // False covers two cases: a reply without the "PBP MODE" text and no reply at all.
    return zolten_reply::pbp_mode(query_(QStringLiteral(">CHECK_PBP"), show_cmd));
}

void ZoltenQAPI::set_broadcast_name(const QString& name, bool show_cmd)
{
    // Counts code points, not UTF-16 units: an emoji outside the basic plane takes two QChars but
    // counts as one here. Exactly 30 passes. It is not a limit on encoded bytes, which can be
    // more.
    if (name.toUcs4().size() > 30) {
        throw InvalidArgumentError(QStringLiteral("名称长度超过限制"));
    }
    command_arguments::require_single_line(name);
    send_(QStringLiteral(">SET_BROADCAST_NAME=") + name, show_cmd);
}

QString ZoltenQAPI::get_broadcast_name(bool show_cmd)
{
    // Unlike the password reader, this cuts nothing off in front of an "="; just the white space
    // at both ends goes.
    return zolten_reply::text(query_(QStringLiteral(">GET_BROADCAST_NAME=?"), show_cmd)).trimmed();
}

void ZoltenQAPI::set_broadcast_password(const QString& password, bool show_cmd)
{
    // The limit is counted in code points, as for the broadcast name: 16 pass and 17 throw. An
    // empty password passes this length test.
    if (password.toUcs4().size() > 16) {
        throw InvalidArgumentError(QStringLiteral("密码长度超过限制"));
    }
    command_arguments::require_single_line(password);
    send_(QStringLiteral(">SET_BIS_CODE=") + password, show_cmd, true);
}

QString ZoltenQAPI::get_broadcast_password(bool show_cmd)
{
    return zolten_reply::broadcast_password(query_(QStringLiteral(">GET_BIS_CODE=?"), show_cmd, 5.0, true));
}

}  // namespace tessara
