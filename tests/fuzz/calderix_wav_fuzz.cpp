// Calderix's WAV reader over any bytes: the header walk, the data read of a
// file that holds the input (bounded by the file) and the 16-, 24- and
// 32-bit decoding of playback.

#include "fuzz_support.h"

#include "core/wav_file.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    calderix::WaveHeader header;
    const bool parsed = calderix::ParseWaveHeader(bytes, header);
    if (parsed) {
        // The data offset lies within what the walk read.
        FUZZ_CHECK(header.dataOffset >= 44 && header.dataOffset <= size);
        FUZZ_CHECK(header.dataOffset == 44 || header.dataOffset == 20ull + header.formatSize + 8 ||
                   header.dataOffset == 40ull + header.formatSize);
    }

    static const std::string path = (tessara::fuzz::scratch_folder() + QStringLiteral("/input.wav")).toStdString();
    {
        QFile file(QString::fromStdString(path));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }
    calderix::WaveHeader read;
    std::vector<std::uint8_t> samples;
    const bool loaded = calderix::ReadWaveFile(path, read, samples);
    FUZZ_CHECK(loaded == parsed);
    if (!loaded) return 0;
    FUZZ_CHECK(read.dataOffset == header.dataOffset && read.dataSize == header.dataSize);
    // Never more than the file holds after the data offset, nor than the header claims.
    FUZZ_CHECK(samples.size() <= size - read.dataOffset && samples.size() <= read.dataSize);
    FUZZ_CHECK(
        std::equal(samples.begin(), samples.end(), bytes.begin() + static_cast<std::ptrdiff_t>(read.dataOffset)));

    const int channels = read.format.channels;
    for (const int bits : {16, 24, 32}) {
        if (channels == 0) break;
        const std::vector<double> values = calderix::DecodeWaveSamples(samples, channels, bits, 1.0);
        const std::size_t width = static_cast<std::size_t>(bits / 8);
        FUZZ_CHECK(values.size() == samples.size() / width / static_cast<std::size_t>(channels) * channels);
        for (const double v : values) FUZZ_CHECK(std::isfinite(v) && v >= -1.0001 && v <= 1.0);
    }
    return 0;
}
