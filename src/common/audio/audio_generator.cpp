/*
 * Hands out lazy block sequences for sine waves, noise and decoded WAV files, and does the frame
 * arithmetic for sample-rate conversion. Noise sequences each take one seed from the generator's
 * engine, and WAV sequences share one kept parser through a shared pointer. Both of these shared
 * states have a mutex, so sequences may be made and started on several threads.
 */
#include "common/audio/audio_generator.h"

#include <algorithm>

namespace tessara {

AudioGenerator::AudioGenerator() : seeds_(std::random_device{}()) {}

AudioGenerator::AudioGenerator(std::uint64_t seed) : seeds_(seed) {}

NormalDraw AudioGenerator::new_normal_draw()
{
    std::uint64_t seed = 0;
    {
        // The lock covers only the seed draw. White and pink noise take seeds from the same
        // stream, so a fixed seed repeats the same noise only if the sequences are requested in
        // the same order.
        std::lock_guard lock(seed_mutex_);
        seed = seeds_();
    }
    // Each sequence draws from its own engine, so sequences on different
    // threads never share state.
    return [engine = std::mt19937_64(seed), normal = std::normal_distribution<double>(0.0, 1.0)]() mutable {
        return normal(engine);
    };
}

SineWaveBlocks AudioGenerator::generate_sine_wave(NumberArg frequency, int sample_rate, NumberArg peak, int channels,
                                                  int samples_per_block) const
{
    return SineWaveBlocks(std::move(frequency), sample_rate, std::move(peak), channels, samples_per_block);
}

WhiteNoiseBlocks AudioGenerator::generate_white_noise(int sample_rate, NumberArg amplitude, int channels,
                                                      int samples_per_block)
{
    return WhiteNoiseBlocks(sample_rate, std::move(amplitude), channels, samples_per_block, new_normal_draw());
}

PinkNoiseBlocks AudioGenerator::generate_pink_noise(int sample_rate, NumberArg amplitude, int channels,
                                                    int samples_per_block)
{
    return PinkNoiseBlocks(sample_rate, std::move(amplitude), channels, samples_per_block, new_normal_draw());
}

WavFileBlocks AudioGenerator::generate_from_wav_file(const QString& path, std::optional<int> channels,
                                                     std::optional<int> samples_per_block,
                                                     std::optional<int> target_sample_rate)
{
    // The kept parser is looked up when the first block is asked for, as the
    // sequence starts; the sequence may outlive this generator.
    return WavFileBlocks(path, channels, samples_per_block, target_sample_rate, [kept = kept_](const QString& wanted) {
        std::lock_guard lock(kept->mutex);
        if (!kept->parser || kept->parser->wav_file_path() != wanted) {
            // The old parser is destroyed before the new one is built. If building throws, nothing
            // is kept, and the next request for any path builds afresh.
            kept->parser.emplace(wanted);
        }
        // The lambda returns by value, so the copy is made while the lock is still held. A later
        // request for another path replaces the kept parser, not the caller's.
        return *kept->parser;
    });
}

std::uint64_t AudioGenerator::output_frame_count(std::uint64_t source_frames, std::uint64_t source_rate,
                                                 std::uint64_t output_rate)
{
    if (source_frames == 0) {
        return 0;
    }
    if (source_rate == output_rate) {
        return source_frames;
    }
    // source_frames x output_rate / source_rate, rounded half to even.
    const std::uint64_t scaled = source_frames * output_rate;
    // Going from rate 2 to 1, 3 frames give 1 with a tie, and odd 1 goes up to 2; 5 frames give 2
    // with a tie, and even 2 stays.
    std::uint64_t frames = scaled / source_rate;
    const std::uint64_t twice_rest = 2 * (scaled % source_rate);
    if (twice_rest > source_rate || (twice_rest == source_rate && frames % 2 == 1)) {
        ++frames;
    }
    // One frame from 48000 to 8000 rounds to 0, so the floor keeps a non-empty source from
    // vanishing.
    return std::max<std::uint64_t>(1, frames);
}

std::uint64_t AudioGenerator::source_chunk_frames(std::uint64_t source_frames, std::uint64_t block_size,
                                                  std::uint64_t source_rate, std::uint64_t output_rate)
{
    if (source_frames == 0) {
        return 0;
    }
    if (source_rate == output_rate) {
        return std::min(source_frames, block_size);
    }
    // Division rounded up, plus two frames. A block of 1024 from 48000 to 44100 needs 1114.6
    // frames, so 1115, and 1117 are read unless the source is shorter.
    const std::uint64_t needed = (block_size * source_rate + output_rate - 1) / output_rate;
    return std::min(source_frames, std::max<std::uint64_t>(2, needed + 2));
}

}  // namespace tessara
