/*
 * Prepares one direction of a device's streaming before its thread starts, and staggers it against
 * the other direction. PrepareStreamEndpoint picks the bulk endpoint, stores it in the slot, works
 * out the bytes per transfer and has WaitForOtherStream hold it back while the other side gets
 * going. The two directions meet through the slot's running and first-transfer flags, and the
 * register lock is held through the whole preparation, the wait included.
 */
#include "core/stream_common.h"

#include <algorithm>
#include <mutex>

#include "core/error_codes.h"
#include "core/log.h"
#include "core/register_protocol.h"

namespace calderix::stream {

void WaitForOtherStream(int DeviceIndex, int DeviceID, bool output)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    std::atomic<bool>& otherRunning = output ? slot.AiRunning : slot.AoRunning;
    std::atomic<bool>& otherBegun = output ? slot.AiFirstXferDone : slot.AoFirstXferDone;
    if (!otherRunning) return;
    const auto start = Clock::now();
    for (;;) {
        if (otherBegun) {
            Sleep(10);
            return;
        }
        Sleep(10);
        const double waited = MsSince(start);
        CX_INFO(output ? "StartAO" : "StartAI", "DeviceID[%d],Wait %s Xfer End Time[%.2f]ms", DeviceID,
                output ? "AI" : "AO", waited);
        // Giving up is not an error: after 300 ms, or once the other stream has stopped, the start
        // simply goes on.
        if (waited > 300 || !otherRunning) return;
    }
}

int PrepareStreamEndpoint(int DeviceIndex, int DeviceID, bool output)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const char* const function = output ? "StartAO" : "StartAI";
    const bool gruvane = ModelOf(DeviceIndex) == kGruvaneModelCode;
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    if (CheckDevGood(DeviceIndex) != 0) return output ? err::StartDaqNoDevice : err::OpenUsbDevice;
    const uint8_t address = output ? (gruvane ? 0x01 : 0x02) : (gruvane ? 0x81 : 0x86);
    usb::BulkEndpoint* ep = slot.USBDevice ? slot.USBDevice->BulkEndPt(address) : nullptr;
    if (ep == nullptr) {
        CX_ERROR(function, "DeviceID[%d]%sGetEndPoint Error", DeviceID, output ? "," : " ");
        return output ? err::NoBulkOut : err::NoBulkIn;
    }
    (output ? slot.AoEndPoint : slot.AiEndPoint) = ep;
    CX_INFO(function, "DeviceID[%d],Register lock", DeviceID);
    // A negative time-out becomes 0 here; cast to unsigned as it stands, -1 would turn into more
    // than four billion milliseconds.
    ep->SetTimeoutMs(static_cast<unsigned>(std::max((output ? slot.AoXferTimeoutMs : slot.AiXferTimeoutMs).load(), 0)));
    std::atomic<int>& transfer = output ? slot.MaxWritePktSize : slot.MaxReadPktSize;
    // Bytes per transfer, e.g. 32 packets of 512 bytes are 16384. The reader thread takes its
    // buffer size and transfer length from this value, so it has to be set before that thread
    // starts.
    transfer = (output ? slot.WritePktPerXfer : slot.ReadPktPerXfer) * ep->MaxPacketSize();
    CX_INFO(function, "DeviceID[%d],Bulk%sMaxPktSize[%d]", DeviceID, output ? "Out" : "In", ep->MaxPacketSize());
    (output ? slot.AoFirstXferDone : slot.AiFirstXferDone) = false;
    WaitForOtherStream(DeviceIndex, DeviceID, output);
    ep->SetTransferSize(transfer);
    CX_INFO(function, "DeviceID[%d],SetMax%sPktSize[%d]", DeviceID, output ? "Write" : "Read", transfer.load());
    return 0;
}

}  // namespace calderix::stream
