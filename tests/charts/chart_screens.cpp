// Shows one capture chart with a two-channel buffer drawn and the readout
// moved by a mouse move, for a screenshot.
//
//   chart_screens time|spectrum [picture.png]
//
// With a picture path the window is grabbed into it and the program ends;
// without one "READY" is printed once the readout has moved, and the window
// stays until it is closed.

#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "utils/plot_options.h"
#include "when_ready.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>

using namespace tessara;
using tessara::testing::when;

namespace {

/// Channel 0: a 1 V 1 kHz sine with a small third harmonic; channel 1: a
/// 0.5 V 2.5 kHz sine over faint noise.
SampleMatrix capture(double rate, std::size_t samples)
{
    std::mt19937 engine(3);
    std::normal_distribution<double> noise(0.0, 0.002);
    SampleMatrix m(2, samples);
    for (std::size_t k = 0; k < samples; ++k) {
        const double t = static_cast<double>(k) / rate;
        m.at(0, k) = std::sin(2 * std::numbers::pi * 1000 * t) + 0.01 * std::sin(2 * std::numbers::pi * 3000 * t);
        m.at(1, k) = 0.5 * std::sin(2 * std::numbers::pi * 2500 * t) + noise(engine);
    }
    return m;
}

void hover(QWidget* plot, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), plot->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    plot_options().antialias = true;  // as the program's start-up sets it
    const QString kind = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("time");
    const QString picture = argc > 2 ? QString::fromUtf8(argv[2]) : QString();

    QWidget* chart = nullptr;
    ChartPlot* plot = nullptr;
    std::function<bool()> settled;
    if (kind == QLatin1String("time")) {
        auto* time_chart = new TimeSignalChart;
        time_chart->setWindowTitle(QStringLiteral("TimeSignalChart"));
        time_chart->set_sample_rate(48000);
        time_chart->set_data(capture(48000, 960));  // 20 ms
        settled = [time_chart] { return !time_chart->curves().isEmpty() && !time_chart->is_auto_range(); };
        chart = time_chart;
        plot = time_chart->plot();
    } else if (kind == QLatin1String("spectrum")) {
        auto* spectrum = new PowerSpectrum;
        spectrum->setWindowTitle(QStringLiteral("PowerSpectrum"));
        spectrum->set_sample_rate(48000);
        spectrum->set_data(capture(48000, 48000));  // 1 s
        settled = [spectrum] { return !spectrum->curves().isEmpty() && !spectrum->is_auto_range(); };
        chart = spectrum;
        plot = spectrum->plot();
    } else {
        std::fprintf(stderr, "usage: chart_screens time|spectrum [picture.png]\n");
        return 2;
    }
    chart->resize(1200, 700);
    chart->show();

    when(settled, [=] {
        plot->replot();
        const QRect area = plot->axisRect()->rect();
        hover(plot, QPoint(area.left() + area.width() * 2 / 3, area.top() + area.height() / 3));
        // The readout follows after the mouse limiter's period.
        QTimer::singleShot(100, chart, [=] {
            plot->replot();
            if (!picture.isEmpty()) {
                const bool saved = chart->grab().save(picture);
                std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(picture));
                QCoreApplication::exit(saved ? 0 : 1);
            } else {
                std::printf("READY\n");
                std::fflush(stdout);
            }
        });
    });
    const int code = app.exec();
    delete chart;
    return code;
}
