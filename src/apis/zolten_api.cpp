/*
 * Builds the text commands for the dongle, runs them over the serial pipeline and hands the reply
 * lines to the zolten_reply parsers. Commands that need no answer go through send_, those that
 * wait go through query_, and both add the line end and meet in reply_lines_, the one place that
 * calls run_command. The few operations that need another line end or a close flag call
 * reply_lines_ or execute_command themselves. Arguments are checked before sending, because a
 * queued command gives no error back to its caller.
 */
#include "apis/zolten_api.h"

#include "apis/command_arguments.h"
#include "apis/zolten_replies.h"
#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "utils/logger.h"
#include "utils/py_format.h"

#include <QRegularExpression>

#include <exception>

namespace tessara {

namespace {
const QString kEnd = QStringLiteral("\r\n");

// Pads with a leading zero to a width of two: 7 becomes "07" and 15 stays "15". The width is a
// minimum, so a larger number would not be cut; callers keep the value within 0 to 15.
QString two_digits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
}  // namespace

ZoltenQAPI::ZoltenQAPI(QString port, qint32 baudrate)
    : ZoltenQAPI(SerialPipeline::instance(), std::move(port), baudrate)
{}

ZoltenQAPI::ZoltenQAPI(SerialPipeline& pipeline, QString port, qint32 baudrate)
    : DongleAPI(pipeline, std::move(port), baudrate)
{}

// Gives an empty list in three cases: no reply was asked for, run_command returned nothing, or the
// wait ended without lines. Callers and parsers cannot tell these apart, so a parser must accept
// an empty list.
QStringList ZoltenQAPI::reply_lines_(const QString& command, const CommandOptions& options,
                                     std::optional<bool> close_after_run)
{
    const auto lines = run_command(command, options, close_after_run);
    // run_command may return no list at all, so this test has to come before `lines` is
    // dereferenced below.
    if (!options.read_response || !lines) {
        return {};
    }
    // The pipeline hands over trimmed lines and never a blank one.
    if (lines->isEmpty()) {
        TLOG_DEBUG("命令执行完成,无响应数据");
    } else {
        TLOG_DEBUG("命令执行完成,收到{}个有效响应", lines->size());
    }
    return *lines;
}

QString ZoltenQAPI::execute_command(const QString& command, bool read_response, double timeout,
                                    std::optional<bool> close_after_run, bool show_cmd, bool sensitive)
{
    // An empty list joins to the empty text, which is why a command that does not wait and one
    // without an answer look the same to the caller.
    return reply_lines_(
               command,
               {.read_response = read_response, .timeout = timeout, .show_cmd = show_cmd, .sensitive = sensitive},
               close_after_run)
        .join(QLatin1Char('\n'));
}

// Adds CR LF itself, so callers pass the text without a line end. The returned lines are dropped,
// and nothing tells the caller whether the dongle accepted the command.
void ZoltenQAPI::send_(const QString& text, bool show_cmd, bool sensitive)
{
    reply_lines_(text + kEnd, {.show_cmd = show_cmd, .sensitive = sensitive});
}

// Differs from send_ in asking for the reply, so it blocks the calling thread until the lines are
// in or the timeout, in seconds, ends the wait.
QStringList ZoltenQAPI::query_(const QString& text, bool show_cmd, double timeout, bool sensitive)
{
    return reply_lines_(text + kEnd,
                        {.read_response = true, .timeout = timeout, .show_cmd = show_cmd, .sensitive = sensitive});
}

// ---------------------------------------------------------------- dongle and system

std::optional<QString> ZoltenQAPI::sys_info_get(bool close_after_run, bool show_cmd)
{
    // Calls reply_lines_ directly because query_ has no close flag. A false `close_after_run` is
    // passed on as "not given" rather than as an explicit false, which leaves the choice to the
    // lower layer.
    return zolten_reply::sys_info(reply_lines_(QStringLiteral(">SYS_INFO_GET=?") + kEnd,
                                               {.read_response = true, .show_cmd = show_cmd},
                                               close_after_run ? std::optional<bool>(true) : std::nullopt));
}

std::optional<QString> ZoltenQAPI::sn_info_get(bool show_cmd)
{
    return zolten_reply::sn_info(query_(QStringLiteral(">SN_INFO_GET=?"), show_cmd));
}

// Sends the code, not the rate: 921600 baud goes out as ">BAUD_RATE_SET=3".
void ZoltenQAPI::set_baud_rate(int rate_code, bool show_cmd)
{
    if (rate_code < 0 || rate_code > 5) {
        throw InvalidArgumentError(QStringLiteral("波特率代码需在0-5之间"));
    }
    send_(QStringLiteral(">BAUD_RATE_SET=") + QString::number(rate_code), show_cmd);
}

std::optional<int> ZoltenQAPI::get_baud_rate(bool show_cmd)
{
    const auto reading = zolten_reply::baud_rate(query_(QStringLiteral(">BAUD_RATE_GET=?"), show_cmd));
    // The parser reports an unreadable reply apart from the value. The flag only adds a warning to
    // the log; the value is returned as it stands either way.
    if (reading.unparsable) {
        TLOG_WARNING("波特率解析失败");
    }
    return reading.value;
}

QString ZoltenQAPI::get_status(bool show_cmd)
{
    return zolten_reply::text(query_(QStringLiteral(">STATUS"), show_cmd)).trimmed();
}

QString ZoltenQAPI::get_dongle_mode(bool show_cmd)
{
    return zolten_reply::text(query_(QStringLiteral(">GET_DONGLE_MODE"), show_cmd)).trimmed();
}

QString ZoltenQAPI::get_mode(bool show_cmd)
{
    return zolten_reply::mode(query_(QStringLiteral(">MODE_GET=?"), show_cmd));
}

void ZoltenQAPI::set_mode(int mode, bool show_cmd)
{
    send_(QStringLiteral(">SET_MODE=") + QString::number(mode), show_cmd);
}

void ZoltenQAPI::reset(bool show_cmd)
{
    send_(QStringLiteral(">RST"), show_cmd);
}

void ZoltenQAPI::unlock(bool show_cmd)
{
    send_(QStringLiteral(">Start_Dow_Pro"), show_cmd);
}

void ZoltenQAPI::lock(bool show_cmd)
{
    send_(QStringLiteral(">Stop_Dow_Pro"), show_cmd);
}

void ZoltenQAPI::set_cod(const QString& cod_value, bool show_cmd)
{
    // The anchored pattern must cover the whole string, so "240404" passes while "0x240404", five
    // digits or a trailing line break throw.
    static const QRegularExpression six_hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{6}")));
    if (!six_hex.match(cod_value).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("COD需为6位十六进制字符串"));
    }
    send_(QStringLiteral(">COD_SET=") + cod_value, show_cmd);
}

QString ZoltenQAPI::get_cod(bool show_cmd)
{
    return zolten_reply::cod(query_(QStringLiteral(">COD_GET=?"), show_cmd));
}

// Sends the same command as set_cod, but takes any text on a single line instead of exactly six
// hex digits.
void ZoltenQAPI::set_code(const QString& code, bool show_cmd)
{
    // The text is placed in the command as it is, and CR LF marks the end of a command, so a line
    // break inside it would cut the command short.
    command_arguments::require_single_line(code);
    send_(QStringLiteral(">COD_SET=") + code, show_cmd);
}

// Asks the same question as get_cod, but returns the reply text where get_cod returns what its own
// parser extracts.
QString ZoltenQAPI::get_code(bool show_cmd)
{
    return zolten_reply::text(query_(QStringLiteral(">COD_GET=?"), show_cmd));
}

// ---------------------------------------------------------------- classic

void ZoltenQAPI::connect_by_mac(const QString& mac_address, bool show_cmd)
{
    command_arguments::require_single_line(mac_address);
    // Upper-casing lets callers write the hex digits of the address in either case.
    send_(QStringLiteral(">CONN=") + mac_address.toUpper(), show_cmd);
}

void ZoltenQAPI::connect_without_mac(bool show_cmd)
{
    send_(QStringLiteral(">NO_MAC_CON"), show_cmd);
}

void ZoltenQAPI::disconnect(bool show_cmd)
{
    send_(QStringLiteral(">DISC"), show_cmd);
}

// Accepts only 5, the default argument; another value throws before anything is sent. The search
// is only started here, so the returned text is always empty and the devices found do not come
// back through it.
QString ZoltenQAPI::search_devices(int timeout_seconds, bool show_cmd)
{
    if (timeout_seconds != 5) {
        throw InvalidArgumentError(QStringLiteral("由于历史遗留问题,ZoltenQ的搜索时间必须为5秒,当前设置为") +
                                   QString::number(timeout_seconds) + QStringLiteral("秒"));
    }
    send_(QStringLiteral(">SEARCH=") + QString::number(timeout_seconds), show_cmd);
    return {};
}

void ZoltenQAPI::stop_search(bool show_cmd)
{
    send_(QStringLiteral(">SEARCH STOP"), show_cmd);
}

// Like search_devices, starts the scan without waiting and always returns the empty text;
// stop_quick_search sends the command that ends it.
QString ZoltenQAPI::quick_search_devices(bool show_cmd)
{
    send_(QStringLiteral(">SCAN_RSSI"), show_cmd);
    return {};
}

void ZoltenQAPI::stop_quick_search(bool show_cmd)
{
    send_(QStringLiteral(">SCAN_RSSI_STOP"), show_cmd);
}

void ZoltenQAPI::open_a2dp(bool show_cmd)
{
    send_(QStringLiteral(">OPEN A2DP"), show_cmd);
}

void ZoltenQAPI::open_hfp(bool show_cmd)
{
    send_(QStringLiteral(">OPEN HFP"), show_cmd);
}

void ZoltenQAPI::open_lev(bool show_cmd)
{
    send_(QStringLiteral(">OPEN LEV"), show_cmd);
}

void ZoltenQAPI::open_lea(bool show_cmd)
{
    send_(QStringLiteral(">OPEN LEA"), show_cmd);
}

std::optional<bool> ZoltenQAPI::get_profile_status(int profile, bool show_cmd)
{
    if (profile < 0 || profile > 2) {
        throw InvalidArgumentError(QStringLiteral("协议ID需为0/1/2"));
    }
    return zolten_reply::profile_status(query_(QStringLiteral(">PROFILE_GET=") + QString::number(profile), show_cmd));
}

void ZoltenQAPI::set_profile_status(int profile_id, bool enable, bool show_cmd)
{
    if (profile_id < 0 || profile_id > 2) {
        throw InvalidArgumentError(QStringLiteral("协议ID需为0/1/2"));
    }
    // Profile and state are joined by "&": enabling profile 1 sends ">PROFILE_SET=1&1", disabling
    // it ">PROFILE_SET=1&0".
    send_(QStringLiteral(">PROFILE_SET=") + QString::number(profile_id) + QLatin1Char('&') +
              (enable ? QLatin1Char('1') : QLatin1Char('0')),
          show_cmd);
}

std::pair<QString, QString> ZoltenQAPI::get_connected_info(bool show_cmd)
{
    return zolten_reply::connected_info(query_(QStringLiteral(">GET_CONN_INFO"), show_cmd));
}

QString ZoltenQAPI::get_link_key(bool show_cmd)
{
    // The 5.0 is the default timeout, spelled out only to reach the last argument, which masks the
    // key and its reply lines in the log.
    return zolten_reply::link_key(query_(QStringLiteral(">GET_CUR_LINK_KEY"), show_cmd, 5.0, true));
}

// Takes one reading, although the command starts a continuous upload: it starts the upload,
// collects lines for up to 2 seconds, stops it again and returns the value the parser found. A
// reply without a reading and an exception both give -1, so errors derived from std::exception in
// the query or the parser do not reach the caller.
int ZoltenQAPI::start_rssi_upload(bool show_cmd)
{
    try {
        const auto reading = zolten_reply::rssi_upload(query_(QStringLiteral(">START RSSI UPLOAD"), show_cmd, 2.0));
        // The stop comes before the reading is looked at, so the upload also ends when no value
        // was found.
        stop_rssi_upload(show_cmd);
        if (!reading) {
            TLOG_ERROR("未找到有效的RSSI值");
            return -1;
        }
        TLOG_DEBUG("RSSI上报成功,当前结果为: {}", reading->line);
        return reading->value;
    } catch (const std::exception& e) {
        TLOG_ERROR("{}", e.what());
        // An exception from the query or the parser skips the stop above, so it is sent here;
        // without it the dongle would be left uploading.
        stop_rssi_upload(show_cmd);
        return -1;
    }
}

void ZoltenQAPI::stop_rssi_upload(bool show_cmd)
{
    send_(QStringLiteral(">STOP RSSI UPLOAD"), show_cmd);
}

int ZoltenQAPI::get_battery(bool show_cmd)
{
    return zolten_reply::battery(query_(QStringLiteral(">BATT"), show_cmd));
}

// ---------------------------------------------------------------- audio, calls, AVRCP

void ZoltenQAPI::set_audio_stream(bool enable, bool show_cmd)
{
    send_(enable ? QStringLiteral(">AUDIO_SET=1") : QStringLiteral(">AUDIO_SET=0"), show_cmd);
}

std::pair<QString, QString> ZoltenQAPI::reset_a2dp_audio(bool show_cmd)
{
    return zolten_reply::a2dp_audio_reset(query_(QStringLiteral(">A2DP_AUDIO_RESET"), show_cmd));
}

// Reads the rate from the reply to the reset command that reset_a2dp_audio also sends, so asking
// for the rate is not a passive query: each call sends a reset.
int ZoltenQAPI::get_sample_rate(bool show_cmd)
{
    const QStringList lines = query_(QStringLiteral(">A2DP_AUDIO_RESET"), show_cmd);
    const auto rate = zolten_reply::sample_rate(lines);
    const QString reply = zolten_reply::text(lines);
    // No rate in the reply and a rate of zero or less both give -1; only the log level and message
    // tell them apart. A reply with 44100 returns 44100.
    if (!rate) {
        TLOG_DEBUG("采样率响应未匹配: '{}'", reply);
        return -1;
    }
    if (*rate <= 0) {
        TLOG_WARNING("采样率响应无效: '{}'", reply);
        return -1;
    }
    TLOG_DEBUG("获取设备采样率: {}Hz", *rate);
    return *rate;
}

QString ZoltenQAPI::get_a2dp_codec(bool show_cmd)
{
    const QString codec = zolten_reply::a2dp_codec(query_(QStringLiteral(">GET A2DP"), show_cmd));
    TLOG_DEBUG("获取A2DP编解码器: {}", codec);
    return codec;
}

QString ZoltenQAPI::get_hfp_codec(bool show_cmd)
{
    // The codec is learned from the reply to ">OPEN HFP", which also switches the dongle's mode.
    // This guard sends ">OPEN A2DP" when the function is left, and it is declared before the query
    // so that it also runs when the query or the codec parser throws.
    struct RestoreA2dp {
        ZoltenQAPI* api;
        bool show;
        ~RestoreA2dp()
        {
            // A destructor is noexcept by default, so an exception leaving it would end the
            // program; a failed restore is therefore only logged.
            try {
                // Waits for the reply, so get_hfp_codec returns only after this second exchange
                // and can take two timeouts when the dongle stays silent.
                const QString reply = zolten_reply::text(api->query_(QStringLiteral(">OPEN A2DP"), show));
                TLOG_DEBUG("获取HFP编解码器后已恢复A2DP模式: '{}'", reply);
            } catch (const std::exception& e) {
                TLOG_ERROR("恢复A2DP模式失败: {}", e.what());
            }
        }
    } restore{this, show_cmd};
    const QString codec = zolten_reply::hfp_codec(query_(QStringLiteral(">OPEN HFP"), show_cmd));
    TLOG_DEBUG("获取HFP编解码器: {}", codec);
    return codec;
}

void ZoltenQAPI::set_default_volume(int volume, bool show_cmd)
{
    // A volume out of range is refused here, while set_speaker_volume and set_mic_gain pull it to
    // the nearest limit instead.
    if (volume < DEFAULT_VOLUME_MIN || volume > DEFAULT_VOLUME_MAX) {
        throw InvalidArgumentError(QStringLiteral("音量需在0-15之间"));
    }
    send_(QStringLiteral(">A2DP_DEFAULT_VOL=") + two_digits(volume), show_cmd);
}

void ZoltenQAPI::set_speaker_volume(int volume, bool show_cmd)
{
    // The value is clamped before it is formatted: 20 goes out as "15", -3 as "00" and 7 as "07".
    send_(QStringLiteral(">SET_VOL=") + two_digits(std::clamp(volume, 0, 15)), show_cmd);
}

void ZoltenQAPI::set_mic_gain(int gain, bool show_cmd)
{
    send_(QStringLiteral(">MIC_GAIN=") + two_digits(std::clamp(gain, 0, 15)), show_cmd);
}

// Waits for the reply and drops it, so unlike the setters built on send_ this call returns only
// when the dongle has answered or the wait has ended.
void ZoltenQAPI::set_wideband_enabled(bool enable, bool show_cmd)
{
    query_(enable ? QStringLiteral(">mSBC_ENABLED=1") : QStringLiteral(">mSBC_ENABLED=0"), show_cmd);
}

// Uses the same command word as set_wideband_enabled, but with the values 1 to 3 and without
// waiting.
void ZoltenQAPI::set_hfp_mode(int mode, bool show_cmd)
{
    if (mode < 1 || mode > 3) {
        throw InvalidArgumentError(QStringLiteral("模式需为1/2/3"));
    }
    send_(QStringLiteral(">mSBC_ENABLED=") + QString::number(mode), show_cmd);
}

// The answer to the AT command is not awaited, so the result is always the empty text.
QString ZoltenQAPI::send_hfp_at_command(const QString& at_command, bool show_cmd)
{
    command_arguments::require_single_line(at_command);
    send_(QStringLiteral(">AT_CMD=") + at_command, show_cmd);
    return {};
}

void ZoltenQAPI::simulate_incoming_call(bool show_cmd)
{
    send_(QStringLiteral(">MAKE CALL"), show_cmd);
}

void ZoltenQAPI::answer_call(bool show_cmd)
{
    send_(QStringLiteral(">ANSWER CALL"), show_cmd);
}

void ZoltenQAPI::hang_up_call(bool show_cmd)
{
    send_(QStringLiteral(">CANCEL CALL"), show_cmd);
}

void ZoltenQAPI::set_avrcp_version(int version_code, bool show_cmd)
{
    if (version_code < AVRCP_VERSION_CODE_MIN || version_code > AVRCP_VERSION_CODE_MAX) {
        throw InvalidArgumentError(QStringLiteral("版本代码需为0-3"));
    }
    send_(QStringLiteral(">AVRCP_VER_SET=") + QString::number(version_code), show_cmd);
}

// A reply that names no version gives the empty text and a debug line with the reply, not an
// exception.
QString ZoltenQAPI::get_avrcp_version(bool show_cmd)
{
    const QStringList lines = query_(QStringLiteral(">AVRCP_VER_GET=?"), show_cmd);
    const QString reply = zolten_reply::text(lines);
    if (const auto version = zolten_reply::avrcp_version(lines)) {
        TLOG_DEBUG("获取AVRCP版本: {}", *version);
        return *version;
    }
    TLOG_DEBUG("AVRCP版本响应未匹配: '{}'", reply);
    return {};
}

void ZoltenQAPI::send_avrcp_command(const QString& hex_data, bool show_cmd)
{
    // Takes 1 to 24 hex digits, so at most 12 bytes; empty text, blanks between bytes or a "0x"
    // prefix throw. The digits go out in the case they were given.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{1,24}")));
    if (!hex.match(hex_data).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("无效的十六进制数据"));
    }
    send_(QStringLiteral(">AVRCP_CMD_SET=") + hex_data, show_cmd);
}

// ---------------------------------------------------------------- SPP

void ZoltenQAPI::spp_connect(const QString& mac_address, bool show_cmd)
{
    command_arguments::require_single_line(mac_address);
    send_(QStringLiteral(">SPP_CONN=") + mac_address.toUpper(), show_cmd);
}

int ZoltenQAPI::get_spp_channel(bool show_cmd)
{
    return zolten_reply::spp_channel(query_(QStringLiteral(">SPP_CH_GET=?"), show_cmd));
}

void ZoltenQAPI::set_spp_channel(int channel, bool show_cmd)
{
    // -1 is a valid argument here and is sent like the other numbers; the first value refused at
    // each end is -2 and 100.
    if (channel < -1 || channel > 99) {
        throw InvalidArgumentError(QStringLiteral("通道号需在-1到99之间"));
    }
    send_(QStringLiteral(">SPP_CH_SET=") + QString::number(channel), show_cmd);
}

void ZoltenQAPI::set_spp_uuid(int channel, const QString& uuid, bool show_cmd)
{
    if (channel < -1 || channel > 99) {
        throw InvalidArgumentError(QStringLiteral("通道号需在-1到99之间"));
    }
    // The UUID is expected without hyphens; the usual 36-character form with hyphens throws.
    static const QRegularExpression hex32(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{32}")));
    if (!hex32.match(uuid).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("UUID需为32位十六进制字符串"));
    }
    // Shares the command word with set_spp_channel. The leading -5 lies outside the range that
    // method can send, which keeps the two forms apart. Channel 3 gives ">SPP_CH_SET=-5,3,"
    // followed by the 32 digits.
    send_(QStringLiteral(">SPP_CH_SET=-5,") + QString::number(channel) + QLatin1Char(',') + uuid, show_cmd);
}

void ZoltenQAPI::send_spp_data(const QString& data, bool show_cmd)
{
    TLOG_INFO("SPP发送数据: {}", data);
    // Such data is already a whole command, so it bypasses send_, which would add another ">" and
    // line end; the caller must supply the line end itself. Other data, such as "hi", goes out as
    // ">hi" with CR LF.
    if (data.startsWith(QStringLiteral(">SPP_SEND="))) {
        execute_command(data, false, 5.0, std::nullopt, show_cmd);
    } else {
        send_(QStringLiteral(">") + data, show_cmd);
    }
}

// Sends a bare ">" without CR LF, which is why it calls reply_lines_ and not query_, and passes
// the lines that arrive within the timeout to the parser.
std::optional<QString> ZoltenQAPI::receive_spp_data(double timeout, bool show_cmd)
{
    return zolten_reply::spp_data(
        reply_lines_(QStringLiteral(">"), {.read_response = true, .timeout = timeout, .show_cmd = show_cmd}));
}

}  // namespace tessara
