/*
 * Generates endless sine, white-noise and pink-noise blocks. Arguments are checked on the first
 * pull, not in the constructors: each next() goes through checked_once(), which throws once on a
 * bad argument and afterwards ends the sequence. The sine keeps a running time offset, and the
 * pink noise keeps its sources and sample counter, so that one block continues where the last
 * stopped. Both noises share NoiseBlocks::next(), which passes the checked values to make_block().
 * Sine and pink noise compute one row and copy it to the other channels, while white noise draws a
 * separate row per channel.
 */
#include "common/audio/signal_blocks.h"

#include "cores/errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessara {
namespace {

QString current(const QString& head, const QString& value)
{
    return head + QStringLiteral(",当前值: ") + value;
}

void check_sample_rate(int sample_rate)
{
    if (sample_rate <= 0) {
        throw InvalidArgumentError(current(QStringLiteral("采样率必须大于0"), py::str(sample_rate)));
    }
}

void check_shape(int channels, int samples_per_block)
{
    if (channels <= 0) {
        throw InvalidArgumentError(current(QStringLiteral("声道数必须大于0"), py::str(channels)));
    }
    if (samples_per_block <= 0) {
        throw InvalidArgumentError(current(QStringLiteral("批次大小必须大于0"), py::str(samples_per_block)));
    }
}

void check_amplitude(const NumberArg& amplitude)
{
    // The negated comparison also rejects NaN, for which both `> 0` and `<= 0` are false.
    if (!(amplitude.value() > 0)) {
        throw InvalidArgumentError(current(QStringLiteral("幅度必须大于0"), amplitude.text()));
    }
}

/// Runs the argument checks once, before the first block; a failed check ends
/// the sequence.
template <typename Check>
bool checked_once(bool& checked, bool& failed, Check check)
{
    // The exception is raised only on the pull that ran the check. Later pulls get false, which
    // the callers turn into an empty result.
    if (failed) {
        return false;
    }
    if (!checked) {
        try {
            check();
        } catch (...) {
            // Set before rethrowing, so the next pull ends the sequence and does not run the check
            // again.
            failed = true;
            throw;
        }
        checked = true;
    }
    return true;
}

/// A block whose every channel is a copy of `row`.
SampleMatrix repeated_rows(const std::vector<double>& row, std::size_t channels)
{
    SampleMatrix out(channels, row.size());
    for (std::size_t c = 0; c < channels; ++c) {
        std::copy(row.begin(), row.end(), out.row(c));
    }
    return out;
}

}  // namespace

void normalize_signal(double* row, std::size_t count)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(row[i]));
    }
    // A silent row stays as it is, since dividing by a zero peak would fill it with NaN. Otherwise
    // {0.5, -2, 1} has peak 2 and becomes {0.25, -1, 0.5}.
    if (peak > 0.0) {
        for (std::size_t i = 0; i < count; ++i) {
            row[i] /= peak;
        }
    }
}

SineWaveBlocks::SineWaveBlocks(NumberArg frequency, int sample_rate, NumberArg peak, int channels,
                               int samples_per_block)
    : frequency_(std::move(frequency)), sample_rate_(sample_rate), peak_(std::move(peak)), channels_(channels),
      samples_per_block_(samples_per_block)
{}

std::optional<SampleMatrix> SineWaveBlocks::next()
{
    const bool go = checked_once(checked_, failed_, [this] {
        if (!(frequency_.value() > 0)) {
            throw InvalidArgumentError(current(QStringLiteral("频率必须大于0"), frequency_.text()));
        }
        check_sample_rate(sample_rate_);
        // Dividing by 2.0 keeps the half for odd rates: 44101 gives 22050.5. A frequency equal to
        // the limit is accepted. The rate must have been checked before this point.
        const double nyquist = sample_rate_ / 2.0;
        if (frequency_.value() > nyquist) {
            throw InvalidArgumentError(
                current(QStringLiteral("频率不能超过奈奎斯特频率 (") + py::str(nyquist) + QStringLiteral(" Hz)"),
                        frequency_.text()));
        }
        if (!(peak_.value() > 0)) {
            throw InvalidArgumentError(current(QStringLiteral("峰值电压必须大于0"), peak_.text()));
        }
        check_shape(channels_, samples_per_block_);
    });
    if (!go) {
        return std::nullopt;
    }
    const auto n = static_cast<std::size_t>(samples_per_block_);
    const double duration = static_cast<double>(n) / sample_rate_;
    // This is one sample period. With 480 samples at 48000 Hz the duration is 0.01 s and the step
    // 0.01 / 480 = 1/48000 s.
    const double step = duration / static_cast<double>(n);
    const double omega = 2.0 * std::numbers::pi * frequency_.value();
    const double peak = peak_.value();
    std::vector<double> row(n);
    for (std::size_t k = 0; k < n; ++k) {
        row[k] = peak * std::sin(omega * (time_offset_ + static_cast<double>(k) * step));
    }
    // The next block starts one step after this block's last sample: 479/48000 s is followed by
    // 480/48000 s, so the wave has no jump at the block edge.
    time_offset_ += duration;
    return repeated_rows(row, static_cast<std::size_t>(channels_));
}

NoiseBlocks::NoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block, NormalDraw draw)
    : sample_rate_(sample_rate), amplitude_(std::move(amplitude)), channels_(channels),
      samples_per_block_(samples_per_block), draw_(std::move(draw))
{}

std::optional<SampleMatrix> NoiseBlocks::next()
{
    // Must be read before checked_once(), which sets checked_ to true on success; read afterwards,
    // `first` would never be true here.
    const bool first = !checked_;
    const bool go = checked_once(checked_, failed_, [this] {
        check_sample_rate(sample_rate_);
        check_amplitude(amplitude_);
        check_shape(channels_, samples_per_block_);
    });
    if (!go) {
        return std::nullopt;
    }
    // The casts depend on check_shape() having passed, because a negative int would turn into a
    // huge size.
    return make_block(static_cast<std::size_t>(channels_), static_cast<std::size_t>(samples_per_block_),
                      amplitude_.value(), first);
}

WhiteNoiseBlocks::WhiteNoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block,
                                   NormalDraw draw)
    : NoiseBlocks(sample_rate, std::move(amplitude), channels, samples_per_block, std::move(draw))
{}

SampleMatrix WhiteNoiseBlocks::make_block(std::size_t channels, std::size_t samples, double amplitude, bool)
{
    SampleMatrix out(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        double* row = out.row(c);
        for (std::size_t k = 0; k < samples; ++k) {
            // Draws are taken channel by channel, so a repeatable draw source gives the same block
            // only as long as this loop order is kept.
            row[k] = amplitude * draw();
        }
        // Each channel is divided by its own peak, so the scale can differ from row to row.
        normalize_signal(row, samples);
    }
    return out;
}

PinkNoiseBlocks::PinkNoiseBlocks(int sample_rate, NumberArg amplitude, int channels, int samples_per_block,
                                 NormalDraw draw)
    : NoiseBlocks(sample_rate, std::move(amplitude), channels, samples_per_block, std::move(draw))
{}

SampleMatrix PinkNoiseBlocks::make_block(std::size_t channels, std::size_t samples, double amplitude, bool first)
{
    // Fills the sources once, ahead of the first sample. At counter 0 the loop below redraws all
    // 16, so the first sample consumes 32 draws in total; changing that shifts the output of a
    // repeatable draw source.
    if (first) {
        for (double& s : sources_) {
            s = draw();
        }
    }
    std::vector<double> row(samples);
    // The counter is a member and is not reset per block, so the slowly changing sources keep
    // their periods across block edges.
    for (std::size_t k = 0; k < samples; ++k, ++counter_) {
        // Counter 12 is a multiple of 1, 2 and 4 but not of 8, so sources 0 to 2 are redrawn and
        // the others hold their value. Source 15 changes once in 32768 samples.
        for (int j = 0; j < kSources; ++j) {
            if (counter_ % (std::uint64_t{1} << j) != 0) {
                break;  // not a multiple of 2^j, so of no higher power either
            }
            sources_[static_cast<std::size_t>(j)] = draw();
        }
        double sum = 0.0;
        for (double s : sources_) {
            sum += s;
        }
        row[k] = sum * amplitude;
    }
    // The peak is taken over this block alone, before the row is copied, so the channels stay
    // identical.
    normalize_signal(row.data(), samples);
    return repeated_rows(row, channels);
}

}  // namespace tessara
