// The A2DP codec bit converter and the flag-digit conversion on any codec
// name, flag string and option names (the texts a dongle's codec replies
// and the settings window hand it).
//
// Input lines: the codec, the flag string, then one option name per line.

#include "fuzz_support.h"

#include "common/parsing/a2dp_codec_converter.h"
#include "cores/errors.h"
#include "utils/hex2bin_utils.h"

#include <QStringList>

using namespace tessara;

namespace {

// Runs one input through the converters in both directions: names to flags and back, then the raw
// flag string to names. Whatever comes out is held to a closed set, four characters of 0 or 1 for
// flags and the names listed here for options. The input's own codec and flag string may be
// refused with an InvalidArgumentError, while flags that an encoder has just produced must decode
// without one.
const QStringList& all_options()
{
    static const QStringList options{"16kHz", "32kHz",        "44.1kHz", "48kHz",       "96kHz",
                                     "Mono",  "Dual Channel", "Stereo",  "Joint Stereo"};
    return options;
}

// The round trip also guards leading zeros: "0010" becomes the single digit 2 and must return as
// four characters, not as "10".
void check_flags(const QString& flags)
{
    FUZZ_CHECK(flags.size() == 4);
    for (const QChar c : flags) {
        FUZZ_CHECK(c == QLatin1Char('0') || c == QLatin1Char('1'));
    }
    // Every flag string is one hex digit and back.
    FUZZ_CHECK(Hex2BinUtils::hex_to_binary_4bit(Hex2BinUtils::binary_4bit_to_hex(flags)) == flags);
}

void check_names(const QStringList& names)
{
    // Four flags can switch on four names at most; fewer, or none at all, is a valid answer.
    FUZZ_CHECK(names.size() <= 4);
    for (const QString& n : names) {
        FUZZ_CHECK(all_options().contains(n));
    }
}

// Swallows this one error type; another exception escapes and ends the run. FUZZ_CHECK aborts
// instead of throwing, so a failed check inside f is not swallowed.
template <typename F>
void allow_invalid_argument(F&& f)
{
    try {
        f();
    } catch (const InvalidArgumentError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList lines = tessara::fuzz::text_of(data, size).split(QLatin1Char('\n'));
    // value() and mid() accept a missing line: input without a newline runs with an empty flag
    // string and no names.
    const QString codec = lines.value(0);
    const QString bit = lines.value(1);
    const QStringList names = lines.mid(2);

    using C = A2DPCodecConverter;
    using Encode = QString (*)(const QStringList&);
    using Decode = QStringList (*)(const QString&);
    // Each row must pair the two directions of the same codec; the compiler checks only the
    // signatures, not that they belong together.
    static const std::pair<Encode, Decode> fixed[] = {
        {C::sbc_names_to_4_bit, C::bit_to_sbc_names},
        {C::sbc_channel_names_to_4_bit, C::bit_to_sbc_channel_names},
        {C::aac_names_to_4_bit, C::bit_to_aac_names},
        {C::aptx_names_to_4_bit, C::bit_to_aptx_names},
        {C::aptx_ll_names_to_4_bit, C::bit_to_aptx_ll_names},
        {C::aptx_adaptive_names_to_4_bit, C::bit_to_aptx_adaptive_names},
        {C::aptx_hd_names_to_4_bit, C::bit_to_aptx_hd_names},
        {C::ldac_names_to_4_bit, C::bit_to_ldac_names},
        {C::lhdc_names_to_4_bit, C::bit_to_lhdc_names},
    };
    for (const auto& pair : fixed) {
        const Decode decode = pair.second;
        const QString flags = pair.first(names);
        check_flags(flags);
        check_names(decode(flags));
        allow_invalid_argument([&] { check_names(decode(bit)); });
    }
    // Here the codec name is input too, so encoding may be refused as well as decoding.
    allow_invalid_argument([&] { check_flags(C::zolten_names_to_4_bit(codec, names)); });
    allow_invalid_argument([&] { check_names(C::zolten_bit_to_names(codec, bit)); });
    allow_invalid_argument([&] { check_flags(C::zirel_names_to_4_bit(codec, names)); });
    allow_invalid_argument([&] { check_names(C::zirel_bit_to_names(codec, bit)); });
    allow_invalid_argument([&] { check_flags(C::names_to_4_bit(codec, names)); });
    allow_invalid_argument([&] { check_names(C::bit_to_names(codec, bit)); });

    allow_invalid_argument([&] { check_flags(Hex2BinUtils::hex_to_binary_4bit(bit)); });
    allow_invalid_argument([&] { (void)Hex2BinUtils::binary_4bit_to_hex(bit); });
    return 0;
}
