#pragma once
// The capture as power spectra: one curve per channel, level in dB over a
// logarithmic frequency axis, with a crosshair and a frequency/level readout.
// Spectra are computed on one worker thread at a time, owned by the chart;
// buffers that arrive while it works are dropped.  A caller with a thread of
// its own can instead compute the spectra and prepare the draw there
// (prepare) and show it at once (show_prepared).  Curves with more points
// than pixel columns are drawn as bands (DenseBands).

#include "common/audio/channel_power_levels.h"
#include "components/capture_chart.h"
#include "components/dense_bands.h"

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
    /// What a draw is made for: the plot's width (a curve of more than
    /// twice as many points is dense), and the bands' axes and whether they
    /// stay as they are at the draw; per curve, whether it is shown.
    struct View {
        int plot_width = 1;
        DenseBands::Mapping bands;
        bool fixed_axes = false;
        std::vector<bool> shown;
    };
    /// A draw worked out beforehand: the points of each curve, which are
    /// dense, and the image of the dense ones with the curves it holds (none
    /// when the axes may still change).
    struct Prepared {
        std::vector<QVector<QCPGraphData>> points;
        std::vector<bool> dense;
        QImage bands;
        std::vector<int> banded;
    };

    /// The view the next draw is made for, as it stands now.
    View drawing_view() const;
    /// A draw of spectra computed elsewhere (compute_power_spectra) for
    /// `view`; callable on any thread.
    static Prepared prepare(const tessara::SpectrumResult& result, const View& view);
    /// Draws it at once (what no longer fits the view as it stands is
    /// worked out again here).
    void show_prepared(Prepared prepared, const View& view);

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
    void show_prepared_(Prepared prepared, const View* view);

    DenseBands* bands_ = nullptr;  // owned by the plot

    QThread* worker_ = nullptr;
    std::stop_source worker_stop_;
};

}  // namespace tessara
