// A WAV file made from the input, read the way the players read one: header
// parse, data blocks, decode, and the generator's blocks with and without
// resampling to another rate and channel count.
//
// Input: 1 byte of choices, 1 byte channel count, 2 bytes block size, 1 byte
// target rate choice, then the file.

#include "fuzz_support.h"

#include "common/audio/audio_generator.h"
#include "common/audio/wav_parser.h"
#include "cores/errors.h"

#include <QFile>

#include <array>
#include <cmath>
#include <optional>

using namespace tessara;
using tessara::fuzz::FuzzInput;

namespace {

// Values pulled per input at most, so that a file that declares a huge
// up-sampling still ends quickly.
constexpr std::uint64_t kMaxValues = 1u << 16;

constexpr std::array<int, 8> kTargetRates{8000, 16000, 44100, 48000, 96000, 1, 3, 192000};

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

/// The raw data blocks: whole frames, never more than the file holds.
void read_data_blocks(const WavParser& parser, qint64 frames_per_block)
{
    const WAVEData info = parser.stream_info();
    WavDataBlocks blocks = parser.iter_data_blocks(frames_per_block);
    qint64 total = 0;
    while (auto block = blocks.next()) {
        FUZZ_CHECK(!block->isEmpty());
        total += block->size();
        FUZZ_CHECK(total <= static_cast<qint64>(info.Data.Subchunk2Size));
    }
    FUZZ_CHECK(total <= parser.data_size_in_file());
}

void generate(const QString& path, std::optional<int> channels, std::optional<int> block, std::optional<int> target)
{
    // The whole file in one block: skip the up-samplings that would not fit
    // the fuzzer's memory limit (the players always ask for blocks).
    if (!block && target) {
        const WavParser parser(path);
        const WAVEData info = parser.stream_info();
        // (A block align or rate of 0 is refused by the generator.)
        if (info.Format.BlockAlign > 0 && info.Format.SampleRate > 0) {
            const std::uint64_t frames =
                static_cast<std::uint64_t>(parser.data_size_in_file()) / info.Format.BlockAlign;
            const std::uint64_t out =
                AudioGenerator::output_frame_count(frames, info.Format.SampleRate, static_cast<std::uint64_t>(*target));
            const std::uint64_t rows = channels ? *channels : std::max<int>(1, info.Format.NumChannels);
            if (out > kMaxValues / rows) {
                return;
            }
        }
    }
    AudioGenerator generator(1);
    WavFileBlocks blocks = generator.generate_from_wav_file(path, channels, block, target);
    std::uint64_t values = 0;
    std::size_t rows = 0;
    while (auto b = blocks.next()) {
        if (rows == 0) {
            rows = b->channels();
        }
        FUZZ_CHECK(b->channels() == rows);
        if (channels) {
            FUZZ_CHECK(b->channels() == static_cast<std::size_t>(*channels));
        }
        if (block) {
            // Padded up to the block size.  Without resampling a chunk can
            // decode to more frames, when the file's block align exceeds its
            // channels x bytes per sample.
            FUZZ_CHECK(b->samples() >= static_cast<std::size_t>(*block));
        }
        for (std::size_t c = 0; c < b->channels(); ++c) {
            const double* row = b->row(c);
            for (std::size_t k = 0; k < b->samples(); ++k) {
                // Integer samples lie in -1 ... 1, floats are clipped there.
                FUZZ_CHECK(!(row[k] > 1.0) && !(row[k] < -1.0));
            }
        }
        values += b->channels() * b->samples();
        if (values >= kMaxValues) {
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t choices = in.byte();
    const std::optional<int> channels = (choices & 1) ? std::optional<int>(1 + in.byte() % 8) : std::nullopt;
    const std::optional<int> block = (choices & 2) ? std::optional<int>(1 + in.u16() % 16384) : std::nullopt;
    const std::uint8_t rate_choice = in.byte();
    const std::optional<int> target =
        (choices & 4) ? std::optional<int>(kTargetRates[rate_choice % kTargetRates.size()]) : std::nullopt;
    const qint64 frames_per_block = 1 + (choices >> 3);

    static const QString path = tessara::fuzz::scratch_folder() + QStringLiteral("/input.wav");
    write_file(path, in.rest());
    try {
        read_data_blocks(WavParser(path), frames_per_block);
    } catch (const TessaraError&) {
        // Not a usable WAV file: the generator must say so too.
    }
    try {
        generate(path, channels, block, target);
    } catch (const TessaraError&) {}
    return 0;
}
