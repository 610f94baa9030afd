// Shows the WAV test window with a two-channel capture drawn on both charts
// and analysed into the table, for a screenshot.  The window's library is the
// simulated Calderix in a temporary program root.
//
//   wav_screens [picture.png]
//
// With a picture path the window is grabbed into it and the program ends;
// without one "READY" is printed once both charts have drawn, and the window
// stays until it is closed.

#include "sim_program_root.h"

#include "components/checkable_list_widget.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "presenters/wav_presenter.h"
#include "signal_bus/audio_signal_bus.h"
#include "utils/plot_options.h"
#include "views/wav_view.h"
#include "when_ready.h"

#include <QApplication>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

using namespace tessara;
using tessara::testing::when;

namespace {

/// Channel 0: a 1 V 1 kHz sine with a small third harmonic; channel 1: a
/// 0.5 V 2.5 kHz sine.
SampleMatrix capture(double rate, std::size_t samples)
{
    SampleMatrix m(2, samples);
    for (std::size_t k = 0; k < samples; ++k) {
        const double t = static_cast<double>(k) / rate;
        m.at(0, k) = std::sin(2 * std::numbers::pi * 1000 * t) + 0.01 * std::sin(2 * std::numbers::pi * 3000 * t);
        m.at(1, k) = 0.5 * std::sin(2 * std::numbers::pi * 2500 * t);
    }
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    plot_options().antialias = true;
    const QString picture = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    test::SimProgramRoot root;
    AudioSignalBus::instance();

    auto presenter = std::make_unique<WavPresenter>(nullptr);
    WavView* view = presenter->view();
    view->get_ai_sample_rate_spin()->setValue(48000);
    CheckableListWidget* channels = view->get_ai_channel_listwidget();
    channels->add_item(QStringLiteral("Channel 1"), true);
    channels->add_item(QStringLiteral("Channel 2"), true);
    presenter->show();
    emit AudioSignalBus::instance().audio_received_signal(capture(48000, 4800));

    TimeSignalChart* time_chart = view->get_time_signal_chart();
    PowerSpectrum* spectrum = view->get_power_spectrum_chart();
    when([=] { return !time_chart->curves().isEmpty() && !time_chart->is_auto_range(); },
         [=] {
             time_chart->plot()->replot();
             if (!picture.isEmpty()) {
                 const bool saved = view->grab().save(picture);
                 std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(picture));
                 QCoreApplication::exit(saved ? 0 : 1);
             } else {
                 std::printf("READY\n");
                 std::fflush(stdout);
             }
         });
    (void)spectrum;
    const int code = app.exec();
    presenter.reset();
    return code;
}
