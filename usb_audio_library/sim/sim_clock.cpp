// The sample clock a simulated unit is programmed for, decoded from its
// registers as the unit's logic would run: the two PLLs and the logic
// divider on most models, a fixed rate index on model 1 (product id
// 0x1004), a 48 MHz divider on model 26 (0x00F1) and a fixed 48 kHz on
// model 25 (0x101A).

#include <initializer_list>

#include "sim/sim_bus.h"

namespace calderix::sim {
namespace {

// Product ids of the units whose PLLs run from 24.576 MHz (the others from
// 25 MHz).
constexpr uint16_t k24576Ids[] = {0x1007, 0x100E, 0x00B0, 0x1008, 0x100B, 0x100D, 0x101A, 0x103E, 0x101C,
                                  0x4617, 0x101D, 0x00F3, 0x103F, 0x1031, 0x101F, 0x1041, 0x1042};

uint16_t At(const std::map<uint16_t, uint16_t>& file, uint16_t address)
{
    const auto it = file.find(address);
    return it == file.end() ? 0 : it->second;
}

int Bit(uint16_t word, int bit)
{
    return (word >> bit) & 1;
}

// Divider and multiplier of one PLL register file: the half values and the
// odd bits, at the places the unit's PLL keeps them.
void DecodePll(const std::map<uint16_t, uint16_t>& file, int& d, int& m)
{
    const uint16_t r06 = At(file, 0x06), r10 = At(file, 0x10), r11 = At(file, 0x11);
    const int halfD =
        Bit(r11, 3) | Bit(r11, 0) << 1 | Bit(r11, 1) << 2 | Bit(r10, 14) << 3 | Bit(r10, 12) << 4 | Bit(r10, 13) << 5;
    const int halfM =
        Bit(r10, 6) | Bit(r10, 7) << 1 | Bit(r10, 8) << 2 | Bit(r10, 9) << 3 | Bit(r10, 11) << 4 | Bit(r10, 10) << 5;
    d = 2 * halfD + Bit(r06, 2);
    m = 2 * halfM + Bit(r10, 5);
}

}  // namespace

double DecodeSampleRate(uint16_t productId, const std::map<uint16_t, uint16_t>& registers,
                        const std::map<uint16_t, uint16_t> (&pll)[2], int direction)
{
    if (productId == 0x1004) {
        static constexpr double kRates[] = {102400, 51200, 25600, 12800, 6400, 3200};
        const uint16_t index = At(registers, 0x101C);
        return index < 6 ? kRates[index] : 0.0;
    }
    if (productId == 0x00F1) {
        const uint16_t divider = At(registers, direction == 1 ? 0x0134 : 0x0234);
        return 48000000.0 / (divider + 1.0);
    }
    if (productId == 0x101A) return 48000.0;
    double reference = 25.0;
    for (const uint16_t id : k24576Ids) {
        if (id == productId) reference = 24.576;
    }
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    DecodePll(pll[0], d1, m1);
    DecodePll(pll[1], d2, m2);
    if (d1 == 0 || d2 == 0) return 0.0;
    const uint16_t n = At(registers, 0x101C);
    const double k = n == 0 ? 1.0 : 2.0 * n;
    return reference * m1 / d1 * m2 / d2 / k * 1000000.0 / 256.0;
}

}  // namespace calderix::sim
