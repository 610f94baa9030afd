// The block conversions against a plain reference written here, word by
// word and value by value, bit for bit: every width of frame from one
// channel to 192, block lengths around the kernels' steps, 16- and 32-bit
// words, saturation, not-a-number and infinities, full scale, signs,
// offsets, 24-bit samples under a range byte and words out of order.  Both
// the four-channel kernels (where the processor has them) and the scalar
// form are compared.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sample_conversion.h"

namespace calderix::test {
namespace {

using convert::InputBlock;
using convert::InputChannel;
using convert::OutputBlock;

// The Part's output word: trunc(v x c), saturated to the word (as the
// library has always done), not a number as 0; most significant byte first.
std::vector<uint8_t> ReferenceOutput(int width, bool sixteen, long long frames,
                                     const std::vector<std::vector<double>>& rows, const std::vector<double>& factors,
                                     int callerChannels)
{
    std::vector<uint8_t> out;
    for (long long i = 0; i < frames; ++i) {
        for (int k = 0; k < width; ++k) {
            long long w = 0;
            if (k < callerChannels) {
                // Rows past callerChannels hold samples too, but they are not looked at: their
                // words must come out as 0.
                const double p = rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] *
                                 factors[static_cast<std::size_t>(k)];
                // Besides a not-a-number sample, an infinity times a factor of zero lands here,
                // and its word stays 0.
                if (!std::isnan(p)) {
                    const double low = sixteen ? -32768.0 : -2147483648.0;
                    const double high = sixteen ? 32767.0 : 2147483647.0;
                    // The limits are applied while the value is still a double, since converting
                    // one that does not fit the integer is undefined. For 16 bits, -32768.9
                    // truncates to -32768 and fits, while 32768.0 is held at 32767.
                    w = static_cast<long long>(std::trunc(p) < low ? low : std::trunc(p) > high ? high : std::trunc(p));
                }
            }
            // Goes through the signed type so that a negative word gets its two's complement
            // bytes: -2 is FF FF FF FE, or FF FE in 16 bits.
            const auto u = static_cast<uint32_t>(static_cast<int32_t>(w));
            if (sixteen) {
                out.push_back(static_cast<uint8_t>(u >> 8));
                out.push_back(static_cast<uint8_t>(u));
            } else {
                for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
            }
        }
    }
    return out;
}

// Samples that exercise the word: ordinary values, the edges of the range
// and beyond, not a number and both infinities, signed zeros.
std::vector<double> Samples(std::mt19937_64& random, long long n, double scale)
{
    static const double kSpecial[] = {0.0,
                                      -0.0,
                                      0.5,
                                      -0.5,
                                      1.0,
                                      -1.0,
                                      1e300,
                                      -1e300,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min(),
                                      2147483647.0,
                                      2147483647.5,
                                      2147483648.0,
                                      -2147483648.0,
                                      -2147483648.9,
                                      -2147483649.0,
                                      32767.9,
                                      -32768.9,
                                      32768.0,
                                      -32769.0};
    std::uniform_real_distribution<double> volts(-1.2, 1.2);
    std::uniform_int_distribution<int> pick(0, 5);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (auto& x : v) {
        // About one sample in six is a special one.
        if (pick(random) == 0) {
            // Dividing by the scale lets a factor of the same size bring the product back close to
            // the listed value: 2147483648.0 / 8388607 times 8388607 is again about 2^31, at the
            // edge of a 32-bit word. The scale must not be zero.
            x = kSpecial[random() % std::size(kSpecial)] / scale;
        } else {
            x = volts(random);
        }
    }
    return v;
}

class SampleConversionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The choice is made first and queried after: if the vector kernels were asked for and are
        // still not in use, the processor lacks them and the run is skipped, not passed on scalar
        // results.
        convert::UseVectorKernels(GetParam());
        if (GetParam() && !convert::VectorKernels()) GTEST_SKIP() << "no AVX2 on this processor";
    }
    // The setting outlives the test, so it is put back for whatever runs next. This happens after
    // a skip as well, since TearDown still runs then.
    void TearDown() override { convert::UseVectorKernels(true); }
};

TEST_P(SampleConversionTest, OutputWordsMatchTheReference)
{
    // A fixed seed, taken afresh by each parameter, so the vector and the scalar run convert the
    // same samples and a failure can be repeated.
    std::mt19937_64 random(45);
    for (const bool sixteen : {false, true}) {
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 24, 96, 192}) {
            // Zero frames must write nothing. The others leave different remainders after steps of
            // four: 67 is 16 steps and 3 frames, 130 is 32 steps and 2.
            for (const long long frames : {0LL, 1LL, 3LL, 4LL, 5LL, 31LL, 32LL, 33LL, 67LL, 130LL}) {
                // Fewer caller channels than the frame (zeros) and all of them.
                for (const int caller : {width, width / 2}) {
                    std::vector<std::vector<double>> rows;
                    std::vector<double> factors;
                    for (int k = 0; k < width; ++k) {
                        // Coefficients of the real models' size, a full scale,
                        // a halved one, zero and a negative one.
                        const double f = k % 5 == 0   ? 493259756.303272
                                         : k % 5 == 1 ? 8388607.0
                                         : k % 5 == 2 ? 0.5 * 1421568896.357501
                                         : k % 5 == 3 ? 0.0
                                                      : -2508968.141593;
                        // The smaller factors bring ordinary samples past the 16-bit limits as
                        // well: 0.9 times 49325.98 is about 44393 and is held at 32767.
                        factors.push_back(sixteen ? f / 10000 : f);
                        // A zero factor takes a scale of 1, as Samples divides by it.
                        rows.push_back(Samples(random, frames, f == 0 ? 1 : std::fabs(f)));
                    }
                    // A null source stands for a channel the caller did not supply. The reference
                    // is told the same through the caller count.
                    std::vector<const double*> sources(static_cast<std::size_t>(width), nullptr);
                    for (int k = 0; k < caller; ++k) sources[static_cast<std::size_t>(k)] = rows[k].data();
                    const OutputBlock block{.width = width,
                                            .sixteenBits = sixteen,
                                            .frames = frames,
                                            .sources = sources.data(),
                                            .factors = factors.data()};
                    // Sixteen bytes more than the block needs, all set to 0xAA, so that a write
                    // past the end shows up below.
                    std::vector<uint8_t> got(static_cast<std::size_t>(frames * width * (sixteen ? 2 : 4)) + 16, 0xAA);
                    convert::ConvertOutput(block, got.data());
                    const std::vector<uint8_t> want = ReferenceOutput(width, sixteen, frames, rows, factors, caller);
                    // Compares the length of the reference only, because got also carries the
                    // guard bytes.
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()))
                        << "width " << width << " frames " << frames << " caller " << caller << " 16-bit " << sixteen;
                    // Nothing beyond the block is written.
                    for (std::size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0xAA) << i;
                }
            }
        }
    }
}

// Input words as a device sends them, most significant byte first.
std::vector<uint8_t> Words(std::mt19937_64& random, long long count, bool sixteen)
{
    static const uint32_t kSpecial[] = {0,          1,          0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00800000,
                                        0x007FFFFF, 0xFF800000, 0x05FFFFFF, 0x8000,     0x7FFF,     0xFFFF};
    std::vector<uint8_t> bytes;
    for (long long i = 0; i < count; ++i) {
        // About one word in four is from the table. A 16-bit word takes the low half of the entry,
        // so 0x7FFF and 0x8000 give the two ends of that range, and 0x80000000 gives 0.
        const uint32_t w =
            random() % 4 == 0 ? kSpecial[random() % std::size(kSpecial)] : static_cast<uint32_t>(random());
        if (sixteen) {
            bytes.push_back(static_cast<uint8_t>(w >> 8));
            bytes.push_back(static_cast<uint8_t>(w));
        } else {
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
        }
    }
    return bytes;
}

// The Part's value of a word: w / c / 1000 + o (with the sign of a
// reversed channel), or w / full scale; 24-bit samples sign-extended.
double ReferenceValue(const std::vector<uint8_t>& bytes, bool sixteen, bool low24, bool fullScale, int width,
                      long long t, int word, double sign, double c, double o)
{
    int64_t w;
    if (sixteen) {
        const std::size_t at = static_cast<std::size_t>(2 * (t * width + word));
        // The bytes are joined as an int, and the cast to 16 bits brings in the sign: FF FE is
        // 65534 and becomes -2.
        w = static_cast<int16_t>(bytes[at] << 8 | bytes[at + 1]);
    } else {
        const std::size_t at = static_cast<std::size_t>(4 * (t * width + word));
        // The first byte is widened to unsigned before the shift by 24; as an int, a byte of 0x80
        // or more would move into the sign bit.
        const uint32_t u =
            static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        w = static_cast<int32_t>(u);
        if (low24) {
            // The top byte is dropped whatever it holds, and the sign is taken from bit 23:
            // 0x05FFFFFF leaves 0xFFFFFF, which is 16777215, and less 16777216 that is -1.
            w = u & 0xFFFFFF;
            if (w >= 0x800000) w -= 0x1000000;
        }
    }
    const double x = static_cast<double>(w);
    // This form takes neither the sign nor the offset, even though the test sets both on its
    // channels.
    if (fullScale) return x / c;
    // The order of the steps is part of the result. Each one rounds, so dividing once by c x 1000
    // could differ in the last bit, and the comparison is bit for bit.
    return sign * x / c / 1000 + o;
}

bool SameBits(double a, double b)
{
    // Tells 0.0 from -0.0, which == would treat as equal.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST_P(SampleConversionTest, InputValuesMatchTheReference)
{
    std::mt19937_64 random(2108);
    struct Kind {
        bool sixteen, low24, fullScale, reordered;
    };
    // The fields are sixteen, low24, fullScale and reordered; the last row is 16-bit with its
    // words out of order.
    const Kind kinds[] = {{false, false, false, false},
                          {false, true, false, false},
                          {false, false, true, false},
                          {true, false, false, false},
                          {true, false, false, true}};
    constexpr int kOrder[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    for (const Kind& kind : kinds) {
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 24, 96, 144}) {
            // The order table has eight entries. A wider frame would read past it, and a narrower
            // one would be given words that lie outside the frame.
            if (kind.reordered && width != 8) continue;
            for (const long long frames : {1LL, 3LL, 4LL, 5LL, 31LL, 32LL, 33LL, 67LL, 130LL}) {
                // Starting at frame 1 leaves the first frame alone; with a single frame there is
                // then nothing to convert.
                for (const long long first : {0LL, 1LL}) {
                    const std::vector<uint8_t> bytes = Words(random, frames * width, kind.sixteen);
                    // No row is left unset: -7.0 marks a value that the conversion did not touch.
                    std::vector<std::vector<double>> rows(static_cast<std::size_t>(width),
                                                          std::vector<double>(static_cast<std::size_t>(frames), -7.0));
                    std::vector<InputChannel> channels(static_cast<std::size_t>(width));
                    for (int k = 0; k < width; ++k) {
                        InputChannel& c = channels[static_cast<std::size_t>(k)];
                        c.word = kind.reordered ? kOrder[k] : k;
                        // Reversed channels are the odd multiples of three: 3, 9, 15 and so on.
                        c.sign = k % 2 == 1 && k % 3 == 0 ? -1.0 : 1.0;
                        // Channel 6 and each seventh after it divide by zero, giving an infinity,
                        // or not a number for a word of 0. The last form is negative at first and
                        // turns positive at channel 133, where it is 12.98.
                        c.divisor = k % 7 == 6       ? 0.0
                                    : k % 7 == 5     ? -2855.74
                                    : kind.fullScale ? 8388607.0
                                                     : -2248.02 + 17 * k;
                        // The two zeros differ for a word of 0. Over a negative divisor it gives
                        // -0.0: adding 0.0 on channel 0 makes that 0.0, while adding -0.0 on
                        // channel 1 keeps it. An offset of 0.0 therefore cannot simply be left
                        // out.
                        c.offset = k % 4 == 0 ? 0.0 : k % 4 == 1 ? -0.0 : 0.125 * k;
                        // One channel in eleven is left out.
                        c.destination = k % 11 == 10 ? nullptr : rows[static_cast<std::size_t>(k)].data();
                    }
                    const InputBlock block{.bytes = bytes.data(),
                                           .width = width,
                                           .sixteenBits = kind.sixteen,
                                           .low24 = kind.low24,
                                           .fullScale = kind.fullScale,
                                           .first = first,
                                           .frames = frames,
                                           .channels = channels.data()};
                    convert::ConvertInput(block);
                    for (int k = 0; k < width; ++k) {
                        const InputChannel& c = channels[static_cast<std::size_t>(k)];
                        for (long long t = 0; t < frames; ++t) {
                            const double got = rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
                            // A converted value stands in its row at its own frame number, not
                            // counted from first, so the skipped frame keeps its marker.
                            if (c.destination == nullptr || t < first) {
                                ASSERT_EQ(got, -7.0) << "untouched: width " << width << " channel " << k;
                                continue;
                            }
                            const double want = ReferenceValue(bytes, kind.sixteen, kind.low24, kind.fullScale, width,
                                                               t, c.word, c.sign, c.divisor, c.offset);
                            // Any not-a-number matches any other, since its sign and payload bits
                            // are not part of the result.
                            ASSERT_TRUE(SameBits(got, want) || (std::isnan(got) && std::isnan(want)))
                                << "width " << width << " frames " << frames << " channel " << k << " frame " << t
                                << ": " << got << " against " << want;
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SampleConversionTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names end the test names, as in
                             // OutputWordsMatchTheReference/Scalar, and must be unique and free of
                             // blanks.
                             return std::string(info.param ? "FourChannels" : "Scalar");
                         });

}  // namespace
}  // namespace calderix::test
