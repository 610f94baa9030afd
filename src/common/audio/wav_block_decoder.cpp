/*
 * Decodes interleaved little-endian WAV samples into one row of doubles per channel. The frame
 * size is computed from bit depth and channel count, then the format code and bit depth select a
 * sample reader, which deinterleave() applies to each sample, one channel after another. The Qt
 * endian readers work on any host byte order and need no aligned address, which matters because
 * samples are read at arbitrary byte offsets.
 */
#include "common/audio/wav_block_decoder.h"

#include "cores/errors.h"
#include "utils/py_format.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessara {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;

/// De-interleaves `frames` frames of `channels` samples, each read by `sample`
/// from its first byte.
template <typename Read>
SampleMatrix deinterleave(const char* bytes, std::size_t frames, std::size_t channels, std::size_t bytes_per_sample,
                          Read sample)
{
    SampleMatrix out(channels, frames);
    double* dst = out.data();
    for (std::size_t c = 0; c < channels; ++c) {
        // Rows lie end to end in the matrix. In 16-bit stereo, channel 1 starts at byte 2 and
        // advances by 4, so its frame 3 is read from byte 14.
        double* row = dst + c * frames;
        const char* src = bytes + c * bytes_per_sample;
        const std::size_t stride = channels * bytes_per_sample;
        for (std::size_t f = 0; f < frames; ++f, src += stride) {
            row[f] = sample(reinterpret_cast<const unsigned char*>(src));
        }
    }
    return out;
}

}  // namespace

SampleMatrix decode_wav_block(const QByteArray& bytes, const FormatSubchunk& format)
{
    const int bits = format.BitsPerSample;
    const int channels = format.NumChannels;
    // Integer division: a depth below 8 gives 0 bytes and is rejected just below, before it could
    // become a zero divisor. A depth of 12 gives 1 byte and is rejected later by the switch.
    const int bytes_per_sample = bits / 8;
    const int bytes_per_frame = bytes_per_sample * channels;
    if (bytes_per_frame <= 0) {
        throw InvalidValueError("无效的bytes_per_frame");
    }
    // Rounds down: 10 bytes of 16-bit stereo make 2 frames of 4 bytes, and the last 2 bytes are
    // ignored.
    const auto frames = static_cast<std::size_t>(bytes.size()) / static_cast<std::size_t>(bytes_per_frame);
    const auto ch = static_cast<std::size_t>(channels);
    const auto bps = static_cast<std::size_t>(bytes_per_sample);
    // This returns before the format is examined, so input without a whole frame gives an empty
    // block even for an unsupported format.
    if (frames == 0) {
        return SampleMatrix(ch, 0);
    }
    const char* raw = bytes.constData();

    if (format.AudioFormat == kFormatPcm) {
        switch (bits) {
        // 8-bit WAV samples are unsigned with 128 as the zero line: 0 becomes -1.0, 128 becomes
        // 0.0 and 255 about 0.992.
        case 8: return deinterleave(raw, frames, ch, bps, [](const unsigned char* p) { return (p[0] - 128) / 128.0; });
        case 16:
            // The divisor is the size of the negative extreme: -32768 becomes exactly -1.0, while
            // 32767 stays just below 1.0. The 24-bit and 32-bit cases follow the same rule.
            return deinterleave(raw, frames, ch, bps,
                                [](const unsigned char* p) { return qFromLittleEndian<qint16>(p) / 32768.0; });
        case 24:
            return deinterleave(raw, frames, ch, bps, [](const unsigned char* p) {
                std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                // Extends the 24-bit sign by hand. Bytes 00 00 80 give 8388608, which becomes
                // -8388608 and then -1.0; bytes FF FF FF give -1 before scaling.
                if (v & 0x800000) {
                    v -= 0x1000000;
                }
                return v / 8388608.0;
            });
        case 32:
            return deinterleave(raw, frames, ch, bps,
                                [](const unsigned char* p) { return qFromLittleEndian<qint32>(p) / 2147483648.0; });
        default: throw InvalidValueError(QStringLiteral("不支持的位深度: ") + py::str(bits));
        }
    }
    if (format.AudioFormat == kFormatIeeeFloat) {
        switch (bits) {
        case 32:
            return deinterleave(raw, frames, ch, bps, [](const unsigned char* p) {
                const quint32 word = qFromLittleEndian<quint32>(p);
                float v;
                // Copies the bit pattern into the float; a pointer cast would break the aliasing
                // rules.
                std::memcpy(&v, &word, sizeof v);
                // Float files may exceed full scale: 1.5 is cut to 1.0.
                return std::clamp(static_cast<double>(v), -1.0, 1.0);
            });
        case 64:
            return deinterleave(raw, frames, ch, bps, [](const unsigned char* p) {
                const quint64 word = qFromLittleEndian<quint64>(p);
                double v;
                std::memcpy(&v, &word, sizeof v);
                return std::clamp(v, -1.0, 1.0);
            });
        default: throw InvalidValueError(QStringLiteral("不支持的IEEE浮点格式位深度: ") + py::str(bits));
        }
    }
    throw InvalidValueError(QStringLiteral("不支持的音频格式: ") + py::str(static_cast<int>(format.AudioFormat)));
}

}  // namespace tessara
