#pragma once
// The capture drawn against time: one coloured curve per channel, with a
// crosshair and a time/amplitude readout.  Buffers are queued and the newest
// queue entry is drawn on a 50 ms timer, so buffers may arrive at any pace.

#include "components/chart_plot.h"
#include "cores/sample_matrix.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <optional>

namespace tessara {

class TimeSignalChart : public QWidget {
    Q_OBJECT

public:
    explicit TimeSignalChart(QWidget* parent = nullptr);

    /// Rate used to turn sample indices into seconds at the next draw.
    void set_sample_rate(int rate);
    /// Shows or hides curve `channel_index`; the choice survives curve
    /// rebuilds.  Raises LookupError for an index outside the curves.
    void set_channel_enabled(int channel_index, bool enabled);
    /// Queues a copy of `buffer` (channels x samples, volts) for the next tick.
    void set_data(const SampleMatrix& buffer);
    /// Removes every curve and forgets the drawn buffer.
    void clear();

    ChartPlot* plot() const { return plot_; }
    const QList<QCPGraph*>& curves() const { return curves_; }
    int sample_rate() const { return sample_rate_; }
    /// True while every draw fits the axes to the curves (only around the
    /// first draw).
    bool is_auto_range() const { return auto_range_; }

protected:
    void closeEvent(QCloseEvent* event) override;

    /// Timer tick: draws the oldest queued buffer and drops the others.
    void _process_pending_data();
    void _update_chart(const SampleMatrix& buffer);
    void _apply_initial_zoom();
    void _on_mouse_move(const QPoint& position);

private:
    static constexpr std::size_t kQueueCapacity = 5;

    /// Hands the curves the drawn buffer, thinned to the plot's columns over
    /// the visible time range, or over the whole buffer when `whole`.
    void thin_curves(bool whole);
    /// Before each replot: thins again when the visible range or the width changed.
    void thin_if_view_changed();

    ChartPlot* plot_ = nullptr;
    int sample_rate_ = 44100;
    std::map<int, bool> channel_enabled_;
    std::deque<SampleMatrix> pending_;
    QTimer update_timer_;
    QList<QCPGraph*> curves_;
    std::optional<SampleMatrix> current_data_;
    double drawn_rate_ = 44100;  ///< the rate current_data_ was drawn at
    bool view_initialised_ = false;
    bool auto_range_ = true;
    QCPRange thinned_range_;
    int thinned_columns_ = 0;
};

}  // namespace tessara
