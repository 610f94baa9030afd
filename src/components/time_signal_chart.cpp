/*
 * Draws multi-channel sample buffers as curves thinned to the plot's pixel columns, with dense
 * curves drawn as bands. Buffers reach draw_ either from the pending queue, to be thinned there,
 * or through show_prepared, with curves that prepare made for a view taken by thinning_view. The
 * drawn buffer is kept, so that a zoom, pan or resize can thin it again just before the next
 * replot. The recorded range, width and whole-buffer flag tell whether the points still serve.
 */
#include "components/time_signal_chart.h"

#include "components/column_thinning.h"
#include "utils/logger.h"
#include "utils/plot_options.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace tessara {
namespace {

constexpr int kTickMs = 50;
constexpr std::size_t kQueueCapacity = 5;
constexpr int kInitialZoomDelayMs = 100;
constexpr int kAutoRangeOffDelayMs = 200;
constexpr double kInitialWidening = 1.1;
constexpr unsigned kThinningThreads = 4;
// Used both for the chart's own bands and for those rendered in prepare, so the two have the same
// stroke width.
constexpr double kPenWidth = 2.0;  // the curves' pen

QString readout_text(double time, double amplitude)
{
    // Three decimals each: 1.23456 and 0.5 give "Time: 1.235s" and "Amplitude: 0.500V".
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
    bands_ = new DenseBands(
        plot_, [this] { return dense_bands(); }, kPenWidth);
    // beforeReplot comes before the plot paints, so points thinned in this handler are drawn by
    // the same replot.
    connect(plot_, &QCustomPlot::beforeReplot, this, &TimeSignalChart::thin_if_view_changed);
}

void TimeSignalChart::clear()
{
    replace_data_(std::nullopt);
    CaptureChart::clear();
}

void TimeSignalChart::replace_data_(std::optional<SampleMatrix> buffer)
{
    // The new buffer is in place before the old one goes to disposer_. Without a disposer the old
    // one is destroyed when this function returns.
    std::optional<SampleMatrix> old = std::exchange(current_data_, std::move(buffer));
    if (old && disposer_) {
        disposer_(std::move(*old));
    }
}

void TimeSignalChart::_process_pending_data()
{
    if (pending_.empty()) {
        return;
    }
    // Moved out before clear() empties the queue. One tick draws only the front entry: with three
    // waiting, one is drawn and two are dropped.
    const SampleMatrix buffer = std::move(pending_.front());
    pending_.clear();
    _update_chart(buffer);
}

bool TimeSignalChart::View::thins_like(const View& other) const
{
    // NaN never equals itself, and a NaN t0 marks a view of the whole buffer. Without the isnan
    // test two whole-buffer views would never match.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return columns == other.columns && same(t0, other.t0) && same(t1, other.t1);
}

TimeSignalChart::View TimeSignalChart::thinning_view() const
{
    View view;
    // At least one column, even while the plot has no width yet.
    view.columns = std::max(1, plot_->width());
    // The first draw, and the draws while auto-range is on, show the whole buffer.
    if (view_initialised_ && !auto_range_) {
        const QCPRange range = plot_->xAxis->range();
        view.t0 = range.lower;
        view.t1 = range.upper;
    }
    view.bands = bands_->mapping();
    view.fixed_axes = view_initialised_ && !auto_range_;
    view.shown = curves_shown_();
    return view;
}

TimeSignalChart::Prepared TimeSignalChart::prepare(const SampleMatrix& buffer, double rate, const View& view,
                                                   unsigned threads)
{
    Prepared prepared;
    prepared.curves = thin(buffer, rate, view, threads);
    // Bands are rendered for one axis mapping. While the axes may still be fitted to the curves
    // that mapping is not final, so only the curves are returned.
    if (!view.fixed_axes) {
        return prepared;
    }
    std::vector<DenseBands::Points> points;
    for (std::size_t c = 0; c < prepared.curves.size(); ++c) {
        const ThinnedCurve& curve = prepared.curves[c];
        // A channel without an entry in the view counts as shown.
        const bool shown = c >= view.shown.size() || view.shown[c];
        if (curve.dense && shown && !curve.points.isEmpty()) {
            // Holds a pointer into the curve's points, so prepared.curves must stay unchanged
            // until render has returned.
            points.push_back({curve.points.constData(), static_cast<std::size_t>(curve.points.size()),
                              ChartPlot::channel_colour(c)});
            // The channel numbers let draw_ check that the same curves are still drawn as bands
            // before it adopts these.
            prepared.banded.push_back(static_cast<int>(c));
        }
    }
    prepared.bands = DenseBands::render(points, view.bands, kPenWidth);
    return prepared;
}

std::vector<ThinnedCurve> TimeSignalChart::thin(const SampleMatrix& buffer, double rate, const View& view,
                                                unsigned threads)
{
    const std::size_t channels = buffer.channels();
    std::vector<ThinnedCurve> curves(channels);
    // Hands each channel number to exactly one thread. Each thread writes only the slots of the
    // channels it took, so the vector needs no lock.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t c = next++; c < channels; c = next++) {
            curves[c] = thin_to_columns(buffer.row(c), buffer.samples(), rate, view.t0, view.t1, view.columns);
        }
    };
    {
        std::vector<std::jthread> helpers;
        // The calling thread counts as one: 3 channels with 4 threads allowed give wanted = 3, so
        // two helpers start. A thread count of 0 is treated as 1.
        const std::size_t wanted = std::min<std::size_t>(std::max(1u, threads), channels);
        for (std::size_t i = 1; i < wanted; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads; this one takes up the rest
            }
        }
        work();
    }  // joins the helpers
    return curves;
}

void TimeSignalChart::show_prepared(const SampleMatrix& buffer, int rate, const View& view, Prepared prepared)
{
    // Set before draw_, which checks this rate and records it as the rate of the drawn buffer.
    sample_rate_ = rate;
    draw_(buffer, &view, &prepared);
}

void TimeSignalChart::hold(const SampleMatrix& buffer, int rate)
{
    if (rate <= 0 || !current_data_) {
        return;  // nothing drawn yet: the next draw brings its own buffer
    }
    // Swaps the buffer without drawing it. The curves keep their points until the view changes;
    // thinning then reads this buffer at this rate.
    replace_data_(buffer);
    drawn_rate_ = rate;
}

void TimeSignalChart::_update_chart(const SampleMatrix& buffer)
{
    draw_(buffer, nullptr, nullptr);
}

void TimeSignalChart::draw_(const SampleMatrix& buffer, const View* view, Prepared* prepared)
{
    // Returns before anything is touched, so the previous drawing stays.
    if (sample_rate_ <= 0) {
        TLOG_WARNING("采样率无效 ({} Hz)，时域信号不绘制", sample_rate_);
        return;
    }
    const std::size_t channels = buffer.channels();
    // A changed channel count needs new curves, and the stored visibility is applied to them
    // again. This has to come before replace_data_ below, because clear() also drops the current
    // buffer.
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
    replace_data_(buffer);
    drawn_rate_ = sample_rate_;

    if (!view_initialised_) {
        view_initialised_ = true;
        auto_range_ = true;
        QTimer::singleShot(kInitialZoomDelayMs, this, &TimeSignalChart::_apply_initial_zoom);
        QTimer::singleShot(kAutoRangeOffDelayMs, this, [this] { auto_range_ = false; });
    }
    // Only notes that usable bands came along. Adopting them waits until the curves are set,
    // because set_curves ends by invalidating the bands.
    bool adopt = false;
    // The plot may have been zoomed or resized since the view was taken. Prepared curves that no
    // longer fit are ignored, and the buffer is thinned here instead.
    if (view != nullptr && prepared != nullptr && prepared->curves.size() == buffer.channels() && fits_(*view)) {
        set_curves(prepared->curves);
        thinned_range_ = plot_->xAxis->range();
        thinned_columns_ = view->columns;
        thinned_whole_ = std::isnan(view->t0);
        adopt = !prepared->bands.isNull();
    } else {
        thin_curves(auto_range_);
    }
    if (auto_range_) {
        plot_->fit_to_curves();
        thinned_range_ = plot_->xAxis->range();  // the fit shows the whole buffer
    }
    // The bands made with the draw serve when they hold the curves drawn as
    // bands now; whether they fit the axes is seen when the plot draws.
    if (adopt && prepared->banded == banded_curves_()) {
        bands_->adopt(std::move(prepared->bands), view->bands);
    }
    // Queued, so several requests before the event loop runs again end in one replot.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TimeSignalChart::thin_curves(bool whole)
{
    if (!current_data_) {
        return;
    }
    const QCPRange range = plot_->xAxis->range();
    View view;
    view.columns = std::max(1, plot_->width());
    // With whole set, t0 and t1 keep the defaults that stand for the entire buffer.
    if (!whole) {
        view.t0 = range.lower;
        view.t1 = range.upper;
    }
    // Here on the GUI thread only after the view changed (a zoom, a pan, a
    // resize): the channels share the cores, so a big capture still redraws
    // in a few tens of milliseconds.
    std::vector<ThinnedCurve> curves = thin(*current_data_, drawn_rate_, view, kThinningThreads);
    set_curves(curves);
    thinned_range_ = range;
    thinned_columns_ = view.columns;
    thinned_whole_ = whole;
}

void TimeSignalChart::set_curves(std::vector<ThinnedCurve>& curves)
{
    // Stops at the shorter list, so surplus entries on either side are left alone.
    for (std::size_t c = 0; c < curves.size() && c < static_cast<std::size_t>(curves_.size()); ++c) {
        QCPGraph* curve = curves_[static_cast<qsizetype>(c)];
        // The true tells QCustomPlot that the points are already sorted by time, so it does not
        // sort them; thinned points must therefore come in ascending order.
        curve->data()->set(curves[c].points, true);
        // A dense curve is a band of vertical strokes: the bands draw it.
        curve->setAntialiased(plot_options().antialias && !curves[c].dense);
        if (auto* channel = qobject_cast<ChannelCurve*>(curve)) {
            channel->set_banded(curves[c].dense);
        }
    }
    bands_->invalidate();
}

bool TimeSignalChart::fits_(const View& view) const
{
    const View now = thinning_view();
    if (view.thins_like(now)) {
        return true;
    }
    // Curves of the whole buffer serve every view that shows all of it.
    return view.columns == now.columns && std::isnan(view.t0) && shows_whole_(plot_->xAxis->range());
}

bool TimeSignalChart::shows_whole_(const QCPRange& range) const
{
    if (!current_data_ || drawn_rate_ <= 0) {
        return false;
    }
    // The buffer's length in seconds: 96000 samples at 48000 Hz end at 2.0. An axis from -0.1 to
    // 2.1 then shows everything, one from 0.1 to 2.1 does not. The rate check above keeps the
    // division from dividing by zero.
    const double end = static_cast<double>(current_data_->samples()) / drawn_rate_;
    return auto_range_ || (range.lower <= 0 && range.upper >= end);
}

void TimeSignalChart::thin_if_view_changed()
{
    if (!current_data_) {
        return;
    }
    const QCPRange range = plot_->xAxis->range();
    const int columns = plot_->width();
    // Runs before each replot, so the usual case of an unchanged view has to end here cheaply.
    if (range == thinned_range_ && columns == thinned_columns_) {
        return;
    }
    if (thinned_whole_ && columns == thinned_columns_ && shows_whole_(range)) {
        thinned_range_ = range;  // the whole buffer is drawn already
        return;
    }
    // Thins for the visible part only. It requests no replot, as the one in progress draws the new
    // points.
    thin_curves(false);
}

void TimeSignalChart::_apply_initial_zoom()
{
    // Switched off first: draw_ refits the axes as long as this is set, which would undo the
    // widening at the next buffer.
    auto_range_ = false;
    const QCPRange x = plot_->xAxis->range();
    const QCPRange y = plot_->yAxis->range();
    // Widens around the centre: a range of 0 to 10 becomes -0.5 to 10.5.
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
    // The readout shows the pointer's axis coordinates, not the value of the nearest sample.
    const double x = plot_->xAxis->pixelToCoord(position.x());
    const double y = plot_->yAxis->pixelToCoord(position.y());
    plot_->move_crosshair(x, y);
    const QCPRange xr = plot_->xAxis->range();
    const QCPRange yr = plot_->yAxis->range();
    // Placed 2 % of each range in from the lower left corner, so it keeps its place after a zoom:
    // on an axis from 0 to 10 it sits at 0.2.
    plot_->place_readout(xr.lower + 0.02 * xr.size(), yr.lower + 0.02 * yr.size(), readout_text(x, y));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace tessara
