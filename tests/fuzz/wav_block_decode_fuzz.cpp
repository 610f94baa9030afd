// The sample decoder on any format chunk and any bytes.
//
// Input: 2 bytes audio format, 2 bytes channels, 2 bytes bits per sample, then
// the sample bytes.

#include "fuzz_support.h"

#include "common/audio/wav_block_decoder.h"
#include "cores/errors.h"

using namespace tessara;
using tessara::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FormatSubchunk format;
    format.Subchunk1ID = QStringLiteral("fmt ");
    format.Subchunk1Size = 16;
    // Mostly the two formats the decoder knows, sometimes any tag.
    const std::uint16_t tag = in.u16();
    format.AudioFormat = (tag & 0x8000) ? tag : static_cast<std::uint16_t>((tag & 1) ? 3 : 1);
    format.NumChannels = in.u16();
    format.BitsPerSample = in.u16();
    format.SampleRate = 48000;
    format.BlockAlign = static_cast<std::uint16_t>(format.BitsPerSample / 8 * format.NumChannels);
    format.ByteRate = format.SampleRate * format.BlockAlign;
    const QByteArray bytes = in.rest();
    try {
        const SampleMatrix m = decode_wav_block(bytes, format);
        const std::size_t frame = static_cast<std::size_t>(format.BitsPerSample / 8) * format.NumChannels;
        FUZZ_CHECK(frame > 0);
        FUZZ_CHECK(m.channels() == format.NumChannels);
        FUZZ_CHECK(m.samples() == static_cast<std::size_t>(bytes.size()) / frame);
        for (std::size_t c = 0; c < m.channels(); ++c) {
            for (std::size_t k = 0; k < m.samples(); ++k) {
                const double v = m.at(c, k);
                FUZZ_CHECK(!(v > 1.0) && !(v < -1.0));
            }
        }
    } catch (const TessaraError&) {}
    return 0;
}
