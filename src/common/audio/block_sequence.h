#pragma once
// A lazy sequence of audio blocks, pulled one at a time.

#include "cores/sample_matrix.h"

#include <optional>

namespace tessara {

class BlockSequence {
public:
    virtual ~BlockSequence() = default;

    /// The next block, or nothing once the sequence has ended.  An error
    /// raised here ends the sequence: later calls give nothing.
    virtual std::optional<SampleMatrix> next() = 0;

protected:
    BlockSequence() = default;
    BlockSequence(const BlockSequence&) = default;
    BlockSequence(BlockSequence&&) = default;
    BlockSequence& operator=(const BlockSequence&) = default;
    BlockSequence& operator=(BlockSequence&&) = default;
};

}  // namespace tessara
