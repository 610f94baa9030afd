// Costs of the equipment WAV handler's capture side and how fast a playback
// ends after set_playing(false):
//   - pushing one block into a 5 s rolling buffer, and publishing a copy, for
//     16 channels at 96 kHz and 144 channels at 48 kHz;
//   - the time from set_playing(false) until a sine playback returns, on the
//     Calderix build on the simulated bus and on the sound device "pulse"
//     (the aim is about one block, 0.1 s).
//
//   bench_audio_equipment [repeats=5]
//
// The sound-device figure needs a PulseAudio server (see tools/setup.sh);
// without one, or when the library does not stream, that line says why.

#include "checkout_paths.h"
#include "common/audio/equipment_wav_handler.h"
#include "common/audio/rolling_buffer.h"
#include "common/audio/sound_devices.h"
#include "cores/sample_matrix.h"
#include "utils/singleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace tessara;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void bench_buffer(std::size_t channels, int rate, int repeats)
{
    const auto block_size = static_cast<std::size_t>(rate / 10);
    const auto length = static_cast<std::size_t>(EquipmentWavHandler::buffer_length(rate, 5000));
    RollingBuffer buffer(channels, length);
    SampleMatrix block(channels, block_size, 0.25);
    std::vector<double> pushes;
    std::vector<double> copies;
    for (int i = 0; i < repeats * 10; ++i) {
        auto t0 = Clock::now();
        buffer.push(block);
        pushes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (i % 5 == 0) {
            t0 = Clock::now();
            const SampleMatrix copy = buffer.snapshot();
            copies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (copy.samples() != length) {
                std::abort();
            }
        }
    }
    std::printf("%3zu channels at %6d Hz, 5 s buffer (%zu samples): push %.3f ms per block, publication %.3f ms "
                "per copy (%.1f MB)\n",
                channels, rate, length, median(pushes), median(copies),
                static_cast<double>(channels * length * sizeof(double)) / 1e6);
}

/// Seconds from set_playing(false) until `play` returns, per repeat; empty
/// when the playback ended by itself (it failed).
std::vector<double> stop_latencies(EquipmentWavHandler& handler, const std::function<bool()>& play, int repeats)
{
    std::vector<double> latencies;
    for (int i = 0; i < repeats; ++i) {
        handler.set_playing(true);
        std::atomic<bool> done{false};
        std::atomic<bool> result{false};
        std::thread worker([&] {
            try {
                result = play();
            } catch (const std::exception& e) {
                std::printf("    playback raised: %s\n", e.what());
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const bool ended_early = done.load();
        const auto t0 = Clock::now();
        handler.set_playing(false);
        worker.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (ended_early || !result.load()) {
            return {};
        }
        latencies.push_back(seconds);
    }
    return latencies;
}

void report(const char* where, const std::vector<double>& latencies, const char* why_not)
{
    if (latencies.empty()) {
        std::printf("stop latency, %s: not measured (%s)\n", where, why_not);
        return;
    }
    std::printf("stop latency, %s: median %.3f s, worst %.3f s over %zu stops\n", where, median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size());
}

/// Lays out `root` as a program root over the simulated library, which every
/// handler of this program then loads.
void bench_sim(const QTemporaryDir& root, int repeats)
{
    QDir(root.path()).mkpath(QStringLiteral("dependences"));
    const QString library = QDir(root.path()).filePath(QStringLiteral("dependences/libCalderix.so"));
    if (!QFile::copy(QString::fromUtf8(CALDERIX_SIM_LIBRARY_PATH), library)) {
        report("Pellion unit (simulated)", {}, "the simulated library is not built");
        return;
    }
    ::setenv("TESSARA_ROOT", QFile::encodeName(root.path()).constData(), 1);
    ::setenv("HOME", QFile::encodeName(root.path()).constData(), 1);
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    using Plug = int (*)(int, unsigned short, unsigned short, const char*, const char*, int);
    auto plug = handle != nullptr ? reinterpret_cast<Plug>(::dlsym(handle, "CxSim_Plug")) : nullptr;
    if (plug == nullptr) {
        report("Pellion unit (simulated)", {}, "the simulated library cannot be loaded");
        return;
    }
    plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    EquipmentWavHandler handler(0);
    report("Pellion unit (simulated)",
           stop_latencies(
               handler, [&] { return handler.send_sine_wave_to_equipment(48000, 1000, 0.5); }, repeats),
           "the library refused the playback: it does not stream yet, see the log");
}

void bench_pulse(int repeats)
{
    std::optional<int> pulse;
    try {
        for (const SoundDeviceInfo& device : sound_devices()->devices()) {
            if (device.name == QLatin1String("pulse")) {
                pulse = device.index;
            }
        }
    } catch (const std::exception& e) {
        std::printf("PortAudio: %s\n", e.what());
    }
    if (!pulse) {
        report("sound device \"pulse\"", {}, "no PulseAudio server reachable");
        return;
    }
    EquipmentWavHandler handler(*pulse, 48000);
    handler.set_wdm_output_channels(2);
    report("sound device \"pulse\"",
           stop_latencies(
               handler, [&] { return handler.send_sine_wave_by_wdm(48000, 1000, 0.5); }, repeats),
           "the playback failed, see the log");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench_buffer(16, 96000, repeats);
    bench_buffer(144, 48000, repeats);
    const QTemporaryDir root;
    bench_sim(root, repeats);
    bench_pulse(repeats);
    destroy_singletons();
    return 0;
}
