/*
 * Sets up the plot's fixed parts once and then serves two flows. A chart asks for curves, which
 * are built afresh each time, and moves the crosshair and readout. Mouse events are split: the
 * middle button pans here, everything else goes on to QCustomPlot for its zooming. Each move also
 * records its position, which a single-shot timer later emits as mouse_position.
 */
#include "components/chart_plot.h"

#include "utils/plot_options.h"

#include <QMouseEvent>

#include <array>

namespace tessara {
namespace {

constexpr int kMouseIntervalMs = 16;  // 60 updates a second
constexpr int kGridAlpha = 77;        // 0.3 of full opacity

const std::array<QColor, 8>& colour_table()
{
    static const std::array<QColor, 8> table = {QColor("#0078D4"), QColor("#107C10"), QColor("#8764B8"),
                                                QColor("#D13438"), QColor("#FFB900"), QColor("#E74856"),
                                                QColor("#00BCF2"), QColor("#FF8C00")};
    return table;
}

// Moves the axis so that the value grabbed at from_pixel ends up under to_pixel. A linear axis
// shifts by the difference: dragging from 2 to 5 moves the range by -3. A logarithmic one is
// multiplied by the ratio: dragging from 100 to 200 halves both ends, so 20 to 20000 becomes 10 to
// 10000.
void shift_axis(QCPAxis* axis, double from_pixel, double to_pixel)
{
    const double from = axis->pixelToCoord(from_pixel);
    const double to = axis->pixelToCoord(to_pixel);
    if (axis->scaleType() == QCPAxis::stLogarithmic) {
        if (from > 0 && to > 0) {
            axis->moveRange(from / to);
        }
    } else {
        axis->moveRange(from - to);
    }
}

}  // namespace

ChartPlot::ChartPlot(const Captions& captions, QWidget* parent) : QCustomPlot(parent)
{
    // Pushes the axis rect down to row 1 and frees row 0 for the title.
    plotLayout()->insertRow(0);
    QFont title_font = font();
    title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
    title_font.setBold(true);
    plotLayout()->addElement(0, 0, new QCPTextElement(this, captions.title, title_font));

    xAxis->setLabel(captions.bottom);
    yAxis->setLabel(captions.left);
    const QPen grid_pen(QColor(0, 0, 0, kGridAlpha), 1, Qt::SolidLine);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->grid()->setPen(grid_pen);
        axis->grid()->setZeroLinePen(grid_pen);
    }
    legend->setVisible(true);
    legend->setBrush(QColor(255, 255, 255, 200));

    // Wide curves stroked as one polygon cost seconds per draw once a curve
    // is dense; segment by segment they take milliseconds.
    setPlottingHint(QCP::phFastPolylines, true);
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    setMouseTracking(true);

    const QPen cross_pen(QColor("#666666"), 1);
    vertical_line_ = new QCPItemStraightLine(this);
    // The vertical line takes x in plot coordinates but y as a fraction of the axis rect, 0 to 1,
    // so it spans the full height whatever the zoom. The horizontal line does the same with the
    // axes exchanged.
    vertical_line_->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    vertical_line_->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    horizontal_line_ = new QCPItemStraightLine(this);
    horizontal_line_->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
    horizontal_line_->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
    for (QCPItemStraightLine* line : {vertical_line_, horizontal_line_}) {
        line->setPen(cross_pen);
        line->setSelectable(false);
    }
    // Comes after the position types are set, because the coordinates are read according to them.
    move_crosshair(0, 0);

    readout_ = new QCPItemText(this);
    readout_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    readout_->setTextAlignment(Qt::AlignLeft);
    readout_->setColor(Qt::black);
    readout_->setBrush(QColor(255, 255, 255, 200));
    readout_->setPen(QPen(QColor("#CCCCCC"), 1));
    readout_->setPadding(QMargins(4, 2, 4, 2));
    readout_->setSelectable(false);
    place_readout(0, 0, captions.readout);

    mouse_limiter_.setSingleShot(true);
    mouse_limiter_.setInterval(kMouseIntervalMs);
    connect(&mouse_limiter_, &QTimer::timeout, this, [this] { emit mouse_position(latest_mouse_); });
}

void ChannelCurve::draw(QCPPainter* painter)
{
    if (!banded_) {
        // Skipping the base call hides only the line in the plot; the graph still counts as
        // visible, which the dense bands require.
        QCPGraph::draw(painter);
    }
}

QColor ChartPlot::channel_colour(std::size_t index)
{
    // Index 8 gets the first colour again, index 9 the second.
    return colour_table()[index % colour_table().size()];
}

QList<QCPGraph*> ChartPlot::rebuild_curves(std::size_t count)
{
    // Pointers returned by an earlier call are invalid from here on. The new graphs belong to the
    // plot, and the caller only refers to them.
    remove_curves();
    QList<QCPGraph*> curves;
    for (std::size_t i = 0; i < count; ++i) {
        QCPGraph* curve = new ChannelCurve(xAxis, yAxis);
        curve->setPen(QPen(channel_colour(i), 2));
        curve->setName(QStringLiteral("Channel %1").arg(i));
        curve->setAntialiased(plot_options().antialias);
        // Peaks survive the thinning to pixel columns; only the visible
        // part of the keys is drawn.
        curve->setAdaptiveSampling(true);
        curves.append(curve);
    }
    return curves;
}

void ChartPlot::remove_curves()
{
    clearGraphs();
}

void ChartPlot::fit_to_curves()
{
    rescaleAxes(true);
}

void ChartPlot::move_crosshair(double x, double y)
{
    vertical_line_->point1->setCoords(x, 0);
    vertical_line_->point2->setCoords(x, 1);
    horizontal_line_->point1->setCoords(0, y);
    horizontal_line_->point2->setCoords(1, y);
}

void ChartPlot::place_readout(double x, double y, const QString& text)
{
    readout_->position->setCoords(x, y);
    readout_->setText(text);
}

void ChartPlot::mousePressEvent(QMouseEvent* event)
{
    // The press is kept from QCustomPlot, so panning does not start a zoom rectangle.
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        pan_from_ = event->pos();
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event)
{
    latest_mouse_ = event->pos();
    // A running timer is not restarted. During a steady movement it therefore still fires, with
    // the newest position, instead of being put off by each event.
    if (!mouse_limiter_.isActive()) {
        mouse_limiter_.start();
    }
    if (panning_) {
        pan_to(event->pos());
        event->accept();
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void ChartPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && panning_) {
        // Covers the last stretch between the latest move event and the release.
        pan_to(event->pos());
        panning_ = false;
        event->accept();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void ChartPlot::pan_to(const QPoint& position)
{
    shift_axis(xAxis, pan_from_.x(), position.x());
    shift_axis(yAxis, pan_from_.y(), position.y());
    // The next step starts from here. Keeping the first press position would add the whole
    // distance again at each move.
    pan_from_ = position;
    replot(rpQueuedReplot);
}

}  // namespace tessara
