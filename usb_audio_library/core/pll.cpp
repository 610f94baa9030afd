/*
 * Finds the settings of a two-stage PLL for a wanted clock, programs them into the device and sets
 * its audio format registers. SetSampleRate and SetMclkImpl share one path: CalM_D picks the
 * numbers, the PLL is held in reset while the divider, speed words and both stages are written,
 * then it is released and the logic restarted. PLL registers are reached through address, data,
 * strobe and done registers. A sequence of writes stops at the first nonzero code, leaving the
 * earlier ones in place.
 */
#include "core/pll.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"
#include "core/model_sets.h"
#include "core/register_protocol.h"

namespace calderix {
namespace {

constexpr ModelSet k24576Set{3, 4, 12, 16, 18, 21, 25, 27, 28, 29, 30, 31, 32, 34, 35, 36, 38};
constexpr ModelSet kRangeWordSetA{16, 28};
constexpr ModelSet kRangeWordSetB{27, 30, 31, 32, 34, 35, 36, 38};
// These two sets share no model with each other or with the range word sets, so one SetSampleRate
// call writes kRateClass at most once.
constexpr ModelSet kRateClassSet1{3, 4, 21};
constexpr ModelSet kRateClassSet2{12, 18};

constexpr uint16_t kLogicReset = 0x0000;
constexpr uint16_t kRateClass = 0x0F18;
constexpr uint16_t kModeWord = 0x0F48;
constexpr uint16_t kModeStrobe = 0x0F49;
constexpr uint16_t kPllReset = 0x1010;
constexpr uint16_t kPllAddress = 0x1014;
constexpr uint16_t kPllWriteData = 0x1015;
constexpr uint16_t kPllStrobe = 0x1016;
constexpr uint16_t kPllDone = 0x1017;
constexpr uint16_t kPllReadData = 0x1018;
constexpr uint16_t kLogicDivider = 0x101C;
constexpr uint16_t kPllSelect = 0x101F;
constexpr uint16_t kSingleSpeed = 0x1020;

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}

int Bit(int value, int bit)
{
    return (value >> bit) & 1;
}

struct Split {
    int H, L, E;
};
// L takes the larger half, and v equals 2 * H + E: 13 gives H 6, L 7 and E 1.
Split SplitOf(int v)
{
    return {v / 2, v / 2 + v % 2, v % 2};
}

// The logic divider for N: 1 when N fits 128, else the smallest even
// number K with N / K <= 128.
double LogicDividerFor(double n)
{
    if (n <= 128) return 1;
    // For N 300 the quotient 2.34 rounds up to 3, which is odd, so K becomes 4; N 129 gives 2
    // directly.
    const double k = std::ceil(n / 128);
    return std::fmod(k, 2) == 0 ? k : k + 1;
}

struct SearchLimits {
    int m1First;
    double vco1Low, vco1High, vco2Low, vco2High;
};

// The search of both variants; `accept` is called for each first-stage
// pair with its best second stage and says whether to stop.
template <typename Accept>
void SearchPllPairs(double target, double reference, const SearchLimits& limits, Accept&& accept)
{
    for (int m1 = limits.m1First; m1 <= 64; ++m1) {
        for (int d1 = 1; d1 <= 64; ++d1) {
            const double vco1 = m1 * reference;
            const double f1 = vco1 / d1;
            if (vco1 < limits.vco1Low || vco1 > limits.vco1High || f1 < 19 || f1 > 200) continue;
            // Without a usable second stage e stays 1.0 and the numbers zero; `accept` then gets
            // 100 percent, which is not below the callers' starting error, so the zeros are never
            // kept.
            double e = 1.0;
            int bestM2 = 0, bestD2 = 0, bestK = 0;
            double bestO = 0.0;
            for (int m2 = 1; m2 <= 64; ++m2) {
                const double vco2 = m2 * f1;
                if (vco2 < limits.vco2Low || vco2 > limits.vco2High) continue;
                const double n = std::trunc(vco2 / target + 0.5);
                // The negated test also drops NaN, and the upper bound keeps K within int for the
                // cast below.
                if (!(n >= 0) || n > std::numeric_limits<uint32_t>::max()) continue;
                const double k = LogicDividerFor(n);
                // N need not be a multiple of K, so the frequency comes from K * D2: N 301 gives K
                // 4 and D2 75, a product of 300.
                const double d2 = std::floor(n / k);
                if (d2 < 1) continue;
                const double o = vco2 / (k * d2);
                const double d = std::fabs(o - target) / target;
                if (d < e) {
                    e = d;
                    bestM2 = m2;
                    bestD2 = static_cast<int>(d2);
                    bestK = static_cast<int>(k);
                    bestO = o;
                }
            }
            if (accept(m1, d1, bestM2, bestD2, bestK, bestO, 100 * e)) return;
        }
    }
}

// Each word is a read-modify-write, with the PLL selected anew before it; a failure midway leaves
// the earlier words changed.
int ProgramPll(int DeviceIndex, int pll, int D, int M)
{
    for (const PllRegisterWord& w : BuildPllWords(D, M)) {
        if (const int rc = Write(DeviceIndex, kPllSelect, static_cast<uint16_t>(pll)); rc != 0) return rc;
        if (const int rc = PLLWriteReg(DeviceIndex, w.value, w.mask, w.address); rc != 0) return rc;
    }
    return 0;
}

// A divider the 16-bit register holds as K / 2.
bool DividerFits(const PllSolution& s)
{
    return s.Found() && s.logicDivider / 2 <= 0xFFFF;
}

// A limit belongs to the lower class: with a first limit of 48000, 48000 is class 0 and 48001
// class 1. Negative, NaN and too high rates give -1.
int RateClass(double rate, double first, double second, double third)
{
    if (rate >= 0 && rate <= first) return 0;
    if (rate > first && rate <= second) return 1;
    if (rate > second && rate <= third) return 2;
    return -1;
}

// Must run last in a clock change: the PLL leaves reset first, then the logic is reset by writing
// 4 and 0, so that it starts on the new clock. The caller is blocked for 50 ms.
int ReleaseAndRestart(int DeviceIndex, const char* function)
{
    if (const int rc = Write(DeviceIndex, kPllReset, 0); rc != 0) return rc;
    CX_DETAIL(function, "release pll reset");
    if (const int rc = Write(DeviceIndex, kLogicReset, 4); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kLogicReset, 0); rc != 0) return rc;
    CX_DETAIL(function, "reset all logic under new clock");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}

// Side registers of the format setters: output when direction is 1.
uint16_t Side(int direction, uint16_t output, uint16_t input)
{
    return direction == 1 ? output : input;
}

}  // namespace

double PllReferenceMHz(int modelCode)
{
    return k24576Set.Has(modelCode) ? 24.576 : 25.0;
}

// Returns the first pair whose error is below the tolerance, not the best of all; if none is, the
// closest pair is still returned, so a result alone does not prove the tolerance was met. For
// 48000 Hz from 24.576 MHz, M1 17 and D1 3 give 139.264 MHz, and M2 3 with D2 34 then reach the
// needed 12.288 MHz.
PllSolution CalM_D(double targetHz, double referenceMHz, double tolerancePercent, int mode)
{
    const bool master = mode == kMasterClockMode;
    // A sample rate asks for a clock of 256 times itself; a master clock is only scaled to MHz.
    const double target = master ? targetHz / 1000000 : targetHz / 1000000 * 256;
    const char* name = master ? "PLL_AUX" : "CalM_D";
    PllSolution best;
    double bestError = 100;
    if (!(target > 0) || !std::isfinite(target)) return best;
    SearchPllPairs(target, referenceMHz, {1, 400, 1000, 400, 1000},
                   [&](int m1, int d1, int m2, int d2, int k, double o, double p) {
                       const double rate = master ? o * 1000000 : o / 0.256 * 1000;
                       const int single = !master && targetHz / 1000 <= 50 ? 1 : 0;
                       if (master) {
                           CX_DETAIL(name,
                                     "Calculate M and D:M_Value[%d],D_PLL_Value[%d],D_Logic_Value[%d],"
                                     "ActualSampleRate[%.4f],Diff[%0.4f]",
                                     m1, d1, k, rate, p);
                       } else {
                           CX_DETAIL(name,
                                     "Calculate M and D:SingleSpeedMode[%d],M_Value[%d],D_PLL_Value[%d],"
                                     "D_Logic_Value[%d],ActualSampleRate[%.4f],Diff[%0.4f]",
                                     single, m1, d1, k, rate, p);
                       }
                       if (p < bestError) {
                           bestError = p;
                           best = {single, m1, d1, m2, d2, k, rate};
                       }
                       return bestError < tolerancePercent;
                   });
    return best;
}

// Unlike CalM_D this fails when no pair is within tolerance, leaving `out` untouched. The target
// is the plain clock, without the factor of 256, and both VCO windows lie higher.
bool Zavrin_CalDouble_M_D(double targetHz, double referenceMHz, double tolerancePercent, PllSolution& out)
{
    const double target = targetHz / 1000000;
    if (!(target > 0) || !std::isfinite(target)) return false;
    double bestError = 100;
    PllSolution best;
    bool found = false;
    SearchPllPairs(target, referenceMHz, {2, 600, 1200, 800, 1600},
                   [&](int m1, int d1, int m2, int d2, int k, double o, double p) {
                       if (p < bestError) {
                           bestError = p;
                           best = {0, m1, d1, m2, d2, k, o * 1000000};
                       }
                       found = bestError < tolerancePercent;
                       return found;
                   });
    if (!found) return false;
    out = best;
    CX_DETAIL("Zavrin_CalDouble_M_D",
              "Calculate M and D:SingleSpeedMode[%d],M_Value_1[%d],D_PLL_Value_1[%d],M_Value_2[%d],"
              "D_PLL_Value_2[%d],D_Logic_Value[%d],ActualSampleRate[%.4f]",
              out.singleSpeed, out.M1, out.D1, out.M2, out.D2, out.logicDivider, out.actualHz);
    return true;
}

// Scatters the halves and odd bits of D and M over six registers. A mask must cover exactly the
// bits its word carries, since PLLWriteReg keeps the rest; Get_D_M decodes the same positions, so
// both must change together.
std::array<PllRegisterWord, 6> BuildPllWords(int D, int M)
{
    const Split d = SplitOf(D);
    const Split m = SplitOf(M);
    auto word = [](std::initializer_list<std::pair<int, int>> bits) {
        int v = 0;
        for (const auto& [bit, value] : bits) v |= value << bit;
        return static_cast<uint16_t>(v);
    };
    // For D 34 both halves are 17, with bits 0 and 4 set: the word for 0x0B is 0x0200 and the one
    // for 0x0D is 0x0020.
    return {{
        {0x06, 0x0004, word({{2, d.E}})},
        {0x0B, 0x8200, word({{9, Bit(d.L, 4)}, {15, Bit(d.L, 5)}})},
        {0x0D, 0x0070, word({{4, Bit(d.L, 2)}, {5, Bit(d.L, 0)}, {6, Bit(d.L, 3)}})},
        {0x0F, 0xEE04,
         word({{2, Bit(d.L, 1)},
               {9, Bit(m.L, 0)},
               {10, Bit(m.L, 2)},
               {11, Bit(m.L, 1)},
               {13, Bit(m.L, 3)},
               {14, Bit(m.L, 5)},
               {15, Bit(m.L, 4)}})},
        {0x10, 0x7FE0,
         word({{5, m.E},
               {6, Bit(m.H, 0)},
               {7, Bit(m.H, 1)},
               {8, Bit(m.H, 2)},
               {9, Bit(m.H, 3)},
               {10, Bit(m.H, 5)},
               {11, Bit(m.H, 4)},
               {12, Bit(d.H, 4)},
               {13, Bit(d.H, 5)},
               {14, Bit(d.H, 3)}})},
        {0x11, 0x000B, word({{0, Bit(d.H, 1)}, {1, Bit(d.H, 2)}, {3, Bit(d.H, 0)}})},
    }};
}

// Packs the same split in sequence: L in bits 0 to 5, H in bits 6 to 11, the odd bit in bit 7 of
// the next register. D 34 gives 0x0451 and an odd bit of 0.
std::array<PllRegisterWord, 5> BuildPllWordsLinear(int D, int M)
{
    const Split d = SplitOf(D);
    const Split m = SplitOf(M);
    auto fields = [](const Split& s) { return static_cast<uint16_t>((s.L & 0x3F) | (s.H & 0x3F) << 6); };
    return {{
        {0x28, 0xFFFF, 0xFFFF},
        {0x08, 0x0FFF, fields(d)},
        {0x09, 0x0080, static_cast<uint16_t>(d.E << 7)},
        {0x14, 0x0FFF, fields(m)},
        {0x15, 0x0080, static_cast<uint16_t>(m.E << 7)},
    }};
}

// Flag 0 becomes the lowest bit, and a nonzero flag counts as 1 whatever its value.
uint16_t BitArrayToWord(const uint8_t (&flags)[16])
{
    unsigned word = 0;
    for (int i = 0; i < 16; ++i) {
        if (flags[i] != 0) word |= 1u << i;
    }
    return static_cast<uint16_t>(word);
}

void WordToBitArray(uint16_t word, uint8_t (&flags)[16])
{
    for (int i = 0; i < 16; ++i) flags[i] = static_cast<uint8_t>((word >> i) & 1);
}

// Reads from the PLL last chosen through kPllSelect, so the caller must select first. The done
// flag is read once, without polling, and `value` is read before the flag is judged, so it may
// change even when PllRead is returned.
int PllReadReg(int DeviceIndex, uint16_t address, uint16_t* value)
{
    if (const int rc = Write(DeviceIndex, kPllAddress, address); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kPllStrobe, 0); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kPllStrobe, 1); rc != 0) return rc;
    uint16_t done = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, kPllDone, &done); rc != 0) return rc;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, kPllReadData, value); rc != 0) return rc;
    return done == 0 ? err::PllRead : 0;
}

// Changes only the masked bits: old 0x1234, mask 0x0070 and value 0x0020 give 0x1224. A failed
// read stops before anything is written.
int PLLWriteReg(int DeviceIndex, uint16_t value, uint16_t mask, uint16_t address)
{
    uint16_t old = 0;
    if (const int rc = PllReadReg(DeviceIndex, address, &old); rc != 0) return rc;
    const auto word = static_cast<uint16_t>((old & ~mask) | (value & mask));
    if (const int rc = Write(DeviceIndex, kPllAddress, address); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kPllWriteData, word); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kPllStrobe, 0); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kPllStrobe, 3); rc != 0) return rc;
    uint16_t done = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, kPllDone, &done); rc != 0) return rc;
    CX_DETAIL("PLLWriteReg", "PllAddr[%d],WrData[%d]", address, word);
    return done == 0 ? err::PllWrite : 0;
}

// Recovers D and M from their high halves and odd bits alone: H 6 and E 1 give 13. Both are set
// only after every read succeeded, and the queried PLL stays selected.
int Get_D_M(int DeviceIndex, int pll, int* D, int* M)
{
    if (pll != 0 && pll != 1) return err::InvalidPara;
    if (const int rc = Write(DeviceIndex, kPllSelect, static_cast<uint16_t>(pll)); rc != 0) return rc;
    CX_DETAIL("Get_D_M", "%s", pll == 0 ? "Set PLL1" : "Set PLL2");
    uint16_t r[6] = {};
    const uint16_t addresses[6] = {0x06, 0x0B, 0x0D, 0x0F, 0x10, 0x11};
    for (int i = 0; i < 6; ++i) {
        if (const int rc = PllReadReg(DeviceIndex, addresses[i], &r[i]); rc != 0) return rc;
    }
    const uint16_t r06 = r[0], r10 = r[4], r11 = r[5];
    const int hd =
        Bit(r11, 3) | Bit(r11, 0) << 1 | Bit(r11, 1) << 2 | Bit(r10, 14) << 3 | Bit(r10, 12) << 4 | Bit(r10, 13) << 5;
    const int ed = Bit(r06, 2);
    const int hm =
        Bit(r10, 6) | Bit(r10, 7) << 1 | Bit(r10, 8) << 2 | Bit(r10, 9) << 3 | Bit(r10, 11) << 4 | Bit(r10, 10) << 5;
    const int em = Bit(r10, 5);
    *D = 2 * hd + ed;
    *M = 2 * hm + em;
    return 0;
}

// A rate above 192000 is refused before anything is written. The class is added from bit 8 up, so
// 96000 with base 0x0C00 is class 1 and gives 0x0D00; the strobe must follow that word.
int SetRateRange(int DeviceIndex, double rate, uint16_t baseWord)
{
    const int c = RateClass(rate, 48000, 96000, 192000);
    if (c < 0) return err::SampleRateNotSupported;
    if (const int rc = Write(DeviceIndex, kModeWord, static_cast<uint16_t>(baseWord + 256 * c)); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kModeStrobe, 0); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, kModeStrobe, 3); rc != 0) return rc;
    return Write(DeviceIndex, kRateClass, static_cast<uint16_t>(c));
}

// The solution is worked out before the first write, so a rate without one leaves the running
// clock alone. `actualRate` gets what the chosen settings really produce.
int SetSampleRate(int DeviceIndex, double rate, double* actualRate)
{
    const int model = Tables().Slot(DeviceIndex).ModelCode.load();
    const PllSolution s = CalM_D(rate, PllReferenceMHz(model), kPllTolerancePercent, 0);
    // No pair, or a divider the register cannot hold: programming zeros
    // would leave the unit without a clock while reporting success.
    if (!DividerFits(s)) return err::SampleRateNotSupported;
    // Held until ReleaseAndRestart, so the divider and PLL registers do not change under a running
    // PLL.
    if (const int rc = Write(DeviceIndex, kPllReset, 1); rc != 0) return rc;
    CX_DETAIL("SetSampleRate", "Set pll to reset state");
    *actualRate = s.actualHz;
    // The register holds half the divider: 4 is written as 2, and 1 as 0.
    if (const int rc = Write(DeviceIndex, kLogicDivider, static_cast<uint16_t>(s.logicDivider / 2)); rc != 0) {
        return rc;
    }
    CX_DETAIL("SetSampleRate", "set logic div");
    if (kRateClassSet1.Has(model)) {
        const int c = RateClass(rate, 54000, 108000, 192000);
        if (c < 0) return err::SampleRateNotSupported;
        if (const int rc = Write(DeviceIndex, kRateClass, static_cast<uint16_t>(c)); rc != 0) return rc;
    }
    int rc = 0;
    if (kRangeWordSetA.Has(model)) {
        rc = SetRateRange(DeviceIndex, rate, 0x0C00);
    } else if (kRangeWordSetB.Has(model)) {
        rc = SetRateRange(DeviceIndex, rate, 0x0000);
    } else {
        rc = Write(DeviceIndex, kSingleSpeed, static_cast<uint16_t>(s.singleSpeed));
    }
    if (rc != 0) return rc;
    CX_DETAIL("SetSampleRate", "set single speed mode");
    // The limits differ from those above: 52000 is class 1 for these models but class 0 for
    // kRateClassSet1.
    if (kRateClassSet2.Has(model)) {
        const int c = RateClass(rate, 51000, 102000, 204000);
        if (c < 0) return err::SampleRateNotSupported;
        if ((rc = Write(DeviceIndex, kRateClass, static_cast<uint16_t>(c))) != 0) return rc;
    }
    if ((rc = ProgramPll(DeviceIndex, 0, s.D1, s.M1)) != 0) return rc;
    if ((rc = ProgramPll(DeviceIndex, 1, s.D2, s.M2)) != 0) return rc;
    return ReleaseAndRestart(DeviceIndex, "SetSampleRate");
}

// Keeps the order of SetSampleRate, but the reference is 24.576 MHz whatever the model, and a
// clock without a solution is reported as an invalid parameter.
int SetMclkImpl(int DeviceIndex, double mclkHz, int speedMode)
{
    if (!(mclkHz > 0) || !std::isfinite(mclkHz)) return err::InvalidPara;
    const PllSolution s = CalM_D(mclkHz, 24.576, kPllTolerancePercent, kMasterClockMode);
    if (!DividerFits(s)) return err::InvalidPara;
    int rc;
    if ((rc = Write(DeviceIndex, kPllReset, 1)) != 0) return rc;
    CX_DETAIL("Set_MCLK", "Set pll to reset state");
    if ((rc = Write(DeviceIndex, kLogicDivider, static_cast<uint16_t>(s.logicDivider / 2))) != 0) return rc;
    CX_DETAIL("Set_MCLK", "set logic div");
    const auto speed = WordLessOne(speedMode);
    if ((rc = Write(DeviceIndex, 0x1108, speed)) != 0) return rc;
    if ((rc = Write(DeviceIndex, 0x1118, speed)) != 0) return rc;
    CX_DETAIL("Set_MCLK", "set speed mode");
    if ((rc = ProgramPll(DeviceIndex, 0, s.D1, s.M1)) != 0) return rc;
    CX_DETAIL("Set_MCLK", "set the pll_1 registers");
    if ((rc = ProgramPll(DeviceIndex, 1, s.D2, s.M2)) != 0) return rc;
    CX_DETAIL("Set_MCLK", "set the pll_2 registers");
    return ReleaseAndRestart(DeviceIndex, "Set_MCLK");
}

// A nonzero flag moves the source up by 6, so source 2 is written as 8.
int SetMclkSourceInfoImpl(int DeviceIndex, int direction, int source, int flag)
{
    return Write(DeviceIndex, Side(direction, 0x1110, 0x1100), static_cast<uint16_t>(source + (flag != 0 ? 6 : 0)));
}

// Multiplying by 0x11 copies a value of 0 to 15 into both nibbles: 3 becomes 0x33.
int SetBitClkEdgeSyncImpl(int DeviceIndex, int direction, int value)
{
    return Write(DeviceIndex, Side(direction, 0x1114, 0x1104), static_cast<uint16_t>(value * 0x11));
}

// The flags are added, not ORed, so `frame` must keep bits 4 and 12 clear; frame 1 with both flags
// gives 0x1011.
int SetFrameInfoImpl(int DeviceIndex, int direction, int frame, int flag1, int flag2)
{
    return Write(DeviceIndex, Side(direction, 0x1113, 0x1103),
                 static_cast<uint16_t>(frame + (flag1 != 0 ? 0x1000 : 0) + (flag2 != 0 ? 0x10 : 0)));
}

// Bit 0 works inverted, set when `justified` is zero, so msbFirst 1 with justified 0 gives 0x11.
int SetMsbFirstAndJustifiedImpl(int DeviceIndex, int direction, int msbFirst, int justified)
{
    return Write(DeviceIndex, Side(direction, 0x0123, 0x0223),
                 static_cast<uint16_t>((msbFirst != 0 ? 0x10 : 0) + (justified == 0 ? 1 : 0)));
}

// The slot's stored depth changes before the register write, so it holds the new value even if
// that write fails.
int SetBitDepthImpl(int DeviceIndex, int direction, int bits)
{
    Tables().Slot(DeviceIndex).DeviceSlotConfig[direction == 1 ? slotcfg::AoBitDepth : slotcfg::AiBitDepth].store(bits);
    return Write(DeviceIndex, Side(direction, 0x0121, 0x0221), WordLessOne(bits));
}

// The same width goes into two registers per direction, the second only once the first write has
// succeeded.
int SetWordWidthImpl(int DeviceIndex, int direction, int width)
{
    const auto value = WordLessOne(width);
    if (const int rc = Write(DeviceIndex, Side(direction, 0x0122, 0x0222), value); rc != 0) return rc;
    return Write(DeviceIndex, Side(direction, 0x1111, 0x1101), value);
}

int SetChannelNumImpl(int DeviceIndex, int direction, int channels)
{
    return Write(DeviceIndex, Side(direction, 0x1112, 0x1102), WordLessOne(channels));
}

}  // namespace calderix
