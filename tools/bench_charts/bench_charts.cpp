// Time of one time-chart draw (set data + replot, offscreen) and of one
// spectrum computation for capture-sized buffers, beside the time of the bare
// real transforms that the spectrum needs.
//
//   bench_charts [repeats=5]

#include "common/audio/channel_power_levels.h"
#include "common/audio/real_fft.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "utils/plot_options.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>

using namespace tessara;
using Clock = std::chrono::steady_clock;

namespace {

// Calls the pending-data step directly after set_data, so one draw() takes a buffer all the way to
// the screen image within the call that time_ms measures.
class DrawnTimeChart : public TimeSignalChart {
public:
    void draw(const SampleMatrix& buffer)
    {
        set_data(buffer);
        _process_pending_data();
        // An immediate refresh repaints the widget before replot returns. A queued one would leave
        // the painting to an event loop that main never runs, and the time would miss it.
        plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
};

// Takes a finished SpectrumResult, so its draw time holds none of the cost of computing the
// spectrum.
class DrawnSpectrum : public PowerSpectrum {
public:
    void draw(const SpectrumResult& result)
    {
        _update_chart(result);
        plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
};

// Gives every channel its own sine plus slight noise. The fixed seed makes the samples repeat from
// run to run, so timings compare like with like.
SampleMatrix capture(std::size_t channels, std::size_t n, double rate)
{
    std::mt19937_64 engine(1);
    std::normal_distribution<double> normal(0.0, 0.01);
    SampleMatrix m(channels, n);
    for (std::size_t c = 0; c < channels; ++c) {
        double* row = m.row(c);
        // Channel 0 gets 997 Hz and channel 31 gets 997 + 31 * 31 = 1958 Hz, far below half of
        // even the lowest rate used, 16000 Hz.
        const double f = 997.0 + 31.0 * static_cast<double>(c);
        for (std::size_t k = 0; k < n; ++k) {
            row[k] = std::sin(2 * std::numbers::pi * f * static_cast<double>(k) / rate) + normal(engine);
        }
    }
    return m;
}

/// Milliseconds of the fastest of `repeats` calls after one warm-up call.
double time_ms(int repeats, const std::function<void()>& f)
{
    f();
    // Larger than any real timing, so the first measured call replaces it; repeats must be at
    // least 1, which main ensures.
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

/// The transforms of one spectrum: one of the kept length per channel.
void bare_transforms(const SampleMatrix& m)
{
    const std::size_t n = m.samples();
    // A whole-number stride, rounded down, so kept can still exceed kSpectrumMaxSamples, though it
    // stays below twice that.
    const std::size_t q = n > kSpectrumMaxSamples ? n / kSpectrumMaxSamples : 1;
    // Rounds up to count index 0 as well: n = 10 with q = 3 keeps 4 samples, at 0, 3, 6 and 9, and
    // the last index read stays below n.
    const std::size_t kept = (n + q - 1) / q;
    const RealFft fft(kept);
    FftBuffer work(RealFft::buffer_length(kept));
    for (std::size_t c = 0; c < m.channels(); ++c) {
        const double* row = m.row(c);
        for (std::size_t j = 0; j < kept; ++j) {
            // Picks every q-th sample with no filter before it. The transform's output is
            // discarded, so only its length matters here, not aliasing.
            work.data()[j] = row[j * q];
        }
        fft.transform(work);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, since Qt chooses its platform plugin there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Shape {
        std::size_t channels, samples;
        int rate;
    };
    const Shape shapes[] = {{2, 80000, 16000}, {2, 1000000, 200000}, {8, 1000000, 200000}, {32, 960000, 192000}};
    std::printf("fastest of %d calls after one warm-up; charts drawn at 1200 x 700, offscreen\n", repeats);
    for (const bool antialias : {false, true}) {
        // Set before this pass creates its charts, so both kinds are built and drawn under the
        // same setting.
        plot_options().antialias = antialias;
        std::printf("curves %s\n", antialias ? "antialiased (as the program starts)" : "not antialiased");
        for (const Shape& s : shapes) {
            const SampleMatrix m = capture(s.channels, s.samples, s.rate);
            DrawnTimeChart chart;
            chart.resize(1200, 700);
            chart.show();
            chart.set_sample_rate(s.rate);
            const double draw = time_ms(repeats, [&] { chart.draw(m); });

            const double spectrum = time_ms(repeats, [&] { compute_power_spectra(m, s.rate); });
            const double bare = time_ms(repeats, [&] { bare_transforms(m); });
            // Computed once more outside the timing, because the timed calls drop their results
            // and the chart needs one to draw.
            const SpectrumResult result = compute_power_spectra(m, s.rate);
            DrawnSpectrum spectrum_chart;
            spectrum_chart.resize(1200, 700);
            spectrum_chart.show();
            const double spectrum_draw = time_ms(repeats, [&] { spectrum_chart.draw(result); });

            std::printf("%zu ch x %zu samples at %d Hz:\n", s.channels, s.samples, s.rate);
            std::printf("  time chart draw:     %8.1f ms\n", draw);
            std::printf("  spectrum:            %8.1f ms   bare transforms: %6.2f ms   (thinning filter: the rest)\n",
                        spectrum, bare);
            std::printf("  spectrum chart draw: %8.1f ms\n", spectrum_draw);
        }
    }
    return 0;
}
