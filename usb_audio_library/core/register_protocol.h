#pragma once
// Control requests of a slot: the device-good check in front of every
// request, registers and memory in the common protocol and in that of model
// code 26, and the retry rule.  Every request of a slot is made under its
// RegisterLock.

#include <cstdint>

#include "usb/usb_layer.h"

namespace calderix {

inline constexpr int kGruvaneModelCode = 26;
inline constexpr uint16_t kBoardVersionRegister = 0x0FFE;

/// A failed request is repeated after 30 ms pauses until it succeeds or it
/// fails more than 300 ms after the first attempt ended.
inline constexpr int kRetryPauseMs = 30;
inline constexpr int kRetryWindowMs = 300;

/// The word of a register that holds a setting less one (a bit depth, a
/// width, a divider, a count): the low 16 bits of value - 1, for any int a
/// host passes, INT_MIN included.
constexpr uint16_t WordLessOne(int value)
{
    return static_cast<uint16_t>(static_cast<unsigned>(value) - 1u);
}

/// Runs a request with the retry rule.  `length` is the data stage asked for
/// on the way in and the bytes moved on the way out.  A read must move the
/// bytes asked for when `exact` is set, or the attempt counts as failed.
bool TransferWithRetry(usb::ControlEndpoint& endpoint, const usb::ControlSetup& setup, uint8_t* data, int& length,
                       bool exact);

/// Memory block addresses from 8185 on go out 4296 higher (16 bits).
uint16_t RemapEepromAddress(uint16_t address);

/// The device-good probe of a slot; the caller holds its RegisterLock.
/// 0; -3000 (no slot, or not open); -2997 (no answer: the slot is closed).
int CheckDevGood(int DeviceIndex);

int WriteRegisterInSlot(int DeviceIndex, uint16_t address, uint16_t value);
int ReadRegisterInSlot(int DeviceIndex, uint16_t address, uint16_t* value);
int WriteRegisterByDeviceID(int DeviceID, uint16_t address, uint16_t value);

int WriteAdcRegister(int DeviceIndex, uint16_t adcAddress, uint16_t value);
int WriteEepromBlock(int DeviceIndex, uint16_t address, const uint8_t* data, int length);
int ReadEepromBlock(int DeviceIndex, uint16_t address, uint8_t* destination, int length);
int ReadEepromWords(int DeviceIndex, uint16_t address, uint8_t* destination, int length);

int Gruvane_WriteDIORegister(int DeviceIndex, uint16_t value);
int Gruvane_ReadRegister(int DeviceIndex, uint16_t address, uint16_t* value);
int Gruvane_WriteRegister(int DeviceIndex, uint16_t address, uint16_t word);

}  // namespace calderix
