#pragma once
// The library's WAV file model: the reader of playback (16-, 24- and 32-bit
// integer samples, "fmt " with an optional "fact" before "data") and the
// 16-bit PCM writer of capture.  Every field is little-endian, read and
// written byte by byte.

#include <cstdint>
#include <string>
#include <vector>

namespace calderix {

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

struct WaveHeader {
    uint32_t riffSize = 0;
    uint32_t formatSize = 0;
    WaveFormat format;
    uint32_t dataSize = 0;
    uint64_t dataOffset = 0;
};

/// The header of a file in the accepted subset; false otherwise (also for
/// a path that is not a regular file: a folder, a FIFO, a device, a link
/// that leads nowhere).
bool ReadWaveHeader(const std::string& path, WaveHeader& header);
/// The header and the data: at most what lies after the data offset.
bool ReadWaveFile(const std::string& path, WaveHeader& header, std::vector<uint8_t>& data);
/// The header walk over bytes in memory (the reader's own; also fuzzed).
bool ParseWaveHeader(const std::vector<uint8_t>& bytes, WaveHeader& header);

/// The whole frames of `data` as fractions of full scale times `level`, in
/// file order: 24 and 32 bits as signed integers of 3 and 4 bytes (over
/// 8388607 and 2147483647), any other width as 16-bit (over 32767); no
/// clipping.  While logging is on each 16-bit sample, and each 24-bit one
/// that is not negative, writes its log line.
std::vector<double> DecodeWaveSamples(const std::vector<uint8_t>& data, int channels, int bits, double level);

/// A 16-bit PCM file of `channels` at `rate` with the 46-byte header;
/// false when it cannot be created or written, or when the path names
/// something other than a regular file (or a link that leads nowhere).
bool WriteWaveFile(const std::string& path, uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples);

}  // namespace calderix
