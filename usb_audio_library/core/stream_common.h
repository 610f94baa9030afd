#pragma once
// What the output and the input stream share.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/device_tables.h"
#include "core/library.h"
#include "core/slot_access.h"

namespace calderix::stream {

using Clock = std::chrono::steady_clock;

inline void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// A time-out in seconds at an export: 0 or less, or not a number, is 10 s.
inline double TimeoutSeconds(double seconds)
{
    return seconds > 0 ? seconds : 10.0;
}

/// An element of a calibration array, read whole.
inline double ReadEntry(const CalibrationArray& array, std::size_t i)
{
    return std::atomic_ref<const double>(array[i]).load(std::memory_order_relaxed);
}

/// An element of a working array, written whole.
inline void WriteEntry(CalibrationArray& array, std::size_t i, double value)
{
    std::atomic_ref<double>(array[i]).store(value, std::memory_order_relaxed);
}

/// The chip reset pulse of register 0x0001 (not on model 26).
void ResetChip(int DeviceIndex);

/// Waits up to 300 ms for the other direction's stream to begin.
void WaitForOtherStream(int DeviceIndex, int DeviceID, bool output);

/// The part of StartAO and StartAI that differs only by direction, under
/// the slot's RegisterLock: the device-good check, the direction's bulk
/// endpoint with its time-out and transfer size, and the wait for the other
/// direction's stream to begin.  0, or the direction's error code.
int PrepareStreamEndpoint(int DeviceIndex, int DeviceID, bool output);

/// The next ring index.
inline int Next(int i, int count)
{
    return i + 1 >= count ? 0 : i + 1;
}

}  // namespace calderix::stream
