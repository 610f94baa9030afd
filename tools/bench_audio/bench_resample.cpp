// How many times faster than real time a long WAV file is decoded and
// resampled, in the blocks the players ask for, after checking that the
// output is the signal that went in.
//
//   bench_audio_resample [minutes=10] [source rate=44100] [target rate=48000]
//
// The file is stereo 16-bit: 997 Hz on the left, 3001 Hz on the right, so no
// block of a tenth of a second starts at the same phase as the one before.
// Three seconds of the output (near its start, middle and end) are kept
// while it streams and analysed afterwards with the program's own analyser:
// each channel must show its tone within 0.1 Hz and its RMS within 3 % of
// the input's (linear interpolation loses about 1.5 % at 3 kHz).  Otherwise
// the program prints what it found and exits with 1, before any speed.

#include "common/audio/audio_analyzer.h"
#include "common/audio/audio_generator.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kTones[2] = {997.0, 3001.0};  // left, right
constexpr double kPeak = 20000.0 / 32768.0;    // full-scale units
constexpr double kFrequencyTolerance = 0.1;    // Hz
constexpr double kRmsTolerance = 0.03;         // relative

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

/// The stereo 16-bit test file.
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
        for (const double tone : kTones) {
            const double v = std::round(kPeak * 32768.0 * std::sin(2 * std::numbers::pi * tone * t));
            put16(block, static_cast<quint16>(static_cast<qint16>(v)));
        }
        if (block.size() >= (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.error() == QFileDevice::NoError;
}

/// One second of the output, taken from the blocks as they pass.
struct Window {
    std::uint64_t first_frame;
    tessara::SampleMatrix samples;
    std::uint64_t filled = 0;
};

void take(Window& w, const tessara::SampleMatrix& block, std::uint64_t block_start)
{
    const std::uint64_t want_end = w.first_frame + w.samples.samples();
    const std::uint64_t from = std::max(block_start, w.first_frame);
    const std::uint64_t to = std::min(block_start + block.samples(), want_end);
    for (std::uint64_t f = from; f < to; ++f) {
        for (std::size_t c = 0; c < w.samples.channels(); ++c) {
            w.samples.at(c, f - w.first_frame) = block.at(c, f - block_start);
        }
    }
    if (to > from) {
        w.filled += to - from;
    }
}

/// True when every window shows each channel's tone and level.
bool check(const std::vector<Window>& windows, int rate, const char* what)
{
    const tessara::AudioAnalyzer analyzer;
    const double expected_rms = kPeak / std::sqrt(2.0);
    bool good = true;
    for (const Window& w : windows) {
        if (w.filled != w.samples.samples()) {
            std::printf("%s: the output ended before frame %llu\n", what,
                        static_cast<unsigned long long>(w.first_frame + w.samples.samples()));
            good = false;
            continue;
        }
        const auto results = analyzer.analyze(w.samples, rate);
        for (std::size_t c = 0; c < results.size(); ++c) {
            const double df = std::abs(results[c].Frequency - kTones[c]);
            const double drms = std::abs(results[c].RMS - expected_rms) / expected_rms;
            const bool ok = df <= kFrequencyTolerance && drms <= kRmsTolerance;
            if (!ok) {
                std::printf(
                    "%s: channel %zu at %.1f s: %.3f Hz (want %.0f +/- %.1f), RMS %.5f (want %.5f +/- %.0f %%)\n", what,
                    c + 1, static_cast<double>(w.first_frame) / rate, results[c].Frequency, kTones[c],
                    kFrequencyTolerance, results[c].RMS, expected_rms, kRmsTolerance * 100);
                good = false;
            }
        }
    }
    return good;
}

}  // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int source_rate = argc > 2 ? std::atoi(argv[2]) : 44100;
    const int target_rate = argc > 3 ? std::atoi(argv[3]) : 48000;
    if (!(minutes > 0) || source_rate <= 0 || target_rate <= 0) {
        std::fprintf(stderr, "usage: %s [minutes=10] [source rate=44100] [target rate=48000]\n", argv[0]);
        return 2;
    }
    const auto frames = static_cast<std::uint64_t>(minutes * 60 * source_rate);
    if (frames < static_cast<std::uint64_t>(3 * source_rate)) {
        std::fprintf(stderr, "the file must last at least 3 s\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.wav");
    if (!write_wav(path, source_rate, frames)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double seconds_of_audio = static_cast<double>(frames) / source_rate;
    std::printf("file: %.1f min stereo 16-bit at %d Hz (%.1f MB), %.0f Hz left, %.0f Hz right\n", minutes, source_rate,
                static_cast<double>(frames) * 4 / 1e6, kTones[0], kTones[1]);

    int failures = 0;
    for (const bool resample : {false, true}) {
        const int rate = resample ? target_rate : source_rate;
        const int block = rate / 10;
        const auto out_frames_expected = tessara::AudioGenerator::output_frame_count(frames, source_rate, rate);
        std::vector<Window> windows;
        for (const double at : {0.25, 0.5, 1.0}) {
            // A second near the start, in the middle and just before the end.
            const auto start = static_cast<std::uint64_t>(at * static_cast<double>(out_frames_expected - 2 * rate)) +
                               static_cast<std::uint64_t>(rate / 2);
            windows.push_back({start, tessara::SampleMatrix(2, static_cast<std::size_t>(rate))});
        }

        tessara::AudioGenerator generator;
        const auto started = std::chrono::steady_clock::now();
        auto blocks = resample ? generator.generate_from_wav_file(path, 2, block, target_rate)
                               : generator.generate_from_wav_file(path, 2, block);
        std::uint64_t out_frames = 0;
        while (auto b = blocks.next()) {
            for (Window& w : windows) {
                take(w, *b, out_frames);
            }
            out_frames += b->samples();
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const char* what = resample ? "decode + resample to target" : "decode only";
        if (!check(windows, rate, what)) {
            ++failures;
            continue;
        }
        std::printf("%-28s %10llu frames in %7.3f s: %6.0fx real time (output checked at %d Hz)\n",
                    (std::string(what) + ":").c_str(), static_cast<unsigned long long>(out_frames), elapsed,
                    seconds_of_audio / elapsed, rate);
    }
    if (failures > 0) {
        std::printf("the output is not the signal that went in\n");
        return 1;
    }
    return 0;
}
