#pragma once
// Peak-keeping thinning of one sampled curve for a plot that is `columns`
// pixels wide: of the samples within the visible time range, each pixel
// column keeps its lowest and its highest sample (in time order), so every
// peak stays on screen while the plot gets about two points per column.
// Ranges with few samples are handed over whole.

#include <qcustomplot.h>

#include <cstddef>

namespace tessara {

struct ThinnedCurve {
    QVector<QCPGraphData> points;
    /// True when the range held more samples than the plot has columns.
    bool dense = false;
};

/// `row` holds `samples` values taken at `rate` (above 0) from time 0 on.
/// [t0, t1] is the visible time range (the whole row when not finite); one
/// sample beyond each end is kept so the curve runs to the plot's edges.
ThinnedCurve thin_to_columns(const double* row, std::size_t samples, double rate, double t0, double t1, int columns);

}  // namespace tessara
