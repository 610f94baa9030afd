#include "components/time_signal_chart.h"

#include "components/column_thinning.h"
#include "utils/logger.h"
#include "utils/plot_options.h"

#include <limits>

namespace tessara {
namespace {

constexpr int kTickMs = 50;
constexpr std::size_t kQueueCapacity = 5;
constexpr int kInitialZoomDelayMs = 100;
constexpr int kAutoRangeOffDelayMs = 200;
constexpr double kInitialWidening = 1.1;

QString readout_text(double time, double amplitude)
{
    return QStringLiteral("Time: %1s\nAmplitude: %2V").arg(time, 0, 'f', 3).arg(amplitude, 0, 'f', 3);
}

}  // namespace

TimeSignalChart::TimeSignalChart(QWidget* parent)
    : CaptureChart({.title = QStringLiteral("Time Signal"),
                    .left = QStringLiteral("Amplitude (V)"),
                    .bottom = QStringLiteral("Time (s)"),
                    .readout = readout_text(0, 0)},
                   kQueueCapacity, kTickMs, parent)
{
    connect(plot_, &ChartPlot::mouse_position, this, &TimeSignalChart::_on_mouse_move);
    connect(plot_, &QCustomPlot::beforeReplot, this, &TimeSignalChart::thin_if_view_changed);
}

void TimeSignalChart::clear()
{
    current_data_.reset();
    CaptureChart::clear();
}

void TimeSignalChart::_process_pending_data()
{
    if (pending_.empty()) {
        return;
    }
    const SampleMatrix buffer = std::move(pending_.front());
    pending_.clear();
    _update_chart(buffer);
}

void TimeSignalChart::_update_chart(const SampleMatrix& buffer)
{
    if (sample_rate_ <= 0) {
        TLOG_WARNING("采样率无效 ({} Hz)，时域信号不绘制", sample_rate_);
        return;
    }
    const std::size_t channels = buffer.channels();
    if (static_cast<std::size_t>(curves_.size()) != channels) {
        clear();
        curves_ = plot_->rebuild_curves(channels);
        for (auto [index, enabled] : channel_enabled_) {
            if (index < curves_.size()) {
                curves_[index]->setVisible(enabled);
            }
        }
    }
    // The buffer becomes the current data before the curves get their points,
    // so the crosshair works from the first draw on.
    current_data_ = buffer;
    drawn_rate_ = sample_rate_;

    if (!view_initialised_) {
        view_initialised_ = true;
        auto_range_ = true;
        QTimer::singleShot(kInitialZoomDelayMs, this, &TimeSignalChart::_apply_initial_zoom);
        QTimer::singleShot(kAutoRangeOffDelayMs, this, [this] { auto_range_ = false; });
    }
    thin_curves(auto_range_);
    if (auto_range_) {
        plot_->fit_to_curves();
        thinned_range_ = plot_->xAxis->range();  // the fit shows the whole buffer
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TimeSignalChart::thin_curves(bool whole)
{
    if (!current_data_) {
        return;
    }
    const SampleMatrix& data = *current_data_;
    const QCPRange range = plot_->xAxis->range();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double t0 = whole ? nan : range.lower;
    const double t1 = whole ? nan : range.upper;
    const int columns = std::max(1, plot_->width());
    const double rate = drawn_rate_;
    for (std::size_t c = 0; c < data.channels() && c < static_cast<std::size_t>(curves_.size()); ++c) {
        ThinnedCurve thinned = thin_to_columns(data.row(c), data.samples(), rate, t0, t1, columns);
        QCPGraph* curve = curves_[static_cast<qsizetype>(c)];
        curve->data()->set(thinned.points, true);
        // A dense curve is a band of vertical strokes, which antialiasing
        // only slows down.
        curve->setAntialiased(plot_options().antialias && !thinned.dense);
    }
    thinned_range_ = range;
    thinned_columns_ = columns;
}

void TimeSignalChart::thin_if_view_changed()
{
    if (current_data_ && (plot_->xAxis->range() != thinned_range_ || plot_->width() != thinned_columns_)) {
        thin_curves(false);
    }
}

void TimeSignalChart::_apply_initial_zoom()
{
    auto_range_ = false;
    const QCPRange x = plot_->xAxis->range();
    const QCPRange y = plot_->yAxis->range();
    const QCPRange new_x(x.center() - x.size() * kInitialWidening / 2, x.center() + x.size() * kInitialWidening / 2);
    const QCPRange new_y(y.center() - y.size() * kInitialWidening / 2, y.center() + y.size() * kInitialWidening / 2);
    if (!QCPRange::validRange(new_x) || !QCPRange::validRange(new_y)) {
        TLOG_DEBUG("初始缩放设置失败: {}", QStringLiteral("invalid range x [%1, %2], y [%3, %4]")
                                               .arg(new_x.lower)
                                               .arg(new_x.upper)
                                               .arg(new_y.lower)
                                               .arg(new_y.upper));
        return;
    }
    plot_->xAxis->setRange(new_x);
    plot_->yAxis->setRange(new_y);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TimeSignalChart::_on_mouse_move(const QPoint& position)
{
    if (!current_data_) {
        return;
    }
    const double x = plot_->xAxis->pixelToCoord(position.x());
    const double y = plot_->yAxis->pixelToCoord(position.y());
    plot_->move_crosshair(x, y);
    const QCPRange xr = plot_->xAxis->range();
    const QCPRange yr = plot_->yAxis->range();
    plot_->place_readout(xr.lower + 0.02 * xr.size(), yr.lower + 0.02 * yr.size(), readout_text(x, y));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace tessara
