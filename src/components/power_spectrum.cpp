/*
 * Turns queued capture buffers into one level curve per channel. A timer tick takes the front
 * buffer and starts a worker thread on it; the spectra return through a queued signal to the GUI
 * thread, where draw() prepares them and show_prepared_() fills the curves. A draw prepared by a
 * caller enters at show_prepared() and shares that last step. prepare() works from its arguments
 * alone, while the other drawing steps use the plot.
 */
#include "components/power_spectrum.h"

#include "utils/logger.h"
#include "utils/plot_options.h"

#include <QCloseEvent>

#include <cmath>
#include <typeinfo>

namespace tessara {
namespace {

constexpr int kTickMs = 100;
constexpr std::size_t kQueueCapacity = 3;
constexpr int kAutoRangeOffDelayMs = 500;
constexpr int kCloseWaitMs = 500;
constexpr double kPenWidth = 2.0;  // the curves' pen

// The unit is chosen before rounding: 1500 gives "1.50kHz", while 999.96 is still below 1000 and
// gives "1000.0Hz".
QString readout_text(double frequency, double level)
{
    const QString f = frequency >= 1000 ? QStringLiteral("%1kHz").arg(frequency / 1000, 0, 'f', 2)
                                        : QStringLiteral("%1Hz").arg(frequency, 0, 'f', 1);
    return QStringLiteral("Frequency: %1\nAmplitude: %2dB").arg(f).arg(level, 0, 'f', 1);
}

}  // namespace

PowerSpectrum::PowerSpectrum(QWidget* parent)
    : CaptureChart({.title = QStringLiteral("Power Spectrum"),
                    .left = QStringLiteral("Amplitude (dB)"),
                    .bottom = QStringLiteral("Frequency (Hz)"),
                    .readout = QStringLiteral("Frequency: 0.0Hz\nAmplitude: 0.0dB")},
                   kQueueCapacity, kTickMs, parent)
{
    qRegisterMetaType<tessara::SpectrumResult>();
    connect(plot_, &ChartPlot::mouse_position, this, &PowerSpectrum::_on_mouse_move);
    // The signal is emitted on the worker thread and the slot changes the plot, so the call is
    // queued to this object's thread.
    connect(this, &PowerSpectrum::fft_result_ready, this, &PowerSpectrum::_update_chart, Qt::QueuedConnection);
    bands_ = new DenseBands(
        plot_, [this] { return dense_bands(); }, kPenWidth);
}

PowerSpectrum::~PowerSpectrum()
{
    update_timer_.stop();
    if (worker_ != nullptr) {
        // The thread's function uses this object, and destroying a running QThread is fatal, so
        // this wait has no time limit. The token lets the computation end early.
        worker_stop_.request_stop();
        worker_->wait();
        delete worker_;
    }
}

bool PowerSpectrum::is_computing() const
{
    return worker_ != nullptr && worker_->isRunning();
}

void PowerSpectrum::closeEvent(QCloseEvent* event)
{
    if (worker_ != nullptr) {
        worker_->wait(QDeadlineTimer(kCloseWaitMs));
    }
    CaptureChart::closeEvent(event);
}

void PowerSpectrum::_process_pending_data()
{
    if (pending_.empty()) {
        return;
    }
    SampleMatrix buffer = std::move(pending_.front());
    // Buffers behind the front one are dropped as well: a tick leaves the queue empty, even when a
    // check below then gives up the buffer it took.
    pending_.clear();
    if (sample_rate_ <= 0) {
        TLOG_WARNING("采样率无效 ({} Hz)，频谱不计算", sample_rate_);
        return;
    }
    if (is_computing()) {
        return;  // the worker is still busy: this buffer is dropped
    }
    if (worker_ != nullptr) {
        worker_->wait();  // finished: only the thread's end is left
        delete worker_;
    }
    worker_stop_ = std::stop_source();
    // The buffer is moved and the rate copied into the call, so the worker reads no member that
    // the GUI thread may change meanwhile.
    worker_ = QThread::create(
        [this, stop = worker_stop_.get_token()](SampleMatrix data, int rate) { _compute_fft(data, rate, stop); },
        std::move(buffer), sample_rate_);
    worker_->start();
}

void PowerSpectrum::_compute_fft(const SampleMatrix& buffer, int rate, std::stop_token stop)
{
    // An exception leaving the thread's function would end the program, so it becomes a log entry
    // here.
    try {
        SpectrumResult result = compute_power_spectra(buffer, rate, stop);
        if (!stop.stop_requested()) {
            emit fft_result_ready(result);
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("FFT计算错误: {}", e.what());
        TLOG_DEBUG("FFT计算异常详情: {} ({}), 数据 {} x {}, 采样率 {}", e.what(), typeid(e).name(), buffer.channels(),
                   buffer.samples(), rate);
    }
}

void PowerSpectrum::_update_chart(const tessara::SpectrumResult& result)
{
    try {
        draw(result);
    } catch (const std::exception& e) {
        TLOG_ERROR("更新图表错误: {}", e.what());
        TLOG_DEBUG("更新图表异常详情: {} ({})", e.what(), typeid(e).name());
    }
}

PowerSpectrum::View PowerSpectrum::drawing_view() const
{
    View view;
    view.plot_width = std::max(1, plot_->width());
    view.bands = bands_->mapping();
    // Before the first points, and while auto range is on, show_prepared_() fits the axes again,
    // so an image made for the present mapping would not match them.
    view.fixed_axes = view_initialised_ && !auto_range_;
    view.shown = curves_shown_();
    return view;
}

PowerSpectrum::Prepared PowerSpectrum::prepare(const SpectrumResult& result, const View& view)
{
    Prepared prepared;
    std::vector<DenseBands::Points> bands;
    for (std::size_t c = 0; c < result.size(); ++c) {
        const ChannelSpectrum& spectrum = result[c];
        const std::size_t count = std::min(spectrum.frequencies.size(), spectrum.levels.size());
        QVector<QCPGraphData>& points = prepared.points.emplace_back(static_cast<qsizetype>(count));
        for (std::size_t k = 0; k < count; ++k) {
            points[static_cast<qsizetype>(k)] = QCPGraphData(spectrum.frequencies[k], spectrum.levels[k]);
        }
        // Far more points than pixel columns draw as a band: the bands draw it.
        const bool dense = count > static_cast<std::size_t>(2 * view.plot_width);
        prepared.dense.push_back(dense);
        const bool shown = c >= view.shown.size() || view.shown[c];
        if (view.fixed_axes && dense && shown) {
            // The pointer leads into the list's heap block, which stays where it is when
            // prepared.points grows and moves its lists.
            bands.push_back({points.constData(), count, ChartPlot::channel_colour(c)});
            prepared.banded.push_back(static_cast<int>(c));
        }
    }
    if (view.fixed_axes) {
        prepared.bands = DenseBands::render(bands, view.bands, kPenWidth);
    }
    return prepared;
}

void PowerSpectrum::draw(const SpectrumResult& result)
{
    show_prepared_(prepare(result, drawing_view()), nullptr);
}

void PowerSpectrum::show_prepared(Prepared prepared, const View& view)
{
    try {
        show_prepared_(std::move(prepared), &view);
    } catch (const std::exception& e) {
        TLOG_ERROR("更新图表错误: {}", e.what());
        TLOG_DEBUG("更新图表异常详情: {} ({})", e.what(), typeid(e).name());
    }
}

void PowerSpectrum::show_prepared_(Prepared prepared, const View* view)
{
    if (prepared.points.empty()) {
        TLOG_WARNING("没有数据要更新");
        return;
    }
    if (static_cast<std::size_t>(curves_.size()) != prepared.points.size()) {
        TLOG_DEBUG("曲线数量变化: 当前 {} 条, 需要 {} 条", curves_.size(), prepared.points.size());
        curves_ = plot_->rebuild_curves(prepared.points.size());
    }
    bool had_points = false;
    for (std::size_t c = 0; c < prepared.points.size(); ++c) {
        if (prepared.points[c].isEmpty()) {
            continue;
        }
        had_points = true;
        QCPGraph* curve = curves_[static_cast<qsizetype>(c)];
        // The true promises points in ascending key order, which spares the container a sort; the
        // order is that of the spectrum's frequencies.
        curve->data()->set(prepared.points[c], true);
        const bool dense = prepared.dense[c];
        curve->setAntialiased(plot_options().antialias && !dense);
        if (auto* channel = qobject_cast<ChannelCurve*>(curve)) {
            channel->set_banded(dense);
        }
    }
    // Bands are compared by container address and colour, so new points in the same container have
    // to be announced.
    bands_->invalidate();
    if (had_points && !view_initialised_) {
        // Done once, at the first points. Draws within the next 500 ms still fit the axes to the
        // curves; after that the ranges are left as they are.
        view_initialised_ = true;
        auto_range_ = true;
        plot_->xAxis->setScaleType(QCPAxis::stLogarithmic);
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        QTimer::singleShot(kAutoRangeOffDelayMs, this, [this] { auto_range_ = false; });
    }
    if (had_points && auto_range_) {
        plot_->fit_to_curves();
    }
    // The bands made beforehand serve when they hold the curves drawn as
    // bands now; whether they fit the axes is seen when the plot draws.
    if (view != nullptr && !prepared.bands.isNull() && prepared.banded == banded_curves_()) {
        bands_->adopt(std::move(prepared.bands), view->bands);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool PowerSpectrum::log_axis() const
{
    return plot_->xAxis->scaleType() == QCPAxis::stLogarithmic;
}

void PowerSpectrum::_on_mouse_move(const QPoint& position)
{
    const bool log = log_axis();
    // In plot terms the horizontal coordinate u is log10 of the frequency once
    // the axis is logarithmic; before that it is the axis value itself.
    const double axis_x = plot_->xAxis->pixelToCoord(position.x());
    const double u = log ? std::log10(axis_x) : axis_x;
    const double y = plot_->yAxis->pixelToCoord(position.y());
    plot_->move_crosshair(axis_x, y);

    const QCPRange xr = plot_->xAxis->range();
    const QCPRange yr = plot_->yAxis->range();
    double u0 = log ? std::log10(xr.lower) : xr.lower;
    double u1 = log ? std::log10(xr.upper) : xr.upper;
    // On a log axis a lower end of 1 Hz or less gives u0 <= 0, and a fractional power needs a
    // positive base.
    if (u0 <= 0) {
        u0 = 0.000001;
    }
    if (u1 <= 0) {
        u1 = 1.0;
    }
    // A weighted geometric mean puts the readout just inside the left edge. For 20 Hz to 20 kHz,
    // u0 is 1.301 and u1 is 4.301, which gives 1.333, so about 21.5 Hz.
    double readout_u = std::pow(u0, 0.98) * std::pow(u1, 0.02);
    if (!std::isfinite(readout_u)) {
        readout_u = u0 * 1.02;
    }
    const double readout_x = log ? std::pow(10.0, readout_u) : readout_u;
    plot_->place_readout(readout_x, yr.lower + 0.02 * yr.size(), readout_text(std::pow(10.0, u), y));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace tessara
