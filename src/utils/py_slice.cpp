#include "utils/py_slice.h"

#include "cores/errors.h"

#include <limits>

namespace tessara::py {
namespace {

// Clips one bound the way the original language does: negative values count
// from the end; what is still outside lands on the nearest end, where "before
// the first element" is -1 for a backward walk.
qsizetype clip(qsizetype value, qsizetype length, bool backwards)
{
    if (value < 0) {
        value += length;
        if (value < 0) {
            value = backwards ? -1 : 0;
        }
    } else if (value >= length) {
        value = backwards ? length - 1 : length;
    }
    return value;
}

}  // namespace

SliceIndices slice_indices(const Slice& slice, qsizetype length)
{
    if (length < 0) {
        throw InvalidArgumentError("length should not be negative");
    }
    constexpr qsizetype most = std::numeric_limits<qsizetype>::max();
    qsizetype step = slice.step.value_or(1);
    if (step == 0) {
        throw InvalidArgumentError("slice step cannot be zero");
    }
    // Keeps -step representable.
    if (step < -most) {
        step = -most;
    }
    const bool backwards = step < 0;

    SliceIndices out;
    out.step = step;
    out.start = slice.start ? clip(*slice.start, length, backwards) : (backwards ? length - 1 : 0);
    out.stop = slice.stop ? clip(*slice.stop, length, backwards) : (backwards ? -1 : length);
    if (!backwards) {
        out.count = out.start < out.stop ? (out.stop - out.start - 1) / step + 1 : 0;
    } else {
        out.count = out.stop < out.start ? (out.start - out.stop - 1) / (-step) + 1 : 0;
    }
    return out;
}

std::vector<qsizetype> slice_positions(const Slice& slice, qsizetype length)
{
    const SliceIndices r = slice_indices(slice, length);
    std::vector<qsizetype> positions;
    positions.reserve(static_cast<std::size_t>(r.count));
    // Every selected position lies inside the sequence, so start + i * step
    // never overflows for i below the count.
    for (qsizetype i = 0; i < r.count; ++i) {
        positions.push_back(r.start + i * r.step);
    }
    return positions;
}

}  // namespace tessara::py
