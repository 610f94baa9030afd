#pragma once
// Names of an A2DP codec's options (sample rates, or SBC channel modes) to and
// from the four-character flag string that the dongle's codec settings carry.
//
// Position 0 of the flags is the leftmost character (the most significant bit
// of the hex digit sent to the dongle).  Per codec:
//
//   SBC                  16kHz        32kHz    44.1kHz       48kHz
//   SBC channel modes    Joint Stereo Stereo   Dual Channel  Mono
//   AAC, aptX, aptX HD   -            -        44.1kHz       48kHz
//   aptX Adaptive        -            44.1kHz  48kHz         96kHz
//   LDAC, LHDC           -            -        48kHz         96kHz
//   aptX LL              -            -        16kHz         48kHz
//
// No names give "0000"; all of a codec's options give "1111", whatever number
// of options it has ("44.1kHz" and "48kHz" for AAC give "1111"); names that are
// not options of the codec are ignored.  Decoding counts only "1" as set and
// ignores the positions a codec does not use.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

namespace tessara {

class A2DPCodecConverter {
public:
    /// Codec (upper case, "_" for blanks) and its sample rates; a list of n
    /// rates takes the last n positions, in list order.
    using SampleOrder = QList<QPair<QString, QStringList>>;
    static const SampleOrder& ZOLTEN_SAMPLE_ORDER();
    static const SampleOrder& ZIREL_SAMPLE_ORDER();

    // Every decoding throws InvalidArgumentError for a flag string that is not
    // exactly four characters long.
    static QString sbc_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_sbc_names(const QString& bit);
    static QString sbc_channel_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_sbc_channel_names(const QString& bit);
    static QString aac_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_aac_names(const QString& bit);
    static QString aptx_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_aptx_names(const QString& bit);
    static QString aptx_ll_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_aptx_ll_names(const QString& bit);
    static QString aptx_adaptive_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_aptx_adaptive_names(const QString& bit);
    static QString aptx_hd_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_aptx_hd_names(const QString& bit);
    static QString ldac_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_ldac_names(const QString& bit);
    static QString lhdc_names_to_4_bit(const QStringList& names);
    static QStringList bit_to_lhdc_names(const QString& bit);

    /// By the dongle family's order table.  The codec is trimmed, upper-cased
    /// and its blanks made "_" ("aptX Adaptive" is APTX_ADAPTIVE); one the
    /// table lacks throws InvalidArgumentError.
    static QString zolten_names_to_4_bit(const QString& codec, const QStringList& names);
    static QStringList zolten_bit_to_names(const QString& codec, const QString& bit);
    static QString zirel_names_to_4_bit(const QString& codec, const QStringList& names);
    static QStringList zirel_bit_to_names(const QString& codec, const QString& bit);

    /// By the codec's display name ("aptX HD", "Channel Modes", ...) or its key
    /// (aptx_hd, sbc_channel, ...); any other codec throws
    /// InvalidArgumentError naming the keys.  `bit_to_names` trims the codec
    /// first, `names_to_4_bit` does not.
    static QString names_to_4_bit(const QString& codec, const QStringList& names);
    static QStringList bit_to_names(const QString& codec, const QString& bit);

private:
    /// The option at each position; an empty text for a position not used.
    using Layout = std::array<QString, 4>;
    static QString encode(const Layout& layout, const QStringList& names);
    static QStringList decode(const Layout& layout, const QString& bit);
    static Layout ordered_layout(const SampleOrder& table, const QString& codec);
};

}  // namespace tessara
