/*
 * Holds the state that a capture chart works from and leaves the drawing to its subclass. Buffers
 * go into a bounded queue through set_data, and a timer calls the subclass's _process_pending_data
 * to take them out. Whether a curve is drawn by itself or as a dense band is read from the curves
 * on demand.
 */
#include "components/capture_chart.h"

#include "cores/errors.h"

#include <QCloseEvent>
#include <QHBoxLayout>

namespace tessara {

CaptureChart::CaptureChart(const ChartPlot::Captions& captions, std::size_t queue_capacity, int tick_ms,
                           QWidget* parent)
    : QWidget(parent), queue_capacity_(queue_capacity)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    plot_ = new ChartPlot(captions, this);
    layout->addWidget(plot_);

    update_timer_.setInterval(tick_ms);
    connect(&update_timer_, &QTimer::timeout, this, [this] { _process_pending_data(); });
    update_timer_.start();
}

void CaptureChart::set_sample_rate(int rate)
{
    sample_rate_ = rate;
}

void CaptureChart::set_channel_enabled(int channel_index, bool enabled)
{
    if (channel_index < 0 || channel_index >= curves_.size()) {
        throw LookupError(
            QStringLiteral("Channel index %1 out of range [0, %2]").arg(channel_index).arg(curves_.size() - 1));
    }
    // The choice is stored apart from the curve. clear() leaves this map alone, so the choice
    // outlives the curve it was made for.
    channel_enabled_[channel_index] = enabled;
    curves_[channel_index]->setVisible(enabled);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void CaptureChart::set_data(const SampleMatrix& buffer)
{
    // Room is made before the new buffer goes in: with a capacity of 2, a queue of A and B becomes
    // B and C.
    if (pending_.size() >= queue_capacity_) {
        pending_.pop_front();
    }
    pending_.push_back(buffer);
}

void CaptureChart::clear()
{
    // The plot deletes the graphs here, so the pointers in curves_ dangle until the next line
    // drops them.
    plot_->remove_curves();
    curves_.clear();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<DenseBands::Band> CaptureChart::dense_bands() const
{
    std::vector<DenseBands::Band> bands;
    for (QCPGraph* curve : curves_) {
        const auto* channel = qobject_cast<const ChannelCurve*>(curve);
        if (channel != nullptr && channel->banded() && curve->visible()) {
            // The band only points at the curve's own data, so it must not be kept after the curve
            // is removed.
            bands.push_back({curve->data().data(), curve->pen().color()});
        }
    }
    return bands;
}

std::vector<int> CaptureChart::banded_curves_() const
{
    std::vector<int> banded;
    for (qsizetype c = 0; c < curves_.size(); ++c) {
        const auto* channel = qobject_cast<const ChannelCurve*>(curves_[c]);
        // The same test as in dense_bands(), so entry n here is the index of band n there.
        if (channel != nullptr && channel->banded() && curves_[c]->visible()) {
            banded.push_back(static_cast<int>(c));
        }
    }
    return banded;
}

std::vector<bool> CaptureChart::curves_shown_() const
{
    std::vector<bool> shown;
    for (const QCPGraph* curve : curves_) {
        shown.push_back(curve->visible());
    }
    return shown;
}

void CaptureChart::closeEvent(QCloseEvent* event)
{
    update_timer_.stop();
    QWidget::closeEvent(event);
}

}  // namespace tessara
