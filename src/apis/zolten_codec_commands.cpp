// The codec configuration commands of ZoltenQAPI: enable states, sample
// rates and SBC channel modes, the order of preference, LDAC/LHDC bit rates.

#include "apis/command_arguments.h"
#include "apis/zolten_api.h"
#include "apis/zolten_replies.h"
#include "cores/errors.h"
#include "utils/logger.h"
#include "utils/text_utils.h"

#include <QSet>

namespace tessara {

namespace {
// Compares exactly, including case, so the caller must convert a name to the table's spelling
// first. A name that is not in the table gives nothing rather than a number, since 0 is a valid
// setting.
std::optional<int> number_of(const ZoltenQAPI::CodecTable& table, const QString& key)
{
    for (const auto& [name, number] : table) {
        if (name == key) {
            return number;
        }
    }
    return std::nullopt;
}

// Zolten names: converted as they stand; Zirel names: upper-cased first.
QString zolten_key(const QString& name)
{
    return TextUtils::to_screaming_snake_case(name);
}
QString zirel_key(const QString& name)
{
    return TextUtils::to_screaming_snake_case(name.toUpper());
}

// Turns a missing key into an exception before a command is built. The message carries the
// converted key, which can differ from the name the caller wrote.
int require(const ZoltenQAPI::CodecTable& table, const QString& key, const QString& error)
{
    const auto number = number_of(table, key);
    if (!number) {
        throw InvalidArgumentError(error + key);
    }
    return *number;
}

const QString kInvalidName = QStringLiteral("无效的编解码器名称: ");
const QString kInvalidZirelName = QStringLiteral("无效的Zirel编解码器名称: ");
}  // namespace

// These numbers and those of CODEC_SAMPLE_INFO are settings of the same ">GET_CODEC_INFO=" and
// ">SET_CODEC_INFO=" commands, so they must not overlap: 0 to 6 hold the enable states, 7 to 13
// the sample rates, 14 the channel modes and 15 (CODEC_ORDER) the order. LDAC, for example, is 5
// for its state and 12 for its rate.
const ZoltenQAPI::CodecTable& ZoltenQAPI::CODEC_INFO()
{
    static const CodecTable t{{"SBC", 0},     {"AAC", 1},  {"APTX", 2}, {"APTX_ADAPTIVE", 3},
                              {"APTX_HD", 4}, {"LDAC", 5}, {"LHDC", 6}};
    return t;
}

const ZoltenQAPI::CodecTable& ZoltenQAPI::CODEC_SAMPLE_INFO()
{
    static const CodecTable t{{"SBC", 7},      {"AAC", 8},   {"APTX", 9},  {"APTX_ADAPTIVE", 10},
                              {"APTX_HD", 11}, {"LDAC", 12}, {"LHDC", 13}, {"CHANNEL_MODES", 14}};
    return t;
}

// The Zirel numbering is separate and shorter: 0 to 3 for the states, 4 to 7 for the rates, 8 for
// the channel modes and 9 for the order. APTX_HD is 3 here but 4 in CODEC_INFO, so the tables
// cannot be exchanged.
const ZoltenQAPI::CodecTable& ZoltenQAPI::ZIREL_CODEC_INFO()
{
    static const CodecTable t{{"SBC", 0}, {"APTX", 1}, {"APTX_LL", 2}, {"APTX_HD", 3}};
    return t;
}

const ZoltenQAPI::CodecTable& ZoltenQAPI::ZIREL_CODEC_SAMPLE_INFO()
{
    static const CodecTable t{{"SBC", 4}, {"APTX", 5}, {"APTX_LL", 6}, {"APTX_HD", 7}, {"CHANNEL_MODES", 8}};
    return t;
}

// The sequence itself matters: the position order commands carry one place per codec in exactly
// this sequence, so moving an entry would change what is sent and how replies are read.
const QStringList& ZoltenQAPI::ZOLTEN_CODEC_ORDER_NAMES()
{
    static const QStringList names{"SBC", "AAC", "APTX", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"};
    return names;
}

const QStringList& ZoltenQAPI::ZIREL_CODEC_ORDER_NAMES()
{
    static const QStringList names{"SBC", "APTX", "APTX_LL", "APTX_HD"};
    return names;
}

std::optional<bool> ZoltenQAPI::get_codec_enabled(const QString& codec_name, bool show_cmd)
{
    const int number = require(CODEC_INFO(), zolten_key(codec_name), kInvalidName);
    return zolten_reply::codec_enabled(query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(number), show_cmd));
}

// Looks the name up without converting it, unlike get_codec_enabled, and reports a miss as
// LookupError. The key "LDAC" with true sends ">SET_CODEC_INFO=5&1".
void ZoltenQAPI::set_codec_enabled(const QString& codec_str, bool enabled, bool show_cmd)
{
    const auto number = number_of(CODEC_INFO(), codec_str);
    if (!number) {
        throw LookupError(codec_str);
    }
    send_(QStringLiteral(">SET_CODEC_INFO=") + QString::number(*number) + QLatin1Char('&') +
              (enabled ? QLatin1Char('1') : QLatin1Char('0')),
          show_cmd);
}

std::optional<bool> ZoltenQAPI::get_zirel_codec_enabled(const QString& codec_name, bool show_cmd)
{
    const int number = require(ZIREL_CODEC_INFO(), zirel_key(codec_name), kInvalidZirelName);
    return zolten_reply::codec_enabled(query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(number), show_cmd));
}

void ZoltenQAPI::set_zirel_codec_enabled(const QString& codec_name, bool enabled, bool show_cmd)
{
    const int number = require(ZIREL_CODEC_INFO(), zirel_key(codec_name), kInvalidZirelName);
    send_(QStringLiteral(">SET_CODEC_INFO=") + QString::number(number) + QLatin1Char('&') +
              (enabled ? QLatin1Char('1') : QLatin1Char('0')),
          show_cmd);
}

// Sends the same kind of query as get_codec_enabled; only the number from the sample table and the
// parser make it a question about the rate.
std::optional<QString> ZoltenQAPI::get_codec_sample(const QString& code_name, bool show_cmd)
{
    const int number = require(CODEC_SAMPLE_INFO(), zolten_key(code_name), kInvalidName);
    return zolten_reply::codec_sample(query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(number), show_cmd));
}

void ZoltenQAPI::set_codec_sample(const QString& codec_name, const QString& sample_rate, bool show_cmd)
{
    const int number = require(CODEC_SAMPLE_INFO(), zolten_key(codec_name), kInvalidName);
    // The rate is not compared with a list of known rates, only kept to a single line, because it
    // becomes the tail of the command.
    command_arguments::require_single_line(sample_rate);
    // Waits for the reply and drops it, whereas set_codec_enabled only queues its command.
    query_(QStringLiteral(">SET_CODEC_INFO=") + QString::number(number) + QLatin1Char('&') + sample_rate, show_cmd);
}

std::optional<QString> ZoltenQAPI::get_zirel_codec_sample(const QString& codec_name, bool show_cmd)
{
    const int number = require(ZIREL_CODEC_SAMPLE_INFO(), zirel_key(codec_name), kInvalidZirelName);
    return zolten_reply::codec_sample(query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(number), show_cmd));
}

void ZoltenQAPI::set_zirel_codec_sample(const QString& codec_name, const QString& sample_rate, bool show_cmd)
{
    const int number = require(ZIREL_CODEC_SAMPLE_INFO(), zirel_key(codec_name), kInvalidZirelName);
    command_arguments::require_single_line(sample_rate);
    query_(QStringLiteral(">SET_CODEC_INFO=") + QString::number(number) + QLatin1Char('&') + sample_rate, show_cmd);
}

// Reads the reply as codec numbers in order of preference. Parser exceptions reach the caller,
// unlike in get_zolten_codec_order, which reads the same setting as positions.
QStringList ZoltenQAPI::get_codec_order(bool show_cmd)
{
    const QStringList reply = query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(CODEC_ORDER), show_cmd);
    return zolten_reply::codec_order_by_number(zolten_reply::codec_order_values(reply));
}

void ZoltenQAPI::set_codec_order(const QStringList& codec_order, bool show_cmd)
{
    QStringList numbers;
    for (const QString& name : codec_order) {
        const auto number = number_of(CODEC_INFO(), zolten_key(name));
        if (!number) {
            throw InvalidArgumentError(QStringLiteral("编解码器列表中包含无效的编解码器名称"));
        }
        // The order command counts codecs from 1 while CODEC_INFO counts from 0. The keys LDAC,
        // AAC therefore send ">SET_CODEC_INFO=15&6&2".
        numbers.append(QString::number(*number + 1));
    }
    const QString command = QStringLiteral(">SET_CODEC_INFO=%1&").arg(CODEC_ORDER) + numbers.join(QLatin1Char('&'));
    TLOG_DEBUG("设置编解码器顺序: {}", command);
    send_(command, show_cmd);
}

QStringList ZoltenQAPI::read_position_order_(int setting, const QStringList& names, const QString& dongle,
                                             bool show_cmd)
{
    const QStringList reply = query_(QStringLiteral(">GET_CODEC_INFO=") + QString::number(setting), show_cmd);
    // A reply that cannot be parsed is logged and gives the empty list, so callers should take an
    // empty list as "unknown", not as an order.
    try {
        return zolten_reply::codec_order_by_position(zolten_reply::codec_order_values(reply), names, dongle);
    } catch (const TessaraError& e) {
        TLOG_ERROR("解析{}编解码器顺序失败: {}", dongle, e.text());
        return {};
    }
}

// Sends the inverse of the caller's list: for each codec in `names`, its place in `codec_order`,
// counted from 1. With the Zirel names SBC, APTX, APTX_LL, APTX_HD and the wish APTX_HD, SBC,
// APTX, APTX_LL, the places are 2, 3, 4, 1 and the command is ">SET_CODEC_INFO=9&2&3&4&1".
void ZoltenQAPI::write_position_order_(int setting, const QStringList& names, const QString& dongle,
                                       const QStringList& codec_order, bool show_cmd)
{
    QStringList keys;
    for (const QString& name : codec_order) {
        // Names are upper-cased before conversion for both dongles, so the lookup below works on
        // the spelling used in `names`.
        keys.append(TextUtils::to_screaming_snake_case(name.toUpper()));
    }
    if (keys.size() != names.size()) {
        throw InvalidArgumentError(dongle + QStringLiteral("编解码器顺序长度不正确"));
    }
    const QSet<QString> given(keys.begin(), keys.end());
    const QSet<QString> wanted(names.begin(), names.end());
    // A repeated codec makes the set smaller than the list, and an unknown one makes the sets
    // differ. Passing both tests means each name occurs exactly once, so indexOf below never
    // returns -1, which would send a place of 0.
    if (given.size() != keys.size() || given != wanted) {
        throw InvalidArgumentError(dongle + QStringLiteral("编解码器顺序必须包含全部且不重复的编解码器"));
    }
    QStringList places;
    for (const QString& name : names) {
        places.append(QString::number(keys.indexOf(name) + 1));
    }
    const QString command = QStringLiteral(">SET_CODEC_INFO=%1&").arg(setting) + places.join(QLatin1Char('&'));
    TLOG_DEBUG("设置{}编解码器顺序: {}", dongle, command);
    send_(command, show_cmd);
}

// Uses the same setting, 15, as get_codec_order, but reads the values as places in the fixed name
// list.
QStringList ZoltenQAPI::get_zolten_codec_order(bool show_cmd)
{
    return read_position_order_(CODEC_ORDER, ZOLTEN_CODEC_ORDER_NAMES(), QStringLiteral("Zolten"), show_cmd);
}

void ZoltenQAPI::set_zolten_codec_order(const QStringList& codec_order, bool show_cmd)
{
    write_position_order_(CODEC_ORDER, ZOLTEN_CODEC_ORDER_NAMES(), QStringLiteral("Zolten"), codec_order, show_cmd);
}

QStringList ZoltenQAPI::get_zirel_codec_order(bool show_cmd)
{
    return read_position_order_(ZIREL_CODEC_ORDER, ZIREL_CODEC_ORDER_NAMES(), QStringLiteral("Zirel"), show_cmd);
}

void ZoltenQAPI::set_zirel_codec_order(const QStringList& codec_order, bool show_cmd)
{
    write_position_order_(ZIREL_CODEC_ORDER, ZIREL_CODEC_ORDER_NAMES(), QStringLiteral("Zirel"), codec_order, show_cmd);
}

QString ZoltenQAPI::get_ldac_bit_rate()
{
    return zolten_reply::bit_rate(query_(QStringLiteral(">LDAC_BITRATE=?"), true));
}

// Takes the same path as get_ldac_bit_rate with another query word; both rely on one parser, so a
// change to bit_rate affects both.
QString ZoltenQAPI::get_lhdc_bit_rate()
{
    return zolten_reply::bit_rate(query_(QStringLiteral(">LHDC_BITRATE=?"), true));
}

}  // namespace tessara
