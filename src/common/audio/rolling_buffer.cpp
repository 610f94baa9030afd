#include "common/audio/rolling_buffer.h"

#include <algorithm>
#include <stdexcept>

namespace tessara {

RollingBuffer::RollingBuffer(std::size_t channels, std::size_t length)
    : channels_(channels), length_(length), ring_(channels * length, 0.0), whole_(channels, 0)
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
    const std::size_t taken = std::min(n, length_);
    const std::size_t skip = n - taken;
    for (std::size_t c = 0; c < channels_; ++c) {
        const double* from = block.row(c) + skip;
        double* ring = ring_.data() + c * length_;
        const std::size_t first = std::min(taken, length_ - head_);
        std::copy(from, from + first, ring + head_);
        std::copy(from + first, from + taken, ring);
    }
    head_ = (head_ + taken) % length_;
}

SampleMatrix RollingBuffer::snapshot() const
{
    if (length_ == 0) {
        return whole_;
    }
    // One pass over the samples: no zero fill before the copy.
    std::vector<double> data;
    data.reserve(channels_ * length_);
    for (std::size_t c = 0; c < channels_; ++c) {
        const double* ring = ring_.data() + c * length_;
        data.insert(data.end(), ring + head_, ring + length_);
        data.insert(data.end(), ring, ring + head_);
    }
    return SampleMatrix(channels_, length_, std::move(data));
}

}  // namespace tessara
