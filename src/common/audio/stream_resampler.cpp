/*
 * Converts a pulled sequence of source blocks to another sample rate while holding just a sliding
 * window of source frames. For each batch, next() works out which source frames the first and last
 * output frames need, lets trim_to() drop older ones, lets fill_to() pull chunks until the window
 * reaches far enough, and then interpolates each channel. Trimming comes first because it sets how
 * many arriving frames fill_to() has to skip.
 */
#include "common/audio/stream_resampler.h"

#include <algorithm>

namespace tessara {

StreamResampler::StreamResampler(std::unique_ptr<BlockSequence> chunks, std::uint64_t total_source_frames,
                                 std::uint64_t total_output_frames, std::uint64_t source_rate,
                                 std::uint64_t output_rate, std::uint64_t block_size)
    : chunks_(std::move(chunks)), total_source_(total_source_frames), total_output_(total_output_frames),
      source_rate_(source_rate), output_rate_(output_rate), block_size_(block_size)
{}

void StreamResampler::trim_to(std::uint64_t first)
{
    if (first <= window_start_) {
        return;
    }
    // With a window of frames 100 to 149 and `first` 170, the 50 held frames go and 20 more are
    // added to skip_.
    if (first >= window_end()) {
        // The whole window goes; the frames between its end and `first` have
        // not been read yet and are dropped as they arrive.
        skip_ += first - window_end();
        for (auto& row : rows_) {
            row.clear();
        }
        // The window already counts from `first` although the skipped frames are still to come, so
        // a further trim adds only the extra distance to skip_.
        window_start_ = first;
        window_length_ = 0;
        return;
    }
    const auto drop = static_cast<std::ptrdiff_t>(first - window_start_);
    for (auto& row : rows_) {
        row.erase(row.begin(), row.begin() + drop);
    }
    window_start_ = first;
    window_length_ -= static_cast<std::uint64_t>(drop);
}

void StreamResampler::fill_to(std::uint64_t end)
{
    // Chunks are appended whole, so the window may end up past `end`; the surplus serves later
    // batches.
    while (window_end() < end && !source_done_) {
        std::optional<SampleMatrix> chunk = chunks_->next();
        if (!chunk) {
            source_done_ = true;
            break;
        }
        if (rows_.empty()) {
            // The first chunk fixes the channel count. In later chunks extra channels are ignored
            // and absent ones are filled with zeros, which keeps the rows equally long.
            channels_ = chunk->channels();
            rows_.resize(channels_);
        }
        const std::size_t frames = chunk->samples();
        // With 20 frames to skip and chunks of 8, two chunks are dropped whole and the third is
        // used from its frame 4 on.
        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, frames));
        skip_ -= from;
        if (from == frames) {
            continue;
        }
        const std::size_t rows = std::min(channels_, chunk->channels());
        for (std::size_t c = 0; c < channels_; ++c) {
            auto& row = rows_[c];
            if (c < rows) {
                const double* src = std::as_const(*chunk).row(c);
                row.insert(row.end(), src + from, src + frames);
            } else {
                row.insert(row.end(), frames - from, 0.0);
            }
        }
        window_length_ += frames - from;
    }
}

std::optional<SampleMatrix> StreamResampler::next()
{
    if (finished_ || next_output_ >= total_output_) {
        finished_ = true;
        return std::nullopt;
    }
    const std::uint64_t first = next_output_;
    // `last` is inclusive. The check above guarantees at least one frame remains, so the
    // subtraction cannot wrap.
    const std::uint64_t last = std::min(first + block_size_, total_output_) - 1;
    // Integer part of a source position k x source_rate / output_rate.
    const auto floor_position = [this](std::uint64_t k) { return k * source_rate_ / output_rate_; };

    const std::uint64_t first_floor = floor_position(first);
    trim_to(first_floor > 0 ? first_floor - 1 : 0);
    // The end is exclusive, hence + 2 for the frame at the position and its right neighbour. From
    // 44100 to 48000 Hz, output 479 lies at 440.08, needs frames 440 and 441, and so asks for 442.
    fill_to(std::min(floor_position(last) + 2, total_source_));
    // The source ended before this batch's frames, so there is nothing to interpolate from.
    if (window_length_ == 0) {
        finished_ = true;
        return std::nullopt;
    }

    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    SampleMatrix out(channels_, count);
    const auto max_index = static_cast<std::int64_t>(window_length_) - 1;
    const double denominator = static_cast<double>(output_rate_);
    for (std::size_t c = 0; c < channels_; ++c) {
        const double* w = rows_[c].data();
        double* dst = out.row(c);
        for (std::size_t n = 0; n < count; ++n) {
            const std::uint64_t scaled = (first + n) * source_rate_;
            const std::uint64_t whole = scaled / output_rate_;
            // From 44100 to 48000 Hz, output 1 has whole 0 and f 0.91875, so it mixes 0.08125 of
            // frame 0 with 0.91875 of frame 1.
            const double f = static_cast<double>(scaled % output_rate_) / denominator;
            const std::int64_t i = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(window_start_);
            // Positions past the last held frame use that frame for both neighbours, so the end of
            // the output holds the last value and does not read outside the row.
            const std::int64_t i0 = std::clamp<std::int64_t>(i, 0, max_index);
            const std::int64_t i1 = std::clamp<std::int64_t>(i + 1, 0, max_index);
            dst[n] = w[i0] * (1.0 - f) + w[i1] * f;
        }
    }
    next_output_ = last + 1;
    return out;
}

}  // namespace tessara
