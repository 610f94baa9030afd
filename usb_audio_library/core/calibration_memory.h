#pragma once
// The identity and calibration memory of a device: where the serial number,
// the per-channel coefficients and offsets, the information fields and the
// user text lie, how they are read and written, and the calibration arrays
// a slot keeps once the sample timing has loaded them.

#include <cstdint>
#include <string>

#include "core/device_tables.h"

namespace calderix {

/// The memory's own channel counts: room for A inputs and O outputs.
int CalibrationInputCount(int DeviceIndex);
int CalibrationOutputCount(int DeviceIndex);

enum class CalibrationValue { AiCoefficient, AoCoefficient, AiOffset, AoOffset };

/// Memory addresses (before any remap on the wire), in 16 bits.
uint16_t CalibrationAddress(int DeviceIndex, CalibrationValue value, int channel);
uint16_t InfoFieldAddress(int DeviceIndex, int field);
uint16_t UserInfoAddress(int DeviceIndex);

/// A block of the memory, in words on model 26, else in one request.
int ReadMemory(int DeviceIndex, uint16_t address, uint8_t* destination, int length);
int WriteMemory(int DeviceIndex, uint16_t address, const uint8_t* data, int length);

/// Drops the slot's seven calibration arrays (the next timing reloads them).
void FreeCalibrationCaches(DeviceSlot& slot);

/// Loads the calibration arrays of a direction (1 output, 0 input) that are
/// absent; an array whose load fails part-way is discarded.  0 or the code
/// of the failing read.
int LoadCalibration(int DeviceIndex, int direction);

// The exports, on a DeviceIndex (the exports map their DeviceID first).
int ReadModelImpl(int DeviceIndex, char* name);
int ReadSNImpl(int DeviceIndex, char* serialNumber);
int WriteSNImpl(int DeviceIndex, const char* serialNumber);
int RefreshEepromImpl(int DeviceIndex, int keep);
int ReadCoefficientImpl(int DeviceIndex, int direction, int channel, double* value);
int WriteCoefficientImpl(int DeviceIndex, int direction, int channel, double value);
int ReadOffsetImpl(int DeviceIndex, int direction, int channel, double* value);
int WriteOffsetImpl(int DeviceIndex, int direction, int channel, double value);
int ReadUserInfoImpl(int DeviceIndex, char* text);
int WriteUserInfoImpl(int DeviceIndex, const char* text);
int ReadInfoImpl(int DeviceIndex, int field, char* text);
int WriteInfoImpl(int DeviceIndex, int field, const char* text);

}  // namespace calderix
