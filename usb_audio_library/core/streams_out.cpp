// The output stream: blocks of volts converted to device words, queued in
// the slot's ring and sent by the writer thread as bulk-out transfers.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "core/c_locale.h"
#include "core/channels.h"
#include "core/error_codes.h"
#include "core/file_log.h"
#include "core/log.h"
#include "core/model_sets.h"
#include "core/register_protocol.h"
#include "core/sample_conversion.h"
#include "core/slot_access.h"
#include "core/stream_common.h"
#include "core/stream_threads.h"
#include "core/streams.h"

namespace calderix {

using namespace stream;

namespace {

// Models for which StartAOImpl writes 1 to register 0x0100. Only 17, 25 and 29, which are also in
// kStopRunRegister, get the matching 0 in StopAOImpl.
constexpr ModelSet kRunRegisterModels{1, 3, 4, 16, 17, 21, 25, 27, 28, 29, 30, 31, 32, 34, 35, 36, 38};
// For these models, terminal configuration 3 halves the conversion factors, and only in layout 1.
constexpr ModelSet kRangedOutput{16, 27, 28, 30, 31, 32, 35, 36, 38};
constexpr ModelSet kStopRunRegister{17, 25, 29};
// Models for which StopAOImpl writes 0 to register 0x0F2B, after StopWrThread has returned.
constexpr ModelSet kStopIepeRegister{11, 23, 37, 41};

bool Gruvane(int DeviceIndex)
{
    return ModelOf(DeviceIndex) == kGruvaneModelCode;
}

// Ending the writer thread with an error code.
int EndWith(DeviceSlot& slot, int code)
{
    // A removed task keeps the removal's code for its owner.
    if (!slot.AoTaskRemovedFlags.load()) slot.AoErrorCode.store(code, std::memory_order_release);
    // Goes up after the code and with release, so a thread that sees the flag with an acquire load
    // also sees the code that belongs to it.
    slot.AoErrorFlags.store(true, std::memory_order_release);
    return code;
}

// While this entry is 1, a failed transfer counts as part of stopping: the writer thread then
// skips the endpoint abort and the register resets, though it still ends with its error code.
// WriteData sets the entry back to 0 when its own wait times out.
bool StopRequested(DeviceSlot& slot)
{
    return slot.DeviceSlotConfig[slotcfg::AoStopRequested].load() == 1;
}

void AbortAndReset(DeviceSlot& slot)
{
    slot.AoEndPoint->Abort();
    slot.AoEndPoint->Reset();
}

// The logic reset after a transfer failure (not on model 26).
void ResetLogic(int DeviceIndex)
{
    if (Gruvane(DeviceIndex)) return;
    (void)WriteRegisterInSlot(DeviceIndex, 0x0000, 1);
    // Unlike in ResetChip, no 0 is written afterwards; the pause is all that follows.
    Sleep(10);
}

// Waits for the transfer of the oldest buffer in flight; false when it did
// not complete.
bool WaitOldest(DeviceSlot& slot, StreamBuffer& buffer, bool lastErrorLine)
{
    // The clamp keeps a negative setting from turning into a huge unsigned wait: -1 would become
    // 4294967295 ms.
    const auto timeout = static_cast<unsigned>(std::max(slot.AoXferTimeoutMs.load(), 0));
    if (slot.AoEndPoint->WaitForTransfer(buffer.transfer, timeout)) return true;
    if (!StopRequested(slot)) {
        const int error = slot.AoEndPoint->LastError();
        if (lastErrorLine) CX_ERROR("BulkloopWrite", "AO LastError[%lu]", static_cast<unsigned long>(error));
        // Only this error earns a second wait of the same length, so with a timeout of 1000 ms the
        // call can block for about 2000 ms. Any other error gives up at once.
        if (error == 997) {
            CX_ERROR("BulkloopWrite", "WaitForSingleObject,and AO XferTimeoutMs[%lu]",
                     static_cast<unsigned long>(timeout));
            return slot.AoEndPoint->WaitForTransfer(buffer.transfer, timeout);
        }
    }
    return false;
}

// Completes the transfer and forgets its handle whether or not it succeeded, so no buffer keeps a
// handle that has already been finished.
bool FinishOldest(DeviceSlot& slot, StreamBuffer& buffer)
{
    int length = 0;
    const bool ok = slot.AoEndPoint->FinishTransfer(buffer.transfer, length);
    buffer.transfer = nullptr;
    return ok;
}

// Gives the oldest buffer back to WriteData and steps the read index. Both change under AoBufLock
// because ClearAOBufferImpl works out from the indexes which buffers are in flight. Call it only
// after FinishOldest: once full is false, WriteData may resize the memory.
void Retire(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard guard(Tables().AoBufLock[static_cast<std::size_t>(DeviceIndex)]);
    const int rd = slot.WriteBufRdPt;
    slot.WriteDataBuf[rd].full = false;
    slot.WriteBufRdPt = Next(rd, slot.WriteDataBuf.size());
}

// Body of the writer thread. WriteBufWrPt is where WriteData fills, QueueBeginIndex is the next
// buffer to start and WriteBufRdPt the oldest in flight. Transfers are first started without
// waiting until the queue is deep enough; after that each started block is followed by finishing
// the oldest one. When AoRunning goes false the loop ends and what is in flight is drained. A
// clean end returns 0, any failure leaves through EndWith.
int BulkloopWrite(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    StreamRing& ring = slot.WriteDataBuf;
    const int count = ring.size();
    const int queueSize = Tables().AoQueueSize[static_cast<std::size_t>(DeviceIndex)];
    slot.QueueBeginIndex = 0;
    bool filling = true;
    // Set again only after a complete drain, so TaskIsDone can't take an early end with an error
    // for a finished output.
    slot.AoDoneFlag = false;
    while (slot.AoRunning.load(std::memory_order_acquire)) {
        const int q = slot.QueueBeginIndex;
        StreamBuffer& head = ring[q];
        // Pairs with the release store in WriteData: once full is seen, the bytes and the length
        // of the block are visible too.
        if (head.full.load(std::memory_order_acquire)) {
            int n = head.length;
            if (n != 0) {
                // One transfer carries at most MaxWritePktSize bytes; anything beyond that in the
                // buffer is not sent.
                n = std::min(n, slot.MaxWritePktSize.load());
                head.transfer = slot.AoEndPoint->BeginTransfer(head.data.data(), n);
                CX_INFO("BulkloopWrite", "BeginDataXfer QueueBeginIndex=%d", q);
                if (head.transfer == nullptr) {
                    CX_ERROR("BulkloopWrite", "BeginDataXfer QueueBeginIndex=%d error", q);
                    if (!StopRequested(slot)) {
                        AbortAndReset(slot);
                        ResetLogic(DeviceIndex);
                    }
                    return EndWith(slot, err::StartOutput);
                }
                // The index moves under the lock so that ClearAOBufferImpl reads a consistent pair
                // of indexes.
                std::lock_guard guard(Tables().AoBufLock[static_cast<std::size_t>(DeviceIndex)]);
                slot.QueueBeginIndex = Next(q, count);
            }
            if (filling) {
                // With a queue size of 4 and both indexes at 0, starting buffers 0 to 2 gives
                // differences of 1 to 3 and the loop goes round again. Buffer 3 makes it 4, and
                // from then on the thread waits for the oldest transfer.
                if (slot.QueueBeginIndex - slot.WriteBufRdPt < queueSize) {
                    Sleep(50);
                    continue;
                }
                CX_INFO("BulkloopWrite", "QueueBeginIndex[%d]-WriteBufRdPt[%d] >= QueueSize",
                        slot.QueueBeginIndex.load(), slot.WriteBufRdPt.load());
                filling = false;
                // From here on WriteData also polls the device's error registers after each block
                // it queues.
                slot.AoErrCntActive = true;
            }
            StreamBuffer& oldest = ring[slot.WriteBufRdPt];
            // The result of the wait is not used: FinishOldest below decides whether the transfer
            // succeeded.
            WaitOldest(slot, oldest, true);
            CX_INFO("BulkloopWrite", "WaitForXfer,WriteBufRdPt=%d", slot.WriteBufRdPt.load());
            if (!FinishOldest(slot, oldest)) {
                if (!StopRequested(slot)) AbortAndReset(slot);
                CX_ERROR("BulkloopWrite", "FinishDataXfer Error,WriteBufRdPt=%d", slot.WriteBufRdPt.load());
                return EndWith(slot, err::EndOutput);
            }
            slot.AoFirstXferDone = true;
            CX_INFO("BulkloopWrite", "FinishDataXfer,WriteBufRdPt=%d", slot.WriteBufRdPt.load());
            filling = false;
            Retire(DeviceIndex);
            continue;
        }
        // No block is ready to start. The pause keeps the thread from spinning; after it the
        // oldest transfer is finished, so that buffers become free even when the caller has
        // stopped writing.
        Sleep(10);
        // A buffer stays full until Retire, so equal indexes on a buffer that was not full mean
        // that nothing is in flight.
        if (slot.WriteBufRdPt == slot.QueueBeginIndex) continue;
        StreamBuffer& oldest = ring[slot.WriteBufRdPt];
        if (!WaitOldest(slot, oldest, false) && !StopRequested(slot)) {
            CX_ERROR("BulkloopWrite", "WaitForXfer m_iWriteBufRdPt=%d error", slot.WriteBufRdPt.load());
        }
        CX_INFO("BulkloopWrite", "WaitForXfer m_iWriteBufRdPt=%d", slot.WriteBufRdPt.load());
        if (!FinishOldest(slot, oldest)) {
            if (!StopRequested(slot)) {
                AbortAndReset(slot);
                ResetLogic(DeviceIndex);
            }
            CX_ERROR("BulkloopWrite", "FinishDataXfer error,m_iWriteBufRdPt=%d", slot.WriteBufRdPt.load());
            return EndWith(slot, err::EndOutput);
        }
        slot.AoFirstXferDone = true;
        CX_INFO("BulkloopWrite", "FinishDataXfer m_iWriteBufRdPt=%d", slot.WriteBufRdPt.load());
        Retire(DeviceIndex);
    }
    // Drain: every transfer in flight completes.
    while (slot.WriteBufRdPt != slot.QueueBeginIndex) {
        StreamBuffer& oldest = ring[slot.WriteBufRdPt];
        const auto timeout = static_cast<unsigned>(std::max(slot.AoXferTimeoutMs.load(), 0));
        // During the drain a failed wait ends the thread, unlike in the loop above, where only a
        // failed finish does.
        if (!slot.AoEndPoint->WaitForTransfer(oldest.transfer, timeout)) {
            if (!StopRequested(slot)) slot.AoEndPoint->Abort();
            // The transfer is still finished so that its handle is given up; its result is dropped
            // because the failed wait is what gets reported.
            FinishOldest(slot, oldest);
            return EndWith(slot, err::WaitOutput);
        }
        if (!FinishOldest(slot, oldest)) {
            if (!StopRequested(slot)) slot.AoEndPoint->Abort();
            return EndWith(slot, err::EndOutput);
        }
        Retire(DeviceIndex);
    }
    // TaskIsDone reports true only when it finds this flag set and AoRunning false.
    slot.AoDoneFlag = true;
    return 0;
}

// Returns 0 when the buffer at the write index is free, 1 when it is still full, and otherwise the
// stored error code, which WriteData expects to be negative. The error flag is tested first,
// because a writer that has ended frees no more buffers and the ring would just look full.
int CheckWriteBufReady_S(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    if (slot.AoErrorFlags.load(std::memory_order_acquire)) {
        CX_ERROR("CheckWriteBufReady_S", "Write the Buffer Error");
        return slot.AoErrorCode.load(std::memory_order_acquire);
    }
    const int wr = slot.WriteBufWrPt;
    if (slot.WriteDataBuf[wr].full) {
        CX_INFO("CheckWriteBufReady_S", "DeviceIndex[%d].DataBuf[%d] have no space to write", DeviceIndex, wr);
        return 1;
    }
    CX_INFO("CheckWriteBufReady_S", "DeviceID[%d].DataBuf[%d] is ready to write", DeviceIndex, wr);
    return 0;
}

// The bytes of one transfer at most (before StartAO: what the packet count
// of the timing gives with 512-byte packets).
long long TransferBytes(DeviceSlot& slot)
{
    const int max = slot.MaxWritePktSize;
    // Before the limit is known, a packet count of 8 gives 8 * 512 = 4096 bytes. The cast makes
    // the product 64 bits wide.
    return max > 0 ? max : static_cast<long long>(slot.WritePktPerXfer) * 512;
}

// Queues a block of `count` bytes: waits for room, then `fill` writes the
// bytes straight into the free ring buffer, which is then marked full.
template <typename Fill>
int WriteData(int DeviceIndex, long long count, double timeoutSeconds, Fill fill)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const auto start = Clock::now();
    const double timeout = TimeoutSeconds(timeoutSeconds);
    int r = CheckWriteBufReady_S(DeviceIndex);
    bool timedOut = false;
    // Polls about every 2 ms. Room is tested before the time, so even a timeout of 0 gets a second
    // look at the ring before it gives up.
    while (r == 1) {
        r = CheckWriteBufReady_S(DeviceIndex);
        if (r <= 0) break;
        Sleep(2);
        if (MsSince(start) > timeout * 1000) {
            timedOut = true;
            break;
        }
    }
    const double waited = MsSince(start);
    CX_INFO("WriteData", "WriteData wastetime [%.2f]ms and settingTime[%.2f]s", waited, timeout);
    if (timedOut) {
        AppendFileLog(FormatC("dbTimeOutS = %.2f, nTime = %d", timeout, static_cast<int>(waited)));
        CX_INFO("WriteData", "WriteData TimeOut");
        // The timeout is reported either way and the block is not queued. A pending stop request
        // explains the full ring, so it is used up here instead of resetting the chip.
        if (StopRequested(slot)) {
            slot.DeviceSlotConfig[slotcfg::AoStopRequested] = 0;
        } else {
            ResetChip(DeviceIndex);
            CX_WARN("Reset_Chip", "Reset chip DeviceIndex[%d]", DeviceIndex);
        }
        return err::WriteDataTimeout;
    }
    if (r < 0) {
        CX_INFO("WriteData", "WriteData Error");
        // EndWith leaves AoRunning set, so the flag is cleared here once the writer's error has
        // been picked up.
        slot.AoRunning = false;
        return r;
    }
    // A block of no samples, or a device with no output channels, gives a count of 0 and ends
    // here. The test comes after the wait, so a timeout or a writer error is reported first.
    if (count < 1) return err::OutputLength;
    int waits = 0;
    // Normally passes on the first round, since the check above has just seen this buffer free.
    for (;;) {
        const int wr = slot.WriteBufWrPt;
        StreamBuffer& buffer = slot.WriteDataBuf[wr];
        if (!buffer.full.load(std::memory_order_acquire)) {
            // A free buffer is in no transfer: it may be resized and filled.
            buffer.data.resize(static_cast<std::size_t>(count));
            fill(buffer.data.data());
            buffer.length = static_cast<int>(count);
            CX_INFO("WriteData", "DeviceIndex[%d],Resize the WriteDataBuf[%d] to len[%d]", DeviceIndex, wr,
                    static_cast<int>(count));
            {
                std::lock_guard guard(Tables().AoBufLock[static_cast<std::size_t>(DeviceIndex)]);
                // Publishes the block: bytes and length must be written before this store, because
                // the writer thread may start the transfer as soon as it sees full.
                buffer.full.store(true, std::memory_order_release);
                slot.WriteBufWrPt = Next(wr, slot.WriteDataBuf.size());
            }
            // The block is already queued at this point. An error returned from here concerns the
            // output on the device and doesn't mean that this block was refused, so writing it
            // again would send it twice.
            if (slot.AoErrCntActive) return GetAOErrCntImpl(DeviceIndex, nullptr, nullptr, nullptr, nullptr);
            return 0;
        }
        Sleep(20);
        waits += 100;
        if (waits > 10000) {
            CX_ERROR("WriteData", "DeviceID[%d],Can not wait the Buffer to be empty,and the waittime is %d ms ",
                     DeviceIndex, waits);
            return err::WriteBufferStuck;
        }
        if (slot.AoErrorFlags.load(std::memory_order_acquire)) {
            CX_ERROR("WriteData", "DeviceIndex[%d],Write the Buffer Error", DeviceIndex);
            return slot.AoErrorCode.load(std::memory_order_acquire);
        }
    }
}

// More than a query: with the output running and no buffer full, it clears AoRunning and so tells
// the writer thread to drain and end. That call still returns false; a later one returns true once
// the thread has set AoDoneFlag. Calling it between two blocks can therefore end the output.
bool TaskIsDone(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    if (!slot.AoRunning) {
        if (slot.AoDoneFlag) {
            CX_INFO("TaskIsDone", "DeviceIndex[%d].WriteBuffer had been to be writedone", DeviceIndex);
            return true;
        }
        CX_INFO("TaskIsDone", "DeviceIndex[%d].WriteBuffer has not to be writedone", DeviceIndex);
        return false;
    }
    // Buffers stay full while their transfer is in flight, so a ring without full buffers has
    // nothing left to send or to finish.
    for (int i = 0; i < slot.WriteDataBuf.size(); ++i) {
        if (slot.WriteDataBuf[i].full) {
            CX_INFO("CheckWrBufEmpty", "WriteBuf[%d] is full", i);
            CX_INFO("TaskIsDone", "DeviceIndex[%d] has no writedone", DeviceIndex);
            return false;
        }
    }
    CX_INFO("TaskIsDone", "DeviceIndex[%d] has no data in WriteBuffer", DeviceIndex);
    slot.AoRunning = false;
    return false;
}

}  // namespace

namespace stream {

// Pulses register 0x0001 to 1 and back to 0, with 5 ms after each write, so the caller is held for
// at least 10 ms. The write results are ignored.
void ResetChip(int DeviceIndex)
{
    if (Gruvane(DeviceIndex)) return;
    (void)WriteRegisterInSlot(DeviceIndex, 0x0001, 1);
    Sleep(5);
    (void)WriteRegisterInSlot(DeviceIndex, 0x0001, 0);
    Sleep(5);
}

}  // namespace stream

// The previous writer must have ended, since the ring and its indexes are reset without a lock.
// QueueBeginIndex is not touched here because BulkloopWrite sets it to 0 itself.
void StartWriterThread(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    slot.WriteDataBuf.ClearFull();
    slot.WriteBufWrPt = 0;
    slot.WriteBufRdPt = 0;
    slot.AoTaskRemovedFlags = false;
    slot.AoErrorFlags = false;
    // Must be true before the thread starts, or BulkloopWrite would skip its loop and report a
    // finished output at once.
    slot.AoRunning = true;
    StartStreamThread(slot.AoThread, &BulkloopWrite, DeviceIndex, "cx-write");
}

// Stops a writer that still runs, prepares the endpoint and only then starts the new thread. If
// the preparation fails, its code is returned with AoRunning false and no writer started.
int StartAOImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    if (kRunRegisterModels.Has(model)) (void)WriteRegisterInSlot(DeviceIndex, 0x0100, 1);
    // The exchange reads and clears the flag in one step, so of two callers only one stops the old
    // writer. The limit lies 200 above the transfer timeout, 1200 for 1000, to outlast a transfer
    // wait in progress.
    if (slot.AoRunning.exchange(false)) StopWrThread(DeviceIndex, slot.AoXferTimeoutMs + 200, false, false);
    // Makes the first GetAOErrCntImpl call of the new run clear the error registers instead of
    // reading them.
    slot.AoErrCntInitDone = false;
    if (const int rc = PrepareStreamEndpoint(DeviceIndex, DeviceID, true); rc != 0) return rc;
    CX_INFO("StartAO", "DeviceID[%d],Register unlock", DeviceID);
    StartWriterThread(DeviceIndex);
    return 0;
}

// Checks the pointers, cuts the block to one transfer, then sets up one factor and one source
// pointer per device channel. The conversion itself runs inside WriteData, straight into the ring
// buffer. In layout 1 all channels lie one after the other in rows[0]; otherwise rows has one
// pointer per channel. Caller channels beyond the device's width are ignored.
int WriteDoubleDataImpl(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel,
                        double timeoutSeconds)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const bool gruvane = model == kGruvaneModelCode;
    const int width = std::max(AoChannelCount(DeviceIndex), 0);
    const long long wordBytes = gruvane ? 2 : 4;
    const int callerChannels = std::max(channelCount, 0);
    const int used = std::min(width, callerChannels);
    if (rows == nullptr) return err::InvalidPara;
    // Only pointers that will be read are tested: rows[0] in layout 1, else one for each channel
    // in use.
    if (layout == 1) {
        if (used > 0 && rows[0] == nullptr) return err::InvalidPara;
    } else {
        for (int k = 0; k < used; ++k) {
            if (rows[k] == nullptr) return err::InvalidPara;
        }
    }
    // Never more than one transfer is converted.
    long long frames = std::max(samplesPerChannel, 0);
    const long long max = TransferBytes(slot);
    // Example: 4 channels of 4-byte words and a limit of 16384 bytes leave 16384 / 16 = 1024
    // frames. Samples beyond that are dropped, not kept for the next call, so longer data must be
    // split by the caller. Testing width first keeps the division below from dividing by zero.
    if (width > 0 && frames * width * wordBytes > max) {
        CX_WARN("WriteData", "DeviceIndex[%d],WriteDataSize[%d]>MaxWritePktSize[%d]", DeviceIndex,
                static_cast<int>(std::min<long long>(frames * width * wordBytes, std::numeric_limits<int>::max())),
                static_cast<int>(max));
        frames = max / (width * wordBytes);
    }
    const long long count = wordBytes * width * frames;
    // The factor of each frame channel, once per block.  The full-scale
    // models take theirs from the bit depth whatever its value; the others
    // take their coefficients.
    std::vector<double> factors(static_cast<std::size_t>(width), 0.0);
    if (model == 17 || model == 25) {
        // A depth of 16 gives 2^15 - 1 = 32767, and 24 gives 8388607, the fixed factor of model
        // 29.
        const double bits = ConfigOf(DeviceIndex, slotcfg::AoBitDepth);
        std::fill(factors.begin(), factors.end(), std::pow(2.0, bits - 1) - 1);
    } else if (model == 29) {
        std::fill(factors.begin(), factors.end(), 8388607.0);
    } else if (count > 0) {
        const CalibrationPtr coefficients = slot.AoCoefficients.load();
        // An entry is required for every device channel, even if the caller supplies fewer. An
        // empty block skips this test and is refused by WriteData.
        if (!coefficients || static_cast<long long>(coefficients->size()) < width) return err::TimingPara;
        const bool halve =
            layout == 1 && kRangedOutput.Has(model) && slot.DeviceSlotConfig[slotcfg::AoTerminalConfig].load() == 3;
        for (int k = 0; k < used; ++k) {
            factors[static_cast<std::size_t>(k)] =
                ReadEntry(*coefficients, static_cast<std::size_t>(k)) * (halve ? 0.5 : 1.0);
        }
    }
    // Frame channels beyond the caller's carry the word 0.
    std::vector<const double*> sources(static_cast<std::size_t>(width), nullptr);
    // In layout 1 samples begin at element 1. With 100 samples per channel, channel 0 starts at
    // element 1, channel 1 at 101 and channel 2 at 201. The step is the caller's sample count, not
    // the cut number of frames, or every channel after the first would start in the wrong place.
    // An empty block does no pointer arithmetic.
    for (int k = 0; k < used && count > 0; ++k) {
        sources[static_cast<std::size_t>(k)] =
            layout == 1 ? rows[0] + 1 + static_cast<long long>(k) * samplesPerChannel : rows[k];
    }
    const convert::OutputBlock block{
        .width = width, .sixteenBits = gruvane, .frames = frames, .sources = sources.data(), .factors = factors.data()};
    // Capturing by reference is fine because WriteData calls the function before it returns, while
    // block, sources and factors still exist.
    return WriteData(DeviceIndex, count, timeoutSeconds, [&](uint8_t* out) { convert::ConvertOutput(block, out); });
}

// Repeats TaskIsDone until the ring is empty and the writer has drained, so a successful wait also
// ends the output. A timeout only reports; it aborts no transfer.
int WaitAODoneImpl(int DeviceIndex, double timeoutSeconds)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const auto start = Clock::now();
    const double timeout = TimeoutSeconds(timeoutSeconds);
    bool done = TaskIsDone(DeviceIndex);
    bool timedOut = false;
    while (!done) {
        done = TaskIsDone(DeviceIndex);
        if (slot.AoErrorFlags.load(std::memory_order_acquire)) {
            CX_ERROR("WaitAODone", "DeviceIndex[%d],Write the Buffer Error", DeviceIndex);
            return slot.AoErrorCode.load(std::memory_order_acquire);
        }
        const double rate = Tables().AoSampleRate[static_cast<std::size_t>(DeviceIndex)];
        // Buffers empty more slowly at low rates, so polling is slower too. The rate of -1 left by
        // StopAOImpl also gives 40 ms.
        Sleep(rate <= 16000 ? 40 : 20);
        if (MsSince(start) > timeout * 1000) {
            timedOut = true;
            break;
        }
    }
    CX_INFO("WaitAODone", "WaitAODone wastetime [%.2f]ms and settingTime[%.2f]s", MsSince(start), timeout);
    if (timedOut) {
        CX_INFO("WaitAODone", "WaitAODone TimeOut");
        return err::WaitWriteDoneTimeout;
    }
    return 0;
}

void StopAOImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    if (kStopRunRegister.Has(model)) (void)WriteRegisterInSlot(DeviceIndex, 0x0100, 0);
    std::lock_guard stop(Tables().StopLock[static_cast<std::size_t>(DeviceIndex)]);
    CX_INFO("StopAO", "DeviceIndex[%d] ao stop had locked", DeviceIndex);
    // A refused or removed task has no writer left to stop here. The flags are used up, so the
    // next stop takes the full path again.
    if (slot.AoCreateRefusedFlags || slot.AoTaskRemovedFlags) {
        slot.AoCreateRefusedFlags = false;
        slot.AoTaskRemovedFlags = false;
        CX_INFO("StopAO", "DeviceIndex[%d] StopAO goto END", DeviceIndex);
    } else {
        // Cleared before StopWrThread so that the thread leaves its loop and drains while it is
        // being waited for.
        slot.AoRunning = false;
        StopWrThread(DeviceIndex, slot.AoXferTimeoutMs + 200, true, false);
        if (kStopIepeRegister.Has(model)) (void)WriteRegisterInSlot(DeviceIndex, 0x0F2B, 0);
        CX_INFO("StopAO", "DeviceID[%d] had stopped writing", DeviceID);
        {
            std::lock_guard rate(Tables().RateLock[static_cast<std::size_t>(DeviceIndex)]);
            Tables().AoSampleRate[static_cast<std::size_t>(DeviceIndex)] = -1;
        }
        ResetChip(DeviceIndex);
        // Comes after the thread has been stopped, because full also guards buffers whose transfer
        // is still in flight.
        slot.WriteDataBuf.ClearFull();
        slot.AoErrCntInitDone = false;
    }
    CX_INFO("StopAO", "DeviceIndex[%d] ao stop had unlocked", DeviceIndex);
}

// Drops blocks that are queued but not yet started. Buffers in flight must stay full: otherwise
// WriteData could resize memory that a transfer is still reading.
int ClearAOBufferImpl(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard guard(Tables().AoBufLock[static_cast<std::size_t>(DeviceIndex)]);
    const int count = slot.WriteDataBuf.size();
    const int rd = slot.WriteBufRdPt, q = slot.QueueBeginIndex;
    // In a ring of 8 with rd 6 and q 2, buffers 6, 7, 0 and 1 are in flight and 2 to 5 are freed.
    // With rd equal to q, all are freed.
    for (int i = 0; i < count; ++i) {
        // In flight: from the oldest not retired up to the next to start.
        const bool inFlight = rd <= q ? (i >= rd && i < q) : (i >= rd || i < q);
        if (!inFlight) slot.WriteDataBuf[i].full = false;
    }
    return 0;
}

// Reads the device's output error flags and error count, but not on every call, to limit register
// traffic during writing. Any pointer may be null. The three flag outputs are written only by
// calls that read the registers, so callers should set them beforehand.
int GetAOErrCntImpl(int DeviceIndex, unsigned short* errorCount, unsigned char* sof, unsigned char* eof,
                    unsigned char* be)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    auto& poll = slot.DeviceSlotConfig[slotcfg::AoErrCntPoll];
    if (!slot.AoErrCntInitDone) {
        if (WriteRegisterInSlot(DeviceIndex, 0x0110, 0) == 0) (void)WriteRegisterInSlot(DeviceIndex, 0x0111, 0);
        slot.AoErrCntInitDone = true;
        poll = 0;
        return 0;
    }
    poll = poll + 1;
    // Of five calls the first and the fourth read the registers: poll runs 1, 2, 3, 4, 5, where 1
    // and 4 leave a remainder of 1, and the 5 is set back to 0.
    if (poll % 3 != 1) {
        if (errorCount != nullptr) *errorCount = 0;
        if (poll > 4) poll = 0;
        return 0;
    }
    uint16_t flags = 0, count = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x0110, &flags); rc != 0) return rc;
    // One flag per bit from bit 0 up: a value of 5 gives s = 1, e = 0 and b = 1.
    const auto s = static_cast<unsigned char>(flags & 1), e = static_cast<unsigned char>((flags >> 1) & 1),
               b = static_cast<unsigned char>((flags >> 2) & 1);
    if (sof != nullptr) *sof = s;
    if (eof != nullptr) *eof = e;
    if (be != nullptr) *be = b;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x0111, &count); rc != 0) return rc;
    if (errorCount != nullptr) *errorCount = count;
    if (s || e || b) {
        CX_ERROR("Get_AO_ErrCnt", "SOF[%d] EOF[%d] BE[%d]", s, e, b);
        return err::OutputChannelData;
    }
    // A count without any flag is only logged; the call still succeeds.
    if (count != 0) CX_ERROR("Get_AO_ErrCnt", "AOErrCnt[%d]", count);
    return 0;
}

}  // namespace calderix
