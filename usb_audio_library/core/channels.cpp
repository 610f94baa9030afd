/*
 * Prepares a device's analog directions for streaming and drives its digital lines. Creating a
 * channel goes through CreateChannel, which opens the device, refuses unsupported or busy
 * directions, ends a leftover thread and then runs the model's register sequence from AoPath or
 * AiPath. The input side wraps that sequence in a reset with pauses. Lane settings and reported
 * bit depths are kept in the slot's DeviceSlotConfig. Digital lines are changed by reading a
 * register word, altering one bit and writing the word back, so the other lines keep their state.
 */
#include "core/channels.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/device_tables.h"
#include "core/devices.h"
#include "core/error_codes.h"
#include "core/error_table.h"
#include "core/front_end.h"
#include "core/gbk_texts.h"
#include "core/library.h"
#include "core/log.h"
#include "core/model_counts.h"
#include "core/model_sets.h"
#include "core/pll.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"
#include "core/stream_threads.h"

namespace calderix {
namespace {

// Checked in CreateChannel before anything is locked or written. Models 20 and 33 are in both sets
// and can create neither direction.
constexpr ModelSet kNoOutput{5, 20, 24, 33};
constexpr ModelSet kNoInput{20, 33, 38};
constexpr ModelSet kLaneModels{17, 25};

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}

// Writes the (address, value) pairs in order; the first error ends them.
int WriteAll(int DeviceIndex, std::initializer_list<std::pair<uint16_t, uint16_t>> writes)
{
    for (const auto& [address, value] : writes) {
        if (const int rc = Write(DeviceIndex, address, value); rc != 0) return rc;
    }
    return 0;
}

// The terminal configuration read that some creations end with.
int ReadTerminalConfig(int DeviceIndex, int direction)
{
    int scratch = 0;
    return GetChannelTerminalConfigImpl(DeviceIndex, direction, &scratch);
}

// Model 17 and 25: the bit depth the device reports.
int ReadBitDepth(int DeviceIndex, uint16_t address, int entry)
{
    uint16_t value = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, address, &value); rc != 0) return rc;
    SlotOf(DeviceIndex).DeviceSlotConfig[static_cast<std::size_t>(entry)] = value + 1;
    return 0;
}

// Register 0x120 gets a value chosen by model. Models 11, 37 and 41 are written only from board
// version 2 on, and models without a case succeed with nothing written, so a new model needs a
// case here if it needs a setup.
int AoPath(int DeviceIndex)
{
    const int bv = SlotOf(DeviceIndex).BoardVersion;
    switch (SlotOf(DeviceIndex).ModelCode.load()) {
    case 12:
    case 15:
    case 18:
    case 23:
    case 27:
    case 32:
    case 35:
    case 36: return Write(DeviceIndex, 0x120, 1);
    case 11:
    case 37:
    case 41: return bv >= 2 ? Write(DeviceIndex, 0x120, 1) : 0;
    case 22:
    case 40: return Write(DeviceIndex, 0x120, 0);
    case 30:
    case 31: return Write(DeviceIndex, 0x120, 7);
    case 38: return Write(DeviceIndex, 0x120, 3);
    case 34:
        if (const int rc = Write(DeviceIndex, 0x120, 1); rc != 0) return rc;
        return ReadTerminalConfig(DeviceIndex, 1);
    case 16:
    case 28:
        if (const int rc = WriteAll(DeviceIndex, {{0x120, 1}, {0x403, 2}}); rc != 0) return rc;
        return ReadTerminalConfig(DeviceIndex, 1);
    case 17:
    case 25: return ReadBitDepth(DeviceIndex, 0x121, slotcfg::AoBitDepth);
    default: return 0;
    }
}

// The input counterpart on register 0x220. Models that go through thenRead also read the terminal
// configuration, and only after the write has succeeded.
int AiPath(int DeviceIndex)
{
    const int bv = SlotOf(DeviceIndex).BoardVersion;
    auto thenRead = [&](uint16_t value) {
        if (const int rc = Write(DeviceIndex, 0x220, value); rc != 0) return rc;
        return ReadTerminalConfig(DeviceIndex, 0);
    };
    switch (SlotOf(DeviceIndex).ModelCode.load()) {
    case 1:
    case 3:
    case 4:
    case 15:
    case 21:
    case 22:
    case 29:
    case 40: return Write(DeviceIndex, 0x220, 1);
    case 12: return Write(DeviceIndex, 0x220, 15);
    case 18:
    case 34: return Write(DeviceIndex, 0x220, 7);
    case 23: return Write(DeviceIndex, 0x220, 0);
    case 26: return Write(DeviceIndex, 0x220, 3);
    case 27: return Write(DeviceIndex, 0x220, 23);
    case 11:
    case 37:
    case 41: return bv >= 2 ? Write(DeviceIndex, 0x220, 0) : 0;
    case 16:
    case 28: return thenRead(1);
    case 30:
    case 35: return thenRead(7);
    case 31:
    case 32: return thenRead(15);
    case 36: return thenRead(3);
    case 17:
    case 25: return ReadBitDepth(DeviceIndex, 0x221, slotcfg::AiBitDepth);
    default: return 0;
    }
}

// The input path reset request, under the slot's RegisterLock.
int ResetInputPath(int DeviceIndex)
{
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    if (CheckDevGood(DeviceIndex) != 0) return err::OpenUsbDevice;
    DeviceSlot& slot = SlotOf(DeviceIndex);
    usb::ControlEndpoint* ep = slot.USBDevice ? slot.USBDevice->ControlEndPt() : nullptr;
    if (ep == nullptr) return err::ControlEndPoint;
    int length = 0;
    const bool ok = ep->Transfer({usb::Target::Device, usb::Direction::HostToDevice, 0xF6, 0, 0}, nullptr, length);
    return ok ? 0 : err::InputPathReset;
}

bool InList(int value, std::initializer_list<int> list)
{
    for (const int v : list) {
        if (v == value) return true;
    }
    return false;
}

// Only models 17 and 25 have lanes. Both counts are checked before the first write, and the slot's
// configuration changes only after both registers were written, so a rejected pair such as 3 lanes
// leaves device and slot as they were.
int SetLanes(int DeviceIndex, int lanes, int perLane, bool output)
{
    if (!kLaneModels.Has(SlotOf(DeviceIndex).ModelCode)) return output ? err::AoLaneSetting : err::AiLaneSetting;
    if (!InList(lanes, {1, 2, 4}) || !InList(perLane, {1, 2, 4, 6, 8, 16})) return err::InvalidPara;
    const uint16_t laneRegister = output ? 0x120 : 0x220;
    const uint16_t perLaneRegister = output ? 0x1112 : 0x1102;
    if (const int rc =
            WriteAll(DeviceIndex, {{laneRegister, WordLessOne(lanes)}, {perLaneRegister, WordLessOne(perLane)}});
        rc != 0) {
        return rc;
    }
    auto& cfg = SlotOf(DeviceIndex).DeviceSlotConfig;
    cfg[output ? slotcfg::AoLanes : slotcfg::AiLanes] = lanes;
    cfg[output ? slotcfg::AoChannelsPerLane : slotcfg::AiChannelsPerLane] = perLane;
    return 0;
}

// A bit of a register word: set or cleared.  A negative bit changes nothing.
uint16_t WithBit(uint16_t word, int bit, bool set)
{
    if (bit < 0 || bit > 15) return word;
    uint8_t flags[16];
    WordToBitArray(word, flags);
    flags[bit] = set ? 1 : 0;
    return BitArrayToWord(flags);
}

bool BitOf(uint16_t word, int bit)
{
    return bit >= 0 && bit <= 15 && ((word >> bit) & 1) != 0;
}

// The DIO bit of a channel: 15 - c (model 20), 7 - c (model 26); -1 for a
// negative channel.
int DioBit(int model, int channel)
{
    if (channel < 0) return -1;
    return (model == 20 ? 15 : 7) - channel;
}

// What the output and the input channel creation share, by direction: the
// device opened and its slot found; a model without the direction refused;
// a creation while the direction streams refused and marked, so that the
// refused caller's stop leaves the stream alone; then, under the slot's
// CreateLock, the direction's error marks cleared and a thread left from an
// earlier stream ended before `path` sets the direction up.
template <typename Path>
int CreateChannel(int DeviceID, bool output, Path path)
{
    if (const int rc = OpenDeviceImpl(DeviceID); rc < 0) return rc;
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    DeviceSlot& slot = SlotOf(index);
    if ((output ? kNoOutput : kNoInput).Has(slot.ModelCode)) return output ? err::NoAoFunction : err::NoAiFunction;
    std::atomic<bool>& refused = output ? slot.AoCreateRefusedFlags : slot.AiCreateRefusedFlags;
    // A busy direction is refused before CreateLock is taken and before the error marks or the
    // threads are touched, so the running stream is not disturbed.
    if (output ? slot.AoRunning : slot.AiRunning) {
        refused = true;
        return output ? err::AoTaskInUse : err::AiTaskInUse;
    }
    refused = false;
    // Held until `path` has returned, so two creations on one slot cannot mix their register
    // writes.
    std::lock_guard create(Tables().CreateLock[static_cast<std::size_t>(index)]);
    (output ? slot.AoErrorFlags : slot.AiErrorFlags) = false;
    (output ? slot.AoErrCntInitDone : slot.AiErrCntInitDone) = false;
    (output ? slot.AoErrCntActive : slot.AiErrCntActive) = false;
    if (output) {
        StopWrThread(index, 500, true, true);
    } else {
        StopRdThread(index, 500, true, true);
    }
    return path(index);
}

}  // namespace

// Uses the device's channel counts, whereas the calibration memory addresses its values by the
// memory's own counts.
int AiChannelCount(int DeviceIndex)
{
    return ModelChannelCount(DeviceIndex, 0, ChannelsOf::Device);
}

int AoChannelCount(int DeviceIndex)
{
    return ModelChannelCount(DeviceIndex, 1, ChannelsOf::Device);
}

// Models other than 20 and 26 get 0, so the checks below refuse channel 0 and up for them.
int DioChannelCount(int DeviceIndex)
{
    const int model = SlotOf(DeviceIndex).ModelCode;
    return model == 20 ? 16 : model == 26 ? 8 : 0;
}

int CreateAoChannelImpl(int DeviceID)
{
    return CreateChannel(DeviceID, true, [&](int index) {
        CX_INFO("Fast_Create_AO_Channel", "DeviceID[%d] Create_AO_Channel", DeviceID);
        return AoPath(index);
    });
}

int CreateAiChannelImpl(int DeviceID)
{
    return CreateChannel(DeviceID, false, [&](int index) {
        const bool gruvane = SlotOf(index).ModelCode == kGruvaneModelCode;
        if (!gruvane) {
            // The order matters: register 0x002 is set to 1 before the input path reset and goes
            // back to 0 only after AiPath has written the model's setup, with pauses between the
            // steps. Model 26 skips all of this and runs AiPath alone.
            if (const int rc = Write(index, 0x200, 0); rc != 0) return rc;
            Pause(5);
            if (const int rc = Write(index, 0x002, 1); rc != 0) return rc;
            Pause(5);
            if (const int rc = ResetInputPath(index); rc != 0) return rc;
        }
        if (const int rc = AiPath(index); rc != 0) return rc;
        if (!gruvane) {
            Pause(5);
            if (const int rc = Write(index, 0x002, 0); rc != 0) return rc;
            Pause(20);
        }
        CX_INFO("Fast_Create_AI_Channel", "DeviceID[%d] Create_AI_Channel", DeviceID);
        return 0;
    });
}

int SetAoLaneInfoImpl(int DeviceIndex, int laneCount, int channelsPerLane)
{
    return SetLanes(DeviceIndex, laneCount, channelsPerLane, true);
}

int SetAiLaneInfoImpl(int DeviceIndex, int laneCount, int channelsPerLane)
{
    return SetLanes(DeviceIndex, laneCount, channelsPerLane, false);
}

int DioSetOutputValueImpl(int DeviceIndex, int channel, int value)
{
    if (channel >= DioChannelCount(DeviceIndex)) return err::DioChannel;
    // Only the value 1 sets the line; 0 and every other number clear it.
    const bool level = value == 1;
    const int model = SlotOf(DeviceIndex).ModelCode;
    const int bit = DioBit(model, channel);
    if (model == 20) {
        uint16_t direction = 0, levels = 0;
        // Both words are read before either is written, so a failed read changes nothing on the
        // device. The writes then make the channel an output first and set its level second.
        if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x500, &direction); rc != 0) return rc;
        if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x510, &levels); rc != 0) return rc;
        return WriteAll(DeviceIndex, {{0x500, WithBit(direction, bit, true)}, {0x510, WithBit(levels, bit, level)}});
    }
    uint16_t levels = 0;
    if (const int rc = Gruvane_ReadRegister(DeviceIndex, 0x0F15, &levels); rc != 0) return rc;
    return Gruvane_WriteDIORegister(DeviceIndex, WithBit(levels, bit, level));
}

int DioGetInputValueImpl(int DeviceIndex, int channel, int* value)
{
    if (channel >= DioChannelCount(DeviceIndex)) {
        const std::string english = ",please check channel index " + std::to_string(channel);
        const std::string chinese = GbkText(GbkTextId::CheckChannelIndex, channel);
        SetLastErrorDetail(err::DioChannel, english.c_str(), chinese.c_str());
        return err::DioChannel;
    }
    const int model = SlotOf(DeviceIndex).ModelCode;
    const int bit = DioBit(model, channel);
    uint16_t levels = 0;
    if (model == 20) {
        uint16_t direction = 0;
        if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x500, &direction); rc != 0) return rc;
        // Reading on model 20 has a side effect: the channel's direction bit is cleared first, so
        // a line that DioSetOutputValueImpl made an output becomes an input. Only then are the
        // levels read from 0x520.
        if (const int rc = Write(DeviceIndex, 0x500, WithBit(direction, bit, false)); rc != 0) return rc;
        if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x520, &levels); rc != 0) return rc;
    } else {
        if (const int rc = Gruvane_ReadRegister(DeviceIndex, 0x0F16, &levels); rc != 0) return rc;
    }
    // A negative channel has no bit, so the caller's value stays as it was although 0 is returned.
    if (bit >= 0) *value = BitOf(levels, bit) ? 1 : 0;
    return 0;
}

}  // namespace calderix
