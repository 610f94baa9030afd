/*
 * Checks how raw WAV data bytes become a matrix of doubles with one row per channel, scaled to the
 * range -1 to 1. Each test pairs hand-made bytes with a format description built in memory, so no
 * file or header parsing is involved. The tests cover the sample encodings, the splitting of
 * interleaved frames and the exact error text for formats that are refused.
 */
#include "common/audio/wav_block_decoder.h"
#include "cores/errors.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

using namespace tessara;
using namespace tessara::test;

namespace {

// The division is on integers, so a depth below 8 bits gives a block align of 0.
FormatSubchunk format(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels = 1)
{
    FormatSubchunk f;
    f.AudioFormat = tag;
    f.BitsPerSample = bits;
    f.NumChannels = channels;
    f.BlockAlign = static_cast<std::uint16_t>(bits / 8 * channels);
    return f;
}

// Copies one channel out through a pointer range, which relies on the samples of a row being
// contiguous.
std::vector<double> row(const SampleMatrix& m, std::size_t c = 0)
{
    return {m.row(c), m.row(c) + m.samples()};
}

}  // namespace

// Every depth at its extremes and a value between.
TEST(WavDecode, IntegerAndFloatSamples)
{
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::uint16_t bits;
        QByteArray bytes;
        std::vector<double> values;
    };
    // Integers are divided by 2^(bits - 1), so the lowest code gives exactly -1.0 and the highest
    // stays just below 1.0. For 8 bits the midpoint 128 is taken off first: 0xff gives 127 / 128 =
    // 0.9921875 and 0x40 gives -64 / 128 = -0.5. The explicit lengths keep the zero bytes, which
    // would otherwise end the string.
    const Case cases[] = {
        {"8-bit unsigned", 1, 8, QByteArray("\x00\x80\xff\x40", 4), {-1.0, 0.0, 0.9921875, -0.5}},
        {"16-bit", 1, 16, pcm16({-32768, 0, 32767, 16384}), {-1.0, 0.0, 32767 / 32768.0, 0.5}},
        {"24-bit, sign from bit 23",
         1,
         24,
         QByteArray("\x00\x00\x80"
                    "\xff\xff\x7f"
                    "\xff\xff\xff"
                    "\x00\x00\x40",
                    12),
         {-1.0, 8388607 / 8388608.0, -1 / 8388608.0, 0.5}},
        {"32-bit",
         1,
         32,
         le32(0x80000000u) + le32(0x7fffffffu) + le32(0xffffffffu) + le32(0x40000000u),
         {-1.0, 2147483647 / 2147483648.0, -1 / 2147483648.0, 0.5}},
        {"32-bit float, clipped", 3, 32, float32({1.5f, -2.0f, 0.25f, -1.0f}), {1.0, -1.0, 0.25, -1.0}},
        {"64-bit float, clipped", 3, 64, float64({1e300, -1.0000001, 0.1, 0.0}), {1.0, -1.0, 0.1, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleMatrix m = decode_wav_block(c.bytes, format(c.tag, c.bits));
        ASSERT_EQ(m.channels(), 1u);
        EXPECT_EQ(row(m), c.values);
    }
}

TEST(WavDecode, DeinterleavesAndIgnoresAPartialFrame)
{
    // Three stereo frames and one byte of a fourth.
    const QByteArray bytes = pcm16({1, -1, 2, -2, 3, -3}) + QByteArray(1, '\x7f');
    // A stereo 16-bit frame takes 4 bytes, so the 13 bytes hold 3 whole frames.
    const SampleMatrix m = decode_wav_block(bytes, format(1, 16, 2));
    ASSERT_EQ(m.channels(), 2u);
    ASSERT_EQ(m.samples(), 3u);
    EXPECT_EQ(row(m, 0), (std::vector<double>{1 / 32768.0, 2 / 32768.0, 3 / 32768.0}));
    EXPECT_EQ(row(m, 1), (std::vector<double>{-1 / 32768.0, -2 / 32768.0, -3 / 32768.0}));
    // The rows lie back to back in one buffer: channel 1 starts 3 doubles after channel 0.
    EXPECT_EQ(m.row(1) - m.row(0), 3);

    // Frame size from bits/8 x channels, whatever the block align says.
    FormatSubchunk odd_align = format(1, 16, 1);
    // The 6 bytes below make 3 frames of 2 bytes; frames of 7 bytes would give none.
    odd_align.BlockAlign = 7;
    EXPECT_EQ(decode_wav_block(pcm16({1, 2, 3}), odd_align).samples(), 3u);

    // No whole frame: an empty block of the file's channel count.
    const SampleMatrix empty = decode_wav_block(QByteArray(3, '\0'), format(1, 16, 2));
    EXPECT_EQ(empty.channels(), 2u);
    EXPECT_EQ(empty.samples(), 0u);
}

TEST(WavDecode, RefusedFormats)
{
    struct Case {
        FormatSubchunk format;
        const char* text;
    };
    // The last two cases have a frame size of 0, from 4 / 8 in integers or from no channels, and
    // must report that rather than the depth. 12 bits gives 1 byte per frame, so it gets as far as
    // the depth error.
    const Case cases[] = {
        {format(1, 12), "不支持的位深度: 12"},
        {format(1, 40), "不支持的位深度: 40"},
        {format(3, 16), "不支持的IEEE浮点格式位深度: 16"},
        {format(65534, 16), "不支持的音频格式: 65534"},
        {format(2, 16), "不支持的音频格式: 2"},
        {format(1, 4), "无效的bytes_per_frame"},
        {format(1, 16, 0), "无效的bytes_per_frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // 16 bytes hold at least one whole frame in each case with a nonzero frame size, so
            // the refusal comes from the format and not from a lack of data.
            decode_wav_block(QByteArray(16, '\0'), c.format);
            ADD_FAILURE() << "no error";
        } catch (const InvalidValueError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}
