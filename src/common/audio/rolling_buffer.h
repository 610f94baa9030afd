#pragma once
// The rolling buffer of a capture: the newest `length` samples of each
// channel, zeros before the first block.
//
// A capture publishes a copy of the buffer every few blocks, and those copies
// are what costs memory at high rates.  So the buffer keeps no ring of its
// own: it holds the last copy it gave out (shared with whoever received it)
// and the blocks pushed since, and the next snapshot lays both out as one new
// block, or, when nobody holds the last copy any more, moves it along in
// place.  A push copies nothing; a snapshot copies the samples once.

#include "cores/sample_matrix.h"

#include <cstddef>
#include <deque>

namespace tessara {

class RollingBuffer {
public:
    RollingBuffer(std::size_t channels, std::size_t length);

    std::size_t channels() const { return channels_; }
    std::size_t length() const { return length_; }

    /// Appends a block of the buffer's channel count (kept shared, not
    /// copied); a block of `length` or more samples leaves its last
    /// `length`.  With a length of 0 the buffer holds each block whole.
    void push(const SampleMatrix& block);

    /// The buffer as one contiguous block, oldest sample first.  Two
    /// snapshots with no push between them share their samples.
    SampleMatrix snapshot();

private:
    std::size_t channels_;
    std::size_t length_;
    /// The last snapshot; empty before the first one (then it reads as zeros)
    /// and once the blocks since cover the whole length.
    SampleMatrix base_;
    bool base_made_ = false;
    /// Blocks pushed since the last snapshot, oldest first; the first
    /// `front_skip_` samples of the front one have rolled out.
    std::deque<SampleMatrix> blocks_;
    std::size_t front_skip_ = 0;
    std::size_t pending_ = 0;  // samples held in blocks_ (at most length_)
    SampleMatrix whole_;       // length 0: the newest block
};

}  // namespace tessara
