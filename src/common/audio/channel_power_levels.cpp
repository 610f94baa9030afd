/*
 * Computes one windowed power spectrum per channel, with workers pulling channel numbers from a
 * shared atomic counter. The filter, window, frequency list and transform are built once and then
 * only read, while each worker owns its scratch buffer and writes only the result slots of the
 * channels it drew. The calling thread works alongside the helpers. Errors and stop requests are
 * recorded by the workers and acted on after the helpers have joined.
 */
#include "common/audio/channel_power_levels.h"

#include "common/audio/decimation_filter.h"
#include "common/audio/real_fft.h"
#include "cores/errors.h"
#include "utils/py_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tessara {

SpectrumResult compute_power_spectra(const SampleMatrix& buffer, double sample_rate, std::stop_token stop,
                                     unsigned threads)
{
    const std::size_t samples = buffer.samples();
    if (buffer.channels() > 0 && samples == 0) {
        throw InvalidArgumentError("a spectrum needs at least one sample per channel");
    }
    // The negated comparison also rejects NaN, for which every ordered comparison is false.
    if (!(sample_rate > 0) || !std::isfinite(sample_rate)) {
        throw InvalidArgumentError(QStringLiteral("sample rate must be above 0, got %1").arg(py::str(sample_rate)));
    }
    SpectrumResult result;
    if (buffer.channels() == 0) {
        return result;
    }

    // The division is whole: 20000 samples give q = 2, but 10000 give q = 1 and pass unthinned.
    // The filter exists only for q of 2 or more, the least factor it accepts.
    const std::size_t q = samples > kSpectrumMaxSamples ? samples / kSpectrumMaxSamples : 1;
    std::optional<DecimationFilter> filter;
    if (q > 1) {
        filter.emplace(q);
    }
    const std::size_t n = filter ? filter->kept(samples) : samples;
    const double rate = sample_rate / static_cast<double>(q);

    std::vector<double> window(n, 1.0);
    // A single sample keeps weight 1, as the formula would divide by n - 1 = 0.
    if (n > 1) {
        for (std::size_t k = 0; k < n; ++k) {
            window[k] =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n - 1));
        }
    }
    // With n = 8 at 48000 Hz there are 4 bins, from 6000 to 24000 Hz. With n = 1 there are none,
    // and the channel's lists stay empty.
    const std::size_t bins = n / 2;  // above 0 Hz
    std::vector<double> frequencies(bins);
    for (std::size_t k = 1; k <= bins; ++k) {
        frequencies[k - 1] = static_cast<double>(k) * rate / static_cast<double>(n);
    }

    const RealFft fft(n);
    const std::size_t channels = buffer.channels();
    result.resize(channels);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    const auto channel_spectra = [&] {
        try {
            FftBuffer scratch(RealFft::buffer_length(n));
            // The atomic increment gives each channel to exactly one worker, so writing to the
            // result needs no lock.
            for (std::size_t c = next++; c < channels; c = next++) {
                if (stop.stop_requested()) {
                    stopped = true;
                    return;
                }
                // The same memory holds the samples first and, after the transform, the spectrum
                // as pairs of real and imaginary parts.
                double* x = scratch.data();
                if (filter) {
                    filter->apply(buffer.row(c), samples, x);
                } else {
                    const double* row = buffer.row(c);
                    std::copy(row, row + n, x);
                }
                for (std::size_t k = 0; k < n; ++k) {
                    x[k] *= window[k];
                }
                fft.transform(scratch);
                ChannelSpectrum& spectrum = result[c];
                spectrum.frequencies = frequencies;
                spectrum.levels.resize(bins);
                for (std::size_t k = 1; k <= bins; ++k) {
                    // Bin k sits at 2k and 2k + 1; starting from k = 1 skips the 0 Hz pair.
                    const double re = x[2 * k];
                    const double im = x[2 * k + 1];
                    // The small addend keeps the logarithm finite: a bin with no power reads -120
                    // dB.
                    spectrum.levels[k - 1] = 10.0 * std::log10(re * re + im * im + 1e-12);
                }
            }
        } catch (...) {
            // An exception leaving a helper thread would end the program, so it is stored instead.
            // If several workers fail, the last one stored is rethrown.
            std::lock_guard lock(error_mutex);
            error = std::current_exception();
            next = channels;  // the others stop at their next channel
        }
    };
    {
        std::vector<std::jthread> helpers;
        // At least one worker and no more than there are channels. The loop starts at 1 because
        // the calling thread counts: 8 threads for 2 channels start one helper.
        const std::size_t wanted = std::min<std::size_t>(std::max(1u, threads), channels);
        for (std::size_t i = 1; i < wanted; ++i) {
            try {
                helpers.emplace_back(channel_spectra);
            } catch (const std::system_error&) {
                break;  // fewer threads; this one takes up the rest
            }
        }
        channel_spectra();
    }  // joins the helpers
    // The helpers have joined, so the error is read without the lock. It takes precedence over a
    // stop request.
    if (error) {
        std::rethrow_exception(error);
    }
    // Channels already finished are dropped, so a stopped run never returns a partial result. A
    // stop that arrives after the last channel was begun goes unnoticed, and the full result is
    // returned.
    if (stopped.load()) {
        return {};
    }
    return result;
}

}  // namespace tessara
