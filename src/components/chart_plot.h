#pragma once
// The plot shared by the capture charts: a titled QCustomPlot with a legend,
// faint grid lines, wheel and rectangle zoom, pan with the middle button, a
// crosshair and a readout text, and mouse positions delivered at most every
// 16 ms (the newest position wins).  The crosshair and the readout are items,
// which fitting the axes never takes into account.

#include <qcustomplot.h>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <cstddef>

namespace tessara {

/// A channel's curve.  While it is banded its line is drawn by the chart's
/// dense bands instead; its data, legend entry and the fitting of the axes
/// stay the graph's.
class ChannelCurve : public QCPGraph {
    Q_OBJECT
public:
    using QCPGraph::QCPGraph;
    void set_banded(bool banded) { banded_ = banded; }
    bool banded() const { return banded_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    bool banded_ = false;
};

class ChartPlot : public QCustomPlot {
    Q_OBJECT

public:
    struct Captions {
        QString title;
        QString left;    ///< left axis caption with its unit
        QString bottom;  ///< bottom axis caption with its unit
        QString readout;
    };

    explicit ChartPlot(const Captions& captions, QWidget* parent = nullptr);

    /// Colour of channel `index`: a table of 8, repeated.
    static QColor channel_colour(std::size_t index);

    QCPItemStraightLine* vertical_line() const { return vertical_line_; }
    QCPItemStraightLine* horizontal_line() const { return horizontal_line_; }
    QCPItemText* readout() const { return readout_; }

    /// Removes every curve and makes `count` new ones (ChannelCurve), named
    /// "Channel {i}" and drawn in the channel colours with width 2.
    QList<QCPGraph*> rebuild_curves(std::size_t count);
    /// Removes every curve.
    void remove_curves();
    /// Fits both axes to the visible curves.
    void fit_to_curves();

    /// Moves the crosshair to (x, y) in plot coordinates.
    void move_crosshair(double x, double y);
    /// Places the readout's bottom-left corner at (x, y) in plot coordinates.
    void place_readout(double x, double y, const QString& text);

signals:
    /// A mouse position over the plot, in widget pixels, after the limiter.
    void mouse_position(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pan_to(const QPoint& position);

    QCPItemStraightLine* vertical_line_ = nullptr;
    QCPItemStraightLine* horizontal_line_ = nullptr;
    QCPItemText* readout_ = nullptr;
    QTimer mouse_limiter_;
    QPoint latest_mouse_;
    bool panning_ = false;
    QPoint pan_from_;
};

}  // namespace tessara
