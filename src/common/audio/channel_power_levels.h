#pragma once
// Power spectra of a capture, one per channel, as the spectrum chart draws
// them: frequencies in hertz against levels in dB, 0 Hz left out.
//
// Rows longer than 8192 samples are first thinned by q = samples div 8192
// (every q-th position kept, low-pass filtered first, the rate divided by q).
// Each row is weighted by the symmetric Hann window, transformed (unscaled
// real FFT) and its power P = |X|^2 given as 10 log10(P + 1e-12) dB.

#include "cores/sample_matrix.h"

#include <QMetaType>

#include <cstddef>
#include <stop_token>
#include <vector>

namespace tessara {

struct ChannelSpectrum {
    std::vector<double> frequencies;  ///< Hz, rising, from the first bin above 0 Hz
    std::vector<double> levels;       ///< dB, one per frequency
};

/// One entry per channel, in channel order.
using SpectrumResult = std::vector<ChannelSpectrum>;

/// Rows longer than this are thinned before the transform.
inline constexpr std::size_t kSpectrumMaxSamples = 8192;

/// The spectra of every row of `buffer` at `sample_rate`.  Raises
/// InvalidArgumentError for rows without samples or a rate of 0 or less.  When
/// `stop` is requested (tested between channels) the result is left empty.
/// With `threads` above 1 the channels are shared out over that many threads;
/// each channel's spectrum is the same either way.
SpectrumResult compute_power_spectra(const SampleMatrix& buffer, double sample_rate, std::stop_token stop = {},
                                     unsigned threads = 1);

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::SpectrumResult)
