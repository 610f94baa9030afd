#pragma once
// The blocks of a WAV file: decoded, resampled to the wanted rate when asked,
// fitted to the wanted channel count.  The header is read, and the arguments
// checked, when the first block is asked for.

#include "common/audio/block_sequence.h"
#include "common/audio/wav_parser.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessara {

class WavFileBlocks final : public BlockSequence {
public:
    /// Gives the parser for a path (the generator's kept one when the path is
    /// the same); called at the first block.
    using ParserFor = std::function<WavParser(const QString& path)>;

    WavFileBlocks(QString path, std::optional<int> channels, std::optional<int> samples_per_block,
                  std::optional<int> target_sample_rate, ParserFor parser_for);
    std::optional<SampleMatrix> next() override;

private:
    void start();

    QString path_;
    std::optional<int> channels_;
    std::optional<int> samples_per_block_;
    std::optional<int> target_sample_rate_;
    ParserFor parser_for_;

    bool started_ = false;
    bool finished_ = false;
    std::size_t output_channels_ = 0;
    std::size_t block_size_ = 0;
    bool pad_ = false;
    std::unique_ptr<BlockSequence> source_;
};

}  // namespace tessara
