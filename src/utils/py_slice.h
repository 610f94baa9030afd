#pragma once
// Slices as the original language reads `seq[start:stop:step]`: every part is
// optional, negative start and stop count from the end, out-of-range values
// are clipped to the sequence, and a negative step walks backwards.
//
//   py::slice_positions({.step = -1}, 4)      -> 3, 2, 1, 0
//   py::slice_positions({.start = -2}, 4)     -> 2, 3
//   py::slice_positions({.start = 10}, 4)     -> (none)

#include <QtGlobal>

#include <optional>
#include <vector>

namespace tessara::py {

struct Slice {
    std::optional<qsizetype> start;
    std::optional<qsizetype> stop;
    std::optional<qsizetype> step;
};

/// The slice resolved against a sequence of `length` elements: the first
/// position, the bound that is not reached, the step and the number of
/// positions selected.  A step of 0 throws InvalidArgumentError.
struct SliceIndices {
    qsizetype start = 0;
    qsizetype stop = 0;
    qsizetype step = 1;
    qsizetype count = 0;
};

SliceIndices slice_indices(const Slice& slice, qsizetype length);

/// The positions the slice selects, in slice order.
std::vector<qsizetype> slice_positions(const Slice& slice, qsizetype length);

}  // namespace tessara::py
