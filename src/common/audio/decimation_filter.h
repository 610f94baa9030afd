#pragma once
// Low-pass thinning of a row by an integer factor q: each kept sample (at
// positions 0, q, 2q, ...) is the output of a linear-phase windowed-sinc
// low-pass centred on it, so that nothing above the new half-rate folds back
// into the kept band.  The filter keeps within +/-0.1 dB up to 0.8 x the new
// half-rate and attenuates by more than 60 dB from the new half-rate up.
// Samples outside the row count as 0.

#include <cstddef>
#include <vector>

namespace tessara {

class DecimationFilter {
public:
    /// `factor` must be at least 2.
    explicit DecimationFilter(std::size_t factor);

    std::size_t factor() const { return factor_; }
    /// Taps h[0] ... h[L] of the symmetric filter (h[-m] = h[m]); they sum to 1
    /// over -L ... L.
    const std::vector<double>& half_taps() const { return half_taps_; }

    /// Number of samples kept of a row of `samples`: ceil(samples / factor).
    std::size_t kept(std::size_t samples) const { return (samples + factor_ - 1) / factor_; }

    /// Filters `row` (`samples` values) at the kept positions into `out`,
    /// which must hold kept(samples) values.
    void apply(const double* row, std::size_t samples, double* out) const;

    /// Gain of the filter at `frequency` in cycles per input sample.
    double response(double frequency) const;

private:
    std::size_t factor_;
    std::vector<double> half_taps_;
};

}  // namespace tessara
