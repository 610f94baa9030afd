#pragma once
// The rolling buffer of a capture: the newest `length` samples of each
// channel, zeros before the first block.  A ring per channel, so a push moves
// only the new samples; a snapshot lays the ring out oldest first.

#include "cores/sample_matrix.h"

#include <cstddef>
#include <vector>

namespace tessara {

class RollingBuffer {
public:
    RollingBuffer(std::size_t channels, std::size_t length);

    std::size_t channels() const { return channels_; }
    std::size_t length() const { return length_; }

    /// Appends a block of the buffer's channel count; a block of `length` or
    /// more samples leaves its last `length`.  With a length of 0 the buffer
    /// holds each block whole.
    void push(const SampleMatrix& block);

    /// The buffer as one contiguous block, oldest sample first.
    SampleMatrix snapshot() const;

private:
    std::size_t channels_;
    std::size_t length_;
    std::vector<double> ring_;  // channels_ x length_, row after row
    std::size_t head_ = 0;      // where the oldest sample is (and the next is written)
    SampleMatrix whole_;        // length 0: the newest block
};

}  // namespace tessara
