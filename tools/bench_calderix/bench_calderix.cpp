// bench_calderix [seconds]: streams through Calderix on the simulated
// Pellion at 48 kHz for a set time (default 60 s per phase) and prints
// figures.
//
//   phase 1: output and input together on a 2-channel unit (loopback);
//   phase 2: the 192 outputs and the 96 ranged inputs of a model-30 board of
//            version 0 together, each input looped back from an output.
//
// It prints the throughput, the unit's underrun and overflow counts, the
// CPU time of the library's streaming threads, each direction's conversion
// rate on the caller's one core (the median over many blocks of the calls'
// time: WriteDoubleData into a ring with room, ReadDoubleData of a block
// already in the ring), the aims for it, and the latency of StopAO and
// StopAI.  It exits with 1 when an underrun or an overflow was counted, a
// call failed, the unit's recording differs from what was written or an
// input did not read the signal looped into it.

#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calderix.h"
#include "checkout_paths.h"
#include "sim/calderix_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

void* Library = nullptr;

template <typename F>
F* Fn(const char* name)
{
    void* f = ::dlsym(Library, name);
    if (f == nullptr) {
        std::fprintf(stderr, "no symbol %s\n", name);
        std::exit(2);
    }
    return reinterpret_cast<F*>(f);
}
#define CX(name) (Fn<decltype(::name)>(#name))

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU seconds of the threads whose name begins with `prefix`.
double ThreadCpuSeconds(const char* prefix)
{
    double total = 0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
    }
    return total;
}

// The value written to channel k at frame n.
double Signal(int k, long long n)
{
    return 0.4 * std::sin(2 * M_PI * (200.0 + 10.0 * k) * static_cast<double>(n) / 48000.0);
}

struct Figures {
    long long outFrames = 0, inFrames = 0;
    double seconds = 0;
    double writerCpu = 0, readerCpu = 0;
    double outConvertRate = 0, inConvertRate = 0;  // samples per second
    double stopAoMs = 0, stopAiMs = 0;
    int underruns = 0, overflows = 0;
    bool failed = false, differs = false;
    int silentInputs = 0;  // inputs whose signal did not come back
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kBlock = 4800;

// Output blocks go to `outId` (outChannels wide), input blocks come from
// `inId` (inChannels wide), for `seconds`.
Figures Stream(int outUnit, int outId, int outChannels, double outScale, int inUnit, int inId, int inChannels,
               double seconds)
{
    Figures f;
    double rate = 0;
    int samples = 0;
    if (CX(Create_AO_Channel)(outId) != 0 || CX(DAQ_Timing)(outId, 1, 48000.0, kBlock, &rate, &samples) != 0 ||
        CX(Create_AI_Channel)(inId) != 0 || CX(DAQ_Timing)(inId, 0, 48000.0, kBlock, &rate, &samples) != 0) {
        std::fprintf(stderr, "set-up failed\n");
        f.failed = true;
        return f;
    }
    std::vector<std::vector<double>> out(static_cast<std::size_t>(outChannels), std::vector<double>(kBlock));
    std::vector<double*> outRows;
    for (auto& r : out) outRows.push_back(r.data());
    std::vector<std::vector<double>> in(static_cast<std::size_t>(inChannels), std::vector<double>(kBlock));
    std::vector<double*> inRows;
    for (auto& r : in) inRows.push_back(r.data());

    // The conversion alone: blocks into a ring that has room, before the
    // stream starts (each is discarded again, and the start discards the
    // last).
    auto fill = [&](long long first) {
        for (int k = 0; k < outChannels; ++k) {
            for (int i = 0; i < kBlock; ++i) out[static_cast<std::size_t>(k)][i] = Signal(k, first + i);
        }
    };
    fill(0);
    {
        std::vector<double> rates;
        const auto began = Clock::now();
        while (rates.size() < 20 || (Seconds(Clock::now() - began) < 0.5 && rates.size() < 2000)) {
            const auto start = Clock::now();
            const int rc = CX(WriteDoubleData)(outId, 0, outRows.data(), outChannels, kBlock, 1.0);
            rates.push_back(static_cast<double>(kBlock) * outChannels / Seconds(Clock::now() - start));
            if (rc != 0 || CX(Clear_AO_Buffer)(outId) != 0) {
                f.failed = true;
                break;
            }
        }
        f.outConvertRate = Median(rates);
    }
    CX(CxSim_SetRecordingLimit)(outUnit, 16LL * 1024 * 1024);
    CX(CxSim_ClearRecording)(outUnit);

    std::atomic<bool> stop{false};
    std::atomic<long long> written{0};
    std::atomic<bool> writeFailed{false}, readFailed{false};
    std::vector<double> readTimes;
    if (CX(StartAI)(inId) != 0 || CX(StartAO)(outId) != 0) f.failed = true;
    const auto began = Clock::now();
    std::thread writer([&] {
        long long frame = 0;
        while (!stop) {
            fill(frame);
            const int rc = CX(WriteDoubleData)(outId, 0, outRows.data(), outChannels, kBlock, 10.0);
            if (rc != 0) {
                std::fprintf(stderr, "WriteDoubleData: %d\n", rc);
                writeFailed = true;
                break;
            }
            frame += kBlock;
            written = frame;
        }
        if (CX(WaitAODone)(outId, 10.0) != 0) writeFailed = true;
    });
    long long read = 0;
    bool paused = false;
    std::vector<double> inRates;
    std::vector<double> sumSquares(static_cast<std::size_t>(inChannels), 0.0);
    long long measured = 0;
    while (Seconds(Clock::now() - began) < seconds) {
        // Once, halfway: let blocks wait in the ring, then time the
        // conversion of blocks that are already there.
        if (!paused && Seconds(Clock::now() - began) > seconds / 2) {
            paused = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            for (int n = 0; n < 8; ++n) {
                const auto start = Clock::now();
                const int rc = CX(ReadDoubleData)(inId, kBlock, 0, inRows.data(), 10.0);
                inRates.push_back(static_cast<double>(kBlock) * inChannels / Seconds(Clock::now() - start));
                if (rc != 0) readFailed = true;
                read += kBlock;
            }
            continue;
        }
        const int rc = CX(ReadDoubleData)(inId, kBlock, 0, inRows.data(), 10.0);
        if (rc != 0) {
            std::fprintf(stderr, "ReadDoubleData: %d\n", rc);
            readFailed = true;
            break;
        }
        read += kBlock;
        // The looped signal in the second half of the run.
        if (Seconds(Clock::now() - began) > seconds / 2) {
            for (int k = 0; k < inChannels; ++k) {
                for (const double x : in[static_cast<std::size_t>(k)]) sumSquares[static_cast<std::size_t>(k)] += x * x;
            }
            measured += kBlock;
        }
    }
    f.inConvertRate = Median(inRates);
    // Each input carries its output's sine of 0.4 V: an RMS of 0.4 / sqrt(2).
    for (int k = 0; k < inChannels; ++k) {
        const double rms = measured > 0 ? std::sqrt(sumSquares[static_cast<std::size_t>(k)] / measured) : 0;
        if (std::fabs(rms - 0.4 / std::sqrt(2.0)) > 0.02) ++f.silentInputs;
    }
    // Before the writer drains and its thread ends.
    f.writerCpu = ThreadCpuSeconds("cx-write");
    f.readerCpu = ThreadCpuSeconds("cx-read");
    stop = true;
    writer.join();
    f.seconds = Seconds(Clock::now() - began);
    auto t0 = Clock::now();
    CX(StopAO)(outId);
    f.stopAoMs = Seconds(Clock::now() - t0) * 1000;
    t0 = Clock::now();
    CX(StopAI)(inId);
    f.stopAiMs = Seconds(Clock::now() - t0) * 1000;
    f.outFrames = written;
    f.inFrames = read;
    f.underruns = CX(CxSim_GetRegister)(outUnit, 0x0111);
    f.overflows = CX(CxSim_GetRegister)(inUnit, 0x0210);
    f.failed = f.failed || writeFailed || readFailed;

    // The kept tail of the recording against what was written there.
    const long long kept = CX(CxSim_RecordingLength)(outUnit);
    const long long first = f.outFrames - kept;
    std::vector<double> values(4096);
    for (int k = 0; k < outChannels && !f.differs; ++k) {
        for (long long at = 0; at < kept && !f.differs; at += 4096) {
            const int n = CX(CxSim_ReadRecording)(outUnit, k, at, 4096, values.data());
            for (int i = 0; i < n; ++i) {
                if (std::fabs(values[static_cast<std::size_t>(i)] - Signal(k, first + at + i)) > 2.0 / outScale) {
                    f.differs = true;
                    break;
                }
            }
        }
    }
    return f;
}

void Print(const char* title, const Figures& f, int outChannels, int inChannels)
{
    std::printf("%s\n", title);
    std::printf("  streamed %.1f s: out %lld frames (%.0f samples/s), in %lld frames (%.0f samples/s)\n", f.seconds,
                f.outFrames, f.outFrames * outChannels / f.seconds, f.inFrames, f.inFrames * inChannels / f.seconds);
    std::printf("  underruns %d, overflows %d, recording %s, calls %s, inputs %s\n", f.underruns, f.overflows,
                f.differs ? "DIFFERS" : "matches", f.failed ? "FAILED" : "ok",
                f.silentInputs == 0 ? "each with its signal" : "SOME WITHOUT THEIR SIGNAL");
    std::printf("  streaming threads' CPU time: writer %.2f s, reader %.2f s\n", f.writerCpu, f.readerCpu);
    std::printf("  conversion on the caller's core: out %.1f M samples/s, in %.1f M samples/s\n",
                f.outConvertRate / 1e6, f.inConvertRate / 1e6);
    std::printf("  StopAO %.1f ms, StopAI %.1f ms\n", f.stopAoMs, f.stopAiMs);
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/bench-calderix-XXXXXX";
    if (::mkdtemp(home) == nullptr) return 2;
    ::setenv("HOME", home, 1);
    Library = ::dlopen(CALDERIX_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (Library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    bool bad = false;

    // Phase 1: a 2-channel unit playing into its own inputs.
    const int unit = CX(CxSim_Plug)(-1, 0x04B4, 0x1007, "Quorlix Zilvar", "BENCH0000001", 1);
    const double aoScale = 493259756.303272;
    for (int k = 0; k < 2; ++k) {
        CX(CxSim_SetOutputScale)(unit, k, aoScale);
        CX(CxSim_SetInputScale)(unit, k, -2248.02 * 1000);
        CX(CxSim_SetInputSource)(unit, k, CXSIM_SOURCE_LOOPBACK, k, 0);
    }
    const Figures one = Stream(unit, 0, 2, aoScale, unit, 0, 2, seconds);
    Print("2-channel unit (model 3), output and input together at 48 kHz", one, 2, 2);
    bad = bad || one.failed || one.differs || one.underruns != 0 || one.overflows != 0 || one.silentInputs != 0;

    // Phase 2: the 192 outputs and the 96 inputs of one unit; its input
    // terminals read as pseudo-differential.
    const int board = CX(CxSim_Plug)(-1, 0x04B4, 0x101D, "Quorlix Jorvath", "BENCH0000002", 0);
    CX(CxSim_SetStreamFormat)(board, 192, 96);
    CX(CxSim_SetRegister)(board, 0x0420, 0x0002);
    const double outScale = 1421568896.357501;
    for (int k = 0; k < 192; ++k) CX(CxSim_SetOutputScale)(board, k, outScale);
    for (int k = 0; k < 96; ++k) {
        CX(CxSim_SetInputScale)(board, k, 2855.74 * 1000);
        CX(CxSim_SetInputSource)(board, k, CXSIM_SOURCE_LOOPBACK, k, 0);
    }
    const Figures two = Stream(board, 1, 192, outScale, board, 1, 96, seconds);
    Print("192 outputs and 96 ranged inputs of one unit (model 30, board 0) at 48 kHz", two, 192, 96);
    bad = bad || two.failed || two.differs || two.underruns != 0 || two.overflows != 0 || two.silentInputs != 0;

    constexpr double kAim = 300e6;
    const auto verdict = [](double rate) { return rate >= kAim ? "met" : "NOT met"; };
    std::printf("aim: conversion at least %.0f M samples/s each way on one core:\n", kAim / 1e6);
    std::printf("  2-channel unit: out %s, in %s\n", verdict(one.outConvertRate), verdict(one.inConvertRate));
    std::printf("  192-output stream: %s; 96-input stream: %s\n", verdict(two.outConvertRate),
                verdict(two.inConvertRate));

    ::dlclose(Library);
    std::filesystem::remove_all(home);
    return bad ? 1 : 0;
}
