/*
 * Plays WAV files and records inputs to them, either on the caller's thread or on the thread of
 * one of two slots. A start function wraps the blocking one in a job for StartSlot; the job polls
 * the slot's stop flag between blocks, and StopSlot sets that flag, waits and hands back the kept
 * result. Both directions set up the device in the same order under its WavLock: remove the old
 * task, create channels, set timing, start. Playback feeds converted blocks to the output and lets
 * them drain, while recording gathers everything in memory and writes the file at the end.
 */
#include "core/wav_jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/c_locale.h"
#include "core/channels.h"
#include "core/device_tables.h"
#include "core/devices.h"
#include "core/error_codes.h"
#include "core/file_log.h"
#include "core/gbk_texts.h"
#include "core/ini_file.h"
#include "core/library.h"
#include "core/log.h"
#include "core/sample_timing.h"
#include "core/streams.h"
#include "core/tasks.h"
#include "core/wav_file.h"

namespace calderix {
namespace {

using Clock = std::chrono::steady_clock;

// Beyond the duration of what is queued, the wait for the output to play out
// allows this much.
constexpr double kDrainMarginSeconds = 2.0;

// A job slot: its thread, the state code the stop reads (259 while the
// thread runs) and the kept result.
struct WavSlot {
    // Serialises start, stop and unload, and guards the thread object. A job must not take it:
    // StopSlot and EndWavJobs hold it while they wait for the job to end.
    std::mutex lock;
    std::thread thread;
    std::atomic<int> state{0};
    // The result of the last job, written by the blocking calls as well, so a stop without a
    // thread still has a code to return.
    std::atomic<int> kept{0};
    // Cleared by the job itself when it begins and read between blocks, so a stop takes effect at
    // the next block boundary.
    std::atomic<bool> stop{false};
};

WavSlot& PlaySlot()
{
    static WavSlot slot;
    return slot;
}
WavSlot& RecordSlot()
{
    static WavSlot slot;
    return slot;
}

// The setting is read from the file on each call, so an edit applies to the next job. Without a
// configuration path a block lasts half a second.
double FrameSeconds(const char* key)
{
    const std::string& path = ConfigFilePath();
    if (path.empty()) return 0.5;
    return IniFile(path).ReadDouble("Calderix", key, "0.5");
}

// The id is later used as an index into WavLock, so the entry points check it before anything else
// is done.
bool ValidDeviceId(int DeviceID)
{
    return DeviceID >= 0 && DeviceID <= 255;
}

// The caller's path, whole: a path cut short would name another file.
std::string PathText(const char* path)
{
    return path == nullptr ? std::string() : std::string(path);
}

// The samples per block that `seconds` of `rate` give, cut to a whole
// number; false when that is not finite or does not fit an int.
bool BlockSamples(double rate, double seconds, int& samples)
{
    const double block = std::trunc(rate * seconds);
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. At 48000 and 0.5 s the block is 24000 samples.
    if (!std::isfinite(block) || block > std::numeric_limits<int>::max() || block < std::numeric_limits<int>::min()) {
        return false;
    }
    samples = static_cast<int>(block);
    return true;
}

// Expects a header already checked by PlayWavImpl: at least one channel and 16, 24 or 32 bits,
// since both values are divisors here. `channel` is the zero-based output for the first file
// channel; a second one goes to the output after it.
int PlayAfterRead(int DeviceID, const WaveHeader& header, const std::vector<uint8_t>& data, double rate, int requested,
                  int channel, double level, std::atomic<bool>& stop)
{
    const int n = header.format.channels;
    const int bits = header.format.bitsPerSample;
    const auto i = static_cast<std::size_t>(DeviceID);
    // Held only while the device is set up and started. It is released before the blocks are
    // written, so a long playback does not keep the other direction of the same device from
    // starting.
    std::unique_lock wav(Tables().WavLock[i]);
    // Ends a failed setup with the original error code. The index is looked up anew because the
    // failure may come before one is known.
    auto failed = [&](int rc) {
        const int index = GetDeviceIndexByStructure(DeviceID);
        if (index >= 0) StopAOImpl(index, DeviceID);
        return rc;
    };
    RemoveTaskImpl(1, DeviceID);
    if (const int rc = CreateAoChannelImpl(DeviceID); rc != 0) return failed(rc);
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return failed(err::DeviceIndexNotFound);
    const int k = AoChannelCount(index);
    // A stereo file needs two neighbouring outputs: with 8 of them it may start at 6 at most, a
    // mono file at 7.
    if (channel > k - 1 - (n == 2 ? 1 : 0)) return failed(err::ReadWav);
    std::fputs(GbkText(GbkTextId::WavPlayInfo, static_cast<int>(data.size()), n, bits, k).c_str(), stdout);
    std::fflush(stdout);
    CX_INFO("Dvk_Play_Wav", "nRdDataLength[%d] nChannels[%d] nBitPerSample[%d] AO_Channels[%d]",
            static_cast<int>(data.size()), n, bits, k);
    double actualRate = 0;
    int s = 0;
    // From here the block size is the one handed back in `s`, not the one requested.
    if (const int rc = DaqTimingImpl(index, 1, rate, requested, &actualRate, &s); rc != 0) return failed(rc);
    if (const int rc = StartAOImpl(index, DeviceID); rc != 0) return failed(rc);
    wav.unlock();

    // The whole file, converted once.  A partial frame at the end of the
    // data is no frame, and so no block.
    const int width = bits / 8;
    const long long frames = static_cast<long long>(data.size()) / width / n;
    const std::vector<double> values = DecodeWaveSamples(data, n, bits, level);
    // Rounded up so that the rest gets a block of its own: 100000 frames in blocks of 24000 make
    // 5, the last with 4000 frames. A block size of 0 gives no blocks.
    const double blocks = s > 0 ? std::ceil(static_cast<double>(frames) / s) : 0;
    CX_INFO("Dvk_Play_Wav", "nAOTimes[%d]", static_cast<int>(blocks));
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(std::max(k, 0)));
    std::vector<double*> pointers(rows.size());
    int result = 0;
    // `x` counts the frames already written and `l` is the length of the current block.
    long long x = 0;
    long long l = std::min<long long>(s, frames);
    long long written = 0;
    for (long long b = 0; b < blocks; ++b) {
        if (stop) break;
        for (int row = 0; row < k; ++row) {
            // Refilling with zeros keeps outputs the file does not feed silent and clears the
            // previous block. The pointer is taken again each time because assign may move the
            // storage.
            rows[static_cast<std::size_t>(row)].assign(static_cast<std::size_t>(std::max<long long>(l, 0)), 0.0);
            pointers[static_cast<std::size_t>(row)] = rows[static_cast<std::size_t>(row)].data();
        }
        // Only the first two channels of the file are played, yet the index below still steps by
        // all `n`, as the values are interleaved: frame 3, channel 1 of a stereo file is value 7.
        for (int c = 0; c < std::min(n, 2); ++c) {
            const int row = channel + c;
            if (row < 0 || row >= k) continue;
            for (long long j = 0; j < l; ++j) {
                rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(j)] =
                    values[static_cast<std::size_t>((x + j) * n + c)];
            }
        }
        // A failed write leaves the loop rather than the function, so the output is still drained
        // and stopped below.
        if (const int rc = WriteDoubleDataImpl(index, 0, pointers.data(), k, static_cast<int>(l), 10.0); rc != 0) {
            result = rc;
            break;
        }
        ++written;
        x += l;
        l = std::min<long long>(s, frames - x);
        if (l < 0) break;
    }
    // What is queued plays out before the output stops: at most a ring of
    // blocks, so the wait is bounded by their duration and a margin.
    const double playRate = actualRate > 0 ? actualRate : rate;
    // For example, 30 queued blocks of 24000 frames at 48000 last 15 s and may take 17 s to drain;
    // anything up to 8 s gets the minimum of 10 s.
    const long long queued = std::min<long long>(written, Tables().AoBufCount[static_cast<std::size_t>(index)]);
    const double queuedSeconds = playRate > 0 ? static_cast<double>(queued) * s / playRate : 0.0;
    (void)WaitAODoneImpl(index, std::max(10.0, queuedSeconds + kDrainMarginSeconds));
    StopAOImpl(index, DeviceID);
    return result;
}

// The default record path: Wav/Record.wav under the Documents folder that
// holds Dvk_Config; empty when it cannot be made.
std::string DefaultRecordPath()
{
    const std::string& config = ConfigFilePath();
    if (config.empty()) return {};
    const std::filesystem::path documents = std::filesystem::path(config).parent_path().parent_path();
    const std::filesystem::path folder = documents / "Wav";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports an existing folder without an error, so success is judged by the
    // error code and by what is really there.
    if (ec || !std::filesystem::is_directory(folder, ec)) return {};
    return (folder / "Record.wav").string();
}

int Acquire(int DeviceID, double rate, double duration, int selector, const std::string& path, double scale,
            std::atomic<bool>& stop)
{
    // The block size is checked before the device is touched.
    int block = 0;
    if (!BlockSamples(rate, FrameSeconds("AcqFrameSize"), block) || !std::isfinite(rate)) return err::InvalidPara;
    const auto i = static_cast<std::size_t>(DeviceID);
    std::unique_lock wav(Tables().WavLock[i]);
    RemoveTaskImpl(0, DeviceID);
    if (const int rc = CreateAiChannelImpl(DeviceID); rc != 0) return rc;
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    const int m = AiChannelCount(index);
    if (selector < -1 || (selector >= 0 && selector >= m)) return err::InvalidPara;
    // A selector of -1 records all inputs; any other records a pair, the selected input and the
    // one after it. If the last input is selected, the second channel is silence.
    const int c = selector == -1 ? m : 2;
    double actualRate = 0;
    int s = 0;
    if (const int rc = DaqTimingImpl(index, 0, rate, block, &actualRate, &s); rc != 0) {
        StopAIImpl(index, DeviceID);
        return rc;
    }
    AppendFileLog(FormatC("dbActualSampleRate = %.2f, dbActualSamplePerChannel = %d", actualRate, s));
    // Only whole blocks are recorded: 10.3 s in blocks of 0.5 s gives 20 reads, so 10 s.
    double times = s > 0 ? std::trunc(duration / (s / rate)) : 0;
    // With no reads the input is started and stopped, no file is written, and the result is 0 if
    // both timing and start succeed.
    if (!std::isfinite(times) || times < 0) times = 0;
    // The file's sizes and its rate must fit its header's 32 bits.
    const double bytes = times * s * c * 2.0;
    const double headerRate = std::trunc(rate);
    // Checked before any sample is taken, so a recording that could not be stored fails early.
    // Eight 16-bit channels at 48000 reach this limit after about 5592 s.
    if (bytes + 46 > 4294967295.0 || (times > 0 && (headerRate < 0 || headerRate > 4294967295.0))) {
        StopAIImpl(index, DeviceID);
        return err::GenerateWav;
    }
    const auto reads = static_cast<long long>(times);
    std::vector<std::vector<double>> buffers, records;
    // The whole recording is reserved as doubles for every input, even if only two are saved: 8
    // inputs for 60 s at 48000 take about 184 MB. Running out of memory thus shows before the
    // input starts.
    try {
        buffers.assign(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(s)));
        records.assign(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(reads * s)));
    } catch (const std::bad_alloc&) {
        StopAIImpl(index, DeviceID);
        return err::NotEnoughMemory;
    }
    std::vector<double*> pointers;
    // The pointers stay valid because the buffers are not resized after this.
    for (auto& b : buffers) pointers.push_back(b.data());
    if (const int rc = StartAIImpl(index, DeviceID); rc != 0) {
        StopAIImpl(index, DeviceID);
        return rc;
    }
    wav.unlock();
    const auto started = Clock::now();
    long long loops = 0;
    int result = 0;
    while (loops < reads && !stop) {
        if (const int rc = ReadDoubleDataImpl(index, s, 0, pointers.data(), 10.0); rc != 0) {
            result = rc;
            break;
        }
        for (int k = 0; k < m; ++k) {
            // Block number `loops` lands at its own offset: with 24000 samples per block, the
            // third starts at 48000.
            std::copy(buffers[static_cast<std::size_t>(k)].begin(), buffers[static_cast<std::size_t>(k)].end(),
                      records[static_cast<std::size_t>(k)].begin() + static_cast<std::ptrdiff_t>(loops * s));
        }
        ++loops;
    }
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    AppendFileLog(FormatC("sg_Stop_WriteWav = %d, time_sec = %.2f", stop ? 1 : 0, took));
    // A stop keeps what was read so far and still writes the file, whereas a read error discards
    // the recording.
    if (result == 0 && loops > 0) {
        std::vector<uint8_t> samples;
        samples.reserve(static_cast<std::size_t>(loops * s * c * 2));
        const auto value = [&](int channel, long long f) {
            if (channel < 0 || channel >= m) return 0.0;
            return records[static_cast<std::size_t>(channel)][static_cast<std::size_t>(f)];
        };
        for (long long f = 0; f < loops * s; ++f) {
            for (int k = 0; k < c; ++k) {
                const int channel = selector == -1 ? k : selector + k;
                // Truncated toward zero: 0.5 at scale 1 gives 16383.5 and so 16383. NaN becomes 0
                // below, since clamping would let it through to an undefined cast.
                const double scaled = std::trunc(value(channel, f) * scale * 32767);
                // Saturated to the 16-bit range.
                const auto w = static_cast<int16_t>(std::isnan(scaled) ? 0 : std::clamp(scaled, -32768.0, 32767.0));
                // The low byte goes first, taken from the unsigned form: -2 is 0xFFFE and is
                // stored as FE, FF.
                samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w)));
                samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
            }
        }
        const std::string target = path.empty() ? DefaultRecordPath() : path;
        if (target.empty()) {
            result = err::InvalidPath;
        } else {
            if (!WriteWaveFile(target, static_cast<uint16_t>(c), static_cast<uint32_t>(rate), samples)) {
                result = err::GenerateWav;
            }
            AppendFileLog(FormatC("nAcqLoop = %d, nAcqTimes = %d, Acq_TimeS = %.2f dbActualSamplePerChannel = %d "
                                  "Sample_Rate = %.2f",
                                  static_cast<int>(loops), static_cast<int>(reads), duration, s, rate));
        }
    }
    StopAIImpl(index, DeviceID);
    return result;
}

// Collects a finished thread of a slot; false while one still runs.
bool SlotFree(WavSlot& slot)
{
    // Called with the slot's lock held. A finished thread stays joinable until it is joined, and
    // assigning a new thread over it would end the program.
    if (!slot.thread.joinable()) return true;
    if (slot.state.load() == StreamThread::kStillActive) return false;
    slot.thread.join();
    return true;
}

// Waits without a time limit and holds the slot's lock throughout, so a start made meanwhile
// blocks until the old job is gone.
int StopSlot(WavSlot& slot, bool play)
{
    std::lock_guard guard(slot.lock);
    const auto started = Clock::now();
    // Set before the thread is looked at, so a blocking call running on another thread sees it
    // too; in that case the kept code is returned without waiting for that call.
    slot.stop = true;
    if (!play) AppendFileLog(FormatC("Stop sg_Stop_WriteWav = %d", 1));
    if (!slot.thread.joinable()) return slot.kept;
    const char* name = play ? "Dvk_Stop_Play_Wav" : "Dvk_Stop_Acquisition";
    std::printf(play ? "Stop wav play thread exit code[%d]\n" : "Stop wav acq thread exit code[%d]\n",
                slot.state.load());
    if (play) {
        CX_INFO(name, "First Stop PlayWav_Thread exit code [%d]", slot.state.load());
    } else {
        CX_INFO(name, "First Stop WriteWav_Thread exit code [%d]", slot.state.load());
    }
    while (slot.state.load() == StreamThread::kStillActive) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Repeated on each pass because a job clears the flag as it begins, which would otherwise
        // lose a stop that came just before.
        slot.stop = true;
        const int code = slot.state.load();
        const auto ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
        if (play) {
            CX_INFO(name, "Stop PlayWav_Thread exit code [%d]", code);
            std::printf("PlayWav Delay time ms[%d] exit code[%d]\n", ms, code);
        } else {
            CX_INFO(name, "Stop WriteWav_Thread exit code [%d]", code);
            std::printf("Delay time ms[%d] exit code[%d]\n", ms, code);
        }
    }
    const auto ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    if (play) {
        CX_INFO(name, "Stop PlayWav_Thread wastetime [%d]ms", ms);
    } else {
        CX_INFO(name, "Stop WriteWav_Thread wastetime [%d]ms", ms);
    }
    std::printf(play ? "2 Stop wav play thread exit code[%d]\n" : "2 Stop wav acq thread exit code[%d]\n",
                slot.state.load());
    std::fflush(stdout);
    slot.thread.join();
    return slot.kept;
}

// `busy` is the code returned while the slot's previous job still runs. The job is copied into the
// thread, so it must own whatever it uses, such as the path.
template <typename Job>
int StartSlot(WavSlot& slot, int busy, Job job)
{
    std::lock_guard guard(slot.lock);
    if (!SlotFree(slot)) return busy;
    // Set before the thread exists: set afterwards, it could overwrite the final code of a job
    // that ended quickly and leave a stop waiting forever.
    slot.state = StreamThread::kStillActive;
    try {
        slot.thread = std::thread([&slot, job] {
            const int rc = job();
            // The result is stored before the state, so whoever sees the job as ended also finds
            // its result.
            slot.kept = rc;
            slot.state = rc;
        });
    } catch (const std::system_error&) {
        // No thread was made, so the slot must not look active.
        slot.state = 0;
        return err::CreateThread;
    }
    return 0;
}

}  // namespace

// Blocks until the playback has ended, and also serves as the body of the play thread. The file is
// read in full before the device is touched.
int PlayWavImpl(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level)
{
    const std::string path = PathText(wavPath);
    CX_INFO("Dvk_Play_Wav", "DeviceID[%d] Wav_Play_Path[%s] Sample_Rate[%.2f] Play_Channel[%d] Play_Level[%.2f]",
            DeviceID, path.c_str(), sampleRate, outputChannel, level);
    if (!ValidDeviceId(DeviceID)) return err::DeviceSnNotFound;
    WavSlot& slot = PlaySlot();
    // The block size is checked before the device is touched.
    int block = 0;
    if (!BlockSamples(sampleRate, FrameSeconds("PlayFrameSize"), block)) return err::InvalidPara;
    slot.stop = false;
    WaveHeader header;
    std::vector<uint8_t> data;
    if (!ReadWaveHeader(path, header) || !ReadWaveFile(path, header, data)) return err::ReadWav;
    const int bits = header.format.bitsPerSample;
    // Other widths are refused here because DecodeWaveSamples would take them for 16-bit.
    if (header.format.channels == 0 || (bits != 16 && bits != 24 && bits != 32)) return err::ReadWav;
    const int rc = PlayAfterRead(DeviceID, header, data, sampleRate, block, outputChannel, level, slot.stop);
    slot.kept = rc;
    return rc;
}

// Returns 0 as soon as the thread runs; a bad file or a device error only shows in the code that
// StopPlayWavImpl returns. The path is copied because the caller's buffer may be gone by the time
// the thread reads it.
int StartPlayWavImpl(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level)
{
    const std::string path = PathText(wavPath);
    return StartSlot(PlaySlot(), err::AoTaskInUse, [=] {
        const int rc = PlayWavImpl(DeviceID, path.c_str(), sampleRate, outputChannel, level);
        return rc;
    });
}

int StopPlayWavImpl()
{
    return StopSlot(PlaySlot(), true);
}

// Blocks until the recording is written. The flag is cleared after the id check, so a call with a
// bad id leaves a pending stop alone.
int AcquireWavImpl(int DeviceID, double sampleRate, double durationSeconds, int inputChannel, const char* wavPath,
                   double scale)
{
    if (!ValidDeviceId(DeviceID)) return err::DeviceSnNotFound;
    WavSlot& slot = RecordSlot();
    slot.stop = false;
    const int rc = Acquire(DeviceID, sampleRate, durationSeconds, inputChannel, PathText(wavPath), scale, slot.stop);
    slot.kept = rc;
    return rc;
}

// Starts the recording as StartPlayWavImpl starts playback, in the other slot, so one playback and
// one recording can run side by side.
int StartAcquisitionImpl(int DeviceID, double sampleRate, double durationSeconds, int inputChannel, const char* wavPath,
                         double scale)
{
    const std::string path = PathText(wavPath);
    return StartSlot(RecordSlot(), err::AiTaskInUse, [=] {
        return AcquireWavImpl(DeviceID, sampleRate, durationSeconds, inputChannel, path.c_str(), scale);
    });
}

int StopAcquisitionImpl()
{
    return StopSlot(RecordSlot(), false);
}

void PrepareWavJobs()
{
    PlaySlot();
    RecordSlot();
}

void EndWavJobs()
{
    // The slots are ended in turn: recording is told to stop only once playback has been joined.
    // The codes are then reset, so a later stop returns 0 until a new job has run.
    for (WavSlot* slot : {&PlaySlot(), &RecordSlot()}) {
        std::lock_guard guard(slot->lock);
        slot->stop = true;
        if (slot->thread.joinable()) slot->thread.join();
        slot->kept = 0;
        slot->state = 0;
    }
}

}  // namespace calderix
