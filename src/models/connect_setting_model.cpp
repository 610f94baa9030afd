/*
 * Turns codec names, option labels and flags into what the ZoltenQAPI object takes, and its
 * replies back into labels. Calls that need the interface get it through api_or_throw, so a null
 * pointer ends them before anything is sent. Option reads share read_samples and changed rows
 * share write_changed; both are steered by a Variant that picks the API calls and the label
 * converter. An option set travels as one hex digit holding four flags. SBC channel modes have an
 * entry of their own, split off on writing and merged back on reading, while LDAC and LHDC bit
 * rates use separate commands.
 */
#include "models/connect_setting_model.h"

#include "apis/zolten_api.h"
#include "common/parsing/a2dp_codec_converter.h"
#include "cores/constants.h"
#include "cores/errors.h"
#include "utils/codec_key.h"
#include "utils/hex2bin_utils.h"
#include "utils/logger.h"

#include <QRegularExpression>

#include <functional>

namespace tessara {

namespace {

// Tree entry that holds the SBC channel modes; read_samples never gives it a row of its own.
const QString kChannelModes = QStringLiteral("Channel Modes");
const QString kChannelModesKey = QStringLiteral("CHANNEL_MODES");
const QString kFetchError = QStringLiteral("Fetch Error");
const QStringList kChannelModeNames{QStringLiteral("Mono"), QStringLiteral("Dual Channel"), QStringLiteral("Stereo"),
                                    QStringLiteral("Joint Stereo")};
// The position in this list is the number sent in the bit rate command, so "990kbps" is 0 and
// "330kbps" is 2. Reordering the labels changes what the dongle is told.
const QStringList kLdacRates{QStringLiteral("990kbps"), QStringLiteral("660kbps"), QStringLiteral("330kbps")};
const QStringList kLhdcRates{QStringLiteral("900kbps"), QStringLiteral("500kbps"), QStringLiteral("400kbps")};

// The option value of one reply: exactly one hex digit, as four flags.
QString value_bits(const QString& value)
{
    // The anchored pattern makes the whole text count: "5" passes, while "", "5A" and "5" followed
    // by a line end are rejected before conversion.
    static const QRegularExpression one_hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]")));
    if (!one_hex.match(value).hasMatch()) {
        throw InvalidArgumentError(QStringLiteral("无效的编解码器采样值: '%1'").arg(value));
    }
    return Hex2BinUtils::hex_to_binary_4bit(value);
}

// Index of the first of `rates` that is selected; -1 when none is.
int bit_rate_index(const QStringList& rates, const QStringList& selected)
{
    // List order decides when several rates are selected: with both "990kbps" and "330kbps"
    // chosen, the result is 0.
    for (int i = 0; i < rates.size(); ++i) {
        if (selected.contains(rates[i])) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ConnectSettingModel::ConnectSettingModel(ZoltenQAPI* api) : api_(api) {}

// The one place that checks the pointer. Callers use the returned reference for the rest of their
// work, so a loop over codecs checks once, before its first command.
ZoltenQAPI& ConnectSettingModel::api_or_throw() const
{
    if (api_ == nullptr) {
        throw ConnectionError(QStringLiteral("No dongle interface: select a dongle in the main window first"));
    }
    return *api_;
}

// An unknown name throws instead of falling back to a number, so a misspelt profile can't read or
// switch another one.
int ConnectSettingModel::profile_number(const QString& profile)
{
    const QString lower = profile.toLower();
    if (lower == QStringLiteral("a2dp")) {
        return 0;
    }
    if (lower == QStringLiteral("hfp")) {
        return 1;
    }
    if (lower == QStringLiteral("avrcp")) {
        return 2;
    }
    throw InvalidArgumentError(QStringLiteral("Unsupported profile: ") + profile);
}

// ---------------------------------------------------------------- general settings

double ConnectSettingModel::get_avrcp_version()
{
    const QString text = api_or_throw().get_avrcp_version();
    bool ok = false;
    const double version = text.toDouble(&ok);
    // An empty or non-numeric reply is logged and becomes -1 rather than an exception, which lets
    // GetGeneralSetThread leave the version empty and go on with its other reads.
    if (!ok) {
        TLOG_ERROR("获取AVRCP版本失败: {}", QStringLiteral("no version number in the reply '%1'").arg(text));
        return -1;
    }
    return version;
}

QString ConnectSettingModel::get_device_class()
{
    return api_or_throw().get_cod().toUpper();
}

QString ConnectSettingModel::get_mode()
{
    return api_or_throw().get_mode();
}

std::optional<bool> ConnectSettingModel::get_profile_status(const QString& profile)
{
    // The name is resolved before the interface is fetched, so an unsupported profile throws
    // InvalidArgumentError even when no dongle is selected.
    const int number = profile_number(profile);
    return api_or_throw().get_profile_status(number);
}

void ConnectSettingModel::set_vol(int volume)
{
    api_or_throw().set_default_volume(volume);
}

void ConnectSettingModel::set_avrcp_version(int index)
{
    api_or_throw().set_avrcp_version(index);
}

void ConnectSettingModel::set_search_device(const QString& text)
{
    api_or_throw().set_cod(text);
}

void ConnectSettingModel::set_profile_status(const QString& profile, bool enable)
{
    const int number = profile_number(profile);
    api_or_throw().set_profile_status(number, enable);
}

void ConnectSettingModel::send_mode(int mode)
{
    // The command text is built here, line end included: mode 2 goes out as ">MODE_SET=2\r\n".
    api_or_throw().execute_command(QStringLiteral(">MODE_SET=%1\r\n").arg(mode));
}

// ---------------------------------------------------------------- enable states

QList<bool> ConnectSettingModel::get_a2dp_codec_enabled(const QStringList& names)
{
    ZoltenQAPI& api = api_or_throw();
    QList<bool> states;
    // The result has one entry per name in the same order, so callers can match the two lists by
    // index.
    for (const QString& name : names) {
        const auto enabled = api.get_codec_enabled(codec_key(name));
        if (!enabled) {
            TLOG_ERROR("获取A2DP编解码器 {} 状态失败", name);
        }
        // A state that could not be read must still fill its place, or later entries would shift.
        // It is reported as false, and only the log tells it from a codec that is really disabled.
        states.append(enabled.value_or(false));
    }
    return states;
}

QList<bool> ConnectSettingModel::get_zirel_a2dp_codec_enabled(const QStringList& names)
{
    ZoltenQAPI& api = api_or_throw();
    QList<bool> states;
    for (const QString& name : names) {
        const auto enabled = api.get_zirel_codec_enabled(codec_key(name));
        if (!enabled) {
            TLOG_ERROR("获取Zirel A2DP编解码器 {} 状态失败", name);
        }
        states.append(enabled.value_or(false));
    }
    return states;
}

// ---------------------------------------------------------------- options

QList<CodecSampleRecord> ConnectSettingModel::get_a2dp_codec_sample()
{
    return read_samples(Variant::Generic);
}

// Sends the same queries over the same tree as the generic read; only the converter that turns
// flags into labels differs.
QList<CodecSampleRecord> ConnectSettingModel::get_zolten_a2dp_codec_sample()
{
    return read_samples(Variant::Zolten);
}

QList<CodecSampleRecord> ConnectSettingModel::get_zirel_a2dp_codec_sample()
{
    return read_samples(Variant::Zirel);
}

// Queries each entry of the variant's codec tree and builds the rows in tree order. Channel modes
// and bit rates are added in later passes, once the rows they belong to exist.
QList<CodecSampleRecord> ConnectSettingModel::read_samples(Variant variant)
{
    ZoltenQAPI& api = api_or_throw();
    const bool zirel = variant == Variant::Zirel;
    const CodecTree& tree = zirel ? ZirelTree() : ZoltenTree();
    // Used only as a prefix in log messages; the generic variant has none.
    const QString family = variant == Variant::Zolten ? QStringLiteral("Zolten ")
                           : zirel                    ? QStringLiteral("Zirel ")
                                                      : QString();
    QList<CodecSampleRecord> records;
    // Kept aside during the loop, so the result doesn't depend on whether the tree lists the
    // channel modes before or after SBC.
    std::optional<QStringList> channel_modes;
    for (const auto& entry : tree) {
        const QString& name = entry.first;
        const QString key = codec_key(name);
        const auto value = zirel ? api.get_zirel_codec_sample(key) : api.get_codec_sample(key);
        if (!value) {
            TLOG_ERROR("获取{}A2DP编解码器 {} 采样失败", family, name);
            // A codec without a reply keeps its row, labelled "Fetch Error", and the loop goes on.
            // Channel modes are no codec, so their failure is only logged and SBC then gets no
            // mode labels.
            if (name != kChannelModes) {
                records.append({name, {kFetchError}});
            }
            continue;
        }
        // A reply that is present but not a single hex digit throws out of the whole read and no
        // rows are returned, unlike a missing reply, which costs one entry.
        const QString bits = value_bits(*value);
        QStringList options;
        if (name == kChannelModes) {
            options = A2DPCodecConverter::bit_to_sbc_channel_names(bits);
        } else if (variant == Variant::Generic) {
            options = A2DPCodecConverter::bit_to_names(name, bits);
        } else if (variant == Variant::Zolten) {
            options = A2DPCodecConverter::zolten_bit_to_names(name, bits);
        } else {
            options = A2DPCodecConverter::zirel_bit_to_names(name, bits);
        }
        TLOG_DEBUG("{}A2DP编解码器 {} 采样: {}", family, name, options.join(QStringLiteral(", ")));
        if (name == kChannelModes) {
            channel_modes = options;
        } else {
            records.append({name, options});
        }
    }
    // Stays empty when the tree has no channel mode entry or its read failed. An empty list of
    // modes is still a value and simply adds nothing.
    if (channel_modes) {
        for (CodecSampleRecord& record : records) {
            if (record.name == QStringLiteral("SBC")) {
                record.options.append(*channel_modes);
            }
        }
    }
    // Zirel rows carry no bit rate, so the LDAC and LHDC rate queries are not sent for them.
    if (zirel) {
        return records;
    }

    // A failed rate query must not lose the rows already read, so exceptions stop here. Both an
    // exception and an empty reply give the fallback, which is the last label of the matching rate
    // list: "330kbps" for LDAC, "400kbps" for LHDC.
    const auto read_rate = [](const char* codec, const std::function<QString()>& read, const QString& fallback) {
        QString rate;
        try {
            rate = read();
        } catch (const std::exception& e) {
            TLOG_ERROR("获取{}码率失败,可能是低版本固件不支持:{}", codec, e.what());
        }
        return rate.isEmpty() ? fallback : rate;
    };
    const QString ldac = read_rate(
        "LDAC", [&api] { return api.get_ldac_bit_rate(); }, QStringLiteral("330kbps"));
    const QString lhdc = read_rate(
        "LHDC", [&api] { return api.get_lhdc_bit_rate(); }, QStringLiteral("400kbps"));
    // The rate goes after the labels decoded from the flags, as the last option of its row.
    for (CodecSampleRecord& record : records) {
        if (record.name == QStringLiteral("LDAC")) {
            record.options.append(ldac);
        } else if (record.name == QStringLiteral("LHDC")) {
            record.options.append(lhdc);
        }
    }
    return records;
}

// ---------------------------------------------------------------- order

QStringList ConnectSettingModel::get_a2dp_codec_order()
{
    return api_or_throw().get_codec_order();
}

QStringList ConnectSettingModel::get_zirel_a2dp_codec_order()
{
    return api_or_throw().get_zirel_codec_order();
}

QStringList ConnectSettingModel::get_zolten_a2dp_codec_order()
{
    return api_or_throw().get_zolten_codec_order();
}

namespace {
// Keeps the order of the names, since the position in the list is the codec priority being
// written.
QStringList keys_of(const QStringList& names)
{
    QStringList keys;
    for (const QString& name : names) {
        keys.append(codec_key(name));
    }
    return keys;
}
}  // namespace

void ConnectSettingModel::set_a2dp_codec_order(const QStringList& names)
{
    api_or_throw().set_codec_order(keys_of(names));
}

void ConnectSettingModel::set_zirel_a2dp_codec_order(const QStringList& names)
{
    api_or_throw().set_zirel_codec_order(keys_of(names));
}

void ConnectSettingModel::set_zolten_a2dp_codec_order(const QStringList& names)
{
    api_or_throw().set_zolten_codec_order(keys_of(names));
}

// ---------------------------------------------------------------- changed rows

void ConnectSettingModel::set_zolten_a2dp_codec_changed(const QList<DiffTypeDict>& rows)
{
    write_changed(Variant::Zolten, rows);
}

void ConnectSettingModel::set_zirel_a2dp_codec_changed(const QList<DiffTypeDict>& rows)
{
    write_changed(Variant::Zirel, rows);
}

void ConnectSettingModel::set_a2dp_codec_changed(const QList<DiffTypeDict>& rows)
{
    write_changed(Variant::Generic, rows);
}

// Sends each row's commands in a fixed sequence: enable state, bit rate, SBC channel modes, then
// the option flags. Nothing is rolled back, so an exception leaves the earlier rows and commands
// sent.
void ConnectSettingModel::write_changed(Variant variant, const QList<DiffTypeDict>& rows)
{
    ZoltenQAPI& api = api_or_throw();
    const bool zirel = variant == Variant::Zirel;
    // Packs four flags back into one hex digit, the reverse of value_bits, and picks the command
    // set of the dongle family.
    const auto write_sample = [&api, zirel](const QString& key, const QString& bits) {
        const QString value = Hex2BinUtils::binary_4bit_to_hex(bits);
        if (zirel) {
            api.set_zirel_codec_sample(key, value);
        } else {
            api.set_codec_sample(key, value);
        }
    };
    for (const DiffTypeDict& row : rows) {
        const QString key = codec_key(row.name);
        if (zirel) {
            api.set_zirel_codec_enabled(key, row.is_enabled);
        } else {
            api.set_codec_enabled(key, row.is_enabled);
        }
        // A row without options changes only the enable state. Going on would write a flag digit
        // built from an empty selection over the options in the dongle.
        if (row.description.isEmpty()) {
            continue;
        }
        QStringList selected;
        bool lists_channel_mode = false;
        for (const auto& [option, chosen] : row.description) {
            if (chosen) {
                selected.append(option);
            }
            // Set when a mode is listed at all, chosen or not. That separates a row whose modes
            // are all unticked, which must be written, from a row that doesn't mention modes,
            // which must leave them alone.
            lists_channel_mode = lists_channel_mode || kChannelModeNames.contains(option);
        }
        if (!zirel && (key == QStringLiteral("LDAC") || key == QStringLiteral("LHDC"))) {
            const int index = bit_rate_index(key == QStringLiteral("LDAC") ? kLdacRates : kLhdcRates, selected);
            // With no rate selected no command goes out and the dongle keeps its rate. With
            // "660kbps" chosen for LDAC, the index is 1 and ">LDAC_BITRATE=1\r\n" is sent.
            if (index >= 0) {
                api.execute_command(QStringLiteral(">%1_BITRATE=%2\r\n").arg(key).arg(index));
            }
        }
        QStringList rest = selected;
        // SBC options are spread over two dongle values, so the selection is split: "Joint Stereo"
        // goes to the channel modes and labels that are not modes go to the codec's own flags.
        if (key == QStringLiteral("SBC")) {
            QStringList modes;
            rest.clear();
            for (const QString& option : selected) {
                (kChannelModeNames.contains(option) ? modes : rest).append(option);
            }
            if (lists_channel_mode) {
                write_sample(kChannelModesKey, A2DPCodecConverter::sbc_channel_names_to_4_bit(modes));
            }
        }
        QString bits;
        // The generic converter is given the row's name, the other two the codec key; swapping
        // them would hand a converter the wrong kind of identifier.
        switch (variant) {
        case Variant::Generic: bits = A2DPCodecConverter::names_to_4_bit(row.name, rest); break;
        case Variant::Zolten: bits = A2DPCodecConverter::zolten_names_to_4_bit(key, rest); break;
        case Variant::Zirel: bits = A2DPCodecConverter::zirel_names_to_4_bit(key, rest); break;
        }
        write_sample(key, bits);
    }
}

}  // namespace tessara
