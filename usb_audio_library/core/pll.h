#pragma once
// Clock synthesis: the two-PLL searches, the PLL register encodings, the
// device's indirect PLL register port, the sample-rate and master-clock
// programming and the serial-port format setters.

#include <array>
#include <cstdint>

namespace calderix {

/// One update of a PLL register: the bits of `mask` become those of
/// `value`.
struct PllRegisterWord {
    uint16_t address = 0;
    uint16_t mask = 0;
    uint16_t value = 0;
};

/// What a search found (all zero when no pair qualified).
struct PllSolution {
    int singleSpeed = 0;
    int M1 = 0, D1 = 0, M2 = 0, D2 = 0;
    int logicDivider = 0;
    double actualHz = 0.0;
    bool Found() const { return M1 != 0; }
};

inline constexpr int kMasterClockMode = 10;
inline constexpr double kPllTolerancePercent = 0.001;

/// The reference of a model in MHz: 24.576 or 25.
double PllReferenceMHz(int modelCode);

/// The two-PLL search for a sample rate (any mode but 10: the PLLs make
/// 256 times the rate) or a master clock (mode 10).
PllSolution CalM_D(double targetHz, double referenceMHz, double tolerancePercent, int mode);
/// The model-17 search; true (and `out` written) only when a solution
/// within the tolerance was found.
bool Zavrin_CalDouble_M_D(double targetHz, double referenceMHz, double tolerancePercent, PllSolution& out);

std::array<PllRegisterWord, 6> BuildPllWords(int D, int M);
std::array<PllRegisterWord, 5> BuildPllWordsLinear(int D, int M);

/// The bits of 16 flags, flag i into bit i.
uint16_t BitArrayToWord(const uint8_t (&flags)[16]);
/// A register word as 16 flags.
void WordToBitArray(uint16_t word, uint8_t (&flags)[16]);

/// Reads a register of the PLL selected by 0x101F; -2975 when not done.
int PllReadReg(int DeviceIndex, uint16_t address, uint16_t* value);
/// Read-modify-write of a register of the selected PLL.
int PLLWriteReg(int DeviceIndex, uint16_t value, uint16_t mask, uint16_t address);
/// Divider and multiplier of PLL 0 or 1 as the device runs them.
int Get_D_M(int DeviceIndex, int pll, int* D, int* M);

/// Converter rate class and mode word for a rate; -2930 outside 0 to 192000.
int SetRateRange(int DeviceIndex, double rate, uint16_t baseWord);
/// Programs both PLLs and the logic divider for a sample rate; the rate
/// really obtained goes to `actualRate`.  A rate the search cannot make
/// is refused with -2930 before any register is written.
int SetSampleRate(int DeviceIndex, double rate, double* actualRate);

// The exports, on a DeviceIndex.
int SetMclkImpl(int DeviceIndex, double mclkHz, int speedMode);
int SetMclkSourceInfoImpl(int DeviceIndex, int direction, int source, int flag);
int SetBitClkEdgeSyncImpl(int DeviceIndex, int direction, int value);
int SetFrameInfoImpl(int DeviceIndex, int direction, int frame, int flag1, int flag2);
int SetMsbFirstAndJustifiedImpl(int DeviceIndex, int direction, int msbFirst, int justified);
int SetBitDepthImpl(int DeviceIndex, int direction, int bits);
int SetWordWidthImpl(int DeviceIndex, int direction, int width);
int SetChannelNumImpl(int DeviceIndex, int direction, int channels);

}  // namespace calderix
