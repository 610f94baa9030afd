// How long one received buffer holds the GUI thread in the WAV test window:
// both charts' set_data and the analysis into the table, as the window's
// handler runs them.  Not a test: run it by hand.
//
//   QT_QPA_PLATFORM=offscreen bench_wav_receive [repeats]

#include "sim_program_root.h"

#include "cores/sample_matrix.h"
#include "presenters/wav_presenter.h"
#include "signal_bus/audio_signal_bus.h"
#include "views/wav_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

using namespace tessara;

namespace {

SampleMatrix capture(std::size_t channels, std::size_t samples, double rate)
{
    SampleMatrix m(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t k = 0; k < samples; ++k) {
            m.at(c, k) = 0.5 * std::sin(2 * std::numbers::pi * (1000.0 + 100.0 * c) * k / rate);
        }
    }
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    test::SimProgramRoot root;
    AudioSignalBus::instance();
    WavPresenter presenter(nullptr);
    presenter.view()->get_ai_sample_rate_spin()->setValue(48000);

    struct Size {
        std::size_t channels;
        std::size_t samples;
    };
    for (const Size size : {Size{2, 80000}, Size{8, 1000000}}) {
        const SampleMatrix buffer = capture(size.channels, size.samples, 48000);
        std::vector<double> ms;
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer clock;
            clock.start();
            presenter._on_data_received(buffer);
            ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();  // the charts draw between buffers
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%zu x %zu samples: GUI thread held %.1f ms (median of %d, min %.1f, max %.1f)\n", size.channels,
                    size.samples, ms[ms.size() / 2], repeats, ms.front(), ms.back());
    }
    return 0;
}
