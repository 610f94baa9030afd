/*
 * Checks the block sequences that AudioGenerator hands out for sine waves, white noise and pink
 * noise. A generate call only builds the sequence; next() then checks the arguments and yields an
 * optional SampleMatrix, block after block. The sine is compared with its closed formula and white
 * noise with the statistics of a normal distribution. Pink noise is checked twice: through an
 * injected draw function that exposes when each source is redrawn, and through its averaged
 * spectrum.
 */
#include "common/audio/audio_generator.h"
#include "cores/errors.h"
#include "error_text.h"
#include "log_capture.h"
#include "wav_builder.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace tessara;
using namespace tessara::test;

namespace {

// Takes the sequence by reference, so a caller can go on to call next() on the same object and see
// its state after the error.
std::string first_block_error(BlockSequence& blocks)
{
    return error_text<InvalidArgumentError>([&] { blocks.next(); });
}

}  // namespace

// ---------------------------------------------------------------- sine

TEST(SineWave, PhaseRunsOnAcrossBlocks)
{
    AudioGenerator gen;
    // One period is 48 samples, so a block of 4800 holds exactly 100 cycles and the second block
    // starts at 0.1 s.
    auto sine = gen.generate_sine_wave(1000, 48000, 0.5, 2, 4800);
    const SampleMatrix a = *sine.next();
    const SampleMatrix b = *sine.next();
    ASSERT_EQ(a.channels(), 2u);
    ASSERT_EQ(a.samples(), 4800u);
    EXPECT_EQ(a.at(0, 0), 0.0);
    // In doubles the sine of 200 pi is a tiny residue, not 0, so the expected value is computed
    // rather than written as zero.
    EXPECT_DOUBLE_EQ(b.at(0, 0), 0.5 * std::sin(2 * std::numbers::pi * 1000 * 0.1));
    // A step of 7 shares no factor with the 48-sample period, so the checks reach every phase of
    // the wave, not just a few repeated ones.
    for (std::size_t k = 0; k < 4800; k += 7) {
        EXPECT_NEAR(a.at(0, k), 0.5 * std::sin(2 * std::numbers::pi * 1000 * k / 48000.0), 1e-12);
        EXPECT_NEAR(b.at(0, k), 0.5 * std::sin(2 * std::numbers::pi * 1000 * (k + 4800) / 48000.0), 1e-12);
    }
    EXPECT_EQ(std::vector<double>(a.row(0), a.row(0) + 4800), std::vector<double>(a.row(1), a.row(1) + 4800));

    // A frequency that is not a whole number of cycles per block: no step at the joint.
    auto odd = gen.generate_sine_wave(997.3, 44100, 1.0, 1, 1000);
    const SampleMatrix c = *odd.next();
    const SampleMatrix d = *odd.next();
    // 1000 samples hold about 22.61 cycles, so the second block must begin near -0.66. A phase
    // restarted at each block would give 0 here.
    EXPECT_NEAR(d.at(0, 0), std::sin(2 * std::numbers::pi * 997.3 * 1000 / 44100.0), 1e-12);
    EXPECT_NEAR(c.at(0, 999), std::sin(2 * std::numbers::pi * 997.3 * 999 / 44100.0), 1e-12);
}

TEST(SineWave, ArgumentsCheckedAtTheFirstBlockInTableOrder)
{
    AudioGenerator gen;
    struct Case {
        std::function<SineWaveBlocks()> make;
        const char* text;
    };
    // Several cases pass more than one bad argument, and the expected text shows which check comes
    // first: frequency, rate, half the rate, peak voltage, channels, block size. The messages also
    // keep the number as it was passed, so the integer -2 appears as "-2" and the double 0.0 as
    // "0.0".
    const Case cases[] = {
        {[&] { return gen.generate_sine_wave(0, 0, 0.0, 0, 0); }, "频率必须大于0,当前值: 0"},
        {[&] { return gen.generate_sine_wave(-1.5); }, "频率必须大于0,当前值: -1.5"},
        {[&] { return gen.generate_sine_wave(1000, 0, 0.0); }, "采样率必须大于0,当前值: 0"},
        {[&] { return gen.generate_sine_wave(24001, 48000, -1.0); },
         "频率不能超过奈奎斯特频率 (24000.0 Hz),当前值: 24001"},
        {[&] { return gen.generate_sine_wave(22050.75, 44101); },
         "频率不能超过奈奎斯特频率 (22050.5 Hz),当前值: 22050.75"},
        {[&] { return gen.generate_sine_wave(1000, 48000, 0.0, 0); }, "峰值电压必须大于0,当前值: 0.0"},
        {[&] { return gen.generate_sine_wave(1000, 48000, -2, 1); }, "峰值电压必须大于0,当前值: -2"},
        {[&] { return gen.generate_sine_wave(1000, 48000, 1.0, 0, 0); }, "声道数必须大于0,当前值: 0"},
        {[&] { return gen.generate_sine_wave(1000, 48000, 1.0, 1, -5); }, "批次大小必须大于0,当前值: -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SineWaveBlocks blocks = c.make();  // nothing is checked yet
        EXPECT_EQ(first_block_error(blocks), c.text);
        EXPECT_FALSE(blocks.next().has_value());  // an error ends the sequence
    }
    auto nyquist = gen.generate_sine_wave(24000, 48000);
    EXPECT_TRUE(nyquist.next().has_value());  // exactly half the rate passes
}

// ---------------------------------------------------------------- noise

TEST(WhiteNoise, EveryRowDrawnOnItsOwnWithAPeakOfOne)
{
    AudioGenerator gen(7);
    auto noise = gen.generate_white_noise(48000, 0.3, 3, 20000);
    const SampleMatrix block = *noise.next();
    ASSERT_EQ(block.channels(), 3u);
    ASSERT_EQ(block.samples(), 20000u);
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const double* r = block.row(c);
        double peak = 0, sum = 0, sum2 = 0;
        for (std::size_t k = 0; k < block.samples(); ++k) {
            peak = std::max(peak, std::abs(r[k]));
            sum += r[k];
            sum2 += r[k] * r[k];
        }
        // Exact equality is fair here, since the largest sample divided by itself is exactly 1.
        EXPECT_EQ(peak, 1.0);
        const double n = static_cast<double>(block.samples());
        // With the peak scaled to 1, 1 / sd tells how many standard deviations out the peak lies:
        // an sd of 0.25 means 4. The mean may then stray by four standard errors, about 0.007 for
        // that sd and 20000 samples.
        const double sd = std::sqrt(sum2 / n - (sum / n) * (sum / n));
        EXPECT_NEAR(sum / n, 0.0, 4 * sd / std::sqrt(n));
        // Normal draws: the peak of 20000 lies 3.5 to 4.6 standard deviations out.
        EXPECT_GT(1.0 / sd, 3.5);
        EXPECT_LT(1.0 / sd, 4.6);
        std::size_t within = 0;
        for (std::size_t k = 0; k < block.samples(); ++k) {
            within += std::abs(r[k]) <= sd ? 1 : 0;
        }
        // A normal distribution has 68.27 % of its values within one standard deviation, while a
        // uniform one would have about 57.7 %. The tolerance is some 4.5 standard errors of this
        // count.
        EXPECT_NEAR(within / n, 0.6827, 0.015);
    }
    EXPECT_NE(block.slice_channels(0, 1).slice_samples(0, 100), block.slice_channels(1, 1).slice_samples(0, 100));
    EXPECT_NE(block.slice_channels(1, 1).slice_samples(0, 100), block.slice_channels(2, 1).slice_samples(0, 100));
    EXPECT_NE(*noise.next(), block);

    // The amplitude does not change the output; the seed makes it repeatable.
    AudioGenerator same(7);
    auto loud = same.generate_white_noise(48000, 50.0, 3, 20000);
    const SampleMatrix again = *loud.next();
    for (std::size_t i = 0; i < block.size(); i += 97) {
        EXPECT_NEAR(again.data()[i], block.data()[i], 1e-15);
    }
    // A fixed default seed would make these two first blocks equal.
    AudioGenerator unseeded_a, unseeded_b;
    EXPECT_NE(*unseeded_a.generate_white_noise().next(), *unseeded_b.generate_white_noise().next());
}

TEST(Noise, ArgumentChecks)
{
    AudioGenerator gen;
    struct Case {
        std::function<std::string()> run;
        const char* text;
    };
    // The arguments are captured by value because the call runs later, from the table. Each keeps
    // its own type, which the messages depend on: -1 is reported as "-1" but 0.0 as "0.0". The
    // generator is captured by reference and must outlive the cases.
    const auto white = [&](auto... a) {
        return [=, &gen] {
            auto b = gen.generate_white_noise(a...);
            return first_block_error(b);
        };
    };
    const auto pink = [&](auto... a) {
        return [=, &gen] {
            auto b = gen.generate_pink_noise(a...);
            return first_block_error(b);
        };
    };
    const Case cases[] = {
        {white(0, 0.0, 0, 0), "采样率必须大于0,当前值: 0"},
        {white(8000, 0.0, 0, 0), "幅度必须大于0,当前值: 0.0"},
        {white(8000, -1, 0, 0), "幅度必须大于0,当前值: -1"},
        {white(8000, 1.0, -2, 0), "声道数必须大于0,当前值: -2"},
        {white(8000, 1.0, 1, 0), "批次大小必须大于0,当前值: 0"},
        {pink(-44100, 0.0, 0, 0), "采样率必须大于0,当前值: -44100"},
        {pink(8000, -0.5, 0, 0), "幅度必须大于0,当前值: -0.5"},
        {pink(8000, 1.0, 0, 0), "声道数必须大于0,当前值: 0"},
        {pink(8000, 1.0, 1, 0), "批次大小必须大于0,当前值: 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.text);
    }
}

TEST(PinkNoise, SourcesRedrawnAtPowersOfTwo)
{
    // Count the draws made for each sample: all 16 sources at the start and
    // again at counter 0; then source j whenever the counter is a multiple of 2^j.
    std::size_t draws = 0;
    // One channel and blocks of one sample make each next() advance the counter by one, so the
    // change in draws belongs to a single sample.
    PinkNoiseBlocks pink(48000, 1.0, 1, 1, [&draws] {
        ++draws;
        return 1.0;
    });
    std::vector<std::size_t> per_sample;
    // Runs up to and including counter 65536, the first power of two beyond the slowest source's
    // period of 32768.
    for (int k = 0; k < 65537; ++k) {
        const std::size_t before = draws;
        pink.next();
        per_sample.push_back(draws - before);
    }
    EXPECT_EQ(per_sample[0], 32u);
    EXPECT_EQ(per_sample[1], 1u);
    EXPECT_EQ(per_sample[2], 2u);
    EXPECT_EQ(per_sample[6], 2u);  // sources 0 and 1, not 2
    EXPECT_EQ(per_sample[8], 4u);
    // 12 is a multiple of 1, 2 and 4 but not of 8, so sources 0, 1 and 2 are redrawn.
    EXPECT_EQ(per_sample[12], 3u);
    EXPECT_EQ(per_sample[16384], 15u);
    EXPECT_EQ(per_sample[32768], 16u);
    // 65536 is 2^16, but there is no source 16, so the count stays at 16.
    EXPECT_EQ(per_sample[65536], 16u);

    // Each source holds its draw until redrawn.  With every draw giving the
    // number of the draw: 1-16 start the sources, 17-32 redraw them at counter
    // 0 (source j gets 17 + j), then counter 1 redraws source 0 (33), 2 sources
    // 0 and 1 (34, 35), 3 (36), 4 sources 0-2 (37-39), 5 (40), 6 sources 0, 1 (41, 42).
    double next_value = 0;
    PinkNoiseBlocks counted(48000, 2.0, 1, 8, [&next_value] { return ++next_value; });
    const SampleMatrix b = *counted.next();
    // At counter 6 sources 0 and 1 hold 41 and 42, and source 2 still holds 39 from counter 4.
    // Sources 3 to 15 keep 20 to 32 from counter 0, adding 338, so sum6 is 460 and sum7 is 462.
    // Comparing the ratio of two samples cancels the block's normalisation.
    double sum6 = 41 + 42 + 39;
    for (int j = 3; j < 16; ++j) {
        sum6 += 17 + j;
    }
    const double sum7 = sum6 - 41 + 43;  // counter 7 redraws source 0
    EXPECT_NEAR(b.at(0, 6) / b.at(0, 7), sum6 / sum7, 1e-12);
    EXPECT_EQ(b.at(0, 7), 1.0);  // the largest of the block, normalised
}

TEST(PinkNoise, SameInEveryChannelAndFallingThreeDecibelsPerOctave)
{
    AudioGenerator gen(11);
    auto pink = gen.generate_pink_noise(48000, 0.1, 3, 4096);
    const int kBlocks = 160;
    const std::size_t n = 4096;
    // Mean periodogram (Hann window) over many blocks.
    std::vector<double> power(n / 2, 0.0);
    // The taper limits leakage; otherwise the strong low frequencies would spill into the weak
    // high bands and flatten the measured slope.
    std::vector<double> window(n);
    for (std::size_t k = 0; k < n; ++k) {
        window[k] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / (n - 1));
    }
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    // The plan is tied to these two arrays, so each block is copied into in before the same plan
    // is executed again.
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    for (int b = 0; b < kBlocks; ++b) {
        const SampleMatrix block = *pink.next();
        ASSERT_EQ(block.channels(), 3u);
        double peak = 0;
        for (std::size_t k = 0; k < n; ++k) {
            peak = std::max(peak, std::abs(block.at(0, k)));
            ASSERT_EQ(block.at(0, k), block.at(1, k));
            ASSERT_EQ(block.at(0, k), block.at(2, k));
        }
        ASSERT_EQ(peak, 1.0);
        for (std::size_t k = 0; k < n; ++k) {
            in[k] = block.at(0, k) * window[k];
        }
        fftw_execute(plan);
        for (std::size_t bin = 0; bin < n / 2; ++bin) {
            // Averaging 160 blocks steadies the estimate, as a single periodogram scatters by
            // about its own mean in each bin. Scaling each block to a peak of 1 multiplies all its
            // bins alike and leaves the slope unchanged.
            power[bin] += out[bin][0] * out[bin][0] + out[bin][1] * out[bin][1];
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    // Mean density per octave band 200-400, ..., 3200-6400 Hz.
    const double hz_per_bin = 48000.0 / n;
    std::vector<double> band_db;
    // Bins are about 11.7 Hz wide, so even the lowest band, 200 to 400 Hz, averages 17 of them.
    for (double lo = 200; lo < 6400; lo *= 2) {
        double sum = 0;
        int count = 0;
        for (std::size_t bin = 0; bin < n / 2; ++bin) {
            const double f = bin * hz_per_bin;
            if (f >= lo && f < 2 * lo) {
                sum += power[bin];
                ++count;
            }
        }
        // The mean per bin is used, not the sum: pink noise carries equal power in each octave, so
        // sums would come out level.
        band_db.push_back(10 * std::log10(sum / count));
    }
    ASSERT_EQ(band_db.size(), 5u);
    // Five bands span four octave steps. Power proportional to 1/f halves with each octave, which
    // is -3.01 dB, whereas white noise would give a slope near 0.
    const double slope = (band_db.back() - band_db.front()) / 4;
    EXPECT_LT(slope, -2.5);
    EXPECT_GT(slope, -3.5);
}
