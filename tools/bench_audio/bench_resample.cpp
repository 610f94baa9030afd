// How many times faster than real time a long WAV file is decoded and
// resampled, in the blocks the players ask for.
//
//   bench_audio_resample [minutes=10] [source rate=44100] [target rate=48000]

#include "common/audio/audio_generator.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

void put16(QByteArray& b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

/// A stereo 16-bit file of two sines.
bool write_wav(const QString& path, int rate, std::uint64_t frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto data_bytes = static_cast<quint32>(frames * 4);
    QByteArray head;
    head.append("RIFF");
    put32(head, 36 + data_bytes);
    head.append("WAVEfmt ");
    put32(head, 16);
    put16(head, 1);
    put16(head, 2);
    put32(head, static_cast<quint32>(rate));
    put32(head, static_cast<quint32>(rate) * 4);
    put16(head, 4);
    put16(head, 16);
    head.append("data");
    put32(head, data_bytes);
    file.write(head);
    QByteArray block;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        put16(block, static_cast<quint16>(static_cast<qint16>(20000 * std::sin(2 * std::numbers::pi * 1000 * t))));
        put16(block, static_cast<quint16>(static_cast<qint16>(20000 * std::sin(2 * std::numbers::pi * 440 * t))));
        if (block.size() >= (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.error() == QFileDevice::NoError;
}

}  // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int source_rate = argc > 2 ? std::atoi(argv[2]) : 44100;
    const int target_rate = argc > 3 ? std::atoi(argv[3]) : 48000;
    const auto frames = static_cast<std::uint64_t>(minutes * 60 * source_rate);

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.wav");
    if (!write_wav(path, source_rate, frames)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double seconds_of_audio = static_cast<double>(frames) / source_rate;
    std::printf("file: %.1f min stereo 16-bit at %d Hz (%.1f MB)\n", minutes, source_rate,
                static_cast<double>(frames) * 4 / 1e6);

    const int block = target_rate / 10;
    for (const bool resample : {false, true}) {
        tessara::AudioGenerator generator;
        const auto start = std::chrono::steady_clock::now();
        auto blocks = resample ? generator.generate_from_wav_file(path, 2, block, target_rate)
                               : generator.generate_from_wav_file(path, 2, block);
        std::uint64_t out_frames = 0;
        double checksum = 0;
        while (auto b = blocks.next()) {
            out_frames += b->samples();
            checksum += b->at(0, 0);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-28s %10llu frames in %7.3f s: %6.0fx real time (checksum %.3f)\n",
                    resample ? "decode + resample to target:" : "decode only:",
                    static_cast<unsigned long long>(out_frames), elapsed, seconds_of_audio / elapsed, checksum);
    }
    return 0;
}
