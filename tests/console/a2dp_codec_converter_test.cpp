/*
 * Checks the conversion between lists of sample rates or channel modes and four-character flag
 * strings, in both directions. The first two tests run tables of cases through per-codec
 * functions, the Zolten and Zirel variants and the generic functions that take a codec name. The
 * next two walk the converter's own order tables, so codecs added there are exercised or reported
 * as a mismatch. The last two pin down the exact error texts and how the length of a flag string
 * is counted.
 */
#include "common/parsing/a2dp_codec_converter.h"

#include "cores/errors.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using tessara::A2DPCodecConverter;
using C = A2DPCodecConverter;

namespace {

// One encoding case. The std::function lets plain static functions and lambdas that fix a codec
// name share one table.
struct Encode {
    const char* name;
    std::function<QString(const QStringList&)> convert;
    QStringList names;
    QString bits;
};

// The reverse case. The expected names are compared as an ordered list, so they must stand in the
// converter's order.
struct Decode {
    const char* name;
    std::function<QStringList(const QString&)> convert;
    QString bits;
    QStringList names;
};

// Returns the message of an InvalidArgumentError, or a marker text when nothing was thrown, so a
// missing error shows up as a text mismatch. Other exception types pass through and fail the test.
template <typename F>
QString error_text(F&& f)
{
    try {
        f();
    } catch (const tessara::InvalidArgumentError& e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}

const QString all_keys_comma = "sbc,sbc_channel,aac,aptx,aptx_ll,aptx_adaptive,aptx_hd,ldac,lhdc";
// Same keys as above, but with a blank after each comma: bit_to_names joins them this way,
// names_to_4_bit without the blank.
const QString all_keys_blank = "sbc, sbc_channel, aac, aptx, aptx_ll, aptx_adaptive, aptx_hd, ldac, lhdc";

}  // namespace

TEST(A2DPCodecConverter, NamesToFlags)
{
    // Flags read left to right in the codec's order and are aligned to the right. SBC uses all
    // four places for 16, 32, 44.1 and 48 kHz, so 16 and 44.1 give 1010, whatever the input order.
    // AAC has only two rates: 44.1 is 0010 and 48 is 0001, yet both together give 1111 instead of
    // 0011, because a full selection sets every flag. Names a codec does not offer are ignored, so
    // aptX HD still counts as full with 96kHz added.
    const std::vector<Encode> cases{
        {"AAC 44.1 alone", C::aac_names_to_4_bit, {"44.1kHz"}, "0010"},
        {"AAC both rates", C::aac_names_to_4_bit, {"44.1kHz", "48kHz"}, "1111"},
        {"AAC nothing", C::aac_names_to_4_bit, {}, "0000"},
        {"AAC a rate it does not offer", C::aac_names_to_4_bit, {"96kHz"}, "0000"},
        {"aptX", C::aptx_names_to_4_bit, {"48kHz"}, "0001"},
        {"aptX HD", C::aptx_hd_names_to_4_bit, {"44.1kHz", "48kHz", "96kHz"}, "1111"},
        {"SBC", C::sbc_names_to_4_bit, {"16kHz", "44.1kHz"}, "1010"},
        {"SBC three of four", C::sbc_names_to_4_bit, {"48kHz", "32kHz", "16kHz"}, "1101"},
        {"SBC all", C::sbc_names_to_4_bit, {"48kHz", "44.1kHz", "32kHz", "16kHz"}, "1111"},
        {"names are exact", C::sbc_names_to_4_bit, {"16khz", "48kHz "}, "0000"},
        {"channel Mono", C::sbc_channel_names_to_4_bit, {"Mono"}, "0001"},
        {"channel Joint Stereo and Stereo", C::sbc_channel_names_to_4_bit, {"Joint Stereo", "Stereo"}, "1100"},
        {"channel all", C::sbc_channel_names_to_4_bit, {"Mono", "Stereo", "Dual Channel", "Joint Stereo"}, "1111"},
        {"aptX Adaptive 48 and 96", C::aptx_adaptive_names_to_4_bit, {"48kHz", "96kHz"}, "0011"},
        {"aptX Adaptive all", C::aptx_adaptive_names_to_4_bit, {"44.1kHz", "48kHz", "96kHz"}, "1111"},
        {"LDAC", C::ldac_names_to_4_bit, {"96kHz"}, "0001"},
        {"LHDC", C::lhdc_names_to_4_bit, {"48kHz", "96kHz"}, "1111"},
        {"aptX LL 16", C::aptx_ll_names_to_4_bit, {"16kHz"}, "0010"},
        {"aptX LL 48", C::aptx_ll_names_to_4_bit, {"48kHz"}, "0001"},
        {"aptX LL both", C::aptx_ll_names_to_4_bit, {"16kHz", "48kHz"}, "1111"},
        {"Zolten aptX Adaptive by name",
         [](const QStringList& n) { return C::zolten_names_to_4_bit("aptX Adaptive", n); },
         {"44.1kHz"},
         "0100"},
        {"Zolten key, blanks around",
         [](const QStringList& n) { return C::zolten_names_to_4_bit("  ldac ", n); },
         {"48kHz"},
         "0010"},
        {"Zolten SBC", [](const QStringList& n) { return C::zolten_names_to_4_bit("SBC", n); }, {"32kHz"}, "0100"},
        {"Zirel aptX LL",
         [](const QStringList& n) { return C::zirel_names_to_4_bit("aptx ll", n); },
         {"16kHz", "48kHz"},
         "1111"},
        {"generic by display name",
         [](const QStringList& n) { return C::names_to_4_bit("aptX HD", n); },
         {"44.1kHz"},
         "0010"},
        {"generic by key",
         [](const QStringList& n) { return C::names_to_4_bit("aptx_adaptive", n); },
         {"96kHz"},
         "0001"},
        {"generic channel modes",
         [](const QStringList& n) { return C::names_to_4_bit("Channel Modes", n); },
         {"Dual Channel"},
         "0010"},
        {"generic SBC Channel",
         [](const QStringList& n) { return C::names_to_4_bit("SBC Channel", n); },
         {"Stereo"},
         "0100"},
        {"generic aptX LL", [](const QStringList& n) { return C::names_to_4_bit("aptX LL", n); }, {"48kHz"}, "0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.convert(c.names), c.bits) << c.name;
    }
}

TEST(A2DPCodecConverter, FlagsToNames)
{
    // Only the character 1 switches a place on; anything else counts as off, so 1x1x reads like
    // 1010. Places to the left of a short codec's rates carry no name: AAC 1100 gives an empty
    // list, and both 0011 and 1111 give its two rates.
    const std::vector<Decode> cases{
        {"channel 1001", C::bit_to_sbc_channel_names, "1001", {"Joint Stereo", "Mono"}},
        {"aptX Adaptive 0010", C::bit_to_aptx_adaptive_names, "0010", {"48kHz"}},
        {"aptX Adaptive 1111", C::bit_to_aptx_adaptive_names, "1111", {"44.1kHz", "48kHz", "96kHz"}},
        {"SBC only 1 counts", C::bit_to_sbc_names, "1x1x", {"16kHz", "44.1kHz"}},
        {"SBC 0000", C::bit_to_sbc_names, "0000", {}},
        {"AAC unused positions ignored", C::bit_to_aac_names, "1100", {}},
        {"AAC 1111", C::bit_to_aac_names, "1111", {"44.1kHz", "48kHz"}},
        {"aptX", C::bit_to_aptx_names, "0001", {"48kHz"}},
        {"aptX HD", C::bit_to_aptx_hd_names, "0010", {"44.1kHz"}},
        {"LDAC", C::bit_to_ldac_names, "0011", {"48kHz", "96kHz"}},
        {"LHDC", C::bit_to_lhdc_names, "0001", {"96kHz"}},
        {"aptX LL", C::bit_to_aptx_ll_names, "0011", {"16kHz", "48kHz"}},
        {"generic LDAC 1111", [](const QString& b) { return C::bit_to_names("LDAC", b); }, "1111", {"48kHz", "96kHz"}},
        {"generic trims the codec",
         [](const QString& b) { return C::bit_to_names(" aptX Adaptive ", b); },
         "0100",
         {"44.1kHz"}},
        {"generic channel modes",
         [](const QString& b) { return C::bit_to_names("Channel Modes", b); },
         "0110",
         {"Stereo", "Dual Channel"}},
        {"Zolten APTX_HD",
         [](const QString& b) { return C::zolten_bit_to_names("aptX HD", b); },
         "0011",
         {"44.1kHz", "48kHz"}},
        {"Zolten SBC", [](const QString& b) { return C::zolten_bit_to_names("sbc", b); }, "1001", {"16kHz", "48kHz"}},
        {"Zirel aptX LL", [](const QString& b) { return C::zirel_bit_to_names("APTX_LL", b); }, "0010", {"16kHz"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.convert(c.bits), c.names) << c.name;
    }
}

TEST(A2DPCodecConverter, EveryOptionRoundTripsThroughItsFlags)
{
    for (const auto& [codec, rates] : C::ZOLTEN_SAMPLE_ORDER()) {
        for (const QString& rate : rates) {
            const QString bits = C::zolten_names_to_4_bit(codec, {rate});
            // A codec with a single rate is fully selected by that one rate, so it gets four ones
            // instead of one.
            EXPECT_EQ(bits.count(QLatin1Char('1')), rates.size() == 1 ? 4 : 1) << codec.toStdString();
            EXPECT_EQ(C::zolten_bit_to_names(codec, bits), QStringList{rate}) << codec.toStdString();
        }
        EXPECT_EQ(C::zolten_names_to_4_bit(codec, rates), "1111");
        // Must return the rates in table order, not merely the same set.
        EXPECT_EQ(C::zolten_bit_to_names(codec, "1111"), rates);
    }
    // Only the full selection is tried for Zirel here; its single rates are compared with the
    // per-codec encoders in the next test.
    for (const auto& [codec, rates] : C::ZIREL_SAMPLE_ORDER()) {
        EXPECT_EQ(C::zirel_names_to_4_bit(codec, rates), "1111");
        EXPECT_EQ(C::zirel_bit_to_names(codec, "1111"), rates);
    }
}

TEST(A2DPCodecConverter, OrderTablesGiveThePerCodecPositions)
{
    // Includes rates that some codecs lack, so both encoders must also agree on how they treat an
    // unsupported rate.
    const QStringList every_rate{"16kHz", "32kHz", "44.1kHz", "48kHz", "96kHz"};
    // The row order matters: the codec names are collected from here and compared with the keys of
    // the converter's table.
    const std::vector<std::pair<QString, std::function<QString(const QStringList&)>>> zolten{
        {"SBC", C::sbc_names_to_4_bit},         {"AAC", C::aac_names_to_4_bit},
        {"APTX", C::aptx_names_to_4_bit},       {"APTX_ADAPTIVE", C::aptx_adaptive_names_to_4_bit},
        {"APTX_HD", C::aptx_hd_names_to_4_bit}, {"LDAC", C::ldac_names_to_4_bit},
        {"LHDC", C::lhdc_names_to_4_bit},
    };
    const std::vector<std::pair<QString, std::function<QString(const QStringList&)>>> zirel{
        {"SBC", C::sbc_names_to_4_bit},
        {"APTX", C::aptx_names_to_4_bit},
        {"APTX_LL", C::aptx_ll_names_to_4_bit},
        {"APTX_HD", C::aptx_hd_names_to_4_bit},
    };
    auto keys = [](const C::SampleOrder& table) {
        QStringList out;
        for (const auto& row : table) out << row.first;
        return out;
    };
    QStringList zolten_keys;
    for (const auto& [codec, encode] : zolten) {
        zolten_keys << codec;
        for (const QString& rate : every_rate) {
            EXPECT_EQ(C::zolten_names_to_4_bit(codec, {rate}), encode({rate}))
                << codec.toStdString() << " " << rate.toStdString();
        }
    }
    // Catches a codec added, removed or moved in the table, which the loop above would miss
    // because it visits only the expected codecs.
    EXPECT_EQ(keys(C::ZOLTEN_SAMPLE_ORDER()), zolten_keys);
    QStringList zirel_keys;
    for (const auto& [codec, encode] : zirel) {
        zirel_keys << codec;
        for (const QString& rate : every_rate) {
            EXPECT_EQ(C::zirel_names_to_4_bit(codec, {rate}), encode({rate}))
                << codec.toStdString() << " " << rate.toStdString();
        }
    }
    EXPECT_EQ(keys(C::ZIREL_SAMPLE_ORDER()), zirel_keys);
}

TEST(A2DPCodecConverter, ErrorTexts)
{
    // NOPE with the flags 10 reports the length, so the flags are checked before the codec. An
    // unsupported codec is an error even with an empty name list. Trimming differs too:
    // names_to_4_bit rejects SBC with a leading blank and quotes it unchanged, bit_to_names quotes
    // Opus trimmed, and Zirel quotes the text with its blanks.
    const std::vector<std::pair<std::function<void()>, QString>> cases{
        {[] { C::bit_to_sbc_names("101"); }, "输入必须是4位二进制字符串, 当前为:101"},
        {[] { C::bit_to_aac_names("10101"); }, "输入必须是4位二进制字符串, 当前为:10101"},
        {[] { C::bit_to_names("LDAC", ""); }, "输入必须是4位二进制字符串, 当前为:"},
        {[] { C::zolten_bit_to_names("NOPE", "10"); }, "输入必须是4位二进制字符串, 当前为:10"},
        {[] { C::zirel_names_to_4_bit("AAC", {}); }, "不支持的codec类型: AAC"},
        {[] { C::zirel_bit_to_names(" aac ", "0011"); }, "不支持的codec类型:  aac "},
        {[] { C::zolten_names_to_4_bit("aptX LL", {"16kHz"}); }, "不支持的codec类型: aptX LL"},
        {[] { C::names_to_4_bit("APTX", {"48kHz"}); }, "不支持的codec类型: APTX.支持的类型: " + all_keys_comma},
        {[] { C::names_to_4_bit(" SBC", {}); }, "不支持的codec类型:  SBC.支持的类型: " + all_keys_comma},
        {[] { C::bit_to_names(" Opus ", "0000"); }, "不支持的codec类型: Opus.支持的类型: " + all_keys_blank},
    };
    for (const auto& [call, text] : cases) {
        EXPECT_EQ(error_text(call), text);
    }
}

// QString stores UTF-16, where a character outside the basic plane takes two units. The first
// string therefore has a size of five but must pass as four characters. Its second character is
// not a plain 1, so 32kHz is absent, and the places after it must not shift.
TEST(A2DPCodecConverter, FlagStringsAreCountedInCharacters)
{
    // Four characters, one of them outside the basic plane: the right length.
    EXPECT_EQ(C::bit_to_sbc_names(QStringLiteral("1\U0001D7D91"
                                                 "1")),
              (QStringList{"16kHz", "44.1kHz", "48kHz"}));
    // Three characters in six units: too short when counted in characters, so it must throw.
    EXPECT_THROW(C::bit_to_sbc_names(QStringLiteral("\U0001D7D9\U0001D7D9\U0001D7D9")), tessara::InvalidArgumentError);
}
