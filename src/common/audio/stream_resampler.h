#pragma once
// Streaming sample-rate conversion by linear interpolation over a sliding
// window of source frames.  Output frame k sits at source position
// k x source_rate / output_rate; positions are kept as exact integer
// fractions, so long files do not drift.

#include "common/audio/block_sequence.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tessara {

class StreamResampler final : public BlockSequence {
public:
    /// `chunks` hands out the source frames in order (channels x frames
    /// blocks, empty blocks not allowed).  Both rates must be above 0 and
    /// `block_size` above 0; `total_output_frames` is the length of the whole
    /// output.
    StreamResampler(std::unique_ptr<BlockSequence> chunks, std::uint64_t total_source_frames,
                    std::uint64_t total_output_frames, std::uint64_t source_rate, std::uint64_t output_rate,
                    std::uint64_t block_size);

    /// The next batch of at most `block_size` output frames (only the last
    /// one shorter), or nothing at the end.
    std::optional<SampleMatrix> next() override;

private:
    /// Drops window frames before `first`; past the window's end the frames
    /// up to `first` are skipped as they arrive.
    void trim_to(std::uint64_t first);
    /// Appends source chunks until the window reaches `end` or the source ends.
    void fill_to(std::uint64_t end);
    std::uint64_t window_end() const { return window_start_ + window_length_; }

    std::unique_ptr<BlockSequence> chunks_;
    std::uint64_t total_source_;
    std::uint64_t total_output_;
    std::uint64_t source_rate_;
    std::uint64_t output_rate_;
    std::uint64_t block_size_;

    std::uint64_t next_output_ = 0;
    bool finished_ = false;
    bool source_done_ = false;

    // The window: one row per channel, `window_length_` frames starting at
    // source frame `window_start_`.  `skip_` source frames still to be dropped
    // as they arrive (when a trim passed the window's end).
    std::size_t channels_ = 0;
    std::vector<std::vector<double>> rows_;
    std::uint64_t window_start_ = 0;
    std::uint64_t window_length_ = 0;
    std::uint64_t skip_ = 0;
};

}  // namespace tessara
