#include "common/audio/rolling_buffer.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessara {

RollingBuffer::RollingBuffer(std::size_t channels, std::size_t length)
    : channels_(channels), length_(length), whole_(channels, 0)
{}

void RollingBuffer::push(const SampleMatrix& block)
{
    if (block.channels() != channels_) {
        throw std::invalid_argument("block of another channel count");
    }
    if (length_ == 0) {
        whole_ = block;
        return;
    }
    const std::size_t n = block.samples();
    if (n == 0) {
        return;
    }
    blocks_.push_back(block);
    pending_ += n;
    // Drop the blocks that have rolled out entirely, then cut into the front one.
    while (pending_ - (blocks_.front().samples() - front_skip_) >= length_) {
        pending_ -= blocks_.front().samples() - front_skip_;
        blocks_.pop_front();
        front_skip_ = 0;
    }
    if (pending_ > length_) {
        front_skip_ += pending_ - length_;
        pending_ = length_;
    }
    if (pending_ == length_) {
        base_ = SampleMatrix();  // nothing of it is left in the buffer
        base_made_ = true;
    }
}

SampleMatrix RollingBuffer::snapshot()
{
    if (length_ == 0) {
        return whole_;
    }
    if (pending_ == 0 && base_made_ && !base_.empty()) {
        return base_;
    }
    const std::size_t kept = length_ - pending_;  // the newest of the last snapshot
    if (!base_.empty() && !base_.is_shared()) {
        // Nobody holds the last copy any more: it becomes the new one in
        // place, so no second buffer of this size is made.  (What its last
        // other holder read of it comes before this write.)
        std::atomic_thread_fence(std::memory_order_acquire);
        for (std::size_t c = 0; c < channels_; ++c) {
            double* row = base_.row(c);
            std::copy(row + pending_, row + length_, row);
            double* at = row + kept;
            std::size_t skip = front_skip_;
            for (const SampleMatrix& block : blocks_) {
                const double* from = block.row(c);
                at = std::copy(from + skip, from + block.samples(), at);
                skip = 0;
            }
        }
        blocks_.clear();
        front_skip_ = 0;
        pending_ = 0;
        return base_;
    }
    // One pass over the samples: no zero fill before the copy.
    std::vector<double> data;
    data.reserve(channels_ * length_);
    for (std::size_t c = 0; c < channels_; ++c) {
        if (kept > 0) {
            if (base_.empty()) {
                data.insert(data.end(), kept, 0.0);
            } else {
                const double* old = std::as_const(base_).row(c) + pending_;  // read only: no copy
                data.insert(data.end(), old, old + kept);
            }
        }
        std::size_t skip = front_skip_;
        for (const SampleMatrix& block : blocks_) {
            const double* row = block.row(c);
            data.insert(data.end(), row + skip, row + block.samples());
            skip = 0;
        }
    }
    base_ = SampleMatrix(channels_, length_, std::move(data));
    base_made_ = true;
    blocks_.clear();
    front_skip_ = 0;
    pending_ = 0;
    return base_;
}

}  // namespace tessara
