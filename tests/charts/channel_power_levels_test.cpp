/*
 * Checks the power spectrum code and the filter it thins long rows with, using rows built by the
 * helpers here. Where no thinning applies, the results are compared bin by bin with a slow
 * reference transform written from the definition. Longer rows are checked by their properties
 * instead: frequency axis, suppressed aliases, unchanged peak height and identical output for
 * several thread counts. The last tests probe the filter directly, for its gain over frequency and
 * for the alignment of its output with the input.
 */
#include "common/audio/channel_power_levels.h"
#include "common/audio/decimation_filter.h"
#include "cores/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace tessara;

namespace {

SampleMatrix one_row(const std::vector<double>& x)
{
    return SampleMatrix(1, x.size(), x);
}

std::vector<double> sine(double rate, std::size_t n, double frequency, double amplitude = 1.0)
{
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(k) / rate);
    }
    return x;
}

std::vector<double> noise(std::size_t n, unsigned seed)
{
    // A fixed seed repeats the same row on every run, but the standard leaves the algorithm of
    // normal_distribution open, so values may differ between standard libraries.
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) {
        v = normal(engine);
    }
    return x;
}

/// The spectrum by its definition, in long double: symmetric Hann window,
/// plain DFT of bins 1 ... n/2, 10 log10(|X|^2 + 1e-12).
ChannelSpectrum naive_spectrum(const std::vector<double>& x, double rate)
{
    const std::size_t n = x.size();
    const long double pi = std::numbers::pi_v<long double>;
    std::vector<long double> weighted(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Dividing by n - 1 puts zeros at both ends: n = 3 gives weights 0, 1, 0. A single sample
        // would divide 0 by 0, hence its own case.
        const long double w = n == 1 ? 1.0L : 0.5L - 0.5L * std::cos(2 * pi * k / static_cast<long double>(n - 1));
        weighted[k] = w * x[k];
    }
    // Exact twiddles from a table indexed by (bin * sample) mod n.
    std::vector<long double> cos_table(n), sin_table(n);
    for (std::size_t j = 0; j < n; ++j) {
        cos_table[j] = std::cos(2 * pi * j / static_cast<long double>(n));
        sin_table[j] = std::sin(2 * pi * j / static_cast<long double>(n));
    }
    ChannelSpectrum out;
    for (std::size_t bin = 1; bin <= n / 2; ++bin) {
        long double re = 0, im = 0;
        // Tracks bin * k mod n without a large product, keeping table angles within one turn. One
        // subtraction is enough because bin is below n: for n = 4 and bin 2 it runs 0, 2, 0, 2.
        std::size_t index = 0;
        for (std::size_t k = 0; k < n; ++k) {
            re += weighted[k] * cos_table[index];
            im -= weighted[k] * sin_table[index];
            index += bin;
            if (index >= n) {
                index -= n;
            }
        }
        out.frequencies.push_back(static_cast<double>(bin * static_cast<long double>(rate) / n));
        out.levels.push_back(static_cast<double>(10 * std::log10(re * re + im * im + 1e-12L)));
    }
    return out;
}

// Returns a position in the vector, not a bin number: position 0 is bin 1. The first of equal
// maxima wins, and an empty spectrum gives 0, which must not be used as an index.
std::size_t peak_index(const ChannelSpectrum& s)
{
    return static_cast<std::size_t>(std::max_element(s.levels.begin(), s.levels.end()) - s.levels.begin());
}

}  // namespace

TEST(PowerSpectraTest, MatchesTheDefinitionWithoutThinning)
{
    struct Case {
        std::vector<double> x;
        const char* what;
    };
    std::vector<Case> cases;
    for (std::size_t n : {1, 2, 3, 4, 63, 64, 1000}) {
        std::vector<double> x = noise(n, static_cast<unsigned>(n));
        for (std::size_t k = 0; k < n; ++k) {
            // The offset matters although bin 0 is not reported: the window spreads it into bin 1,
            // so removing the mean beforehand would show up as a mismatch.
            x[k] += 0.7 * std::cos(0.3 * static_cast<double>(k)) + 0.25;  // a tone and an offset
        }
        cases.push_back({x, "tone with offset and noise"});
    }
    // 8193 and 16383 lie above the thinning threshold yet divide by 1.
    for (std::size_t n : {8192, 8193, 16383}) {
        cases.push_back({noise(n, 7), "seeded noise"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.x.size() << " samples");
        const double rate = 48000.0;
        const SpectrumResult got = compute_power_spectra(one_row(c.x), rate);
        const ChannelSpectrum want = naive_spectrum(c.x, rate);
        // Sizes are asserted before the loop because a short result would otherwise be read past
        // its end.
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].frequencies.size(), c.x.size() / 2);
        ASSERT_EQ(got[0].levels.size(), c.x.size() / 2);
        for (std::size_t k = 0; k < want.levels.size(); ++k) {
            ASSERT_NEAR(got[0].levels[k], want.levels[k], 1e-9) << "bin " << k + 1;
            ASSERT_NEAR(got[0].frequencies[k], want.frequencies[k], 1e-9 * want.frequencies[k]) << "bin " << k + 1;
        }
    }
}

TEST(PowerSpectraTest, SmallestBuffers)
{
    // One sample: bin 0 only, which is left out.
    const SpectrumResult one = compute_power_spectra(SampleMatrix(2, 1, 0.5), 1000);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_TRUE(one[0].frequencies.empty());
    EXPECT_TRUE(one[1].levels.empty());
    // Two samples: the window is all zeros, one point at the floor.
    const SpectrumResult two = compute_power_spectra(one_row({1.0, -1.0}), 1000);
    ASSERT_EQ(two[0].levels.size(), 1u);
    EXPECT_DOUBLE_EQ(two[0].frequencies[0], 500.0);
    // With zero power only the 1e-12 term is left, and 10 log10(1e-12) is -120.
    EXPECT_DOUBLE_EQ(two[0].levels[0], -120.0);
}

TEST(PowerSpectraTest, LevelsOfASineOnABinAndOfSilence)
{
    // With the rate equal to the sample count, bins are 1 Hz apart, so 512 Hz falls exactly on bin
    // 512. The expected peak is 20 log10(8192 / 4), about 66.23 dB.
    const double rate = 8192.0;
    const SpectrumResult tone = compute_power_spectra(one_row(sine(rate, 8192, 512.0)), rate);
    const std::size_t peak = peak_index(tone[0]);
    EXPECT_DOUBLE_EQ(tone[0].frequencies[peak], 512.0);
    EXPECT_NEAR(tone[0].levels[peak], 66.2, 0.05);  // (N / 4)^2 with no normalisation

    const SpectrumResult zeros = compute_power_spectra(SampleMatrix(3, 8192), rate);
    ASSERT_EQ(zeros.size(), 3u);
    for (const ChannelSpectrum& s : zeros) {
        ASSERT_EQ(s.levels.size(), 4096u);
        EXPECT_TRUE(std::all_of(s.levels.begin(), s.levels.end(), [](double v) { return v == -120.0; }));
    }
}

TEST(PowerSpectraTest, FiveSecondsAt16kHzAreThinnedByNine)
{
    const SpectrumResult s = compute_power_spectra(SampleMatrix(2, 80000), 16000);
    ASSERT_EQ(s.size(), 2u);
    // Position 0 is kept, so 80000 / 9 rounds up to 8889, and half of that rounds down to 4444
    // bins.
    ASSERT_EQ(s[0].frequencies.size(), 4444u);  // 8889 kept samples
    const double kept_rate = 16000.0 / 9;
    EXPECT_DOUBLE_EQ(s[0].frequencies.front(), kept_rate / 8889);
    EXPECT_DOUBLE_EQ(s[0].frequencies.back(), 4444 * kept_rate / 8889);
    EXPECT_NEAR(s[0].frequencies.back(), 888.8, 0.05);
}

TEST(PowerSpectraTest, ThinningDoesNotFoldToneAboveTheNewHalfRate)
{
    // Kept plainly, every 9th sample of a 1 kHz tone shows a 66.9 dB line at
    // 777.8 Hz; the filtered thinning leaves nothing above 7 dB.
    const SpectrumResult s = compute_power_spectra(one_row(sine(16000, 80000, 1000.0)), 16000);
    const double highest = *std::max_element(s[0].levels.begin(), s[0].levels.end());
    // The limit matches 60 dB of attenuation: 66.9 - 60 is 6.9 dB.
    EXPECT_LT(highest, 7.0);
}

TEST(PowerSpectraTest, ThinningKeepsATonesPeakInThePassband)
{
    const std::vector<double> x = sine(16000, 80000, 500.0);
    std::vector<double> plain;
    // Plain picking is a fair reference here because 500 Hz lies below the new half rate of about
    // 888.9 Hz and does not fold. The 8889 picked samples are themselves too few to be thinned
    // again.
    for (std::size_t k = 0; k < x.size(); k += 9) {
        plain.push_back(x[k]);
    }
    ASSERT_EQ(plain.size(), 8889u);
    const ChannelSpectrum reference = compute_power_spectra(one_row(plain), 16000.0 / 9)[0];
    const ChannelSpectrum filtered = compute_power_spectra(one_row(x), 16000)[0];
    ASSERT_EQ(filtered.levels.size(), reference.levels.size());
    const std::size_t peak = peak_index(reference);
    EXPECT_EQ(peak_index(filtered), peak);
    // Bins are about 0.2 Hz apart, so the tolerance is one bin.
    EXPECT_NEAR(filtered.frequencies[peak], 500.0, 0.2);
    EXPECT_NEAR(filtered.levels[peak], reference.levels[peak], 0.1);
}

TEST(PowerSpectraTest, ChannelsSharedOutOverThreadsGiveTheSameSpectra)
{
    // Seven channels do not split evenly over 2 or 4 threads and are fewer than 16. A different
    // seed per channel makes swapped results visible.
    SampleMatrix m(7, 40000);
    for (std::size_t c = 0; c < 7; ++c) {
        const std::vector<double> x = noise(40000, static_cast<unsigned>(c + 1));
        std::copy(x.begin(), x.end(), m.row(c));
    }
    const SpectrumResult one = compute_power_spectra(m, 48000);
    for (const unsigned threads : {2u, 4u, 16u}) {
        const SpectrumResult shared = compute_power_spectra(m, 48000, {}, threads);
        ASSERT_EQ(shared.size(), one.size());
        for (std::size_t c = 0; c < one.size(); ++c) {
            // Exact equality is intended: the thread count must not change even the last digit.
            EXPECT_EQ(shared[c].frequencies, one[c].frequencies) << threads << " threads, channel " << c;
            EXPECT_EQ(shared[c].levels, one[c].levels) << threads << " threads, channel " << c;
        }
    }
}

TEST(PowerSpectraTest, BadInputAndStop)
{
    EXPECT_THROW(compute_power_spectra(SampleMatrix(2, 0), 1000), InvalidArgumentError);
    EXPECT_THROW(compute_power_spectra(SampleMatrix(1, 10), 0), InvalidArgumentError);
    EXPECT_THROW(compute_power_spectra(SampleMatrix(1, 10), -5), InvalidArgumentError);
    // No channels is valid and gives an empty result, whereas channels without samples throw.
    EXPECT_TRUE(compute_power_spectra(SampleMatrix(0, 10), 1000).empty());

    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so the outcome does not depend on timing; a stopped
    // run returns empty rather than throwing.
    EXPECT_TRUE(compute_power_spectra(SampleMatrix(4, 100), 1000, stop.get_token()).empty());
}

TEST(DecimationFilterTest, ResponseBounds)
{
    for (std::size_t q : {2, 9, 122}) {
        SCOPED_TRACE(testing::Message() << "factor " << q);
        const DecimationFilter filter(q);
        // Frequencies are in cycles per input sample, so factor 9 gives a half rate of about
        // 0.0556.
        const double half_rate = 0.5 / static_cast<double>(q);
        double worst_pass = 0;
        for (int i = 0; i <= 400; ++i) {
            // The passband ends at 80% of the new half rate; the stretch from there to the half
            // rate is left unchecked as the transition.
            const double f = 0.8 * half_rate * i / 400;
            worst_pass = std::max(worst_pass, std::abs(20 * std::log10(std::abs(filter.response(f)))));
        }
        EXPECT_LE(worst_pass, 0.1);
        double worst_stop = -1000;
        for (int i = 0; i <= 4000; ++i) {
            const double f = half_rate + (0.5 - half_rate) * i / 4000;
            // The tiny addend keeps the logarithm finite where the response is exactly zero.
            worst_stop = std::max(worst_stop, 20 * std::log10(std::abs(filter.response(f)) + 1e-300));
        }
        EXPECT_LE(worst_stop, -60.0);
    }
    EXPECT_THROW(DecimationFilter(1), std::invalid_argument);
}

TEST(DecimationFilterTest, KeepsPositionsWithoutDelay)
{
    // A tone well inside the passband comes out at the kept positions
    // unshifted; the first and last kept samples see zeros beyond the row.
    const std::vector<double> x = sine(16000, 80000, 150.0);
    const DecimationFilter filter(9);
    ASSERT_EQ(filter.kept(x.size()), 8889u);
    std::vector<double> y(filter.kept(x.size()));
    filter.apply(x.data(), x.size(), y.data());
    // Skips kept samples near either end, where the filter reaches past the row; the added 1
    // covers the remainder of the division.
    const std::size_t margin = filter.half_taps().size() / 9 + 1;
    for (std::size_t j = margin; j + margin < y.size(); ++j) {
        // A delay of one input sample would shift this tone by about 0.059 radians, giving errors
        // far above the tolerance.
        ASSERT_NEAR(y[j], x[9 * j], 2e-3) << "kept sample " << j;
    }
    EXPECT_EQ(filter.kept(9), 1u);
    // Ten samples keep positions 0 and 9, while nine keep only position 0.
    EXPECT_EQ(filter.kept(10), 2u);
}
