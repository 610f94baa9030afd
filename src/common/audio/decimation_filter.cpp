#include "common/audio/decimation_filter.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace tessara {
namespace {

// Kaiser design with a 10 dB margin over the 60 dB asked of the stopband; the
// passband ripple of the same design is far inside 0.1 dB.
constexpr double kAttenuationDb = 70.0;
// Passband edge and stopband edge as fractions of the new half-rate.
constexpr double kPassEdge = 0.8;
constexpr double kStopEdge = 1.0;

}  // namespace

DecimationFilter::DecimationFilter(std::size_t factor) : factor_(factor)
{
    if (factor < 2) {
        throw std::invalid_argument("decimation factor must be at least 2");
    }
    const double q = static_cast<double>(factor);
    const double half_rate = 0.5 / q;  // cycles per input sample
    const double pass = kPassEdge * half_rate;
    const double stop = kStopEdge * half_rate;
    const double cutoff = 0.5 * (pass + stop);
    const double transition = 2 * std::numbers::pi * (stop - pass);
    const double beta = 0.1102 * (kAttenuationDb - 8.7);
    // Kaiser's length estimate, rounded up to an even order so the filter has
    // a middle tap.
    auto order = static_cast<std::size_t>(std::ceil((kAttenuationDb - 7.95) / (2.285 * transition)));
    order += order % 2;
    const std::size_t half = order / 2;

    half_taps_.resize(half + 1);
    const double i0_beta = std::cyl_bessel_i(0.0, beta);
    for (std::size_t m = 0; m <= half; ++m) {
        const double x = static_cast<double>(m);
        const double arg = 2 * std::numbers::pi * cutoff * x;
        const double sinc = m == 0 ? 2 * cutoff : std::sin(arg) / (std::numbers::pi * x);
        const double r = x / static_cast<double>(half);
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) / i0_beta;
        half_taps_[m] = sinc * window;
    }
    // Unity gain at 0 Hz.
    const double sum = half_taps_[0] + 2 * std::accumulate(half_taps_.begin() + 1, half_taps_.end(), 0.0);
    for (double& h : half_taps_) {
        h /= sum;
    }
}

void DecimationFilter::apply(const double* row, std::size_t samples, double* out) const
{
    const std::size_t half = half_taps_.size() - 1;
    const double* h = half_taps_.data();
    const std::size_t count = kept(samples);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t c = j * factor_;
        double acc = h[0] * row[c];
        if (c >= half && c + half < samples) {
            // Four sums side by side, so the additions need not wait on each other.
            double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            std::size_t m = 1;
            for (; m + 3 <= half; m += 4) {
                a0 += h[m] * (row[c - m] + row[c + m]);
                a1 += h[m + 1] * (row[c - m - 1] + row[c + m + 1]);
                a2 += h[m + 2] * (row[c - m - 2] + row[c + m + 2]);
                a3 += h[m + 3] * (row[c - m - 3] + row[c + m + 3]);
            }
            for (; m <= half; ++m) {
                a0 += h[m] * (row[c - m] + row[c + m]);
            }
            acc += (a0 + a1) + (a2 + a3);
        } else {
            for (std::size_t m = 1; m <= half; ++m) {
                const double before = m <= c ? row[c - m] : 0.0;
                const double after = c + m < samples ? row[c + m] : 0.0;
                acc += h[m] * (before + after);
            }
        }
        out[j] = acc;
    }
}

double DecimationFilter::response(double frequency) const
{
    double gain = half_taps_[0];
    for (std::size_t m = 1; m < half_taps_.size(); ++m) {
        gain += 2 * half_taps_[m] * std::cos(2 * std::numbers::pi * frequency * static_cast<double>(m));
    }
    return gain;
}

}  // namespace tessara
