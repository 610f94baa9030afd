#pragma once
// Per-device state: one slot per serial number (DeviceIndex 0 to 255), kept
// for as long as the library is loaded, the DeviceID -> DeviceIndex map and
// the locks.
//
// Room for all 256 slots is made at load, so the state of a slot never moves
// while slots are added beside it (other slots' threads use it unlocked).
// A slot is filled in completely before it is published by SlotCount.
//
// Lock order where two are held: OpenLock, then RegisterLock or
// SlotCreateLock, then DeviceIndexMapLock.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usb/usb_layer.h"

namespace calderix {

inline constexpr int kMaxSlots = 256;

/// Indices of DeviceSlotConfig (c is a channel, 0 to 63).
namespace slotcfg {
inline constexpr int AiStopRequested = 0;
inline constexpr int AoStopRequested = 1;
inline constexpr int AiErrCntPoll = 2;
inline constexpr int AoErrCntPoll = 3;
inline constexpr int InputRange = 4;      // + c: 0 automatic gain, n fixed range n - 1
inline constexpr int InputCoupling = 68;  // + c: 1 DC, 0 AC
inline constexpr int AoTerminalConfig = 132;
inline constexpr int AiTerminalConfig0 = 133;
inline constexpr int AiTerminalConfig1 = 134;
inline constexpr int AoLanes = 135;
inline constexpr int AoChannelsPerLane = 136;
inline constexpr int AoBitDepth = 137;
inline constexpr int AiLanes = 138;
inline constexpr int AiChannelsPerLane = 139;
inline constexpr int AiBitDepth = 140;
inline constexpr int OutputLevel = 142;         // + c: last output level setting, -1 none yet
inline constexpr int InputRangeInEffect = 206;  // + c
inline constexpr int Size = 270;
}  // namespace slotcfg

/// A calibration array (one value per channel, or per range and channel).
using CalibrationArray = std::vector<double>;
using CalibrationPtr = std::shared_ptr<CalibrationArray>;

/// One buffer of a stream ring.  `full` is set by whoever filled it after
/// the fill and cleared by whoever emptied it after the use; `length` is
/// the bytes it holds (a block to send, or what a transfer delivered).
struct StreamBuffer {
    std::vector<uint8_t> data;
    std::atomic<int> length{0};
    std::atomic<bool> full{false};
    usb::Transfer* transfer = nullptr;  // the stream thread's only
};

/// The buffers of one ring; made when the slot is made, never moved while a
/// stream runs.
class StreamRing {
public:
    void Reset(int count);
    int size() const { return count_; }
    StreamBuffer& operator[](int i) { return buffers_[static_cast<std::size_t>(i)]; }
    void ClearFull();

private:
    std::unique_ptr<StreamBuffer[]> buffers_;
    int count_ = 0;
};

/// A streaming thread and its exit code (259 while it runs).
struct StreamThread {
    static constexpr int kStillActive = 259;
    std::thread thread;
    std::atomic<int> exitCode{0};
};

struct DeviceIndexMapEntry {
    int DeviceID = -1;
    int DeviceIndex = -1;
};

/// The state of one slot.  Values read by the streaming threads without a
/// lock are atomic.
struct DeviceSlot {
    std::unique_ptr<usb::Device> USBDevice;
    std::atomic<bool> OpenFlag{false};
    std::atomic<bool> AiCreateRefusedFlags{false};
    std::atomic<bool> AoCreateRefusedFlags{false};
    std::atomic<bool> AiTaskRemovedFlags{false};
    std::atomic<bool> AoTaskRemovedFlags{false};
    std::atomic<int> ModelCode{-1};
    std::atomic<int> BoardVersion{-1};
    std::array<std::atomic<int32_t>, slotcfg::Size> DeviceSlotConfig{};

    // Control requests (under the slot's RegisterLock).
    usb::ControlEndpoint* SlotControlEndPoint = nullptr;
    std::vector<uint8_t> EepromXferBuf;

    // Tasks and stream state.  DeviceTaskFlags are the two running bits;
    // an error code is stored (release) before its flag is set.
    std::atomic<bool> AoRunning{false};  // DeviceTaskFlags, AO bit
    std::atomic<bool> AiRunning{false};  // DeviceTaskFlags, AI bit
    std::atomic<bool> AoErrorFlags{false};
    std::atomic<bool> AiErrorFlags{false};
    std::atomic<int> AoErrorCode{0};
    std::atomic<int> AiErrorCode{0};
    std::atomic<bool> AoErrCntInitDone{false};
    std::atomic<bool> AiErrCntInitDone{false};
    std::atomic<bool> AoErrCntActive{false};
    std::atomic<bool> AiErrCntActive{false};
    std::atomic<bool> AoDoneFlag{false};
    std::atomic<bool> AoFirstXferDone{false};
    std::atomic<bool> AiFirstXferDone{false};

    // The rings of the two streams and what the threads share with callers.
    StreamRing WriteDataBuf;
    StreamRing ReadDataBuf;
    std::atomic<int> WriteBufWrPt{0}, WriteBufRdPt{0}, QueueBeginIndex{0};
    std::atomic<int> ReadBufWrPt{0}, ReadBufRdPt{0}, ReadQueueBeginIndex{0};
    std::atomic<uint16_t> WritePktPerXfer{256};
    std::atomic<uint16_t> ReadPktPerXfer{256};
    std::atomic<int> MaxWritePktSize{0};
    std::atomic<int> MaxReadPktSize{0};
    std::atomic<int> AoXferTimeoutMs{2000};
    std::atomic<int> AiXferTimeoutMs{2000};
    usb::BulkEndpoint* AoEndPoint = nullptr;  // set by the start, under RegisterLock
    usb::BulkEndpoint* AiEndPoint = nullptr;
    StreamThread AoThread;
    StreamThread AiThread;

    // Calibration: absent (null) until loaded.  Swapped whole; a stream
    // loads each array once per block and reads its elements through
    // std::atomic_ref, as the range selection rewrites single entries.
    std::atomic<CalibrationPtr> AoCoefficients, AoCoefficientsBase, AoOffsets;
    std::atomic<CalibrationPtr> AiCoefficients, AiCoefficientsBase, AiOffsets, AiOffsetsBase;

    std::string DeviceSN() const;
    void SetDeviceSN(const std::string& serial);

private:
    mutable std::mutex snLock_;
    std::string deviceSN_;
};

class DeviceTables {
public:
    DeviceTables();

    /// Transfer sizes of every slot back to their load values.
    void ResetTransferSizes();

    DeviceSlot& Slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
    int SlotCount() const { return slotCount_.load(std::memory_order_acquire); }
    bool IsSlot(int index) const { return index >= 0 && index < SlotCount(); }

    /// Gives a filled-in slot its map entry and publishes it (under
    /// DeviceIndexMapLock); entries that held its DeviceID lose it.
    void PublishSlot(int deviceId, int index);

    // Fixed tables of 256 entries.
    std::array<int, kMaxSlots> AoQueueSize{}, AiQueueSize{}, AoBufCount{}, AiBufCount{};
    std::array<std::atomic<double>, kMaxSlots> DaqSampleRate{}, AoSampleRate{}, AiSampleRate{}, ActualSampleRate{};
    std::array<std::array<char, 256>, kMaxSlots> SlotDeviceName{};

    // The map: entry i holds DeviceIndex i.
    std::array<DeviceIndexMapEntry, kMaxSlots> DeviceIndexMap{};

    // Locks (re-entrant on one thread, as the library's locks always were).
    std::array<std::recursive_mutex, kMaxSlots> OpenLock;  // by DeviceID
    std::array<std::recursive_mutex, kMaxSlots> RegisterLock;
    std::array<std::recursive_mutex, kMaxSlots> StopLock;
    std::array<std::recursive_mutex, kMaxSlots> RateLock;
    std::array<std::recursive_mutex, kMaxSlots> CreateLock;
    std::array<std::recursive_mutex, kMaxSlots> ThreadStopLock;
    std::array<std::recursive_mutex, kMaxSlots> AoBufLock;
    std::array<std::recursive_mutex, kMaxSlots> AiBufLock;
    std::array<std::recursive_mutex, kMaxSlots> WavLock;  // by DeviceID
    std::recursive_mutex DeviceNameLock;
    std::recursive_mutex SlotCreateLock;
    std::recursive_mutex DeviceIndexMapLock;

private:
    std::array<DeviceSlot, kMaxSlots> slots_;
    std::atomic<int> slotCount_{0};
};

/// The DeviceIndex of a DeviceID, or -2953 when it has no slot.
int GetDeviceIndexByStructure(int DeviceID);

/// Points the slot's map entry at a DeviceID.  Unless keepOthers is set,
/// every other entry holding that DeviceID loses it first (-1).
void UpdateDeviceIndexMap(int DeviceID, int DeviceIndex, bool keepOthers);

/// Sets the new-slot values of every per-slot table for `index`.
void InitNewSlot(int index);

}  // namespace calderix
