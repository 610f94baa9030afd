#pragma once
// Places values in a simulated unit's memory by the memory map's addresses:
// the block requests of every model but 26 move an address of 8185 or more
// up by 4296 on the wire.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/sim_api.h"

namespace calderix::test {

inline int WireAddress(int address, bool gruvane)
{
    return !gruvane && address >= 8185 ? address + 4296 : address;
}

inline void PutDouble(const SimApi& sim, int unit, int address, double value, bool gruvane = false)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    sim.WriteMemory(unit, WireAddress(address, gruvane), bytes, 8);
}

inline void PutErased(const SimApi& sim, int unit, int address, bool gruvane = false)
{
    const unsigned char bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sim.WriteMemory(unit, WireAddress(address, gruvane), bytes, 8);
}

inline double GetDouble(const SimApi& sim, int unit, int address, bool gruvane = false)
{
    unsigned char bytes[8] = {};
    sim.ReadMemory(unit, WireAddress(address, gruvane), bytes, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::string GetText(const SimApi& sim, int unit, int address, int length, bool gruvane = false)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    sim.ReadMemory(unit, WireAddress(address, gruvane), bytes.data(), length);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace calderix::test
