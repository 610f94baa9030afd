// Time of one analysis call beside the time of the bare FFTW transforms that
// it needs (one zero-padded and one unpadded real transform per channel).
//
//   bench_audio_analysis [repeats=15]
//
// Each round runs, one after the other, the analysis call, the bare
// transforms on one thread (channel after channel) and the bare transforms
// spread over as many workers as the analyser uses for the channels.
// Alternating them in one loop lets the load of a shared machine fall on all
// three alike; the minimum of each is the least disturbed figure, the median
// shows the spread.  The ratios are those of the minima.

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
#include <vector>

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

/// The transforms of one analysis: per channel, the padded one and the plain
/// one, each single-threaded, the channels shared by `workers` threads.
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

double elapsed_ms(const std::function<void()>& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double min;
    double median;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    return {times.front(), median};
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const AudioAnalyzer analyzer;
    struct Shape {
        std::size_t channels, samples;
        double rate;
        bool noise;
        // Aim for the analysis against one of the two references.
        double aim;
        bool aim_against_single;
    };
    const Shape shapes[] = {{2, 240000, 48000, false, 0.4, true},
                            {16, 480000, 96000, false, 1.2, false},
                            {16, 480000, 96000, true, 1.2, false}};
    const std::size_t hw = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%zu hardware threads; %d rounds after one warm-up round; times in ms (minimum / median)\n", hw,
                repeats);
    bool all_met = true;
    for (const Shape& s : shapes) {
        const SampleMatrix m = test_signal(s.channels, s.samples, s.rate, s.noise);
        const std::size_t workers = std::min<std::size_t>({s.channels, hw, 8});
        std::vector<double> analysis, single, spread;
        for (int round = -1; round < repeats; ++round) {
            const double a = elapsed_ms([&] { analyzer.analyze(m, s.rate); });
            const double b = elapsed_ms([&] { bare_transforms(m, 1); });
            const double c = elapsed_ms([&] { bare_transforms(m, workers); });
            if (round >= 0) {  // round -1 plans the transforms and warms the caches
                analysis.push_back(a);
                single.push_back(b);
                spread.push_back(c);
            }
        }
        const Figures fa = figures(analysis);
        const Figures fb = figures(single);
        const Figures fc = figures(spread);
        const double to_single = fa.min / fb.min;
        const double to_spread = fa.min / fc.min;
        std::printf("%2zu ch x %zu samples at %.0f Hz%s:\n", s.channels, s.samples, s.rate,
                    s.noise ? " (white noise)" : "");
        char spread_label[64];
        std::snprintf(spread_label, sizeof spread_label, "bare transforms, %zu worker%s:", workers,
                      workers == 1 ? "" : "s");
        std::printf("  %-34s %8.1f / %8.1f\n", "analyze:", fa.min, fa.median);
        std::printf("  %-34s %8.1f / %8.1f   analyze / this: %.2f\n", "bare transforms, 1 thread:", fb.min, fb.median,
                    to_single);
        std::printf("  %-34s %8.1f / %8.1f   analyze / this: %.2f\n", spread_label, fc.min, fc.median, to_spread);
        const double ratio = s.aim_against_single ? to_single : to_spread;
        const bool met = ratio <= s.aim;
        all_met = all_met && met;
        std::printf("  aim: analyze at most %.1fx the bare transforms on %s: %.2f, %s\n", s.aim,
                    s.aim_against_single ? "1 thread" : "the same workers", ratio, met ? "met" : "NOT met");
    }
    std::printf("%s\n", all_met ? "every aim met" : "an aim was not met");
    return 0;
}
