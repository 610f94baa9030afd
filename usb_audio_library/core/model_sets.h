#pragma once
// Per-model behaviour is chosen by sets of model codes (0 to 63), each one
// 64-bit mask.

#include <cstdint>
#include <initializer_list>

namespace calderix {

class ModelSet {
public:
    constexpr ModelSet(std::initializer_list<int> codes)
    {
        for (const int code : codes) mask_ |= uint64_t{1} << code;
    }
    constexpr bool Has(int code) const { return code >= 0 && code < 64 && ((mask_ >> code) & 1) != 0; }

private:
    uint64_t mask_ = 0;
};

}  // namespace calderix
