#pragma once
// The test-signal generators of the audio engine.  Every generator is a lazy
// block sequence: nothing is computed, and no argument checked, until its
// first block is asked for.
//
//   AudioGenerator generator;
//   auto sine = generator.generate_sine_wave(1000, 48000, 0.5, 2, 4800);
//   while (auto block = sine.next()) { ... }

#include "common/audio/number_arg.h"
#include "common/audio/signal_blocks.h"
#include "common/audio/wav_file_blocks.h"
#include "common/audio/wav_parser.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace tessara {

class AudioGenerator {
public:
    /// Noise differs from run to run.
    AudioGenerator();
    /// Noise repeats for the same seed.
    explicit AudioGenerator(std::uint64_t seed);

    SineWaveBlocks generate_sine_wave(NumberArg frequency = 1000, int sample_rate = 44100, NumberArg peak = 1.0,
                                      int channels = 1, int samples_per_block = 1024) const;
    WhiteNoiseBlocks generate_white_noise(int sample_rate = 44100, NumberArg amplitude = 1.0, int channels = 1,
                                          int samples_per_block = 1024);
    PinkNoiseBlocks generate_pink_noise(int sample_rate = 44100, NumberArg amplitude = 1.0, int channels = 1,
                                        int samples_per_block = 1024);
    /// The file decoded to -1.0 ... 1.0; `channels` (default the file's own),
    /// `samples_per_block` (default the whole file in one block, else the last
    /// block padded with zeros), `target_sample_rate` (default the file's own).
    /// The parser of the last path asked for is kept and reused, header and all.
    WavFileBlocks generate_from_wav_file(const QString& path, std::optional<int> channels = std::nullopt,
                                         std::optional<int> samples_per_block = std::nullopt,
                                         std::optional<int> target_sample_rate = std::nullopt);

    /// Output frames for `source_frames` frames converted from `source_rate`
    /// to `output_rate`: rounded to the nearest whole frame, halves to even,
    /// at least 1 (0 for no source frames).
    static std::uint64_t output_frame_count(std::uint64_t source_frames, std::uint64_t source_rate,
                                            std::uint64_t output_rate);
    /// Source frames read per chunk to make output blocks of `block_size` frames.
    static std::uint64_t source_chunk_frames(std::uint64_t source_frames, std::uint64_t block_size,
                                             std::uint64_t source_rate, std::uint64_t output_rate);

private:
    NormalDraw new_normal_draw();

    struct Kept {
        std::mutex mutex;
        std::optional<WavParser> parser;
    };
    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
    std::mutex seed_mutex_;
    std::mt19937_64 seeds_;
};

}  // namespace tessara
