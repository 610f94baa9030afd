#pragma once
// The capture drawn against time: one coloured curve per channel, with a
// crosshair and a time/amplitude readout.  Buffers are queued and the newest
// queue entry is drawn on a 50 ms timer, so buffers may arrive at any pace.

#include "components/capture_chart.h"

#include <optional>

namespace tessara {

class TimeSignalChart : public CaptureChart {
    Q_OBJECT

public:
    explicit TimeSignalChart(QWidget* parent = nullptr);

    /// Removes every curve and forgets the drawn buffer.  A channel's shown
    /// or hidden choice survives curve rebuilds.
    void clear() override;

protected:
    /// Timer tick: draws the oldest queued buffer and drops the others.
    void _process_pending_data() override;
    void _update_chart(const SampleMatrix& buffer);
    void _apply_initial_zoom();
    void _on_mouse_move(const QPoint& position);

private:
    /// Hands the curves the drawn buffer, thinned to the plot's columns over
    /// the visible time range, or over the whole buffer when `whole`.
    void thin_curves(bool whole);
    /// Before each replot: thins again when the visible range or the width changed.
    void thin_if_view_changed();

    std::optional<SampleMatrix> current_data_;
    double drawn_rate_ = 44100;  ///< the rate current_data_ was drawn at
    QCPRange thinned_range_;
    int thinned_columns_ = 0;
};

}  // namespace tessara
