#pragma once
// What the two capture charts (time signal and power spectrum) share: the
// plot, one curve per channel with its shown or hidden choice, the sample
// rate, a bounded queue of buffers that a timer hands to the chart, and
// which curves the dense bands draw.

#include "components/chart_plot.h"
#include "components/dense_bands.h"
#include "cores/sample_matrix.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

namespace tessara {

class CaptureChart : public QWidget {
    Q_OBJECT

public:
    /// Rate used at the next draw or computation.
    void set_sample_rate(int rate);
    /// Shows or hides curve `channel_index`.  Raises LookupError for an index
    /// outside the curves.
    void set_channel_enabled(int channel_index, bool enabled);
    /// Queues a copy of `buffer` (channels x samples, volts) for the next
    /// tick; a full queue drops its oldest buffer.
    void set_data(const SampleMatrix& buffer);
    /// Removes every curve.
    virtual void clear();

    ChartPlot* plot() const { return plot_; }
    const QList<QCPGraph*>& curves() const { return curves_; }
    int sample_rate() const { return sample_rate_; }
    /// True while every draw fits the axes to the curves (only around the
    /// first draw).
    bool is_auto_range() const { return auto_range_; }

protected:
    /// The timer starts at once and calls `_process_pending_data` every
    /// `tick_ms`.
    CaptureChart(const ChartPlot::Captions& captions, std::size_t queue_capacity, int tick_ms, QWidget* parent);

    void closeEvent(QCloseEvent* event) override;

    /// Timer tick: takes what the queue holds.
    virtual void _process_pending_data() = 0;

    /// The dense curves that the bands draw, in curve order.
    std::vector<DenseBands::Band> dense_bands() const;
    /// The indexes of the curves that the bands draw.
    std::vector<int> banded_curves_() const;
    /// Per curve, whether it is shown.
    std::vector<bool> curves_shown_() const;

    ChartPlot* plot_ = nullptr;
    int sample_rate_ = 44100;
    std::map<int, bool> channel_enabled_;
    std::deque<SampleMatrix> pending_;
    QTimer update_timer_;
    QList<QCPGraph*> curves_;
    bool view_initialised_ = false;
    bool auto_range_ = true;

private:
    std::size_t queue_capacity_;
};

}  // namespace tessara
