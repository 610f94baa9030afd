/*
 * Reads and writes WAV files through RegularFile. Reading loads a prefix of the file, walks its
 * chunks with ParseWaveHeader, and then fetches the data at the offset the walk found;
 * DecodeWaveSamples later turns those bytes into doubles. Sizes in a header are claims, so the
 * walk checks each access against the bytes at hand and the data read is bounded by the file size.
 * Writing builds the header in memory and appends the samples unchanged.
 */
#include "core/wav_file.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/regular_file.h"

namespace calderix {
namespace {

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

// The first bytes of a file (a header lies within them).
bool ReadPrefix(const RegularFile& file, std::vector<uint8_t>& bytes, std::size_t limit)
{
    if (!file.ok()) return false;
    // The buffer never exceeds the file, so a small file yields fewer bytes than the limit.
    // Callers judge by the size of the vector.
    bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(limit, file.size())));
    const long long got = file.ReadAt(0, bytes.data(), bytes.size());
    if (got < 0) return false;
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

bool ReadHeader(const RegularFile& file, WaveHeader& header)
{
    std::vector<uint8_t> bytes;
    // The furthest a header reaches: 32 + a format size of up to 2^32 - 1.
    // Read enough for every header a real file has.
    if (!ReadPrefix(file, bytes, 1 << 16)) return false;
    if (ParseWaveHeader(bytes, header)) return true;
    // Fewer bytes than the limit means the whole file was seen, and more reading cannot help. Past
    // this test the format size at offset 16 is certain to be in the buffer.
    if (bytes.size() < (1u << 16)) return false;
    // A format chunk longer than the prefix: read up to where it ends.
    const uint64_t wanted = 40 + static_cast<uint64_t>(U32(&bytes[16])) + 16;
    // The length wanted covers the longer layout, where the data chunk's head ends at 40 plus the
    // format size. The cap of 2^31 keeps a huge claimed size from driving the allocation.
    if (wanted > (1ull << 31) || !ReadPrefix(file, bytes, static_cast<std::size_t>(wanted))) return false;
    return ParseWaveHeader(bytes, header);
}

// The sample at `p`, as a fraction of full scale.
double Sample(const uint8_t* p, int bits)
{
    if (bits == 24) {
        int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        // Extends the sign from bit 23: 0xFFFFFF is 16777215, less 16777216 gives -1.
        if ((v & 0x800000) != 0) v -= 0x1000000;
        if (v >= 0) CX_INFO("ByteArrayToInt24", "BYTE TO INT24 %d", v);
        // Division by the largest positive value makes 0x7FFFFF exactly 1.0, while 0x800000 falls
        // slightly below -1.0.
        return v / 8388607.0;
    }
    if (bits == 32) {
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        return v / 2147483647.0;
    }
    const auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    CX_INFO("ByteArrayToInt16", "BYTE TO INT16 %d", v);
    return v / 32767.0;
}

}  // namespace

bool ParseWaveHeader(const std::vector<uint8_t>& bytes, WaveHeader& h)
{
    // Offsets are 64-bit, so adding a format size near 2^32 cannot wrap round and pass the test.
    const auto has = [&](uint64_t at, uint64_t n) { return at + n <= bytes.size(); };
    const auto id = [&](uint64_t at, const char* text) { return has(at, 4) && std::memcmp(&bytes[at], text, 4) == 0; };
    if (!id(0, "RIFF") || !has(4, 4)) return false;
    // Fields are stored as the walk proceeds, so after a false return the header may be partly
    // filled and must not be used.
    h.riffSize = U32(&bytes[4]);
    if (!id(8, "WAVE") || !id(12, "fmt ") || !has(16, 4 + 16)) return false;
    h.formatSize = U32(&bytes[16]);
    const uint8_t* f = &bytes[20];
    h.format = {U16(f), U16(f + 2), U32(f + 4), U32(f + 8), U16(f + 12), U16(f + 14)};
    // A format size of 16 or less puts the next chunk at 36; 18 puts it at 38.
    uint64_t at = h.formatSize > 16 ? 20 + static_cast<uint64_t>(h.formatSize) : 36;
    if (id(at, "fact")) {
        // A fact chunk of 4 payload bytes; its own size is not used.
        at = 32 + static_cast<uint64_t>(h.formatSize);
        if (!id(at, "data")) return false;
    } else if (!id(at, "data")) {
        return false;
    }
    if (!has(at + 4, 4)) return false;
    h.dataSize = U32(&bytes[at + 4]);
    h.dataOffset = at + 8;
    return true;
}

bool ReadWaveHeader(const std::string& path, WaveHeader& header)
{
    return ReadHeader(RegularFile::ForReading(path), header);
}

bool ReadWaveFile(const std::string& path, WaveHeader& header, std::vector<uint8_t>& data)
{
    // One open file serves both header and data, so the offset belongs to the bytes that are then
    // read.
    const RegularFile file = RegularFile::ForReading(path);
    if (!ReadHeader(file, header)) return false;
    // Bounded by the file: a data size beyond it allocates nothing more.
    const uint64_t available = file.size() > header.dataOffset ? file.size() - header.dataOffset : 0;
    // A header that claims 1000 bytes where 400 remain yields 400; a short read trims the vector
    // further below.
    const uint64_t n = std::min<uint64_t>(header.dataSize, available);
    data.assign(static_cast<std::size_t>(n), 0);
    const long long got = file.ReadAt(header.dataOffset, data.data(), data.size());
    if (got < 0) return false;
    data.resize(static_cast<std::size_t>(got));
    return true;
}

std::vector<double> DecodeWaveSamples(const std::vector<uint8_t>& data, int channels, int bits, double level)
{
    const std::size_t width = bits == 24 ? 3 : bits == 32 ? 4 : 2;
    if (channels <= 0) return {};
    // Integer division drops an incomplete last frame: 1001 bytes of 16-bit stereo are 500
    // samples, 250 frames, 500 values.
    const std::size_t count = data.size() / width / static_cast<std::size_t>(channels) * channels;
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = Sample(&data[i * width], bits) * level;
    return values;
}

bool WriteWaveFile(const std::string& path, uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples)
{
    const auto dataSize = static_cast<uint32_t>((samples.size() + 1) / 2 * 2);
    std::vector<uint8_t> header;
    PutId(header, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 46 header bytes plus the data, less 8, is 38 plus
    // the data.
    Put32(header, 18 + dataSize + 20);
    PutId(header, "WAVE");
    PutId(header, "fmt ");
    // The 18 bytes are the 16 common ones and a 2-byte extension length, written as 0 after the
    // bit depth.
    Put32(header, 18);
    Put16(header, 1);
    Put16(header, channels);
    Put32(header, rate);
    Put32(header, static_cast<uint32_t>(static_cast<uint32_t>(channels) * 16u * rate / 8u));
    Put16(header, static_cast<uint16_t>(channels * 2));
    Put16(header, 16);
    Put16(header, 0);
    PutId(header, "data");
    Put32(header, dataSize);
    RegularFile file = RegularFile::ForWriting(path);
    if (!file.ok()) return false;
    const bool ok = file.Write(header.data(), header.size()) && file.Write(samples.data(), samples.size());
    // Close comes first in the expression so that it also runs after a failed write, and its own
    // failure counts too.
    return file.Close() && ok;
}

}  // namespace calderix
