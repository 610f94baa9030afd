/*
 * Fills in a device slot, publishes it and keeps the map that turns a DeviceID into a DeviceIndex.
 * A new slot passes through InitNewSlot while it is still beyond the published count, and
 * PublishSlot then makes it visible to lookups. Map searches and edits run under
 * DeviceIndexMapLock, while the serial number has a lock of its own in each slot.
 */
#include "core/device_tables.h"

#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"

namespace calderix {

std::string DeviceSlot::DeviceSN() const
{
    // The string is copied out under the lock, so the caller's copy stays valid if the serial
    // number is replaced later.
    std::lock_guard guard(snLock_);
    return deviceSN_;
}

void DeviceSlot::SetDeviceSN(const std::string& serial)
{
    std::lock_guard guard(snLock_);
    deviceSN_ = serial;
}

DeviceTables::DeviceTables()
{
    ResetTransferSizes();
    for (auto* rates : {&DaqSampleRate, &AoSampleRate, &AiSampleRate, &ActualSampleRate}) {
        for (auto& rate : *rates) rate = -1;
    }
}

void DeviceTables::ResetTransferSizes()
{
    AoQueueSize.fill(1);
    AiQueueSize.fill(1);
    AoBufCount.fill(4);
    AiBufCount.fill(32);
}

void StreamRing::Reset(int count)
{
    // A negative count gives an empty ring. The old buffers are freed here, so no stream may still
    // be using them.
    count_ = count < 0 ? 0 : count;
    buffers_ = std::make_unique<StreamBuffer[]>(static_cast<std::size_t>(count_));
}

void StreamRing::ClearFull()
{
    for (int i = 0; i < count_; ++i) buffers_[static_cast<std::size_t>(i)].full = false;
}

// `index` must equal the current slot count, since the count becomes index + 1. With entries {7,0}
// and {3,1}, publishing DeviceID 7 at index 2 leaves {-1,0}, {3,1}, {7,2} and a count of 3.
void DeviceTables::PublishSlot(int deviceId, int index)
{
    std::lock_guard guard(DeviceIndexMapLock);
    const int count = SlotCount();
    for (int i = 0; i < count; ++i) {
        if (DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID == deviceId) {
            DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID = -1;
        }
    }
    DeviceIndexMap[static_cast<std::size_t>(index)] = {deviceId, index};
    // The release store pairs with the acquire load in SlotCount: a thread that sees the new count
    // also sees the slot's earlier writes.
    slotCount_.store(index + 1, std::memory_order_release);
}

// The transfer sizes must be set before this call, because both rings are sized from them.
// USBDevice and the serial number are left as they are.
void InitNewSlot(int index)
{
    DeviceTables& t = Tables();
    DeviceSlot& slot = t.Slot(index);
    const auto i = static_cast<std::size_t>(index);
    slot.OpenFlag = true;
    slot.AiCreateRefusedFlags = false;
    slot.AoCreateRefusedFlags = false;
    slot.AiTaskRemovedFlags = false;
    slot.AoTaskRemovedFlags = false;
    // Negative values make CompleteOpen read the model and board version.
    slot.ModelCode = -1;
    slot.BoardVersion = -1;
    slot.AoRunning = slot.AiRunning = false;
    slot.AoErrorFlags = slot.AiErrorFlags = false;
    slot.AoErrorCode = slot.AiErrorCode = 0;
    slot.AoErrCntInitDone = slot.AiErrCntInitDone = false;
    slot.AoErrCntActive = slot.AiErrCntActive = false;
    slot.AoDoneFlag = slot.AoFirstXferDone = slot.AiFirstXferDone = false;
    slot.WriteDataBuf.Reset(t.AoBufCount[i]);
    slot.ReadDataBuf.Reset(t.AiBufCount[i]);
    slot.WriteBufWrPt = slot.WriteBufRdPt = slot.QueueBeginIndex = 0;
    slot.ReadBufWrPt = slot.ReadBufRdPt = slot.ReadQueueBeginIndex = 0;
    slot.EepromXferBuf.assign(static_cast<std::size_t>(t.AiBufCount[i]), 0);
    slot.WritePktPerXfer = 256;
    slot.ReadPktPerXfer = 256;
    slot.AoXferTimeoutMs = 2000;
    slot.AiXferTimeoutMs = 2000;
    t.DaqSampleRate[i] = t.AoSampleRate[i] = t.AiSampleRate[i] = t.ActualSampleRate[i] = -1;

    auto& cfg = slot.DeviceSlotConfig;
    for (auto& v : cfg) v = 0;
    cfg[slotcfg::AoTerminalConfig] = -1;
    cfg[slotcfg::AiTerminalConfig0] = -1;
    cfg[slotcfg::AiTerminalConfig1] = -1;
    cfg[slotcfg::AoLanes] = 2;
    cfg[slotcfg::AoChannelsPerLane] = 8;
    cfg[slotcfg::AoBitDepth] = 24;
    cfg[slotcfg::AiLanes] = 1;
    cfg[slotcfg::AiChannelsPerLane] = 8;
    cfg[slotcfg::AiBitDepth] = 24;
    for (int c = 0; c < 64; ++c) {
        // For c = 63 these reach elements 205 and 269, the last of the 270.
        cfg[slotcfg::OutputLevel + c] = -1;
        cfg[slotcfg::InputRangeInEffect + c] = -1;
    }
}

int GetDeviceIndexByStructure(int DeviceID)
{
    DeviceTables& t = Tables();
    int result = err::DeviceIndexNotFound;
    {
        std::lock_guard guard(t.DeviceIndexMapLock);
        CX_INFO("GetDeviceIndexByStructure", "GetDeviceIndexByStructure had locked");
        // Cleared entries hold -1, so a negative DeviceID must not be searched for or it would
        // match one of them.
        if (DeviceID >= 0) {
            const int count = t.SlotCount();
            for (int i = 0; i < count; ++i) {
                if (t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID == DeviceID) {
                    result = t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceIndex;
                    break;
                }
            }
        }
    }
    CX_INFO("GetDeviceIndexByStructure", "GetDeviceIndexByStructure had unlocked and DeviceIndex is [%d]", result);
    return result;
}

void UpdateDeviceIndexMap(int DeviceID, int DeviceIndex, bool keepOthers)
{
    DeviceTables& t = Tables();
    std::lock_guard guard(t.DeviceIndexMapLock);
    const int count = t.SlotCount();
    // This pass also clears the slot's own entry if it matches, so it has to run before the
    // assignment below. With a single slot there is no other entry to clear.
    if (!keepOthers && count > 1) {
        for (int i = 0; i < count; ++i) {
            if (t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID == DeviceID) {
                t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID = -1;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        if (t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceIndex == DeviceIndex) {
            t.DeviceIndexMap[static_cast<std::size_t>(i)].DeviceID = DeviceID;
            break;
        }
    }
}

}  // namespace calderix
