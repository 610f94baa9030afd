// The input stream: the reader thread keeps bulk-in transfers queued into
// the slot's ring; the caller takes one filled buffer per block and gets it
// converted to volts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "core/channels.h"
#include "core/error_codes.h"
#include "core/log.h"
#include "core/model_sets.h"
#include "core/register_protocol.h"
#include "core/sample_conversion.h"
#include "core/sample_timing.h"
#include "core/slot_access.h"
#include "core/stream_common.h"
#include "core/stream_threads.h"
#include "core/streams.h"

namespace calderix {

using namespace stream;

namespace {

// Models whose samples carry a range byte beside a 24-bit value; ConvertAiSamples looks up their
// calibration by range in the base tables.
constexpr ModelSet kRangedInput{16, 27, 28, 30, 31, 32, 35, 36};
// Models scaled by the converter's full scale alone; CalibrationFits asks no tables of them.
constexpr ModelSet kFullScaleModels{17, 25, 29};
// The word of a frame that holds input k when there are eight inputs: input 0 is word 6, input 1
// is word 7, input 2 is word 4. With another width the words are in input order.
constexpr int kGruvaneWordOf[8] = {6, 7, 4, 5, 2, 3, 0, 1};
constexpr int kLateBoard = 0x4002;

bool StopRequested(DeviceSlot& slot)
{
    return slot.DeviceSlotConfig[slotcfg::AiStopRequested].load() == 1;
}

// The code is stored before the flag, so a caller that sees the flag also finds the code. The
// return value becomes the thread's exit code, which is what a stop polls.
int EndWith(DeviceSlot& slot, int code)
{
    // A removed task keeps the removal's code for its owner.
    if (!slot.AiTaskRemovedFlags.load()) slot.AiErrorCode.store(code, std::memory_order_release);
    slot.AiErrorFlags.store(true, std::memory_order_release);
    slot.AiRunning = false;
    return code;
}

void AbortAndReset(DeviceSlot& slot)
{
    slot.AiEndPoint->Abort();
    slot.AiEndPoint->Reset();
}

// Hands the oldest finished buffer to the caller. The length goes in before `full` is released,
// because ReadData reads the length as soon as it sees `full`.
void MarkFilled(int DeviceIndex, int length)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard guard(Tables().AiBufLock[static_cast<std::size_t>(DeviceIndex)]);
    const int wr = slot.ReadBufWrPt;
    slot.ReadDataBuf[wr].length = length;
    slot.ReadDataBuf[wr].full.store(true, std::memory_order_release);
    slot.ReadBufWrPt = Next(wr, slot.ReadDataBuf.size());
}

// The transfer writes straight into the ring buffer's own memory, so that buffer must be neither
// resized nor given to the caller until Finish has completed it.
bool Begin(DeviceSlot& slot, int index, int length)
{
    StreamBuffer& buffer = slot.ReadDataBuf[index];
    buffer.transfer = slot.AiEndPoint->BeginTransfer(buffer.data.data(), length);
    return buffer.transfer != nullptr;
}

// Completes the transfer of the oldest buffer in flight; its length, or -1.
int Finish(DeviceSlot& slot, StreamBuffer& buffer)
{
    int length = 0;
    const bool ok = slot.AiEndPoint->FinishTransfer(buffer.transfer, length);
    buffer.transfer = nullptr;
    return ok ? length : -1;
}

// Body of the reader thread. The buffers from ReadBufWrPt up to, not including, `s` are in flight:
// each pass completes the one at ReadBufWrPt and starts a new transfer at `s`. With 8 buffers and
// a queue of 4, buffers 0 to 3 start and s is 4; once buffer 0 is filled, buffer 4 starts and s
// becomes 5. Failures go through EndWith, so the caller's next read reports them.
int BulkloopRead(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    StreamRing& ring = slot.ReadDataBuf;
    const int count = ring.size();
    const int queueSize = Tables().AiQueueSize[static_cast<std::size_t>(DeviceIndex)];
    const int length = slot.MaxReadPktSize;
    const bool gruvane = ModelOf(DeviceIndex) == kGruvaneModelCode;
    for (int i = 0; i < queueSize; ++i) {
        CX_INFO("BulkloopRead", "BeginDataXfer iQueueBeginIndex=%d", i);
        if (!Begin(slot, i, length)) {
            AbortAndReset(slot);
            // Exactly the transfers already started, 0 to i - 1, are finished after the abort,
            // since they still point into the ring's memory.
            for (int j = 0; j < i; ++j) Finish(slot, ring[j]);
            CX_ERROR("BulkloopRead", "BeginDataXfer iQueueBeginIndex=%d error", i);
            return EndWith(slot, err::StartRead);
        }
    }
    // A queue as long as the ring wraps to 0, e.g. 8 % 8, and the first buffer to be reused is
    // then the first one completed.
    int s = queueSize % count;
    slot.ReadQueueBeginIndex = s;
    // From here on ReadData checks the device's error counter before it converts a block.
    slot.AiErrCntActive = true;
    while (slot.AiRunning.load(std::memory_order_acquire)) {
        // Set before the first wait, so it tells an output start in WaitForOtherStream that the
        // transfers are queued, not that data has arrived.
        slot.AiFirstXferDone = true;
        const int timeout = slot.AiXferTimeoutMs;
        // Long transfers on this model are slept through first, up to 550 ms before the time-out:
        // a time-out of 2000 ms sleeps 1450 ms. At 550 ms or less the sleep is 100 ms.
        if (gruvane && length > 400000) Sleep(timeout - 550 > 0 ? timeout - 550 : 100);
        const int wr = slot.ReadBufWrPt;
        StreamBuffer& oldest = ring[wr];
        const auto wait = static_cast<unsigned>(std::max(timeout, 0));
        // A failed wait does not end the loop by itself; Finish below decides whether the block is
        // lost. Error 997 gets a second wait of the same length, so a time-out of 1000 ms can take
        // up to 2000 ms here.
        if (!slot.AiEndPoint->WaitForTransfer(oldest.transfer, wait)) {
            if (!StopRequested(slot)) {
                const int error = slot.AiEndPoint->LastError();
                CX_ERROR("BulkloopRead", "AI LastError[%lu]", static_cast<unsigned long>(error));
                if (error == 997) {
                    CX_ERROR("BulkloopRead", "WaitForSingleObject,and AI XferTimeoutMs[%lu]",
                             static_cast<unsigned long>(wait));
                    slot.AiEndPoint->WaitForTransfer(oldest.transfer, wait);
                }
                CX_ERROR("BulkloopRead", "WaitForXfer error,ReadBufWrPt=%d", wr);
            }
        }
        CX_INFO("BulkloopRead", "WaitForXfer,ReadBufWrPt=%d", wr);
        const int delivered = Finish(slot, oldest);
        if (delivered < 0) {
            // During a requested stop StopThread has already aborted and reset the endpoint, so
            // the thread leaves it alone.
            if (!StopRequested(slot)) AbortAndReset(slot);
            CX_ERROR("BulkloopRead", "FinishDataXfer error,ReadBufWrPt=%d", wr);
            if (!StopRequested(slot) && !gruvane) {
                (void)WriteRegisterInSlot(DeviceIndex, 0x0000, 1);
                Sleep(10);
            }
            // The rest in flight are reaped before the thread ends.
            for (int i = Next(wr, count); i != s; i = Next(i, count)) Finish(slot, ring[i]);
            return EndWith(slot, err::EndRead);
        }
        CX_INFO("BulkloopRead", "FinishDataXfer,ReadBufWrPt=%d", wr);
        MarkFilled(DeviceIndex, delivered);
        // A buffer the caller has not taken is never handed to a transfer.
        while (ring[s].full.load(std::memory_order_acquire) && slot.AiRunning.load(std::memory_order_acquire)) {
            Sleep(10);
        }
        // A stop can end the wait above while ring[s] is still full. Leaving before Begin keeps
        // `s` as the end of the transfers in flight, so the drain does not touch that buffer.
        if (!slot.AiRunning.load(std::memory_order_acquire)) break;
        if (!Begin(slot, s, length)) {
            if (!StopRequested(slot)) AbortAndReset(slot);
            CX_ERROR("BulkloopRead", "BeginDataXfer iQueueBeginIndex=%d error", s);
            // MarkFilled has already moved ReadBufWrPt past the completed buffer, so the transfers
            // still in flight begin at it.
            for (int i = slot.ReadBufWrPt; i != s; i = Next(i, count)) Finish(slot, ring[i]);
            return EndWith(slot, err::AcquireSignal);
        }
        CX_INFO("BulkloopRead", "issue a new BeginDataXfer iQueueBeginIndex=%d", s);
        // Moved only after Begin succeeded, because the cleanup loops take `s` as the first buffer
        // without a transfer.
        s = Next(s, count);
        slot.ReadQueueBeginIndex = s;
    }
    // Drain: every transfer in flight completes; its buffer can still be
    // taken.
    while (slot.ReadBufWrPt != s) {
        const int wr = slot.ReadBufWrPt;
        StreamBuffer& oldest = ring[wr];
        const auto wait = static_cast<unsigned>(std::max(slot.AiXferTimeoutMs.load(), 0));
        // Unlike in the loop above, a failed wait ends the drain with an error at once. The flag
        // EndWith leaves is cleared by StartReaderThread before the next run.
        if (!slot.AiEndPoint->WaitForTransfer(oldest.transfer, wait)) {
            if (!StopRequested(slot)) slot.AiEndPoint->Abort();
            CX_ERROR("BulkloopRead", "WaitForXfer error,ReadBufWrPt=%d", wr);
            // Starts at wr itself, whose transfer is not finished yet; the loop after a failed
            // Finish starts one further, since that call has already used up wr's transfer.
            for (int i = wr; i != s; i = Next(i, count)) Finish(slot, ring[i]);
            return EndWith(slot, err::WaitForXferError);
        }
        const int delivered = Finish(slot, oldest);
        if (delivered < 0) {
            if (!StopRequested(slot)) slot.AiEndPoint->Abort();
            for (int i = Next(wr, count); i != s; i = Next(i, count)) Finish(slot, ring[i]);
            return EndWith(slot, err::EndRead);
        }
        MarkFilled(DeviceIndex, delivered);
    }
    return 0;
}

// Gives 0 when the next buffer is filled, 1 when the caller has to wait, and the stream's error
// code when it has failed. The error is tested first, so blocks still filled in the ring are not
// delivered after a failure.
int CheckReadBufReady_S(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    if (slot.AiErrorFlags.load(std::memory_order_acquire)) return slot.AiErrorCode.load(std::memory_order_acquire);
    return slot.ReadDataBuf[slot.ReadBufRdPt].full.load(std::memory_order_acquire) ? 0 : 1;
}

// Takes the next filled buffer: unless the error counter fails the block,
// `convert` gets its first `count` bytes (at most what it holds) while the
// buffer is still the caller's; then the buffer goes back to the reader
// thread.  The result is the counter's, or else the conversion's.
template <typename Convert>
int ReadData(int DeviceIndex, int count, double timeoutSeconds, Convert convert)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const auto start = Clock::now();
    const double timeout = TimeoutSeconds(timeoutSeconds);
    int r = 1;
    bool timedOut = false;
    if (slot.AiErrorFlags.load(std::memory_order_acquire) && slot.AiErrorCode.load() != 0) {
        r = slot.AiErrorCode.load(std::memory_order_acquire);
    } else if (slot.ReadDataBuf[slot.ReadBufRdPt].full.load(std::memory_order_acquire)) {
        r = 0;
    } else {
        // A buffer is taken only once its transfer has filled it.
        while ((r = CheckReadBufReady_S(DeviceIndex)) > 0) {
            // Tested between sleeps of 10 ms, so a time-out of 2.5 s ends a little after 2500 ms.
            // The read index stays where it is, and the next call waits for the same buffer.
            if (MsSince(start) > timeout * 1000) {
                timedOut = true;
                break;
            }
            Sleep(10);
        }
    }
    CX_INFO("ReadData", "ReadData wastetime [%.2f]ms and settingTime[%.2f]s", MsSince(start), timeout);
    if (timedOut) {
        CX_INFO("ReadData", "ReadData TimeOut");
        return err::ReadDataTimeout;
    }
    if (r < 0) {
        CX_INFO("ReadData", "ReadData Error");
        // Clearing the bit lets the reader thread leave its loop; it is not joined here but by a
        // later stop or the next start.
        slot.AiRunning = false;
        return r;
    }
    const int rd = slot.ReadBufRdPt;
    StreamBuffer& buffer = slot.ReadDataBuf[rd];
    if (count <= 0) count = slot.MaxReadPktSize;
    // Limited by the request, by the bytes delivered and by the buffer: a request of 4096 with
    // 3000 delivered takes 3000. The whole buffer goes back afterwards, so bytes beyond the
    // request are dropped, not kept for the next call.
    const int taken = std::clamp(std::min(count, buffer.length.load()), 0, static_cast<int>(buffer.data.size()));
    // A non-zero result skips the conversion, but the buffer is still given back below; otherwise
    // the reader thread would wait for it for ever.
    int rc = slot.AiErrCntActive ? GetAIErrCntImpl(DeviceIndex, nullptr) : 0;
    if (rc == 0) rc = convert(buffer.data.data(), taken);
    {
        std::lock_guard guard(Tables().AiBufLock[static_cast<std::size_t>(DeviceIndex)]);
        // Cleared after the conversion, because the reader thread may start a transfer into the
        // buffer as soon as it sees the flag down.
        buffer.full.store(false, std::memory_order_release);
        slot.ReadBufRdPt = Next(rd, slot.ReadDataBuf.size());
    }
    return rc;
}

// The calibration a block's conversion takes, loaded once for the block.
struct BlockCalibration {
    CalibrationPtr coefficients, offsets, coefficientsBase, offsetsBase;
};

// Whether the model's conversion has what it needs for F channels.
bool CalibrationFits(int model, const BlockCalibration& c, int width)
{
    if (kFullScaleModels.Has(model) || width == 0) return true;
    // Working tables need one entry per input, up to 64: a unit with 96 inputs passes with 64.
    // Inputs beyond a table are caught one by one in the conversion. The base tables are tested
    // only for being there, as RangedEntry checks each index against their length.
    const auto fits = [&](const CalibrationPtr& p) { return p && static_cast<int>(p->size()) >= std::min(width, 64); };
    if (!fits(c.coefficients) || !fits(c.offsets)) return false;
    if (kRangedInput.Has(model) || model == 34) return c.coefficientsBase && c.offsetsBase;
    return true;
}

// Where the inputs of a ranged model (and of model 34) find their entries
// in the base tables.  The boards with few inputs keep every input's ranges
// side by side: range X of input k at X + stride k, moved by `shift` for
// differential terminals.  That layout fills the table exactly; a unit with
// as many inputs as the table has entries (96 on models 30 to 32, 144 on
// 27, ...) has no room for ranges, and its table holds one entry per input.
struct RangeLayout {
    int stride;
    int shift;
};

// Chooses by model and, for 16 and 28, by board version as well: model 16 from board 0x4002 on has
// 7 ranges per input and moves differential inputs by 14.
RangeLayout LayoutOf(int model, int board)
{
    const bool late = board >= kLateBoard;
    switch (model) {
    case 16:
        if (late) return {7, 14};
        break;
    case 28:
        if (late) return {6, 12};
        break;
    case 30: return {6, 48};
    case 32: return {3, 48};
    case 35: return {3, 24};
    case 36: return {3, 12};
    case 34: return {3, 0};
    default: break;
    }
    return {6, 0};  // 27, 31, and 16 and 28 of the earlier boards
}

bool OneEntryPerInput(const RangeLayout& layout, int width, long long length)
{
    // With model 30's layout {6, 48} and a table of 96 entries, 8 inputs need 6 * 8 + 48 = 96 and
    // keep their ranges; 96 inputs would need 624, so the table is read as one entry per input.
    return static_cast<long long>(layout.stride) * width + layout.shift > length;
}

// The table index of range X of input k; -1 when the input has no entry
// for it (a range beyond its own, or an index beyond the table).
long long RangedEntry(const RangeLayout& layout, bool perInput, int k, int range, int terminal, long long length)
{
    if (perInput) return k < length ? k : -1;
    if (range < 0 || range >= layout.stride) return -1;
    // On model 30, range 2 of input 3 is entry 2 + 6 * 3 = 20, or 68 when the terminal setting is
    // 3. Testing the range against the stride first keeps it from reaching the next input's
    // entries.
    const long long i = range + static_cast<long long>(layout.stride) * k + (terminal == 3 ? layout.shift : 0);
    return i < length ? i : -1;
}

// Tests neither the pointer nor the index; callers check the index against LengthOf first.
double EntryOf(const CalibrationPtr& table, long long i)
{
    return ReadEntry(*table, static_cast<std::size_t>(i));
}

long long LengthOf(const CalibrationPtr& table)
{
    // A table that is not there counts as length 0, so the index tests fail for it before it would
    // be dereferenced.
    return table ? static_cast<long long>(table->size()) : 0;
}

// Converts one taken block into the caller's rows; -2931 when an input
// found no calibration entry (its values are 0.0).
int ConvertAiSamples(int DeviceIndex, int layout, const uint8_t* bytes, int count, double** rows, int n,
                     const BlockCalibration& cal)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const bool gruvane = model == kGruvaneModelCode;
    const int width = AiChannelCount(DeviceIndex);
    if (width <= 0) return 0;
    const long long words = gruvane ? count / 2 : count / 4;
    // Whole frames only: 4096 bytes at 4 bytes a word and 8 inputs are 1024 words, or 128 frames.
    // A partial frame at the end is dropped, and n caps the number so the caller's rows are not
    // overrun.
    const long long frames = std::min<long long>(words / width, std::max(n, 0));
    if (frames <= 0) return 0;
    auto& cfg = slot.DeviceSlotConfig;
    // Each per-input setting has 64 places. An input beyond them reads 0, which means automatic
    // range and no offset correction.
    const auto entry = [&](int base, int k) { return k < 64 ? cfg[static_cast<std::size_t>(base + k)].load() : 0; };
    const bool ranged = kRangedInput.Has(model);
    std::vector<convert::InputChannel> channels(static_cast<std::size_t>(width));
    for (int k = 0; k < width; ++k) {
        convert::InputChannel& c = channels[static_cast<std::size_t>(k)];
        c.word = gruvane && width == 8 ? kGruvaneWordOf[k] : k;
        // In layout 1, rows[0] is one flat array whose element 0 is not written here. Input k
        // begins at 1 + k * frames, with the frames really converted and not the number asked for:
        // with 100 frames, input 2 begins at 201.
        c.destination = layout == 1 ? rows[0] + 1 + k * frames : rows[k];
    }
    // The block points into `channels`, so later changes to a channel reach ConvertInput, and the
    // vector must not be resized from here on.
    convert::InputBlock block{.bytes = bytes,
                              .width = width,
                              .sixteenBits = gruvane,
                              .low24 = ranged,
                              .fullScale = kFullScaleModels.Has(model),
                              .first = 0,
                              .frames = frames,
                              .channels = channels.data()};
    int missing = -1;  // the first input without an entry
    // An input without an entry reads 0.0 from frame `from` on and is left
    // out of the kernels.
    const auto noEntry = [&](int k, long long from = 0) {
        if (missing < 0) missing = k;
        double* to = channels[static_cast<std::size_t>(k)].destination;
        std::fill(to + from, to + frames, 0.0);
        channels[static_cast<std::size_t>(k)].destination = nullptr;
    };
    // The coefficient and offset of an input from the working tables.
    const auto working = [&](int k, long long i, bool dc, long long from = 0) {
        convert::InputChannel& c = channels[static_cast<std::size_t>(k)];
        // The coefficient has its own index i, while the offset goes by input. A missing offset
        // matters only when the input is DC coupled, as the offset is otherwise 0.
        if (i < 0 || i >= LengthOf(cal.coefficients) || (dc && k >= LengthOf(cal.offsets))) return noEntry(k, from);
        c.divisor = EntryOf(cal.coefficients, i);
        c.offset = dc ? EntryOf(cal.offsets, k) : 0.0;
    };

    if (block.fullScale) {
        const double bits = cfg[slotcfg::AiBitDepth].load();
        // The largest positive code: 16 bits give 32767 and 24 bits give 8388607. Model 29 uses
        // the 24-bit value whatever AiBitDepth says.
        const double scale = model == 29 ? 8388607.0 : std::pow(2.0, bits - 1) - 1;
        for (auto& c : channels) c.divisor = scale;
        convert::ConvertInput(block);
    } else if (ranged) {
        const RangeLayout ranges = LayoutOf(model, slot.BoardVersion);
        // The shorter of the two tables, so that one index test holds for the coefficient and the
        // offset.
        const long long length = std::min(LengthOf(cal.coefficientsBase), LengthOf(cal.offsetsBase));
        const bool perInput = OneEntryPerInput(ranges, width, length);
        // These units read a terminal setting for each input; the others use input 0's setting for
        // all inputs.
        const bool perChannelTerminal = (model == 16 || model == 28) && slot.BoardVersion >= kLateBoard && width <= 2;
        const int terminal0 = cfg[slotcfg::AiTerminalConfig0].load();
        // The range byte on top of a sample's word.
        const auto rangeOf = [&](long long t, int k) { return static_cast<int>(bytes[4 * (t * width + k)]); };
        for (int k = 0; k < width; ++k) {
            convert::InputChannel& c = channels[static_cast<std::size_t>(k)];
            const bool dc = entry(slotcfg::InputCoupling, k) == 1;
            const int manual = entry(slotcfg::InputRange, k);
            const int terminal = perChannelTerminal ? entry(slotcfg::AiTerminalConfig0, k) : terminal0;
            // Takes index i's entries; false when there is none.
            const auto take = [&](long long i, convert::InputChannel& into) {
                // Leaves `into` as it was, so after a sample without an entry the last good pair
                // stays in place.
                if (i < 0) return false;
                into.divisor = EntryOf(cal.coefficientsBase, i) * (model == 27 ? -1 : 1);
                into.offset = dc ? EntryOf(cal.offsetsBase, i) : 0.0;
                return true;
            };
            bool found = true;
            if (manual == 0 && !perInput) {
                // The range of each sample selects its entries.
                convert::InputChannel sample = c;
                bool any = false;
                for (long long t = 0; t < frames; ++t) {
                    const int range = rangeOf(t, k);
                    // The gain can change within a block, so the lookup is made for each sample. A
                    // range without an entry gives 0.0 for that sample alone, and the input still
                    // counts as found if another sample had one.
                    if (take(RangedEntry(ranges, false, k, range, terminal, length), sample)) {
                        c.destination[t] = convert::InputValue(convert::InputWord(block, t, k), sample, false);
                        c.divisor = sample.divisor;
                        c.offset = sample.offset;
                        any = true;
                    } else {
                        c.destination[t] = 0.0;
                        if (missing < 0) missing = k;
                    }
                }
                found = any;
                // Without this the ConvertInput call below would convert the whole input again
                // with the last sample's pair.
                c.destination = nullptr;  // done
            } else {
                // A manual setting is the range plus one, so 3 selects range 2. A setting of 0
                // gets here only with one entry per input, where RangedEntry ignores the range.
                const int range = manual != 0 ? manual - 1 : 0;
                found = take(RangedEntry(ranges, perInput, k, range, terminal, length), c);
                if (!found) noEntry(k);
            }
            if (manual == 0 && k < 64) {
                // In automatic range, the last converted frame gives the range published for this
                // input. There is at least one frame, since the function returned earlier
                // otherwise.
                cfg[static_cast<std::size_t>(slotcfg::InputRangeInEffect + k)] = rangeOf(frames - 1, k);
            }
            // The range step leaves the entries it applied in the working tables.
            if (found && k < LengthOf(cal.coefficients) && k < LengthOf(cal.offsets)) {
                WriteEntry(*cal.coefficients, static_cast<std::size_t>(k), c.divisor);
                WriteEntry(*cal.offsets, static_cast<std::size_t>(k), c.offset);
            }
        }
        convert::ConvertInput(block);
    } else if (gruvane || model == 34) {
        // The range X of an input in automatic gain is the one of the input
        // before it (across frames, starting at 0): frame 0 may take other
        // entries than the frames after it.
        std::vector<int> first(static_cast<std::size_t>(width)), later(static_cast<std::size_t>(width));
        // Not reset between the two passes, so the last input of a frame carries over to the first
        // input of the next. Settings 0, 3, 0, 2 give ranges 0, 2, 2, 1 in frame 0 and 1, 2, 2, 1
        // after it.
        int carried = 0;
        for (std::vector<int>* xs : {&first, &later}) {
            for (int k = 0; k < width; ++k) {
                if (const int manual = entry(slotcfg::InputRange, k); manual != 0) carried = manual - 1;
                (*xs)[static_cast<std::size_t>(k)] = carried;
            }
        }
        const RangeLayout ranges = LayoutOf(model, slot.BoardVersion);
        const long long length = std::min(LengthOf(cal.coefficientsBase), LengthOf(cal.offsetsBase));
        const bool perInput = model == 34 && OneEntryPerInput(ranges, width, length);
        // The destinations once frame 0 is done: an input without an entry
        // there may have one in the frames after it.
        std::vector<double*> destinations(static_cast<std::size_t>(width));
        for (int k = 0; k < width; ++k) {
            destinations[static_cast<std::size_t>(k)] = channels[static_cast<std::size_t>(k)].destination;
        }
        for (const std::vector<int>* xs : {&first, &later}) {
            const bool frameZero = xs == &first;
            // A single frame is finished by the first pass, and there is no later frame to
            // convert.
            if (!frameZero && frames < 2) break;
            const long long from = frameZero ? 0 : 1;
            for (int k = 0; k < width; ++k) {
                convert::InputChannel& c = channels[static_cast<std::size_t>(k)];
                // Restored for each pass, because noEntry sets the destination to null for an
                // input it leaves out.
                c.destination = destinations[static_cast<std::size_t>(k)];
                const bool dc = entry(slotcfg::InputCoupling, k) == 1;
                const int range = (*xs)[static_cast<std::size_t>(k)];
                if (gruvane) {
                    // Two coefficients per input, for ranges 0 and 1: input 3 in range 1 takes
                    // coefficient 7 but offset 3. Another range gives -1, and the input then reads
                    // 0.0.
                    working(k, range >= 0 && range < 2 ? range + 2LL * k : -1, dc, from);
                    continue;
                }
                const long long i = RangedEntry(ranges, perInput, k, range, 0, length);
                if (i < 0) {
                    noEntry(k, from);
                    continue;
                }
                c.divisor = EntryOf(cal.coefficientsBase, i);
                c.offset = dc ? EntryOf(cal.offsetsBase, i) : 0.0;
                // The second pass writes over what frame 0 left, so after more than one frame the
                // working tables hold the later frames' entries.
                if (k < LengthOf(cal.coefficients) && k < LengthOf(cal.offsets)) {
                    WriteEntry(*cal.coefficients, static_cast<std::size_t>(k), c.divisor);
                    WriteEntry(*cal.offsets, static_cast<std::size_t>(k), c.offset);
                }
            }
            block.first = frameZero ? 0 : 1;
            // For 100 frames, the passes hand over first 0 with frames 1, then first 1 with frames
            // 100.
            block.frames = frameZero ? 1 : frames;
            convert::ConvertInput(block);
        }
    } else {
        const bool signs = model == 13 || model == 39;
        for (int k = 0; k < width; ++k) {
            // On models 13 and 39 the odd inputs, 1, 3 and so on, are converted with the opposite
            // sign.
            channels[static_cast<std::size_t>(k)].sign = signs && k % 2 == 1 ? -1.0 : 1.0;
            working(k, k, entry(slotcfg::InputCoupling, k) == 1);
        }
        convert::ConvertInput(block);
    }
    // The other inputs' values are already in the rows when the error is returned, and only the
    // first input concerned is logged.
    if (missing < 0) return 0;
    CX_ERROR("ConvertAiSamples", "DeviceIndex[%d] Ch[%d] has no calibration entry", DeviceIndex, missing);
    return err::ReadFactor;
}

}  // namespace

// No reader thread may be running on the slot here, since the buffers may move when resized and
// both ring indexes go back to 0. Blocks not yet taken are dropped.
void StartReaderThread(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int length = std::max(slot.MaxReadPktSize.load(), 0);
    for (int i = 0; i < slot.ReadDataBuf.size(); ++i) {
        StreamBuffer& buffer = slot.ReadDataBuf[i];
        // Buffers grow but do not shrink, so one may be longer than a transfer; ReadData therefore
        // goes by the delivered length.
        if (static_cast<int>(buffer.data.size()) < length) buffer.data.resize(static_cast<std::size_t>(length), 0);
        buffer.length = 0;
    }
    slot.ReadDataBuf.ClearFull();
    slot.ReadBufWrPt = 0;
    slot.ReadBufRdPt = 0;
    slot.AiTaskRemovedFlags = false;
    slot.AiErrorFlags = false;
    // Set before the thread starts; BulkloopRead would otherwise find it false and go straight to
    // its drain.
    slot.AiRunning = true;
    StartStreamThread(slot.AiThread, &BulkloopRead, DeviceIndex, "cx-read");
}

int StartAIImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    slot.AiErrCntInitDone = false;
    // The limit leaves room for one full transfer time-out plus 200 ms. The old thread has to be
    // gone before the endpoint and the transfer size are set again.
    if (slot.AiRunning.exchange(false)) StopRdThread(DeviceIndex, slot.AiXferTimeoutMs + 200, false, false);
    if (const int rc = PrepareStreamEndpoint(DeviceIndex, DeviceID, false); rc != 0) return rc;
    CX_INFO("StartAI", "DeviceID[%d],Register unlock", DeviceID);
    StartReaderThread(DeviceIndex);
    CX_INFO("StartAI", "DeviceID[%d],Register unlock", DeviceID);
    // Written last, when the reader thread has been started, and its result is the result of the
    // whole start.
    return WriteRegisterInSlot(DeviceIndex, 0x0200, 1);
}

int ReadDoubleDataImpl(int DeviceIndex, int samplesPerChannel, int layout, double** rows, double timeoutSeconds)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const int width = AiChannelCount(DeviceIndex);
    if (rows == nullptr) return err::InvalidPara;
    if (layout == 1) {
        // Layout 1 uses rows[0] alone as a flat array; the other layouts need a row for each
        // input.
        if (width > 0 && rows[0] == nullptr) return err::InvalidPara;
    } else {
        for (int k = 0; k < width; ++k) {
            if (rows[k] == nullptr) return err::InvalidPara;
        }
    }
    long long packetSize = 512;
    if (model == kGruvaneModelCode) {
        packetSize = BulkPacketSize(DeviceIndex, 0);
        if (packetSize <= 0) return err::NoBulkIn;
    }
    const BlockCalibration cal{slot.AiCoefficients.load(), slot.AiOffsets.load(), slot.AiCoefficientsBase.load(),
                               slot.AiOffsetsBase.load()};
    // Refused before a buffer is taken, so a call without calibration does not use up a block.
    if (!CalibrationFits(model, cal, width)) return err::TimingPara;
    // Never more than one transfer is taken: before the stream starts, the
    // one that the timing's packet count gives.
    long long requested = packetSize * PacketsForSamples(samplesPerChannel, DeviceIndex, 0);
    const int max = slot.MaxReadPktSize;
    // With transfers of 16384 bytes, a request of 20480 is cut to 16384, because one call takes
    // one buffer.
    requested = std::min<long long>(requested, max > 0 ? max : packetSize * slot.ReadPktPerXfer);
    const int count = static_cast<int>(std::min<long long>(requested, std::numeric_limits<int>::max()));
    return ReadData(DeviceIndex, count, timeoutSeconds, [&](const uint8_t* bytes, int taken) {
        return ConvertAiSamples(DeviceIndex, layout, bytes, taken, rows, samplesPerChannel, cal);
    });
}

void StopAIImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard stop(Tables().StopLock[static_cast<std::size_t>(DeviceIndex)]);
    CX_INFO("StopAI", "DeviceIndex[%d] ai stop had locked", DeviceIndex);
    // After a refused creation or a removed task, this stop uses up the flags and leaves the
    // stream, the rate and the ring alone; the next stop acts in full.
    if (slot.AiCreateRefusedFlags || slot.AiTaskRemovedFlags) {
        slot.AiCreateRefusedFlags = false;
        slot.AiTaskRemovedFlags = false;
        CX_INFO("StopAI", "DeviceIndex[%d] StopAI goto END", DeviceIndex);
    } else {
        // Cleared before the stop, because StopRdThread joins the thread, whose loop ends on this
        // flag.
        slot.AiRunning = false;
        StopRdThread(DeviceIndex, 200, true, false);
        CX_INFO("StopAI", "DeviceID[%d] had stopped reading", DeviceID);
        {
            std::lock_guard rate(Tables().RateLock[static_cast<std::size_t>(DeviceIndex)]);
            Tables().AiSampleRate[static_cast<std::size_t>(DeviceIndex)] = -1;
        }
        // Done after the join, when the reader thread can no longer mark a buffer as filled.
        slot.ReadDataBuf.ClearFull();
        slot.AiErrCntInitDone = false;
    }
    CX_INFO("StopAI", "DeviceIndex[%d] ai stop had unlocked", DeviceIndex);
}

int ClearBufferImpl(int DeviceIndex, int direction)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    // Non-zero is the output, 0 the input. A running stream is emptied by ending its thread and
    // starting a new one on the same endpoint; one that is not running is not started.
    if (direction != 0) {
        slot.AoErrCntInitDone = false;
        if (!slot.AoRunning.exchange(false)) return 0;
        StopWrThread(DeviceIndex, 100, false, false);
        StartWriterThread(DeviceIndex);
        return 0;
    }
    slot.AiErrCntInitDone = false;
    if (!slot.AiRunning.exchange(false)) return 0;
    StopRdThread(DeviceIndex, 100, false, false);
    StartReaderThread(DeviceIndex);
    return 0;
}

int GetAIErrCntImpl(int DeviceIndex, unsigned short* errorCount)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    auto& poll = slot.DeviceSlotConfig[slotcfg::AiErrCntPoll];
    // The first call after a start, stop or clear writes 0 to the counter's register and reports
    // no error; errorCount is left as it was.
    if (!slot.AiErrCntInitDone) {
        (void)WriteRegisterInSlot(DeviceIndex, 0x0210, 0);
        slot.AiErrCntInitDone = true;
        poll = 0;
        return 0;
    }
    poll = poll + 1;
    // The register is read on every eighth call: poll runs from 1 to 8, 8 % 9 is 8, and it then
    // starts again at 0. The calls between report 0 without asking the device. Reads of data
    // blocks advance the same count.
    if (poll % 9 != 8) {
        if (errorCount != nullptr) *errorCount = 0;
        return 0;
    }
    poll = 0;
    uint16_t count = 0;
    // A failed read returns its own code and leaves errorCount unset; in ReadData that code fails
    // the block as a non-zero count does.
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x0210, &count); rc != 0) return rc;
    if (errorCount != nullptr) *errorCount = count;
    if (count == 0) return 0;
    CX_ERROR("Get_AI_ErrCnt", "AIErrCnt[%d]", count);
    return err::InputFifoFull;
}

}  // namespace calderix
