/*
 * Turns the visible part of a sampled row into plot points. The time range is first converted to
 * sample indexes, then either all samples are copied or each pixel column is reduced to its
 * extremes. Only the second way sets dense.
 */
#include "components/column_thinning.h"

#include <algorithm>
#include <cmath>

namespace tessara {

ThinnedCurve thin_to_columns(const double* row, std::size_t samples, double rate, double t0, double t1, int columns)
{
    ThinnedCurve out;
    if (samples == 0) {
        return out;
    }
    std::size_t first = 0;
    std::size_t last = samples - 1;
    if (std::isfinite(t0) && std::isfinite(t1) && t0 <= t1) {
        // At rate 1000, a range from 0.0105 to 0.0205 gives indexes 9 to 22. The limits stay
        // doubles until they are checked, since converting a negative or huge value to size_t is
        // undefined.
        const double lo = std::floor(t0 * rate) - 1;
        const double hi = std::ceil(t1 * rate) + 1;
        if (hi < 0 || lo > static_cast<double>(last)) {
            return out;  // nothing of the row is visible
        }
        first = lo <= 0 ? 0 : static_cast<std::size_t>(lo);
        last = hi >= static_cast<double>(last) ? last : static_cast<std::size_t>(hi);
    }
    const std::size_t count = last - first + 1;
    const auto time = [rate](std::size_t k) { return static_cast<double>(k) / rate; };
    const std::size_t cols = static_cast<std::size_t>(std::max(1, columns));
    if (count <= 2 * cols) {
        out.points.reserve(static_cast<qsizetype>(count));
        for (std::size_t k = first; k <= last; ++k) {
            out.points.append(QCPGraphData(time(k), row[k]));
        }
        return out;
    }
    out.dense = true;
    out.points.reserve(static_cast<qsizetype>(2 * cols + 2));
    for (std::size_t c = 0; c < cols; ++c) {
        // Integer division spreads the remainder and leaves no gaps: 10 samples on 3 columns give
        // 0-2, 3-5 and 6-9. No column is empty, as count exceeds twice cols here.
        const std::size_t begin = first + c * count / cols;
        const std::size_t end = first + (c + 1) * count / cols;
        std::size_t low = begin;
        std::size_t high = begin;
        for (std::size_t k = begin + 1; k < end; ++k) {
            if (row[k] < row[low]) {
                low = k;
            }
            if (row[k] > row[high]) {
                high = k;
            }
        }
        const std::size_t a = std::min(low, high);
        const std::size_t b = std::max(low, high);
        out.points.append(QCPGraphData(time(a), row[a]));
        // In a flat column both indexes stay at its first sample, which is then added once.
        if (b != a) {
            out.points.append(QCPGraphData(time(b), row[b]));
        }
    }
    // The ends of the range themselves, so the curve starts and stops where the data do.
    if (out.points.front().key != time(first)) {
        out.points.prepend(QCPGraphData(time(first), row[first]));
    }
    if (out.points.back().key != time(last)) {
        out.points.append(QCPGraphData(time(last), row[last]));
    }
    return out;
}

}  // namespace tessara
