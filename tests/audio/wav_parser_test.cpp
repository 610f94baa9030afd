/*
 * Builds small WAV files byte by byte in a folder of each test's own and checks what the parser
 * makes of them: header fields, the offset of the samples, the loaded body and the body cut into
 * blocks. The builders nest, bodies inside chunks inside riff(), so a case can misplace, shorten
 * or mislabel one part and leave the rest valid. The parser keeps the header after its first
 * successful read, so a test that needs a fresh read constructs a new parser. Errors are checked
 * by type, and by exact text where the case gives one.
 */
#include "awkward_paths.h"
#include "common/audio/wav_parser.h"
#include "cores/errors.h"
#include "error_text.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessara;
using namespace tessara::test;

namespace {

// Drains the source and keeps the size of each block. An empty optional from next() ends the loop;
// an error thrown by next() passes through to the caller, which the refusal tests rely on.
std::vector<qsizetype> block_sizes(WavDataBlocks blocks)
{
    std::vector<qsizetype> sizes;
    while (auto b = blocks.next()) {
        sizes.push_back(b->size());
    }
    return sizes;
}

}  // namespace

// The numbers follow from the layout: 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of
// data chunk header put the samples at 44. A 24-bit stereo frame takes 2 * 3 = 6 bytes, so the
// byte rate is 48000 * 6 = 288000.
TEST(WavParser, CanonicalHeaderFieldByField)
{
    WavFolder folder;
    const Format f{.audio_format = 1, .channels = 2, .sample_rate = 48000, .bits = 24};
    const QByteArray samples(60, '\x11');
    const QString path = folder.write("a.wav", canonical_wav(f, samples));
    const WavParser parser(path);
    EXPECT_EQ(parser.wav_file_path(), path);

    const WAVEData info = parser.stream_info();
    EXPECT_EQ(info.RIFF.ChunkID, "RIFF");
    // The RIFF size counts what follows its own 8 bytes: 44 - 8 = 36 bytes of headers plus the 60
    // of samples.
    EXPECT_EQ(info.RIFF.ChunkSize, 36u + 60u);
    EXPECT_EQ(info.Format.Subchunk1ID, "fmt ");
    EXPECT_EQ(info.Format.Subchunk1Size, 16u);
    EXPECT_EQ(info.Format.AudioFormat, 1);
    EXPECT_EQ(info.Format.NumChannels, 2);
    EXPECT_EQ(info.Format.SampleRate, 48000u);
    EXPECT_EQ(info.Format.ByteRate, 48000u * 6);
    EXPECT_EQ(info.Format.BlockAlign, 6);
    EXPECT_EQ(info.Format.BitsPerSample, 24);
    EXPECT_EQ(info.Data.Subchunk2ID, "data");
    EXPECT_EQ(info.Data.Subchunk2Size, 60u);
    EXPECT_EQ(info.Data.DataOffset, 44);
    // stream_info() gives the size and place of the samples but leaves the bytes out; wave_data()
    // below fills them in.
    EXPECT_TRUE(info.Data.Data.isEmpty());
    EXPECT_TRUE(info.extra_chunks.isEmpty());

    const WAVEData& loaded = parser.wave_data();
    EXPECT_EQ(loaded.Data.Data, samples);
    EXPECT_EQ(loaded.Data.DataOffset, 44);
}

// Layouts the chunk walk must find its way through.
TEST(WavParser, ChunkLayouts)
{
    // data_offset counts from the start of the file to the first sample byte, past the data
    // chunk's own header. extra lists the IDs of the other chunks in file order; format and data
    // chunks are not among them.
    struct Case {
        const char* name;
        QByteArray file;
        qint64 data_offset;
        QStringList extra;
        std::uint16_t channels;
    };
    const QByteArray data = chunk("data", QByteArray(8, '\x01'));
    const Format mono{};
    // A zero extension length adds 2 bytes to the 16-byte body, so the samples start at 12 + 8 +
    // 18 + 8 = 46.
    Format ext18 = mono;
    ext18.extension = le16(0);
    Format ext40{.audio_format = 65534, .channels = 2};
    // The 2-byte length and the 22 bytes it announces bring the body to 40, hence 12 + 8 + 40 + 8
    // = 68.
    ext40.extension = le16(22) + QByteArray(22, '\x07');
    Format stereo{.channels = 2};
    // Each offset is 44 plus what stands before the data chunk. The LIST chunk adds 8 + 16 = 24,
    // giving 68. The odd chunk adds 8 + 3 and one pad byte, giving 56; a walk that forgot the pad
    // would read the next ID one byte off. With the data ahead of the format it is 12 + 10 + 8 =
    // 30, so the walk cannot stop at the data chunk.
    const Case cases[] = {
        {"18-byte format chunk", riff(chunk("fmt ", fmt_body(ext18)) + data), 46, {}, 1},
        {"40-byte extensible format chunk", riff(chunk("fmt ", fmt_body(ext40)) + data), 68, {}, 2},
        {"LIST between format and data",
         riff(chunk("fmt ", fmt_body(mono)) + chunk("LIST", QByteArray("INFOISFT\x04\0\0\0abcd", 16)) + data),
         68,
         {"LIST"},
         1},
        {"odd-sized chunk with its pad byte",
         riff(chunk("fmt ", fmt_body(mono)) + chunk("odd ", "xyz") + data),
         56,
         {"odd "},
         1},
        {"data before format, extra chunks in order",
         riff(chunk("junk", "12") + data + chunk("fact", le32(4)) + chunk("fmt ", fmt_body(mono))),
         30,
         {"junk", "fact"},
         1},
        {"a later format chunk replaces the earlier",
         riff(chunk("fmt ", fmt_body(mono)) + chunk("fmt ", fmt_body(stereo)) + data),
         68,
         {},
         2},
        {"trailing bytes too short for a chunk header", riff(chunk("fmt ", fmt_body(mono)) + data + "ab"), 44, {}, 1},
        {"non-ASCII chunk ID ends the walk",
         riff(chunk("fmt ", fmt_body(mono)) + data + QByteArray("\xff\xfe\x01\x02", 4) + le32(4) + "abcd"),
         44,
         {},
         1},
    };
    WavFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WavParser parser(folder.write("c.wav", c.file));
        const WAVEData info = parser.stream_info();
        EXPECT_EQ(info.Data.DataOffset, c.data_offset);
        EXPECT_EQ(info.extra_chunks, c.extra);
        EXPECT_EQ(info.Format.NumChannels, c.channels);
        EXPECT_EQ(parser.wave_data().Data.Data, QByteArray(8, '\x01'));
    }
}

TEST(WavParser, RefusedFiles)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* text;  // nullptr: an error of our own wording
    };
    const QByteArray fmt = chunk("fmt ", fmt_body({}));
    const QByteArray data = chunk("data", pcm16({1, 2}));
    QByteArray rifx = riff(fmt + data);
    rifx[3] = 'X';
    QByteArray avi = riff(fmt + data);
    avi.replace(8, 4, "AVI ");
    QByteArray non_ascii = riff(fmt + data);
    non_ascii[0] = '\xd2';
    // The shortened RIFF size is 4 + 24 = 28, enough for "WAVE" and the format chunk, so the data
    // chunk lies outside it although its bytes are in the file. The cut chunk size has 2 of its 4
    // bytes, which is no full chunk header. The cut format chunk declares 16 bytes and has 6.
    const Case cases[] = {
        {"big-endian RIFX", rifx, "文件不是RIFF格式"},
        {"not WAVE", avi, "文件不是WAVE格式"},
        {"no format chunk", riff(data), "WAVE 文件缺少 'fmt ' 子块"},
        {"no data chunk", riff(fmt + chunk("LIST", "abcd")), "WAVE 文件缺少 'data' 子块"},
        {"RIFF size ends before the data chunk", riff(fmt + data, 4 + static_cast<std::uint32_t>(fmt.size())),
         "WAVE 文件缺少 'data' 子块"},
        {"chunk size cut short", riff(fmt + QByteArray("data\x08\0", 6)), "WAVE 文件缺少 'data' 子块"},
        {"empty file", QByteArray(), nullptr},
        {"shorter than the RIFF header", QByteArray("RIFF\x04\0\0\0WA", 10), nullptr},
        {"non-ASCII RIFF ID", non_ascii, nullptr},
        {"format chunk cut short", riff(QByteArray("fmt ") + le32(16) + QByteArray(6, '\0')), nullptr},
    };
    WavFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Construction succeeds even for these files; the error comes with the first request for
        // the header.
        const WavParser parser(folder.write("bad.wav", c.file));
        const std::string text = error_text<InvalidValueError>([&] { parser.stream_info(); });
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        } else {
            // error_text gives this fixed text when nothing of the named type was thrown, so any
            // other text means the right type came.
            EXPECT_NE(text, "(no error of the expected kind)");
        }
        // A failed header read must not count as done: loading the body afterwards fails with the
        // same type.
        EXPECT_THROW(parser.wave_data(), InvalidValueError);
    }

    const WavParser missing(folder.path("missing.wav"));
    // A file that cannot be opened is an argument error, while bad content is a value error. The
    // message has to name the file.
    EXPECT_NE(error_text<InvalidArgumentError>([&] { missing.stream_info(); }).find("missing.wav"), std::string::npos);
}

TEST(WavParser, BlocksOfWholeFrames)
{
    WavFolder folder;
    // 1000 bytes with a block align of 4: blocks of 100 frames are 400, 400, 200 bytes.
    const Format stereo16{.channels = 2};
    QByteArray body(1000, '\0');
    for (int i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i);
    }
    const WavParser parser(folder.write("b.wav", canonical_wav(stereo16, body)));
    EXPECT_EQ(block_sizes(parser.iter_data_blocks(100)), (std::vector<qsizetype>{400, 400, 200}));
    WavDataBlocks whole = parser.iter_data_blocks(300);  // more than the body holds
    // 300 frames would be 1200 bytes, so the one block is cut to the 1000 there are, and the next
    // request reports the end.
    EXPECT_EQ(whole.next(), body);
    EXPECT_FALSE(whole.next().has_value());

    // The argument is checked at the first request, not when asked for.
    WavDataBlocks zero = parser.iter_data_blocks(0);
    EXPECT_EQ(error_text<InvalidArgumentError>([&] { zero.next(); }), "frames_per_block必须大于0");
    EXPECT_FALSE(zero.next().has_value());
    EXPECT_THROW(parser.iter_data_blocks(-1).next(), InvalidArgumentError);

    // A data chunk followed by another chunk: the blocks end with the body.
    const WavParser trailed(folder.write(
        "t.wav", riff(chunk("fmt ", fmt_body(stereo16)) + chunk("data", body.left(40)) + chunk("LIST", "abcd"))));
    // 3 frames are 12 bytes and 40 = 3 * 12 + 4, so the last block is a single frame and takes
    // nothing from the LIST chunk.
    EXPECT_EQ(block_sizes(trailed.iter_data_blocks(3)), (std::vector<qsizetype>{12, 12, 12, 4}));
}

TEST(WavParser, DataSizeBeyondTheFile)
{
    WavFolder folder;
    // The size field claims nearly 4 GiB while three 16-bit samples, 6 bytes, follow.
    const QByteArray file =
        riff(chunk("fmt ", fmt_body({})) + QByteArray("data") + le32(0xFFFFFF00u) + pcm16({1, 2, 3}));
    const WavParser parser(folder.write("long.wav", file));
    const WAVEData info = parser.stream_info();
    EXPECT_EQ(info.Data.Subchunk2Size, 0xFFFFFF00u);  // the declared value is kept
    EXPECT_EQ(parser.data_size_in_file(), 6);
    // 2^30 frames of 2 bytes are 2^31 bytes, one more than a signed 32-bit integer holds, so the
    // product needs a wider type before it is capped to the 6 bytes present.
    EXPECT_EQ(block_sizes(parser.iter_data_blocks(1 << 30)), (std::vector<qsizetype>{6}));
    EXPECT_EQ(block_sizes(parser.iter_data_blocks(2)), (std::vector<qsizetype>{4, 2}));
    EXPECT_EQ(parser.wave_data().Data.Data, pcm16({1, 2, 3}));
}

TEST(WavParser, KeepsTheHeaderItReadFirst)
{
    WavFolder folder;
    const QString path = folder.write("k.wav", canonical_wav({.sample_rate = 8000}, pcm16({1, 2, 3, 4})));
    const WavParser parser(path);
    EXPECT_EQ(parser.stream_info().Format.SampleRate, 8000u);

    // Replaced on disk by a file with another header and a LIST chunk before
    // the data: the kept header still says 8000 Hz and offset 44.
    folder.write("k.wav", riff(chunk("fmt ", fmt_body({.sample_rate = 16000})) + chunk("LIST", "abcd") +
                               chunk("data", pcm16({9, 9}))));
    // A second read of the disk would show here as 16000 Hz and offset 12 + 24 + 12 + 8 = 56.
    const WAVEData info = parser.stream_info();
    EXPECT_EQ(info.Format.SampleRate, 8000u);
    EXPECT_EQ(info.Data.DataOffset, 44);
    const WavParser copy = parser;  // copies share what was read
    EXPECT_EQ(copy.stream_info().Format.SampleRate, 8000u);
    // The new parser proves that the file really was replaced and that the kept header belongs to
    // a parser and its copies, not to the path.
    EXPECT_EQ(WavParser(path).stream_info().Format.SampleRate, 16000u);
}

// Names that are no plain file: the header, the loaded body and the blocks
// each refuse them at once with the parser's error for a file it cannot
// open, naming the path; a regular file and one named with 255 bytes read.
TEST(WavParser, OnlyRegularFilesAreOpenedAndNoneWaits)
{
    WavFolder folder;
    const QByteArray samples = pcm16({1, 2, 3, 4});
    const QByteArray wav = canonical_wav({}, samples);
    const std::vector<AwkwardPath> paths = awkward_paths(folder.path(".").toStdString(), wav.toStdString(), ".wav");
    for (const AwkwardPath& p : paths) {
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        // Each read constructs its own parser, so none can lean on a header another one kept.
        // block_sizes is needed in the last one because blocks are fetched only when asked for.
        const std::vector<std::function<void()>> reads = {
            [&] { WavParser(path).stream_info(); },
            [&] { (void)WavParser(path).wave_data(); },
            [&] { block_sizes(WavParser(path).iter_data_blocks(1)); },
        };
        for (const auto& read : reads) {
            std::string text;
            // The time bound is part of the check: opening a FIFO for reading normally waits for a
            // writer.
            EXPECT_TRUE(returns_within(kCallBound, {p.path}, [&] { text = error_text<InvalidArgumentError>(read); }));
            if (is_readable_file(p.kind)) {
                EXPECT_EQ(text, "(no error of the expected kind)");
            } else {
                EXPECT_NE(text.find("无法打开WAV文件"), std::string::npos) << text;
                EXPECT_NE(text.find(p.path), std::string::npos) << text;
            }
        }
        if (is_readable_file(p.kind)) {
            const WavParser parser(path);
            EXPECT_EQ(parser.stream_info().Data.DataOffset, 44);
            EXPECT_EQ(parser.wave_data().Data.Data, samples);
            EXPECT_EQ(block_sizes(parser.iter_data_blocks(1)), (std::vector<qsizetype>{2, 2, 2, 2}));
        }
    }
}

// A header read from a regular file, and the name then taken by a FIFO:
// the blocks refuse it at once instead of waiting on it.
TEST(WavParser, ANameThatBecomesAFifoAfterTheHeaderIsRefusedAtTheBlocks)
{
    WavFolder folder;
    const QString path = folder.write("swap.wav", canonical_wav({}, pcm16({1, 2})));
    const WavParser parser(path);
    // The header has to be read before the swap; otherwise the refusal could come from the header
    // read and not from the blocks, which open the path again.
    ASSERT_EQ(parser.stream_info().Data.DataOffset, 44);
    QFile::remove(path);
    make_path(PathKind::Fifo, path.toStdString());
    std::string text;
    EXPECT_TRUE(returns_within(kCallBound, {path.toStdString()}, [&] {
        text = error_text<InvalidArgumentError>([&] { block_sizes(parser.iter_data_blocks(1)); });
    }));
    EXPECT_NE(text.find("无法打开WAV文件"), std::string::npos) << text;
}
