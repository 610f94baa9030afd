/*
 * Stores the samples in one shared vector and finds sample s of channel c at index c * samples_ +
 * s. Const access reads the shared buffer as it is, while non-const access goes through detach,
 * which gives this block its own copy first. The slice methods clamp their range and return blocks
 * with buffers of their own.
 */
#include "cores/sample_matrix.h"

#include <algorithm>
#include <stdexcept>

namespace tessara {

SampleMatrix::SampleMatrix(std::size_t channels, std::size_t samples, double fill)
    : channels_(channels), samples_(samples), data_(std::make_shared<std::vector<double>>(channels * samples, fill))
{}

SampleMatrix::SampleMatrix(std::size_t channels, std::size_t samples, std::vector<double> data)
    : channels_(channels), samples_(samples)
{
    if (data.size() != channels * samples) {
        throw std::invalid_argument("SampleMatrix: data size does not match channels x samples");
    }
    data_ = std::make_shared<std::vector<double>>(std::move(data));
}

const double* SampleMatrix::row(std::size_t channel) const
{
    return data() + channel * samples_;
}

double* SampleMatrix::row(std::size_t channel)
{
    return data() + channel * samples_;
}

const double* SampleMatrix::data() const
{
    return data_ ? data_->data() : nullptr;
}

// Overload choice follows the constness of the object, so merely reading through a non-const block
// that shares its samples copies the whole buffer.
double* SampleMatrix::data()
{
    detach();
    return data_ ? data_->data() : nullptr;
}

std::vector<const double*> SampleMatrix::row_pointers() const
{
    std::vector<const double*> rows(channels_);
    for (std::size_t c = 0; c < channels_; ++c) {
        rows[c] = row(c);
    }
    return rows;
}

std::vector<double*> SampleMatrix::row_pointers()
{
    // Detaching once up front lets the loop take every pointer from the same unshared buffer. A
    // default-constructed block has no buffer, but its zero channels skip the loop.
    detach();
    std::vector<double*> rows(channels_);
    for (std::size_t c = 0; c < channels_; ++c) {
        rows[c] = data_->data() + c * samples_;
    }
    return rows;
}

SampleMatrix SampleMatrix::slice_samples(std::size_t first, std::size_t count) const
{
    // first is clamped before count, so the unsigned subtraction cannot wrap. With 10 samples,
    // first 8 and count 5 give 2 samples; first 12 gives none.
    first = std::min(first, samples_);
    count = std::min(count, samples_ - first);
    SampleMatrix out(channels_, count);
    for (std::size_t c = 0; c < channels_; ++c) {
        std::copy_n(row(c) + first, count, out.row(c));
    }
    return out;
}

SampleMatrix SampleMatrix::slice_channels(std::size_t first, std::size_t count) const
{
    first = std::min(first, channels_);
    count = std::min(count, channels_ - first);
    SampleMatrix out(count, samples_);
    if (count > 0 && samples_ > 0) {
        // Rows are contiguous, so a run of channels is copied in one go.
        std::copy_n(row(first), count * samples_, out.data());
    }
    return out;
}

bool SampleMatrix::operator==(const SampleMatrix& other) const
{
    if (channels_ != other.channels_ || samples_ != other.samples_) {
        return false;
    }
    // A shared buffer is equal without a scan, even if it holds NaN, which the element comparison
    // below would treat as unequal.
    if (size() == 0 || data_ == other.data_) {
        return true;
    }
    return std::equal(data(), data() + size(), other.data());
}

void SampleMatrix::detach()
{
    if (data_ && data_.use_count() > 1) {
        data_ = std::make_shared<std::vector<double>>(*data_);
    }
}

}  // namespace tessara
