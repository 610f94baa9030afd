// The bulk engine of the simulated bus: output transfers are decoded and
// played at each unit's decoded clock, input transfers filled from the
// channels' sources when their frames are due.  One engine thread serves
// every unit; it runs from the first bulk transfer until the bus goes.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sim/sim_bus.h"

namespace calderix::sim {
namespace {

using Clock = std::chrono::steady_clock;

// This product id switches the engine to 16-bit words and, with eight inputs, to the channel order
// below.
constexpr uint16_t kGruvaneProductId = 0x00F1;
// The engine counts underruns and overflows in ordinary 16-bit registers of the unit, so they wrap
// to 0 after 65535.
constexpr uint16_t kOutputUnderruns = 0x0111;
constexpr uint16_t kInputOverflows = 0x0210;
// Input frames that may pile up with no transfer queued before they are lost; at 48 kHz this is
// about 171 ms.
constexpr long long kInputFifoFrames = 8192;
// Indexed by the position in the frame, giving the channel sent there: the first word carries
// channel 6 and the last one channel 1.
constexpr int kGruvaneOrder[8] = {6, 7, 4, 5, 2, 3, 0, 1};
// Product ids of the models whose input words carry a range byte.
constexpr uint16_t kRangedIds[] = {0x1008, 0x103E, 0x101C, 0x101D, 0x00F3, 0x103F, 0x101F, 0x1041};

bool IsRanged(uint16_t productId)
{
    return std::find(std::begin(kRangedIds), std::end(kRangedIds), productId) != std::end(kRangedIds);
}

int WordBytes(const Unit& unit)
{
    return unit.productId == kGruvaneProductId ? 2 : 4;
}

// Falls back to 48 kHz when the registers decode to no usable rate, for example while a PLL
// divider is still 0. Without it time would stand still and transfers would never fall due.
double ClockOf(const Unit& unit, int direction)
{
    const double rate = DecodeSampleRate(unit.productId, unit.registers, unit.pll, direction);
    return rate > 0 && std::isfinite(rate) ? rate : 48000.0;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A channel whose scale was never set counts as 1.0, so its codes and volts are the same number.
double Scale(const std::vector<double>& scales, int channel)
{
    return channel < static_cast<int>(scales.size()) ? scales[static_cast<std::size_t>(channel)] : 1.0;
}

// Cuts toward zero (-2.7 gives -2) and clamps. NaN is caught first because it would pass both
// comparisons and reach a cast that is undefined for it.
long long Saturate(double value, long long low, long long high)
{
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t < static_cast<double>(low)) return low;
    if (t > static_cast<double>(high)) return high;
    return static_cast<long long>(t);
}

void GrowTo(std::vector<double>& v, int n, double fill)
{
    if (static_cast<int>(v.size()) < n) v.resize(static_cast<std::size_t>(n), fill);
}

// The output frame playing at `when`, or -1 when none was.
long long PlayingFrame(const StreamState& s, Clock::time_point when, double rate)
{
    // Frames are found by time: output that started at frame 1000 and has run 10 ms at 48 kHz is
    // at frame 1480. Frames not yet received, or already dropped from the front, count as silence.
    if (s.timelineFrames == 0 || when < s.outStart) return -1;
    const auto frame = s.outStartFrame + static_cast<long long>(Seconds(when - s.outStart) * rate);
    if (frame >= s.timelineFrames || frame < s.timelineBase) return -1;
    if (!s.outActive && frame >= s.timelineFrames) return -1;
    return frame;
}

// Gives the value in volts of input frame n, counted from the start of the input stream. Channels
// without a source read 0.
double SourceValue(const Unit& unit, int channel, long long n, double inRate, double outRate)
{
    const StreamState& s = unit.streams;
    if (channel >= static_cast<int>(s.sources.size())) return 0.0;
    const InputSource& src = s.sources[static_cast<std::size_t>(channel)];
    switch (src.kind) {
    case CXSIM_SOURCE_SINE: return src.a * std::sin(2 * M_PI * src.b * static_cast<double>(n) / inRate);
    case CXSIM_SOURCE_RAMP: return src.a + src.b * static_cast<double>(n);
    case CXSIM_SOURCE_LOOPBACK: {
        // Loopback goes through real time, so the two directions may run at different rates. Frame
        // 480 at 48 kHz was captured 10 ms after the input began; if the output had begun 5 ms
        // before the input, also at 48 kHz, it hears the frame 720 after the output start.
        const auto when = s.inStart + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(static_cast<double>(n) / inRate));
        const long long frame = PlayingFrame(s, when, outRate);
        const int out = static_cast<int>(src.a);
        if (frame < 0 || out < 0 || out >= static_cast<int>(s.timeline.size())) return 0.0;
        return s.timeline[static_cast<std::size_t>(out)][static_cast<std::size_t>(frame - s.timelineBase)];
    }
    default: return src.a;
    }
}

// Encodes input frames [first, first + frames) into a transfer's buffer.
void EncodeFrames(const Unit& unit, uint8_t* to, long long first, long long frames, double inRate, double outRate)
{
    const StreamState& s = unit.streams;
    const bool gruvane = unit.productId == kGruvaneProductId;
    const bool ranged = IsRanged(unit.productId);
    const int width = s.inChannels;
    for (long long f = 0; f < frames; ++f) {
        for (int j = 0; j < width; ++j) {
            const int channel = gruvane && width == 8 ? kGruvaneOrder[j] : j;
            const double v = SourceValue(unit, channel, first + f, inRate, outRate) * Scale(s.inScale, channel);
            if (gruvane) {
                const auto w = static_cast<int16_t>(Saturate(v, -32768, 32767));
                to[0] = static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8);
                to[1] = static_cast<uint8_t>(w & 0xFF);
                to += 2;
                continue;
            }
            uint32_t word;
            if (ranged) {
                const long long sample = Saturate(v, -8388608, 8388607);
                const int range =
                    channel < static_cast<int>(s.inRange.size()) ? s.inRange[static_cast<std::size_t>(channel)] : 0;
                // The range goes in the top byte and the sample in the low 24 bits. Range 2 with
                // sample -1 gives 0x02FFFFFF; without the mask the sign bits would overwrite the
                // range.
                word = static_cast<uint32_t>(range & 0xFF) << 24 | (static_cast<uint32_t>(sample) & 0xFFFFFF);
            } else {
                word = static_cast<uint32_t>(static_cast<int32_t>(Saturate(v, INT32_MIN, INT32_MAX)));
            }
            to[0] = static_cast<uint8_t>(word >> 24);
            to[1] = static_cast<uint8_t>(word >> 16);
            to[2] = static_cast<uint8_t>(word >> 8);
            to[3] = static_cast<uint8_t>(word);
            to += 4;
        }
    }
}

// Appends an output transfer's frames to the timeline, decoded.
void DecodeFrames(Unit& unit, const uint8_t* from, long long frames)
{
    StreamState& s = unit.streams;
    const int width = s.outChannels;
    const int bytes = WordBytes(unit);
    // The timeline only gains channels here, since the loopback and the recording may still read
    // the existing ones.
    if (static_cast<int>(s.timeline.size()) < width) s.timeline.resize(static_cast<std::size_t>(width));
    for (long long f = 0; f < frames; ++f) {
        for (int k = 0; k < width; ++k) {
            double word;
            if (bytes == 2) {
                // Words arrive with the high byte first. The signed cast restores the sign, so the
                // bytes FF FE become -2.
                word = static_cast<int16_t>(static_cast<uint16_t>(from[0] << 8 | from[1]));
            } else {
                word =
                    static_cast<int32_t>(static_cast<uint32_t>(from[0]) << 24 | static_cast<uint32_t>(from[1]) << 16 |
                                         static_cast<uint32_t>(from[2]) << 8 | from[3]);
            }
            from += bytes;
            s.timeline[static_cast<std::size_t>(k)].push_back(word / Scale(s.outScale, k));
        }
    }
    s.timelineFrames += frames;
    // Keep the values under the limit, dropping the oldest frames.
    const long long kept = s.timelineFrames - s.timelineBase;
    // The limit is shared by the channels, so the frames kept are multiplied by the width.
    const long long values = kept * std::max(width, 1);
    if (values > s.recordingLimitValues) {
        // Rounds up so that the limit holds after the cut: 51 frames of two channels against a
        // limit of 100 are 102 values, and (2 + 1) / 2 drops one frame.
        const long long drop = (values - s.recordingLimitValues + width - 1) / std::max(width, 1);
        for (auto& channel : s.timeline) {
            const auto n = std::min<std::size_t>(static_cast<std::size_t>(drop), channel.size());
            channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // The base moves by what was dropped, so absolute frame numbers such as endFrame and
        // outStartFrame keep their meaning.
        s.timelineBase += drop;
    }
}

}  // namespace

// The lock is released before the join because EngineLoop needs the mutex to see stopEngine_ and
// leave; joining while holding it would deadlock. Queued transfers are failed first so that their
// waiters find them done.
SimBus::~SimBus()
{
    {
        std::lock_guard guard(mutex_);
        stopEngine_ = true;
        for (auto& unit : units_) FailAll(*unit);
    }
    work_.notify_all();
    completed_.notify_all();
    if (engine_.joinable()) engine_.join();
}

// Runs with the mutex held, since BulkWait reads done under it. The caller notifies completed_
// afterwards, and a failed transfer reports zero bytes.
void SimBus::Complete(usb::Transfer* t, bool ok, int actual)
{
    t->ok = ok;
    t->actual = ok ? actual : 0;
    t->done = true;
}

// Ends both directions of a unit at once. The queues hold pointers they do not own, so clearing
// them frees nothing, and the caller must hold the mutex.
void SimBus::FailAll(Unit& unit)
{
    StreamState& s = unit.streams;
    for (usb::Transfer* t : s.outQueue) Complete(t, false, 0);
    for (usb::Transfer* t : s.inQueue) Complete(t, false, 0);
    s.outQueue.clear();
    s.inQueue.clear();
    s.outActive = s.inActive = false;
}

// Only later transfers are decoded or filled with the new widths; frames already in the timeline
// are left as they are.
bool SimBus::SetStreamFormat(int id, int outChannels, int inChannels)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || outChannels < 0 || inChannels < 0) return false;
    unit->streams.outChannels = outChannels;
    unit->streams.inChannels = inChannels;
    return true;
}

bool SimBus::SetOutputScale(int id, int channel, double codesPerVolt)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || channel < 0 || channel > 4096) return false;
    GrowTo(unit->streams.outScale, channel + 1, 1.0);
    unit->streams.outScale[static_cast<std::size_t>(channel)] = codesPerVolt;
    return true;
}

bool SimBus::SetInputScale(int id, int channel, double codesPerVolt)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || channel < 0 || channel > 4096) return false;
    GrowTo(unit->streams.inScale, channel + 1, 1.0);
    unit->streams.inScale[static_cast<std::size_t>(channel)] = codesPerVolt;
    return true;
}

bool SimBus::SetInputSource(int id, int channel, const InputSource& source)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || channel < 0 || channel > 4096) return false;
    auto& sources = unit->streams.sources;
    if (static_cast<int>(sources.size()) <= channel) sources.resize(static_cast<std::size_t>(channel) + 1);
    sources[static_cast<std::size_t>(channel)] = source;
    return true;
}

bool SimBus::SetInputRange(int id, int channel, int range)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || channel < 0 || channel > 4096) return false;
    auto& ranges = unit->streams.inRange;
    if (static_cast<int>(ranges.size()) <= channel) ranges.resize(static_cast<std::size_t>(channel) + 1, 0);
    ranges[static_cast<std::size_t>(channel)] = range;
    return true;
}

bool SimBus::AddBulkFault(int id, const BulkFault& fault)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    // Faults are tried in the order they were added, and BulkBegin uses up their skips and counts.
    unit->streams.faults.push_back(fault);
    return true;
}

long long SimBus::RecordingLength(int id) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    // Counts the frames still kept. Output is decoded as soon as it is queued, so this includes
    // frames that have not been played yet.
    return unit == nullptr ? -1 : unit->streams.timelineFrames - unit->streams.timelineBase;
}

long long SimBus::InputFramesDelivered(int id) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    return unit == nullptr ? -1 : unit->streams.inDelivered;
}

// The parameter first counts from the oldest kept frame, not from the start of the output: after
// 1000 frames were dropped, 0 reads frame 1000. Returns the number of values copied, which is
// short at the end and 0 for a channel with no recording, or -1 for an unknown unit or negative
// channel.
int SimBus::ReadRecording(int id, int channel, long long first, int count, double* values) const
{
    std::lock_guard guard(mutex_);
    const Unit* unit = Find(id);
    if (unit == nullptr || channel < 0) return -1;
    const StreamState& s = unit->streams;
    if (channel >= static_cast<int>(s.timeline.size()) || first < 0) return 0;
    const auto& samples = s.timeline[static_cast<std::size_t>(channel)];
    const long long from = first;
    int n = 0;
    for (; n < count && from + n < static_cast<long long>(samples.size()); ++n) {
        values[n] = samples[static_cast<std::size_t>(from + n)];
    }
    return n;
}

bool SimBus::ClearRecording(int id)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr) return false;
    StreamState& s = unit->streams;
    for (auto& channel : s.timeline) channel.clear();
    // The frame counter keeps running and only the base catches up, so queued output still
    // completes on time. A loopback reads the cleared frames as 0.
    s.timelineBase = s.timelineFrames;
    return true;
}

bool SimBus::SetRecordingLimit(int id, long long values)
{
    std::lock_guard guard(mutex_);
    Unit* unit = Find(id);
    if (unit == nullptr || values < 1) return false;
    // Takes effect when the next output transfer is decoded; nothing is dropped here.
    unit->streams.recordingLimitValues = values;
    return true;
}

// Accepts a transfer and starts its direction's clock if that is idle. Output is decoded right
// here, so its buffer is not read again later, while an input buffer is written by the engine
// thread and must stay valid until the transfer is done or cancelled. The done flag and the fault
// are not cleared here, so the transfer must arrive with both at their defaults.
bool SimBus::BulkBegin(const Binding& binding, usb::Transfer* t)
{
    {
        std::lock_guard guard(mutex_);
        Unit* unit = Find(binding.unit);
        // The generation grows at every plug, so a binding made before a replug is refused
        // although the unit number still matches.
        if (unit == nullptr || !unit->plugged || unit->generation != binding.generation || stopEngine_) return false;
        if (unit->bulkEndpoints.count(t->address) == 0) return false;
        StreamState& s = unit->streams;
        for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
            if (it->address != t->address) continue;
            // A fault still skipping uses up one skip and lets the search go on, so a later fault
            // on the same address can strike this same transfer.
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            t->fault = it->kind;
            t->faultParam = it->param;
            // Erasing invalidates the iterator, which is harmless only because the break follows
            // directly. Negative counts are never reduced and last until the faults are cleared.
            if (it->count > 0 && --it->count == 0) s.faults.erase(it);
            break;
        }
        if (t->fault == CXSIM_BULK_BEGIN_FAIL) return false;
        const auto now = Clock::now();
        if ((t->address & 0x80) == 0) {
            // A stalled output is accepted but neither decoded nor queued, so the engine never
            // completes it: BulkWait times out and BulkCancel ends it.
            if (t->fault != CXSIM_BULK_STALL) {
                const int frameBytes = s.outChannels * WordBytes(*unit);
                const long long frames = frameBytes > 0 ? t->length / frameBytes : 0;
                // The play position restarts at the first frame of this transfer, so the count is
                // taken before DecodeFrames raises it.
                const long long before = s.timelineFrames;
                DecodeFrames(*unit, t->buffer, frames);
                t->endFrame = s.timelineFrames;
                if (!s.outActive) {
                    // Output that resumes within 500 ms of running dry counts as an underrun, a
                    // longer gap as a new start. The flag is needed because outDry holds no real
                    // time until the first dry run.
                    if (s.outEverDry && now - s.outDry < std::chrono::milliseconds(500)) {
                        ++unit->registers[kOutputUnderruns];
                    }
                    s.outActive = true;
                    s.outStart = now;
                    s.outStartFrame = before;
                }
                s.outQueue.push_back(t);
            }
        } else {
            if (!s.inActive) {
                // The input clock starts with the first request, even a stalled one, so frames
                // pile up toward an overflow while nothing is queued.
                s.inActive = true;
                s.inStart = now;
                s.inProduced = 0;
            }
            if (t->fault != CXSIM_BULK_STALL) s.inQueue.push_back(t);
        }
        // The thread is created once, under the mutex, so two first transfers cannot both start
        // one.
        if (!engine_.joinable()) engine_ = std::thread([this] { EngineLoop(); });
    }
    work_.notify_all();
    return true;
}

// True means the transfer is done, not that it succeeded; the caller reads ok for that. After a
// timeout the transfer is still queued, so it must be cancelled before its memory is released.
bool SimBus::BulkWait(usb::Transfer* t, unsigned timeoutMs)
{
    std::unique_lock lock(mutex_);
    return completed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [t] { return t->done; });
}

void SimBus::BulkCancel(usb::Transfer* t)
{
    {
        std::lock_guard guard(mutex_);
        // A transfer does not record its unit, so every unit's queues are searched, including
        // those of unplugged units.
        for (auto& unit : units_) {
            StreamState& s = unit->streams;
            const auto out = std::find(s.outQueue.begin(), s.outQueue.end(), t);
            if (out != s.outQueue.end()) {
                s.outQueue.erase(out);
                // The timeline is cut only when the last queued output goes. Cancelling one of
                // several leaves its frames in place, and they still play.
                if (s.outQueue.empty() && s.outActive) {
                    // What had not played yet never will.
                    const double rate = ClockOf(*unit, 1);
                    const long long played =
                        std::min(s.timelineFrames,
                                 s.outStartFrame + static_cast<long long>(Seconds(Clock::now() - s.outStart) * rate));
                    // With 960 frames queued at 48 kHz and the cancel 10 ms after the start, 480
                    // remain. The lower bound of 0 covers a timeline whose base has already passed
                    // the play position.
                    for (auto& channel : s.timeline) {
                        channel.resize(static_cast<std::size_t>(std::max<long long>(played - s.timelineBase, 0)));
                    }
                    s.timelineFrames = std::max(played, s.timelineBase);
                    // outDry is left alone: stopping by a cancel is not running dry and does not
                    // by itself make the next start an underrun.
                    s.outActive = false;
                }
            }
            const auto in = std::find(s.inQueue.begin(), s.inQueue.end(), t);
            if (in != s.inQueue.end()) {
                s.inQueue.erase(in);
                if (s.inQueue.empty()) s.inActive = false;
            }
        }
        // A transfer that completed before the cancel keeps its result; the others, stalled ones
        // included, end as failed with no bytes.
        if (!t->done) Complete(t, false, 0);
    }
    completed_.notify_all();
}

void SimBus::EngineLoop()
{
    // The engine is started by whichever streaming thread queues the first
    // transfer, and would inherit its real-time priority: it runs at normal
    // scheduling, so that a simulated run never starves the machine.
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    pthread_setname_np(pthread_self(), "cxsim-engine");
    std::unique_lock lock(mutex_);
    while (!stopEngine_) {
        const auto now = Clock::now();
        bool any = false;
        // The call must stand on the left of ||: the other way round, one completed transfer would
        // make the remaining units be skipped in this pass.
        for (Unit* unit : order_) any = ServeStreams(*unit, now) || any;
        // Waiters wake only when a transfer completed.
        if (any) completed_.notify_all();
        // Releases the mutex while waiting, which is what lets the other calls in. The 1 ms limit
        // drives the clock, since transfers fall due by time and without a notification.
        work_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// Completes what has fallen due on one unit by the time now and tells whether any transfer was
// completed. The caller holds the mutex.
bool SimBus::ServeStreams(Unit& unit, Clock::time_point now)
{
    StreamState& s = unit.streams;
    bool completed = false;
    if (s.outActive) {
        const double rate = ClockOf(unit, 1);
        // The position is always computed from the start time rather than added up per pass, so
        // late wake-ups do not accumulate as drift.
        long long played = s.outStartFrame + static_cast<long long>(Seconds(now - s.outStart) * rate);
        // When the clock catches up with the data the output goes dry. The position is held at the
        // last frame, and the loop below then finishes all that is queued, as no endFrame lies
        // beyond it.
        if (played >= s.timelineFrames) {
            played = s.timelineFrames;
            s.outActive = false;
            s.outDry = now;
            s.outEverDry = true;
        }
        while (!s.outQueue.empty() && s.outQueue.front()->endFrame <= played) {
            usb::Transfer* t = s.outQueue.front();
            s.outQueue.pop_front();
            // A finished output reports its full length, even if the last bytes made no whole
            // frame.
            Complete(t, t->fault != CXSIM_BULK_FINISH_FAIL, t->length);
            completed = true;
        }
    }
    if (s.inActive) {
        const double inRate = ClockOf(unit, 0);
        const double outRate = ClockOf(unit, 1);
        const auto due = static_cast<long long>(Seconds(now - s.inStart) * inRate);
        const int frameBytes = s.inChannels * WordBytes(unit);
        while (!s.inQueue.empty()) {
            usb::Transfer* t = s.inQueue.front();
            const long long frames = frameBytes > 0 ? t->length / frameBytes : 0;
            // An input completes only when its last frame is due: 480 frames at 48 kHz take 10 ms
            // from the stream start. The queue is served in order, so a transfer that is not due
            // holds back those behind it.
            if (s.inProduced + frames > due) break;
            // Bytes after the last whole frame stay zero: 1004 bytes with 8-byte frames hold 125
            // frames and 4 zero bytes.
            std::memset(t->buffer, 0, static_cast<std::size_t>(std::max(t->length, 0)));
            EncodeFrames(unit, t->buffer, s.inProduced, frames, inRate, outRate);
            s.inProduced += frames;
            s.inDelivered += frames;
            s.inQueue.pop_front();
            int actual = static_cast<int>(frames * frameBytes);
            // A short transfer still succeeds and uses up all its frames; only the reported byte
            // count shrinks, kept between 0 and the full amount.
            if (t->fault == CXSIM_BULK_SHORT) actual = std::clamp(t->faultParam, 0, actual);
            Complete(t, t->fault != CXSIM_BULK_FINISH_FAIL, actual);
            completed = true;
        }
        // Overflow is judged only with an empty queue, so a slow reader that still has requests
        // waiting loses nothing. Once it happens the whole backlog is skipped and the next
        // transfer starts at the present frame.
        if (s.inQueue.empty() && due - s.inProduced > kInputFifoFrames) {
            ++unit.registers[kInputOverflows];
            s.inProduced = due;
        }
    }
    return completed;
}

}  // namespace calderix::sim
