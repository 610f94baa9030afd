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
#include "core/sample_timing.h"
#include "core/slot_access.h"
#include "core/stream_common.h"
#include "core/stream_threads.h"
#include "core/streams.h"

namespace calderix {

using namespace stream;

namespace {

constexpr ModelSet kRangedInput{16, 27, 28, 30, 31, 32, 35, 36};
constexpr ModelSet kFullScaleModels{17, 25, 29};
constexpr int kGruvaneWordOf[8] = {6, 7, 4, 5, 2, 3, 0, 1};
constexpr int kLateBoard = 0x4002;

bool StopRequested(DeviceSlot& slot)
{
    return slot.DeviceSlotConfig[slotcfg::AiStopRequested].load() == 1;
}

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

void MarkFilled(int DeviceIndex, int length)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard guard(Tables().AiBufLock[static_cast<std::size_t>(DeviceIndex)]);
    const int wr = slot.ReadBufWrPt;
    slot.ReadDataBuf[wr].length = length;
    slot.ReadDataBuf[wr].full.store(true, std::memory_order_release);
    slot.ReadBufWrPt = Next(wr, slot.ReadDataBuf.size());
}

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
            for (int j = 0; j < i; ++j) Finish(slot, ring[j]);
            CX_ERROR("BulkloopRead", "BeginDataXfer iQueueBeginIndex=%d error", i);
            return EndWith(slot, err::StartRead);
        }
    }
    int s = queueSize % count;
    slot.ReadQueueBeginIndex = s;
    slot.AiErrCntActive = true;
    while (slot.AiRunning.load(std::memory_order_acquire)) {
        slot.AiFirstXferDone = true;
        const int timeout = slot.AiXferTimeoutMs;
        if (gruvane && length > 400000) Sleep(timeout - 550 > 0 ? timeout - 550 : 100);
        const int wr = slot.ReadBufWrPt;
        StreamBuffer& oldest = ring[wr];
        const auto wait = static_cast<unsigned>(std::max(timeout, 0));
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
        if (!slot.AiRunning.load(std::memory_order_acquire)) break;
        if (!Begin(slot, s, length)) {
            if (!StopRequested(slot)) AbortAndReset(slot);
            CX_ERROR("BulkloopRead", "BeginDataXfer iQueueBeginIndex=%d error", s);
            for (int i = slot.ReadBufWrPt; i != s; i = Next(i, count)) Finish(slot, ring[i]);
            return EndWith(slot, err::AcquireSignal);
        }
        CX_INFO("BulkloopRead", "issue a new BeginDataXfer iQueueBeginIndex=%d", s);
        s = Next(s, count);
        slot.ReadQueueBeginIndex = s;
    }
    // Drain: every transfer in flight completes; its buffer can still be
    // taken.
    while (slot.ReadBufWrPt != s) {
        const int wr = slot.ReadBufWrPt;
        StreamBuffer& oldest = ring[wr];
        const auto wait = static_cast<unsigned>(std::max(slot.AiXferTimeoutMs.load(), 0));
        if (!slot.AiEndPoint->WaitForTransfer(oldest.transfer, wait)) {
            if (!StopRequested(slot)) slot.AiEndPoint->Abort();
            CX_ERROR("BulkloopRead", "WaitForXfer error,ReadBufWrPt=%d", wr);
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

int CheckReadBufReady_S(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    if (slot.AiErrorFlags.load(std::memory_order_acquire)) return slot.AiErrorCode.load(std::memory_order_acquire);
    return slot.ReadDataBuf[slot.ReadBufRdPt].full.load(std::memory_order_acquire) ? 0 : 1;
}

int ReadData(int DeviceIndex, uint8_t* destination, int& count, double timeoutSeconds)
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
        // A buffer is copied only once its transfer has filled it.
        while ((r = CheckReadBufReady_S(DeviceIndex)) > 0) {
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
        slot.AiRunning = false;
        return r;
    }
    const int rd = slot.ReadBufRdPt;
    StreamBuffer& buffer = slot.ReadDataBuf[rd];
    if (count <= 0) count = slot.MaxReadPktSize;
    const int copied = std::clamp(std::min(count, buffer.length.load()), 0, static_cast<int>(buffer.data.size()));
    std::memcpy(destination, buffer.data.data(), static_cast<std::size_t>(copied));
    {
        std::lock_guard guard(Tables().AiBufLock[static_cast<std::size_t>(DeviceIndex)]);
        buffer.full.store(false, std::memory_order_release);
        slot.ReadBufRdPt = Next(rd, slot.ReadDataBuf.size());
    }
    count = copied;
    if (slot.AiErrCntActive) return GetAIErrCntImpl(DeviceIndex, nullptr);
    return 0;
}

// The calibration a block's conversion takes, loaded once for the block.
struct BlockCalibration {
    CalibrationPtr coefficients, offsets, coefficientsBase, offsetsBase;
};

// Whether the model's conversion has what it needs for F channels.
bool CalibrationFits(int model, const BlockCalibration& c, int width)
{
    if (kFullScaleModels.Has(model) || width == 0) return true;
    const auto fits = [&](const CalibrationPtr& p) { return p && static_cast<int>(p->size()) >= std::min(width, 64); };
    if (!fits(c.coefficients) || !fits(c.offsets)) return false;
    if (kRangedInput.Has(model) || model == 34) return c.coefficientsBase && c.offsetsBase;
    return true;
}

int32_t Word(const uint8_t* bytes, bool sixteenBits, long long index)
{
    if (sixteenBits) {
        const uint8_t* p = bytes + 2 * index;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
    }
    const uint8_t* p = bytes + 4 * index;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

// The table index of a ranged model's sample.
long long RangedIndex(int model, int board, int width, int k, int range, int terminal)
{
    const bool late = board >= kLateBoard;
    switch (model) {
    case 16:
        if (late) return range + 7LL * k + (terminal == 3 ? 14 : 0);
        break;
    case 28:
        if (late) return range + 6LL * k + (terminal == 3 ? 12 : 0);
        break;
    case 30: return range + 6LL * k + (terminal == 3 ? 48 : 0);
    case 32: return range + 3LL * k + (terminal == 3 ? 48 : 0);
    case 35: return range + 3LL * k + (terminal == 3 ? 24 : 0);
    case 36: return range + 3LL * k + (terminal == 3 ? 12 : 0);
    default: break;
    }
    (void)width;
    return range + 6LL * k;
}

void ConvertAiSamples(int DeviceIndex, int layout, const uint8_t* bytes, int count, double** rows, int n,
                      const BlockCalibration& cal)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const bool gruvane = model == kGruvaneModelCode;
    const int width = AiChannelCount(DeviceIndex);
    if (width <= 0) return;
    const long long words = gruvane ? count / 2 : count / 4;
    const long long frames = std::min<long long>(words / width, std::max(n, 0));
    const int board = slot.BoardVersion;
    auto& cfg = slot.DeviceSlotConfig;
    const auto entry = [&](int base, int k) { return k < 64 ? cfg[static_cast<std::size_t>(base + k)].load() : 0; };
    double fullScale = 0;
    if (model == 17 || model == 25) {
        fullScale = std::pow(2.0, cfg[slotcfg::AiBitDepth].load() - 1) - 1;
    } else if (model == 29) {
        fullScale = 8388607.0;
    }
    int range = 0;  // X: starts at 0 for every block
    bool badIndexLogged = false;
    const auto at = [](const CalibrationPtr& p, long long i, bool& ok) {
        if (!p || i < 0 || i >= static_cast<long long>(p->size())) {
            ok = false;
            return 0.0;
        }
        return ReadEntry(*p, static_cast<std::size_t>(i));
    };
    for (long long t = 0; t < frames; ++t) {
        for (int k = 0; k < width; ++k) {
            const bool dc = entry(slotcfg::InputCoupling, k) == 1;
            const int32_t w = gruvane && width == 8 ? Word(bytes, true, t * 8 + kGruvaneWordOf[k])
                                                    : Word(bytes, gruvane, t * width + k);
            bool ok = true;
            double x;
            if (fullScale != 0) {
                x = w / fullScale;
            } else if (model == 13 || model == 39) {
                const double sign = k % 2 == 0 ? 1 : -1;
                x = sign * w / at(cal.coefficients, k, ok) / 1000 + (dc ? at(cal.offsets, k, ok) : 0);
            } else if (gruvane) {
                if (entry(slotcfg::InputRange, k) != 0) range = entry(slotcfg::InputRange, k) - 1;
                x = w / at(cal.coefficients, range + 2LL * k, ok) / 1000 + (dc ? at(cal.offsets, k, ok) : 0);
            } else if (model == 34) {
                if (entry(slotcfg::InputRange, k) != 0) range = entry(slotcfg::InputRange, k) - 1;
                const long long i = range + 3LL * k;
                const double c = at(cal.coefficientsBase, i, ok);
                const double o = dc ? at(cal.offsetsBase, i, ok) : 0.0;
                if (ok && k < static_cast<int>(cal.coefficients->size())) {
                    WriteEntry(*cal.coefficients, static_cast<std::size_t>(k), c);
                    WriteEntry(*cal.offsets, static_cast<std::size_t>(k), o);
                }
                x = w / c / 1000 + o;
            } else if (kRangedInput.Has(model)) {
                const int manual = entry(slotcfg::InputRange, k);
                if (manual != 0) {
                    range = manual - 1;
                } else {
                    range = static_cast<int>((static_cast<uint32_t>(w) >> 24) & 0xFF);
                    if (k < 64) cfg[static_cast<std::size_t>(slotcfg::InputRangeInEffect + k)] = range;
                }
                const bool perChannel = (model == 16 || model == 28) && board >= kLateBoard && width <= 2;
                const int terminal =
                    perChannel ? entry(slotcfg::AiTerminalConfig0, k) : cfg[slotcfg::AiTerminalConfig0].load();
                const long long i = RangedIndex(model, board, width, k, range, terminal);
                double c = at(cal.coefficientsBase, i, ok);
                if (model == 27) c = -c;
                const double o = dc ? at(cal.offsetsBase, i, ok) : 0.0;
                if (ok && k < static_cast<int>(cal.coefficients->size())) {
                    WriteEntry(*cal.coefficients, static_cast<std::size_t>(k), c);
                    WriteEntry(*cal.offsets, static_cast<std::size_t>(k), o);
                }
                const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(w) << 8) >> 8;
                x = v / c / 1000 + o;
            } else {
                x = w / at(cal.coefficients, k, ok) / 1000 + (dc ? at(cal.offsets, k, ok) : 0);
            }
            if (!ok) {
                x = 0.0;
                if (!badIndexLogged) {
                    CX_ERROR("ConvertAiSamples", "DeviceIndex[%d] Ch[%d] range index beyond the calibration table",
                             DeviceIndex, k);
                    badIndexLogged = true;
                }
            }
            if (layout == 1) {
                rows[0][1 + t + k * frames] = x;
            } else {
                rows[k][t] = x;
            }
        }
    }
}

}  // namespace

void StartReaderThread(int DeviceIndex)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int length = std::max(slot.MaxReadPktSize.load(), 0);
    for (int i = 0; i < slot.ReadDataBuf.size(); ++i) {
        StreamBuffer& buffer = slot.ReadDataBuf[i];
        if (static_cast<int>(buffer.data.size()) < length) buffer.data.resize(static_cast<std::size_t>(length), 0);
        buffer.length = 0;
    }
    slot.ReadDataBuf.ClearFull();
    slot.ReadBufWrPt = 0;
    slot.ReadBufRdPt = 0;
    slot.AiTaskRemovedFlags = false;
    slot.AiErrorFlags = false;
    slot.AiRunning = true;
    StartStreamThread(slot.AiThread, &BulkloopRead, DeviceIndex, "cx-read");
}

int StartAIImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    slot.AiErrCntInitDone = false;
    if (slot.AiRunning.exchange(false)) StopRdThread(DeviceIndex, slot.AiXferTimeoutMs + 200, false, false);
    {
        std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
        if (CheckDevGood(DeviceIndex) != 0) return err::OpenUsbDevice;
        usb::BulkEndpoint* ep =
            slot.USBDevice ? slot.USBDevice->BulkEndPt(model == kGruvaneModelCode ? 0x81 : 0x86) : nullptr;
        if (ep == nullptr) {
            CX_ERROR("StartAI", "DeviceID[%d] GetEndPoint Error", DeviceID);
            return err::NoBulkIn;
        }
        slot.AiEndPoint = ep;
        CX_INFO("StartAI", "DeviceID[%d],Register lock", DeviceID);
        ep->SetTimeoutMs(static_cast<unsigned>(std::max(slot.AiXferTimeoutMs.load(), 0)));
        slot.MaxReadPktSize = ep->MaxPacketSize() * slot.ReadPktPerXfer;
        CX_INFO("StartAI", "DeviceID[%d],BulkInMaxPktSize[%d]", DeviceID, ep->MaxPacketSize());
        slot.AiFirstXferDone = false;
        WaitForOtherStream(DeviceIndex, DeviceID, false);
        ep->SetTransferSize(slot.MaxReadPktSize);
        CX_INFO("StartAI", "DeviceID[%d],SetMaxReadPktSize[%d]", DeviceID, slot.MaxReadPktSize.load());
    }
    CX_INFO("StartAI", "DeviceID[%d],Register unlock", DeviceID);
    StartReaderThread(DeviceIndex);
    CX_INFO("StartAI", "DeviceID[%d],Register unlock", DeviceID);
    return WriteRegisterInSlot(DeviceIndex, 0x0200, 1);
}

int ReadDoubleDataImpl(int DeviceIndex, int samplesPerChannel, int layout, double** rows, double timeoutSeconds)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const int model = ModelOf(DeviceIndex);
    const int width = AiChannelCount(DeviceIndex);
    if (rows == nullptr) return err::InvalidPara;
    if (layout == 1) {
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
    if (!CalibrationFits(model, cal, width)) return err::TimingPara;
    // Never more than one transfer is taken.
    long long requested = packetSize * PacketsForSamples(samplesPerChannel, DeviceIndex, 0);
    const int max = slot.MaxReadPktSize;
    if (max > 0) requested = std::min<long long>(requested, max);
    requested = std::min<long long>(requested, std::numeric_limits<int>::max());
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max<long long>(requested, max)), 0);
    int count = static_cast<int>(requested);
    const int rc = ReadData(DeviceIndex, bytes.data(), count, timeoutSeconds);
    if (rc != 0) return rc;
    ConvertAiSamples(DeviceIndex, layout, bytes.data(), count, rows, samplesPerChannel, cal);
    return 0;
}

void StopAIImpl(int DeviceIndex, int DeviceID)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::lock_guard stop(Tables().StopLock[static_cast<std::size_t>(DeviceIndex)]);
    CX_INFO("StopAI", "DeviceIndex[%d] ai stop had locked", DeviceIndex);
    if (slot.AiCreateRefusedFlags || slot.AiTaskRemovedFlags) {
        slot.AiCreateRefusedFlags = false;
        slot.AiTaskRemovedFlags = false;
        CX_INFO("StopAI", "DeviceIndex[%d] StopAI goto END", DeviceIndex);
    } else {
        slot.AiRunning = false;
        StopRdThread(DeviceIndex, 200, true, false);
        CX_INFO("StopAI", "DeviceID[%d] had stopped reading", DeviceID);
        {
            std::lock_guard rate(Tables().RateLock[static_cast<std::size_t>(DeviceIndex)]);
            Tables().AiSampleRate[static_cast<std::size_t>(DeviceIndex)] = -1;
        }
        slot.ReadDataBuf.ClearFull();
        slot.AiErrCntInitDone = false;
    }
    CX_INFO("StopAI", "DeviceIndex[%d] ai stop had unlocked", DeviceIndex);
}

int ClearBufferImpl(int DeviceIndex, int direction)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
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
    if (!slot.AiErrCntInitDone) {
        (void)WriteRegisterInSlot(DeviceIndex, 0x0210, 0);
        slot.AiErrCntInitDone = true;
        poll = 0;
        return 0;
    }
    poll = poll + 1;
    if (poll % 9 != 8) {
        if (errorCount != nullptr) *errorCount = 0;
        return 0;
    }
    poll = 0;
    uint16_t count = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x0210, &count); rc != 0) return rc;
    if (errorCount != nullptr) *errorCount = count;
    if (count == 0) return 0;
    CX_ERROR("Get_AI_ErrCnt", "AIErrCnt[%d]", count);
    return err::InputFifoFull;
}

}  // namespace calderix
