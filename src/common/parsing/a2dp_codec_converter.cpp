/*
 * Translates between lists of sample rate or channel mode names and a string of four '0' or '1'
 * flags, one per position. Each codec has a layout that says which name belongs to which position,
 * and encode and decode do all the work from that layout. Layouts are either fixed constants or
 * built by ordered_layout from one of two per-codec rate tables. names_to_4_bit and bit_to_names
 * resolve a codec text to a key and dispatch to the codec's own pair of methods. Unknown codecs
 * and flag strings of the wrong length raise InvalidArgumentError.
 */
#include "common/parsing/a2dp_codec_converter.h"

#include "cores/errors.h"
#include "utils/py_text.h"

#include <string>

namespace tessara {
namespace {

// These strings are both the output of decoding and what encoding compares against, so a caller's
// names must match them exactly, including case and the missing space. They stand above the
// layouts because those copy them during static initialization, which runs in order of definition.
const QString k16 = QStringLiteral("16kHz");
const QString k32 = QStringLiteral("32kHz");
const QString k44 = QStringLiteral("44.1kHz");
const QString k48 = QStringLiteral("48kHz");
const QString k96 = QStringLiteral("96kHz");

using Layout = std::array<QString, 4>;

const Layout sbc_layout{k16, k32, k44, k48};
const Layout sbc_channel_layout{QStringLiteral("Joint Stereo"), QStringLiteral("Stereo"),
                                QStringLiteral("Dual Channel"), QStringLiteral("Mono")};
// An empty slot marks a position the codec does not use: encoding passes over it and decoding
// ignores its flag. The index is the flag's place from the left, so 44.1kHz alone is "0010" here
// but "0100" in the aptX Adaptive layout.
const Layout aac_layout{QString(), QString(), k44, k48};
const Layout aptx_adaptive_layout{QString(), k44, k48, k96};
const Layout ldac_layout{QString(), QString(), k48, k96};

/// The flags as characters; throws unless there are exactly four.
std::u32string four_flags(const QString& bit)
{
    // Counts whole code points rather than UTF-16 units. Only the length is checked here; decode
    // reads any character other than '1' as an unset flag.
    std::u32string chars = bit.toStdU32String();
    if (chars.size() != 4) {
        throw InvalidArgumentError(QStringLiteral("输入必须是4位二进制字符串, 当前为:") + bit);
    }
    return chars;
}

QString unsupported(const QString& codec)
{
    return QStringLiteral("不支持的codec类型: ") + codec;
}

enum class CodecKey { sbc, sbc_channel, aac, aptx, aptx_ll, aptx_adaptive, aptx_hd, ldac, lhdc };

const QList<QPair<QString, CodecKey>>& codec_keys()
{
    // A list rather than a map, because its order is the order in which the error text of
    // codec_key names the supported keys.
    static const QList<QPair<QString, CodecKey>> keys{
        {QStringLiteral("sbc"), CodecKey::sbc},         {QStringLiteral("sbc_channel"), CodecKey::sbc_channel},
        {QStringLiteral("aac"), CodecKey::aac},         {QStringLiteral("aptx"), CodecKey::aptx},
        {QStringLiteral("aptx_ll"), CodecKey::aptx_ll}, {QStringLiteral("aptx_adaptive"), CodecKey::aptx_adaptive},
        {QStringLiteral("aptx_hd"), CodecKey::aptx_hd}, {QStringLiteral("ldac"), CodecKey::ldac},
        {QStringLiteral("lhdc"), CodecKey::lhdc},
    };
    return keys;
}

/// A display name's key; any other text is taken as a key itself.  Throws
/// when the key is unknown, listing the keys joined by `separator`.
CodecKey codec_key(const QString& codec, const QString& separator)
{
    static const QList<QPair<QString, QString>> display_names{
        {QStringLiteral("SBC"), QStringLiteral("sbc")},
        {QStringLiteral("AAC"), QStringLiteral("aac")},
        {QStringLiteral("aptX"), QStringLiteral("aptx")},
        {QStringLiteral("aptX LL"), QStringLiteral("aptx_ll")},
        {QStringLiteral("aptX Adaptive"), QStringLiteral("aptx_adaptive")},
        {QStringLiteral("aptX HD"), QStringLiteral("aptx_hd")},
        {QStringLiteral("LDAC"), QStringLiteral("ldac")},
        {QStringLiteral("LHDC"), QStringLiteral("lhdc")},
        {QStringLiteral("SBC Channel"), QStringLiteral("sbc_channel")},
        {QStringLiteral("Channel Modes"), QStringLiteral("sbc_channel")},
    };
    // Display names are matched exactly, so "aptX LL" becomes "aptx_ll", while text that is no
    // display name, such as "aptx_ll" itself, stays as it is and is tried as a key.
    QString key = codec;
    for (const auto& [name, mapped] : display_names) {
        if (name == codec) {
            key = mapped;
            break;
        }
    }
    // Filled as the search goes along, so when no key matches it holds the complete list for the
    // error.
    QStringList known;
    for (const auto& [name, value] : codec_keys()) {
        if (name == key) {
            return value;
        }
        known.append(name);
    }
    throw InvalidArgumentError(unsupported(key) + QStringLiteral(".支持的类型: ") + known.join(separator));
}

}  // namespace

const A2DPCodecConverter::SampleOrder& A2DPCodecConverter::ZOLTEN_SAMPLE_ORDER()
{
    // Rates must be listed in ascending flag position, and no more than four per codec, since
    // ordered_layout aligns each list to the right end of the four flags.
    static const SampleOrder table{
        {QStringLiteral("SBC"), {k16, k32, k44, k48}}, {QStringLiteral("AAC"), {k44, k48}},
        {QStringLiteral("APTX"), {k44, k48}},          {QStringLiteral("APTX_ADAPTIVE"), {k44, k48, k96}},
        {QStringLiteral("APTX_HD"), {k44, k48}},       {QStringLiteral("LDAC"), {k48, k96}},
        {QStringLiteral("LHDC"), {k48, k96}},
    };
    return table;
}

const A2DPCodecConverter::SampleOrder& A2DPCodecConverter::ZIREL_SAMPLE_ORDER()
{
    static const SampleOrder table{
        {QStringLiteral("SBC"), {k16, k32, k44, k48}},
        {QStringLiteral("APTX"), {k44, k48}},
        {QStringLiteral("APTX_LL"), {k16, k48}},
        {QStringLiteral("APTX_HD"), {k44, k48}},
    };
    return table;
}

QString A2DPCodecConverter::encode(const Layout& layout, const QStringList& names)
{
    if (names.isEmpty()) {
        return QStringLiteral("0000");
    }
    // Stays true only if every used position is named. The result is then "1111", unused positions
    // included: AAC with 44.1kHz and 48kHz gives "1111", not "0011", while 48kHz alone gives
    // "0001". Names the layout does not hold are ignored, so a list of only such names gives
    // "0000".
    bool all = true;
    QString bits = QStringLiteral("0000");
    for (std::size_t pos = 0; pos < layout.size(); ++pos) {
        if (layout[pos].isEmpty()) {
            continue;
        }
        if (names.contains(layout[pos])) {
            bits[static_cast<qsizetype>(pos)] = QLatin1Char('1');
        } else {
            all = false;
        }
    }
    return all ? QStringLiteral("1111") : bits;
}

QStringList A2DPCodecConverter::decode(const Layout& layout, const QString& bit)
{
    const std::u32string chars = four_flags(bit);
    QStringList names;
    for (std::size_t pos = 0; pos < layout.size(); ++pos) {
        // Flags at unused positions are skipped, which lets the all-set form "1111" decode to just
        // the codec's own names. The names come out in layout order, whatever order was encoded.
        if (!layout[pos].isEmpty() && chars[pos] == U'1') {
            names.append(layout[pos]);
        }
    }
    return names;
}

A2DPCodecConverter::Layout A2DPCodecConverter::ordered_layout(const SampleOrder& table, const QString& codec)
{
    // Makes a display name fit the table's spelling: " aptX LL " becomes "APTX_LL".
    const QString key = py::strip(codec).toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
    for (const auto& [name, rates] : table) {
        if (name == key) {
            Layout layout;
            // Right-aligns the rates. Three rates start at 4 - 3 = 1 and leave slot 0 empty, two
            // start at 2, and four fill the layout from 0.
            const qsizetype first = static_cast<qsizetype>(layout.size()) - rates.size();
            for (qsizetype i = 0; i < rates.size(); ++i) {
                layout[static_cast<std::size_t>(first + i)] = rates[i];
            }
            return layout;
        }
    }
    throw InvalidArgumentError(unsupported(codec));
}

QString A2DPCodecConverter::sbc_names_to_4_bit(const QStringList& names)
{
    return encode(sbc_layout, names);
}
QStringList A2DPCodecConverter::bit_to_sbc_names(const QString& bit)
{
    return decode(sbc_layout, bit);
}

QString A2DPCodecConverter::sbc_channel_names_to_4_bit(const QStringList& names)
{
    return encode(sbc_channel_layout, names);
}
QStringList A2DPCodecConverter::bit_to_sbc_channel_names(const QString& bit)
{
    return decode(sbc_channel_layout, bit);
}

QString A2DPCodecConverter::aac_names_to_4_bit(const QStringList& names)
{
    return encode(aac_layout, names);
}
QStringList A2DPCodecConverter::bit_to_aac_names(const QString& bit)
{
    return decode(aac_layout, bit);
}

QString A2DPCodecConverter::aptx_names_to_4_bit(const QStringList& names)
{
    // Shares the AAC layout, so a change to that layout also changes aptX and aptX HD.
    return aac_names_to_4_bit(names);
}
QStringList A2DPCodecConverter::bit_to_aptx_names(const QString& bit)
{
    return bit_to_aac_names(bit);
}

QString A2DPCodecConverter::aptx_ll_names_to_4_bit(const QStringList& names)
{
    // Has no fixed layout of its own; the positions come from the APTX_LL row of the ZIREL table,
    // which must therefore stay in place for this codec to work.
    return zirel_names_to_4_bit(QStringLiteral("aptX LL"), names);
}
QStringList A2DPCodecConverter::bit_to_aptx_ll_names(const QString& bit)
{
    return zirel_bit_to_names(QStringLiteral("aptX LL"), bit);
}

QString A2DPCodecConverter::aptx_adaptive_names_to_4_bit(const QStringList& names)
{
    return encode(aptx_adaptive_layout, names);
}
QStringList A2DPCodecConverter::bit_to_aptx_adaptive_names(const QString& bit)
{
    return decode(aptx_adaptive_layout, bit);
}

QString A2DPCodecConverter::aptx_hd_names_to_4_bit(const QStringList& names)
{
    return aac_names_to_4_bit(names);
}
QStringList A2DPCodecConverter::bit_to_aptx_hd_names(const QString& bit)
{
    return bit_to_aac_names(bit);
}

QString A2DPCodecConverter::ldac_names_to_4_bit(const QStringList& names)
{
    return encode(ldac_layout, names);
}
QStringList A2DPCodecConverter::bit_to_ldac_names(const QString& bit)
{
    return decode(ldac_layout, bit);
}

QString A2DPCodecConverter::lhdc_names_to_4_bit(const QStringList& names)
{
    // Shares the LDAC layout: 48kHz at the third flag and 96kHz at the fourth.
    return ldac_names_to_4_bit(names);
}
QStringList A2DPCodecConverter::bit_to_lhdc_names(const QString& bit)
{
    return bit_to_ldac_names(bit);
}

QString A2DPCodecConverter::zolten_names_to_4_bit(const QString& codec, const QStringList& names)
{
    // The layout is looked up before anything is encoded, so an unknown codec throws even when the
    // name list is empty.
    return encode(ordered_layout(ZOLTEN_SAMPLE_ORDER(), codec), names);
}

QStringList A2DPCodecConverter::zolten_bit_to_names(const QString& codec, const QString& bit)
{
    four_flags(bit);  // the length is checked before the codec
    return decode(ordered_layout(ZOLTEN_SAMPLE_ORDER(), codec), bit);
}

QString A2DPCodecConverter::zirel_names_to_4_bit(const QString& codec, const QStringList& names)
{
    return encode(ordered_layout(ZIREL_SAMPLE_ORDER(), codec), names);
}

QStringList A2DPCodecConverter::zirel_bit_to_names(const QString& codec, const QString& bit)
{
    four_flags(bit);  // the length is checked before the codec
    return decode(ordered_layout(ZIREL_SAMPLE_ORDER(), codec), bit);
}

QString A2DPCodecConverter::names_to_4_bit(const QString& codec, const QStringList& names)
{
    // The codec text is used without trimming, so surrounding spaces make it unknown here.
    switch (codec_key(codec, QStringLiteral(","))) {
    case CodecKey::sbc: return sbc_names_to_4_bit(names);
    case CodecKey::sbc_channel: return sbc_channel_names_to_4_bit(names);
    case CodecKey::aac: return aac_names_to_4_bit(names);
    case CodecKey::aptx: return aptx_names_to_4_bit(names);
    case CodecKey::aptx_ll: return aptx_ll_names_to_4_bit(names);
    case CodecKey::aptx_adaptive: return aptx_adaptive_names_to_4_bit(names);
    case CodecKey::aptx_hd: return aptx_hd_names_to_4_bit(names);
    case CodecKey::ldac: return ldac_names_to_4_bit(names);
    case CodecKey::lhdc: return lhdc_names_to_4_bit(names);
    }
    // Not reached in practice, since codec_key returns a listed key or throws and the switch
    // handles each of them.
    return {};
}

QStringList A2DPCodecConverter::bit_to_names(const QString& codec, const QString& bit)
{
    // The codec is trimmed and resolved first, so with both an unknown codec and a wrong flag
    // length the codec error is the one raised, the reverse of zolten_bit_to_names and
    // zirel_bit_to_names.
    switch (codec_key(py::strip(codec), QStringLiteral(", "))) {
    case CodecKey::sbc: return bit_to_sbc_names(bit);
    case CodecKey::sbc_channel: return bit_to_sbc_channel_names(bit);
    case CodecKey::aac: return bit_to_aac_names(bit);
    case CodecKey::aptx: return bit_to_aptx_names(bit);
    case CodecKey::aptx_ll: return bit_to_aptx_ll_names(bit);
    case CodecKey::aptx_adaptive: return bit_to_aptx_adaptive_names(bit);
    case CodecKey::aptx_hd: return bit_to_aptx_hd_names(bit);
    case CodecKey::ldac: return bit_to_ldac_names(bit);
    case CodecKey::lhdc: return bit_to_lhdc_names(bit);
    }
    return {};
}

}  // namespace tessara
