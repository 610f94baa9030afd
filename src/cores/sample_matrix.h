#pragma once
// Audio block: channels x samples of 64-bit floats, one row per channel, rows
// contiguous (row-major).  Copies share the samples until one of them writes
// (copy on write), so a block can be handed to other threads cheaply: readers
// never see a later change made through another copy.

#include <cstddef>
#include <memory>
#include <vector>

#include <QMetaType>

namespace tessara {

class SampleMatrix {
public:
    SampleMatrix() = default;
    /// A block of the given shape, every sample set to `fill`.
    SampleMatrix(std::size_t channels, std::size_t samples, double fill = 0.0);
    /// A block taking over `data`, which must hold channels * samples values, row after row.
    SampleMatrix(std::size_t channels, std::size_t samples, std::vector<double> data);

    std::size_t channels() const { return channels_; }
    std::size_t samples() const { return samples_; }
    std::size_t size() const { return channels_ * samples_; }
    bool empty() const { return size() == 0; }

    /// Read access: row `channel`, `samples()` values.
    const double* row(std::size_t channel) const;
    /// Write access: detaches from other copies first.
    double* row(std::size_t channel);

    double at(std::size_t channel, std::size_t sample) const { return row(channel)[sample]; }
    double& at(std::size_t channel, std::size_t sample) { return row(channel)[sample]; }

    /// All samples, row after row.
    const double* data() const;
    double* data();

    /// Row pointers for interfaces that take one array per channel.  The
    /// pointers stay valid until this block is written through another copy or
    /// destroyed.
    std::vector<const double*> row_pointers() const;
    std::vector<double*> row_pointers();

    /// Samples [first, first + count) of every channel, as a new block.
    SampleMatrix slice_samples(std::size_t first, std::size_t count) const;
    /// Channels [first, first + count), as a new block.
    SampleMatrix slice_channels(std::size_t first, std::size_t count) const;

    /// True when both blocks hold the same shape and the same values.
    bool operator==(const SampleMatrix& other) const;

    /// True when this copy shares its samples with another copy.
    bool is_shared() const { return data_ && data_.use_count() > 1; }

private:
    void detach();

    std::size_t channels_ = 0;
    std::size_t samples_ = 0;
    std::shared_ptr<std::vector<double>> data_;
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::SampleMatrix)
