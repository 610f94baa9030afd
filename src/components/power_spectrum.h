#pragma once
// The capture as power spectra: one curve per channel, level in dB over a
// logarithmic frequency axis, with a crosshair and a frequency/level readout.
// Spectra are computed on one worker thread at a time, owned by the chart;
// buffers that arrive while it works are dropped.

#include "common/audio/channel_power_levels.h"
#include "components/chart_plot.h"
#include "cores/sample_matrix.h"

#include <QList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <stop_token>

namespace tessara {

class PowerSpectrum : public QWidget {
    Q_OBJECT

public:
    explicit PowerSpectrum(QWidget* parent = nullptr);
    /// Stops a running computation and waits for its thread.
    ~PowerSpectrum() override;

    /// Rate handed to the next computation.
    void set_sample_rate(int rate);
    /// Shows or hides curve `channel_index`.  Raises LookupError for an index
    /// outside the curves.
    void set_channel_enabled(int channel_index, bool enabled);
    /// Queues a copy of `buffer` (channels x samples, volts) for the next tick.
    void set_data(const SampleMatrix& buffer);
    /// Removes every curve.
    void clear();

    ChartPlot* plot() const { return plot_; }
    const QList<QCPGraph*>& curves() const { return curves_; }
    int sample_rate() const { return sample_rate_; }
    /// True while every draw fits the axes to the curves (only around the
    /// first draw).
    bool is_auto_range() const { return auto_range_; }
    /// True while a spectrum is being computed.
    bool is_computing() const;

signals:
    /// A finished computation, sent from the worker thread.
    void fft_result_ready(const tessara::SpectrumResult& result);

protected:
    void closeEvent(QCloseEvent* event) override;

    /// Timer tick: hands the oldest queued buffer to a new worker, when none runs.
    void _process_pending_data();
    /// Runs on the worker thread.
    void _compute_fft(const SampleMatrix& buffer, int rate, std::stop_token stop);
    void _update_chart(const tessara::SpectrumResult& result);
    void _on_mouse_move(const QPoint& position);

private:
    static constexpr std::size_t kQueueCapacity = 3;

    void draw(const SpectrumResult& result);
    bool log_axis() const;

    ChartPlot* plot_ = nullptr;
    int sample_rate_ = 44100;
    std::map<int, bool> channel_enabled_;
    std::deque<SampleMatrix> pending_;
    QTimer update_timer_;
    QThread* worker_ = nullptr;
    std::stop_source worker_stop_;
    QList<QCPGraph*> curves_;
    bool view_initialised_ = false;
    bool auto_range_ = true;
};

}  // namespace tessara
