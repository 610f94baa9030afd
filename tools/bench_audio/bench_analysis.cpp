// Time of one analysis call beside the time of the bare FFTW transforms that
// it needs (one zero-padded and one unpadded real transform per channel).
//
//   bench_audio_analysis [repeats=5]

#include "common/audio/audio_analyzer.h"
#include "common/audio/real_fft.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <thread>

using namespace tessara;
using Clock = std::chrono::steady_clock;

namespace {

SampleMatrix test_signal(std::size_t channels, std::size_t n, double fs, bool noise_only)
{
    std::mt19937_64 engine(1);
    std::normal_distribution<double> normal(0.0, 1.0);
    SampleMatrix m(channels, n);
    for (std::size_t c = 0; c < channels; ++c) {
        const double f = 997.0 + 31.0 * static_cast<double>(c);
        double* row = m.row(c);
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / fs;
            row[k] = noise_only ? normal(engine)
                                : 0.5 * std::sin(2 * std::numbers::pi * f * t) +
                                      0.005 * std::sin(2 * std::numbers::pi * 2 * f * t) + 1e-4 * normal(engine);
        }
    }
    return m;
}

/// Milliseconds of the fastest of `repeats` calls of `f`, after one warm-up
/// call (the fastest is the least disturbed by other load on the machine).
double time_ms(int repeats, const std::function<void()>& f)
{
    f();
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

/// The transforms of one analysis: per channel, the padded one and the plain one.
void bare_transforms(const SampleMatrix& m, std::size_t workers)
{
    const std::size_t n = m.samples();
    std::size_t np = 1;
    while (np < 4 * n) {
        np <<= 1;
    }
    np = std::max<std::size_t>(np, 8192);
    const RealFft padded(np);
    const RealFft plain(n);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        FftBuffer a(RealFft::buffer_length(np));
        FftBuffer b(RealFft::buffer_length(n));
        for (std::size_t c = next++; c < m.channels(); c = next++) {
            std::copy_n(m.row(c), n, a.data());
            std::fill(a.data() + n, a.data() + np, 0.0);
            padded.transform(a);
            std::copy_n(m.row(c), n, b.data());
            plain.transform(b);
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < workers; ++i) {
        helpers.emplace_back(work);
    }
    work();
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const AudioAnalyzer analyzer;
    struct Shape {
        std::size_t channels, samples;
        double rate;
        bool noise;
    };
    const Shape shapes[] = {{2, 240000, 48000, false}, {16, 480000, 96000, false}, {16, 480000, 96000, true}};
    const std::size_t hw = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%u hardware threads; fastest of %d calls after one warm-up\n", static_cast<unsigned>(hw), repeats);
    for (const Shape& s : shapes) {
        const SampleMatrix m = test_signal(s.channels, s.samples, s.rate, s.noise);
        const std::size_t workers = std::min<std::size_t>({s.channels, hw, 8});
        const double analysis = time_ms(repeats, [&] { analyzer.analyze(m, s.rate); });
        const double analysis_serial = time_ms(repeats, [&] {
            for (std::size_t c = 0; c < m.channels(); ++c) {
                analyzer.analyze(m.slice_channels(c, 1), s.rate);
            }
        });
        const double bare_parallel = time_ms(repeats, [&] { bare_transforms(m, workers); });
        const double bare_serial = time_ms(repeats, [&] { bare_transforms(m, 1); });
        std::printf("%2zu ch x %zu samples at %.0f Hz%s:\n", s.channels, s.samples, s.rate,
                    s.noise ? " (white noise)" : "");
        std::printf("  analyze, %zu workers:        %8.1f ms   bare transforms, %zu workers: %8.1f ms   ratio %.2f\n",
                    workers, analysis, workers, bare_parallel, analysis / bare_parallel);
        std::printf("  analyze, channel by channel: %8.1f ms   bare transforms, 1 thread:  %8.1f ms   ratio %.2f\n",
                    analysis_serial, bare_serial, analysis_serial / bare_serial);
    }
    return 0;
}
