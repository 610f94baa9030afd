/*
 * Delivers a WAV file as blocks with the requested channel count, block size and sample rate. The
 * first next() runs start(), which reads the header, checks the arguments and builds the chain
 * held in source_: raw chunks, DecodedChunks and, if the rate changes, a StreamResampler. Each
 * next() then pulls one block from that chain and fits it to the output shape. The end of the data
 * or an exception sets finished_ and releases the chain, after which further calls return nothing.
 */
#include "common/audio/wav_file_blocks.h"

#include "common/audio/audio_generator.h"
#include "common/audio/stream_resampler.h"
#include "common/audio/wav_block_decoder.h"
#include "cores/errors.h"
#include "utils/logger.h"
#include "utils/py_format.h"

#include <algorithm>

namespace tessara {
namespace {

/// The data body of a file as decoded blocks; chunks that decode to no
/// frames are passed over.
class DecodedChunks final : public BlockSequence {
public:
    DecodedChunks(WavDataBlocks blocks, FormatSubchunk format) : blocks_(std::move(blocks)), format_(std::move(format))
    {}

    std::optional<SampleMatrix> next() override
    {
        while (auto bytes = blocks_.next()) {
            SampleMatrix decoded = decode_wav_block(*bytes, format_);
            // A chunk shorter than one frame, such as 3 bytes of 4-byte frames, decodes to
            // nothing. It must not be passed on, since StreamResampler does not accept empty
            // blocks.
            if (decoded.samples() > 0) {
                return decoded;
            }
        }
        return std::nullopt;
    }

private:
    WavDataBlocks blocks_;
    FormatSubchunk format_;
};

}  // namespace

WavFileBlocks::WavFileBlocks(QString path, std::optional<int> channels, std::optional<int> samples_per_block,
                             std::optional<int> target_sample_rate, ParserFor parser_for)
    : path_(std::move(path)), channels_(channels), samples_per_block_(samples_per_block),
      target_sample_rate_(target_sample_rate), parser_for_(std::move(parser_for))
{}

void WavFileBlocks::start()
{
    WavParser parser = parser_for_(path_);
    const WAVEData info = parser.stream_info();
    const FormatSubchunk& format = info.Format;
    // Block align and sample rate are used in the frame arithmetic below, block align as a
    // divisor, so zeros are refused first.
    if (format.BlockAlign == 0) {
        throw InvalidValueError(QStringLiteral("WAV文件头无效: 块对齐(BlockAlign)为0"));
    }
    if (format.SampleRate == 0) {
        throw InvalidValueError(QStringLiteral("WAV文件头无效: 采样率为0"));
    }

    // The arguments are checked after the header has been read, so a broken file is reported ahead
    // of a bad argument. The checks must precede the casts to unsigned types below.
    if (channels_ && *channels_ <= 0) {
        throw InvalidArgumentError("channel参数必须大于0");
    }
    if (target_sample_rate_ && *target_sample_rate_ <= 0) {
        throw InvalidArgumentError("target_sample_rate必须大于0");
    }
    if (samples_per_block_ && *samples_per_block_ <= 0) {
        throw InvalidArgumentError("batch_num必须大于0");
    }

    // Frame counts come from the data the file really holds, not from the
    // declared size alone, so a crafted header cannot ask for a huge block.
    const auto source_frames = static_cast<std::uint64_t>(parser.data_size_in_file()) / format.BlockAlign;
    const std::uint64_t source_rate = format.SampleRate;
    // A target equal to the file's own rate counts as no conversion and avoids the resampler.
    const bool resample = target_sample_rate_ && static_cast<std::uint64_t>(*target_sample_rate_) != source_rate;
    const std::uint64_t output_rate = resample ? static_cast<std::uint64_t>(*target_sample_rate_) : source_rate;

    output_channels_ = channels_ ? static_cast<std::size_t>(*channels_) : format.NumChannels;
    const std::uint64_t output_frames = AudioGenerator::output_frame_count(source_frames, source_rate, output_rate);
    // Without a requested size, the block is as long as the whole output.
    const std::uint64_t block = samples_per_block_ ? static_cast<std::uint64_t>(*samples_per_block_) : output_frames;
    // Padding applies only to a requested size: with 1024 asked for and 300 frames left, the last
    // block is still 1024 long.
    pad_ = samples_per_block_.has_value();
    block_size_ = static_cast<std::size_t>(block);
    if (block == 0) {
        finished_ = true;
        return;
    }
    const std::uint64_t chunk = AudioGenerator::source_chunk_frames(source_frames, block, source_rate, output_rate);
    if (chunk == 0) {
        finished_ = true;
        return;
    }
    // `format` refers to the local `info`, but DecodedChunks stores its own copy, because decoding
    // goes on after start() has returned.
    auto decoded = std::make_unique<DecodedChunks>(parser.iter_data_blocks(static_cast<qint64>(chunk)), format);
    if (!resample) {
        source_ = std::move(decoded);
        return;
    }
    TLOG_INFO("正在进行流式采样率转换: {}Hz → {}Hz", py::str(format.SampleRate), py::str(output_rate));
    // The resampler gets the same block length, so only its last batch can be shorter and need
    // padding.
    source_ = std::make_unique<StreamResampler>(std::move(decoded), source_frames, output_frames, source_rate,
                                                output_rate, block);
}

std::optional<SampleMatrix> WavFileBlocks::next()
{
    if (finished_) {
        return std::nullopt;
    }
    try {
        if (!started_) {
            started_ = true;
            start();
            // start() leaves source_ null when there is nothing to deliver, so this check has to
            // come before source_ is used.
            if (finished_) {
                return std::nullopt;
            }
        }
        std::optional<SampleMatrix> block = source_->next();
        if (!block) {
            finished_ = true;
            source_.reset();  // closes the file
            return std::nullopt;
        }
        const std::size_t frames = block->samples();
        // The maximum only ever lengthens a block; one longer than block_size_ is passed on uncut.
        const std::size_t length = pad_ ? std::max(frames, block_size_) : frames;
        if (block->channels() == output_channels_ && length == frames) {
            return block;
        }
        SampleMatrix fitted(output_channels_, length);
        // Channels are matched by index and not mixed: a stereo file asked for one channel gives
        // its first. Rows and tail frames that are not copied keep what a new SampleMatrix starts
        // with.
        const std::size_t rows = std::min(output_channels_, block->channels());
        for (std::size_t c = 0; c < rows; ++c) {
            const double* src = std::as_const(*block).row(c);
            std::copy(src, src + frames, fitted.row(c));
        }
        return fitted;
    } catch (...) {
        // Errors from start(), decoding or resampling all end the sequence: the caller sees the
        // exception once, and the next pull returns nothing.
        finished_ = true;
        source_.reset();
        throw;
    }
}

}  // namespace tessara
