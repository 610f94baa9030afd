#pragma once
// The capture as power spectra: one curve per channel, level in dB over a
// logarithmic frequency axis, with a crosshair and a frequency/level readout.
// Spectra are computed on one worker thread at a time, owned by the chart;
// buffers that arrive while it works are dropped.

#include "common/audio/channel_power_levels.h"
#include "components/capture_chart.h"

#include <QThread>

#include <stop_token>

namespace tessara {

class PowerSpectrum : public CaptureChart {
    Q_OBJECT

public:
    explicit PowerSpectrum(QWidget* parent = nullptr);
    /// Stops a running computation and waits for its thread.
    ~PowerSpectrum() override;

    /// True while a spectrum is being computed.
    bool is_computing() const;

signals:
    /// A finished computation, sent from the worker thread.
    void fft_result_ready(const tessara::SpectrumResult& result);

protected:
    void closeEvent(QCloseEvent* event) override;

    /// Timer tick: hands the oldest queued buffer to a new worker, when none runs.
    void _process_pending_data() override;
    /// Runs on the worker thread.
    void _compute_fft(const SampleMatrix& buffer, int rate, std::stop_token stop);
    void _update_chart(const tessara::SpectrumResult& result);
    void _on_mouse_move(const QPoint& position);

private:
    void draw(const SpectrumResult& result);
    bool log_axis() const;

    QThread* worker_ = nullptr;
    std::stop_source worker_stop_;
};

}  // namespace tessara
