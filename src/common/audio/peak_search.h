#pragma once
// The peak search of the frequency analysis.

#include <cstddef>

namespace tessara {

/// The lowest bin i of [lo, hi) whose magnitude is above `cutoff` and that no
/// bin j with max(lo, i - reach) <= j < min(hi, i + reach) exceeds (equal
/// neighbours do not disqualify it); `hi` when there is none.  Linear in the
/// band's width whatever the input, by a sliding-window maximum.
std::size_t lowest_spectral_peak(const double* mags, std::size_t lo, std::size_t hi, std::size_t reach, double cutoff);

}  // namespace tessara
