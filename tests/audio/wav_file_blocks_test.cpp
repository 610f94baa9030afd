#include "awkward_paths.h"
#include "common/audio/audio_generator.h"
#include "common/audio/stream_resampler.h"
#include "cores/errors.h"
#include "error_text.h"
#include "log_capture.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace tessara;
using namespace tessara::test;

namespace {

std::vector<SampleMatrix> all_blocks(BlockSequence& blocks)
{
    std::vector<SampleMatrix> out;
    while (auto b = blocks.next()) {
        out.push_back(*b);
    }
    return out;
}

/// 16-bit samples: frame f of channel c holds f + 1000 c.
QByteArray ramp16(int frames, int channels)
{
    std::vector<int> v;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            v.push_back((f + 1000 * c) % 32768);
        }
    }
    return pcm16(v);
}

std::string first_error(BlockSequence& blocks)
{
    try {
        blocks.next();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

/// Hands out fixed source chunks.
class Chunks final : public BlockSequence {
public:
    explicit Chunks(std::deque<SampleMatrix> chunks) : chunks_(std::move(chunks)) {}
    std::optional<SampleMatrix> next() override
    {
        if (chunks_.empty()) {
            return std::nullopt;
        }
        SampleMatrix m = chunks_.front();
        chunks_.pop_front();
        return m;
    }

private:
    std::deque<SampleMatrix> chunks_;
};

/// A mono ramp 0, 1, 2, ... of `frames` frames cut into chunks of `chunk` frames.
std::unique_ptr<Chunks> ramp_chunks(std::size_t frames, std::size_t chunk)
{
    std::deque<SampleMatrix> out;
    for (std::size_t first = 0; first < frames; first += chunk) {
        const std::size_t count = std::min(chunk, frames - first);
        SampleMatrix m(1, count);
        for (std::size_t i = 0; i < count; ++i) {
            m.at(0, i) = static_cast<double>(first + i);
        }
        out.push_back(m);
    }
    return std::make_unique<Chunks>(std::move(out));
}

/// 32-bit float samples: frame f is f / 65536 on channel 0, -f / 65536 on channel 1, 0 on others.
QByteArray float_ramp(int frames, int channels)
{
    QByteArray out;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const float v = c == 0 ? f / 65536.0f : c == 1 ? -f / 65536.0f : 0.0f;
            out += float32({v});
        }
    }
    return out;
}

}  // namespace

TEST(WavFileBlocks, FrameCountsRoundHalfToEven)
{
    struct Case {
        std::uint64_t frames, from, to, expected;
    };
    const Case cases[] = {
        {0, 44100, 48000, 0},
        {44100, 44100, 44100, 44100},
        {44100, 44100, 48000, 48000},
        {3, 8000, 48000, 18},
        {1, 48000, 8000, 1},
        {5, 2, 1, 2} /* 2.5 */,
        {7, 2, 1, 4} /* 3.5 */,
        {9, 2, 1, 4} /* 4.5 */,
        {3, 4, 1, 1} /* 0.75 */,
        {26460000, 44100, 48000, 28800000},
        {0xFFFFFFFFull, 8000, 192000, 0xFFFFFFFFull * 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioGenerator::output_frame_count(c.frames, c.from, c.to), c.expected)
            << c.frames << " " << c.from << " " << c.to;
    }
    EXPECT_EQ(AudioGenerator::source_chunk_frames(44100, 4800, 44100, 48000), 4412u);
    EXPECT_EQ(AudioGenerator::source_chunk_frames(44100, 4800, 44100, 44100), 4800u);
    EXPECT_EQ(AudioGenerator::source_chunk_frames(100, 4800, 44100, 44100), 100u);
    EXPECT_EQ(AudioGenerator::source_chunk_frames(3, 18, 8000, 48000), 3u);
    EXPECT_EQ(AudioGenerator::source_chunk_frames(1000, 1, 8000, 48000), 3u);
    EXPECT_EQ(AudioGenerator::source_chunk_frames(0, 4800, 44100, 48000), 0u);
}

TEST(WavFileBlocks, StereoFileResampledToOneChannel)
{
    WavFolder folder;
    tessara::test::LogCapture log;
    // Left channel a rising ramp, right a falling one, as 32-bit floats.
    const QString path =
        folder.write("s.wav", canonical_wav({.audio_format = 3, .channels = 2, .sample_rate = 44100, .bits = 32},
                                            float_ramp(44100, 2)));
    AudioGenerator gen;
    auto blocks = gen.generate_from_wav_file(path, 1, 4800, 48000);
    const auto out = all_blocks(blocks);
    ASSERT_EQ(out.size(), 10u);
    std::size_t k = 0;
    for (const SampleMatrix& b : out) {
        ASSERT_EQ(b.channels(), 1u);
        ASSERT_EQ(b.samples(), 4800u);
        for (std::size_t i = 0; i < b.samples(); ++i, ++k) {
            // Interpolating a ramp gives the source position itself, held at the last frame.
            const double position = std::min(static_cast<double>(k) * 44100 / 48000, 44099.0);
            ASSERT_NEAR(b.at(0, i) * 65536, position, 1e-6) << k;
        }
    }
    EXPECT_TRUE(log.contains("正在进行流式采样率转换: 44100Hz → 48000Hz"));
}

TEST(WavFileBlocks, BlocksPaddedOnlyWhenABlockSizeIsGiven)
{
    WavFolder folder;
    const QString mono = folder.write("m.wav", canonical_wav({}, ramp16(10, 1)));
    AudioGenerator gen;

    auto padded = gen.generate_from_wav_file(mono, 2, 4);
    const auto blocks = all_blocks(padded);
    ASSERT_EQ(blocks.size(), 3u);
    for (const SampleMatrix& b : blocks) {
        ASSERT_EQ(b.channels(), 2u);
        ASSERT_EQ(b.samples(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(b.at(1, i), 0.0);  // the added channel is silent
        }
    }
    EXPECT_EQ(blocks[2], SampleMatrix(2, 4, std::vector<double>{8 / 32768.0, 9 / 32768.0, 0, 0, 0, 0, 0, 0}));

    // Without a block size the whole file is one block, not padded.
    auto whole = gen.generate_from_wav_file(mono);
    const auto one = all_blocks(whole);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].channels(), 1u);
    EXPECT_EQ(one[0].samples(), 10u);
    EXPECT_EQ(one[0].at(0, 9), 9 / 32768.0);

    // Fewer channels than the file: the first ones.  The file's own rate asked
    // for: no resampling.
    tessara::test::LogCapture log;
    const QString stereo = folder.write("st.wav", canonical_wav({.channels = 2}, ramp16(6, 2)));
    auto left = gen.generate_from_wav_file(stereo, 1, 4, 44100);
    const auto l = all_blocks(left);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], SampleMatrix(1, 4, std::vector<double>{0, 1 / 32768.0, 2 / 32768.0, 3 / 32768.0}));
    EXPECT_EQ(l[1], SampleMatrix(1, 4, std::vector<double>{4 / 32768.0, 5 / 32768.0, 0, 0}));
    EXPECT_FALSE(log.contains("采样率转换"));

    // A trailing partial frame is ignored; an empty data chunk gives no blocks.
    const QString partial = folder.write("p.wav", canonical_wav({}, pcm16({5, 6, 7}) + QByteArray(1, '\x01')));
    auto p = gen.generate_from_wav_file(partial);
    EXPECT_EQ(p.next(), SampleMatrix(1, 3, std::vector<double>{5 / 32768.0, 6 / 32768.0, 7 / 32768.0}));
    EXPECT_FALSE(p.next().has_value());
    const QString empty = folder.write("e.wav", canonical_wav({}, QByteArray()));
    auto e = gen.generate_from_wav_file(empty, 2, 480, 48000);
    EXPECT_FALSE(e.next().has_value());
}

TEST(WavFileBlocks, ThreeFramesUpsampledSixTimes)
{
    WavFolder folder;
    const QString path = folder.write("t.wav", canonical_wav({.sample_rate = 8000}, pcm16({0, 6000, 12000})));
    AudioGenerator gen;
    auto blocks = gen.generate_from_wav_file(path, std::nullopt, std::nullopt, 48000);
    const auto out = all_blocks(blocks);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].samples(), 18u);
    for (std::size_t k = 0; k < 18; ++k) {
        const double expected = std::min(k * 1000.0, 12000.0) / 32768.0;  // held at the last frame
        EXPECT_NEAR(out[0].at(0, k), expected, 1e-15) << k;
    }
}

TEST(WavFileBlocks, TheParserOfTheLastPathIsKept)
{
    WavFolder folder;
    tessara::test::LogCapture log;
    const QString a = folder.write("a.wav", canonical_wav({.sample_rate = 8000}, pcm16({1, 2, 3, 4})));
    const QString b = folder.write("b.wav", canonical_wav({.sample_rate = 8000}, pcm16({1, 2})));
    AudioGenerator gen;
    EXPECT_EQ(gen.generate_from_wav_file(a).next()->samples(), 4u);

    // Replaced by a 16000 Hz file: the kept header still says 8000 Hz, so
    // asking for 16000 Hz resamples.
    folder.write("a.wav", canonical_wav({.sample_rate = 16000}, pcm16({1, 2, 3, 4})));
    EXPECT_EQ(gen.generate_from_wav_file(a, 1, std::nullopt, 16000).next()->samples(), 8u);
    EXPECT_TRUE(log.contains("正在进行流式采样率转换: 8000Hz → 16000Hz"));

    // Another path replaces the kept parser; back on the first path its new
    // header is read.
    EXPECT_EQ(gen.generate_from_wav_file(b).next()->samples(), 2u);
    log.clear();
    EXPECT_EQ(gen.generate_from_wav_file(a, 1, std::nullopt, 16000).next()->samples(), 4u);
    EXPECT_FALSE(log.contains("采样率转换"));

    // The kept parser is taken at the first block, and a sequence may outlive its generator.
    std::optional<WavFileBlocks> late;
    {
        AudioGenerator short_lived;
        late.emplace(short_lived.generate_from_wav_file(b));
    }
    EXPECT_EQ(late->next()->samples(), 2u);
}

TEST(WavFileBlocks, ErrorsAtTheFirstBlock)
{
    WavFolder folder;
    const QString good = folder.write("g.wav", canonical_wav({}, pcm16({1, 2})));
    const QString not_wav = folder.write("n.wav", QByteArray("RIFX\x04\0\0\0WAVE", 12));
    const QString align0 = folder.write("z.wav", canonical_wav({.block_align = 0}, pcm16({1, 2})));
    const QString rate0 = folder.write("r.wav", canonical_wav({.sample_rate = 0}, pcm16({1, 2})));
    const QString extensible = folder.write("x.wav", canonical_wav({.audio_format = 65534}, pcm16({1, 2})));
    const QString float16 = folder.write("f.wav", canonical_wav({.audio_format = 3, .bits = 16}, pcm16({1, 2})));
    AudioGenerator gen;
    struct Case {
        std::function<WavFileBlocks()> make;
        std::string text;  // empty: an error of our own wording
    };
    const Case cases[] = {
        {[&] { return gen.generate_from_wav_file(not_wav, 0, 0, 0); }, "文件不是RIFF格式"},
        {[&] { return gen.generate_from_wav_file(good, 0, 0, 0); }, "channel参数必须大于0"},
        {[&] { return gen.generate_from_wav_file(good, 1, 0, -1); }, "target_sample_rate必须大于0"},
        {[&] { return gen.generate_from_wav_file(good, 1, 0, 8000); }, "batch_num必须大于0"},
        {[&] { return gen.generate_from_wav_file(extensible, 1, 10); }, "不支持的音频格式: 65534"},
        {[&] { return gen.generate_from_wav_file(float16, 1, 10, 48000); }, "不支持的IEEE浮点格式位深度: 16"},
        {[&] { return gen.generate_from_wav_file(align0, 1, 10); }, ""},
        {[&] { return gen.generate_from_wav_file(rate0, 1, 10, 48000); }, ""},
        {[&] { return gen.generate_from_wav_file(folder.path("missing.wav")); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WavFileBlocks blocks = c.make();  // nothing is read yet
        const std::string text = first_error(blocks);
        if (c.text.empty()) {
            EXPECT_NE(text, "(no error)");
        } else {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_FALSE(blocks.next().has_value());
    }
    EXPECT_THROW(gen.generate_from_wav_file(align0).next(), InvalidValueError);
    EXPECT_THROW(gen.generate_from_wav_file(rate0, 1, 10, 48000).next(), InvalidValueError);
    EXPECT_THROW(gen.generate_from_wav_file(folder.path("missing.wav")).next(), InvalidArgumentError);
}

TEST(WavFileBlocks, FrameCountsBoundedByTheBytesInTheFile)
{
    WavFolder folder;
    // The data chunk declares almost 4 GiB; the file holds 100 frames.
    const QByteArray file =
        riff(chunk("fmt ", fmt_body({.sample_rate = 44100})) + QByteArray("data") + le32(0xFFFFFF00u) + ramp16(100, 1));
    const QString path = folder.write("big.wav", file);
    AudioGenerator gen;
    auto whole = gen.generate_from_wav_file(path);
    const auto one = all_blocks(whole);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].samples(), 100u);

    auto resampled = gen.generate_from_wav_file(path, std::nullopt, std::nullopt, 48000);
    const auto r = all_blocks(resampled);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].samples(), 109u);  // 100 x 48000 / 44100 = 108.8

    auto batched = gen.generate_from_wav_file(path, 1, 40);
    EXPECT_EQ(all_blocks(batched).size(), 3u);
}

// ------------------------------------------------------------ resampler

TEST(StreamResampler, PositionsExactOverManyBatches)
{
    // 44.1 kHz to 48 kHz in blocks of 4800, the source in chunks of 4412
    // frames: every output frame is the ramp at k x 44100 / 48000.
    const std::size_t frames = 100000;
    const std::uint64_t out_frames = AudioGenerator::output_frame_count(frames, 44100, 48000);
    StreamResampler up(ramp_chunks(frames, 4412), frames, out_frames, 44100, 48000, 4800);
    std::uint64_t k = 0;
    std::size_t batches = 0;
    while (auto b = up.next()) {
        ++batches;
        for (std::size_t i = 0; i < b->samples(); ++i, ++k) {
            const double position = static_cast<double>(k * 44100) / 48000.0;
            ASSERT_NEAR(b->at(0, i), std::min(position, frames - 1.0), 1e-9) << k;
        }
    }
    EXPECT_EQ(k, out_frames);
    EXPECT_EQ(batches, (out_frames + 4799) / 4800);
}

TEST(StreamResampler, DownsamplingSkipsWholeWindows)
{
    // 48 kHz to 8 kHz, one output frame per batch and one source frame per
    // chunk: each batch moves six frames on, past the end of the window.
    const std::size_t frames = 600;
    StreamResampler down(ramp_chunks(frames, 1), frames, 100, 48000, 8000, 1);
    for (std::size_t k = 0; k < 100; ++k) {
        const auto b = down.next();
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(b->samples(), 1u);
        EXPECT_EQ(b->at(0, 0), 6.0 * k) << k;
    }
    EXPECT_FALSE(down.next().has_value());

    // Uneven ratio and block size.
    StreamResampler odd(ramp_chunks(10000, 37), 10000, AudioGenerator::output_frame_count(10000, 44100, 11025), 44100,
                        11025, 3);
    std::size_t k = 0;
    while (auto b = odd.next()) {
        for (std::size_t i = 0; i < b->samples(); ++i, ++k) {
            ASSERT_EQ(b->at(0, i), 4.0 * k) << k;
        }
    }
    EXPECT_EQ(k, 2500u);
}

TEST(StreamResampler, EndsWithTheSource)
{
    // Declared longer than the chunks: a batch reaching past the source's end
    // holds the last frame; the first batch that starts past it ends the sequence.
    StreamResampler held(ramp_chunks(4, 4), 8, 16, 1, 2, 5);
    std::vector<double> values;
    while (auto b = held.next()) {
        values.insert(values.end(), b->row(0), b->row(0) + b->samples());
    }
    EXPECT_EQ(values, (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3, 3, 3}));

    // No source frames at all: nothing.
    StreamResampler none(ramp_chunks(0, 4), 0, 10, 1, 2, 5);
    EXPECT_FALSE(none.next().has_value());
}

// The generator's WAV source over names that are no plain file: the first
// block raises the parser's error for a file it cannot open, at once; a
// regular file and one named with 255 bytes play.
TEST(WavFileBlocks, OnlyRegularFilesPlayAndNoneWaits)
{
    WavFolder folder;
    const QByteArray wav = canonical_wav({}, ramp16(10, 1));
    AudioGenerator gen;
    for (const AwkwardPath& p : awkward_paths(folder.path(".").toStdString(), wav.toStdString(), ".wav")) {
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        for (const std::optional<int> target : {std::optional<int>(), std::optional<int>(48000)}) {
            std::string error;
            std::vector<SampleMatrix> blocks;
            EXPECT_TRUE(returns_within(kCallBound, {p.path}, [&] {
                WavFileBlocks source = gen.generate_from_wav_file(path, 1, 4, target);
                error = error_text<InvalidArgumentError>([&] { blocks = all_blocks(source); });
            }));
            if (is_readable_file(p.kind)) {
                EXPECT_EQ(error, "(no error of the expected kind)");
                EXPECT_FALSE(blocks.empty());
            } else {
                EXPECT_NE(error.find("无法打开WAV文件"), std::string::npos) << error;
                EXPECT_TRUE(blocks.empty());
            }
        }
    }
}
