#pragma once
// Helpers of the chart widget tests: buffers of known values, the charts'
// timer steps made callable, and mouse moves sent straight to a plot.

#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <vector>

namespace tessara::test {

/// `channels` rows of `samples` values; row c holds (c + 1) * scale everywhere.
inline SampleMatrix constant_rows(std::size_t channels, std::size_t samples, double scale)
{
    SampleMatrix m(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        double* row = m.row(c);
        std::fill(row, row + samples, (static_cast<double>(c) + 1) * scale);
    }
    return m;
}

class TickableTimeChart : public TimeSignalChart {
public:
    using TimeSignalChart::_process_pending_data;
};

class TickableSpectrum : public PowerSpectrum {
public:
    using PowerSpectrum::_process_pending_data;
};

/// A mouse move without buttons over `plot` at `position` (widget pixels).
inline void move_mouse(QWidget* plot, QPoint position)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(position), plot->mapToGlobal(QPointF(position)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &event);
}

/// Values of a curve, in key order.
inline std::vector<double> curve_values(QCPGraph* curve)
{
    std::vector<double> out;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        out.push_back(it->value);
    }
    return out;
}

inline std::vector<double> curve_keys(QCPGraph* curve)
{
    std::vector<double> out;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        out.push_back(it->key);
    }
    return out;
}

}  // namespace tessara::test
