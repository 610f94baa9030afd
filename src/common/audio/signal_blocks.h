#pragma once
// The endless test-signal sequences: sine, white noise and pink noise.  Each
// checks its arguments when the first block is asked for and then hands out
// channels x samples_per_block blocks for as long as it is pulled.

#include "common/audio/block_sequence.h"
#include "common/audio/number_arg.h"

#include <array>
#include <cstdint>
#include <functional>

namespace tessara {

/// Draws from the standard normal distribution.
using NormalDraw = std::function<double()>;

/// Divides every value of `row` by its largest magnitude when that is above 0.
void normalize_signal(double* row, std::size_t count);

/// peak x sin(2 pi f t), the phase running on from block to block.
class SineWaveBlocks final : public BlockSequence {
public:
    SineWaveBlocks(NumberArg frequency, int sample_rate, NumberArg peak, int channels, int samples_per_block);
    std::optional<SampleMatrix> next() override;

private:
    NumberArg frequency_;
    int sample_rate_;
    NumberArg peak_;
    int channels_;
    int samples_per_block_;
    bool checked_ = false;
    bool failed_ = false;
    double time_offset_ = 0.0;
};

/// What both noise sequences share: their arguments, checked once before the
/// first block, and the normal draw.
class NoiseBlocks : public BlockSequence {
public:
    std::optional<SampleMatrix> next() final;

protected:
    NoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block, NormalDraw draw);
    /// The next block, after the arguments passed their checks.
    virtual SampleMatrix make_block(std::size_t channels, std::size_t samples, double amplitude, bool first) = 0;
    double draw() { return draw_(); }

private:
    int sample_rate_;
    NumberArg amplitude_;
    int channels_;
    int samples_per_block_;
    NormalDraw draw_;
    bool checked_ = false;
    bool failed_ = false;
};

/// Gaussian noise, every channel drawn on its own, each row normalised to a
/// peak of exactly 1.0.
class WhiteNoiseBlocks final : public NoiseBlocks {
public:
    WhiteNoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block, NormalDraw draw);

private:
    SampleMatrix make_block(std::size_t channels, std::size_t samples, double amplitude, bool first) override;
};

/// Voss-McCartney pink noise from 16 sources: source j is redrawn whenever
/// the sample counter is a multiple of 2^j.  The block is normalised to a peak
/// of 1 and the same in every channel.
class PinkNoiseBlocks final : public NoiseBlocks {
public:
    static constexpr int kSources = 16;

    PinkNoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block, NormalDraw draw);

private:
    SampleMatrix make_block(std::size_t channels, std::size_t samples, double amplitude, bool first) override;

    std::array<double, kSources> sources_{};
    std::uint64_t counter_ = 0;
};

}  // namespace tessara
