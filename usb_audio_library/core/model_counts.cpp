/*
 * Answers how many analog channels a slot has by scanning one of four rule tables, chosen by
 * direction and by whether the device's own channels or those in its calibration memory are
 * wanted. The first rule whose set holds the model decides: it gives one of two counts by board
 * version, or a product of the slot's configured lanes.
 */
#include "core/model_counts.h"

#include <span>

#include "core/device_tables.h"
#include "core/model_sets.h"
#include "core/slot_access.h"

namespace calderix {
namespace {

// When a rule's count holds; on the other boards the rule's `other` does.
enum class Board { Any, Zero, BelowTwo, UpTo16385 };

// Negative, so it cannot be taken for a real count; zero is one, for models without channels that
// way.
constexpr int kLanes = -1;  // lanes times channels per lane

// Rules that leave out the last two fields give `count` on every board, since Board::Any never
// falls back to `other`.
struct Rule {
    ModelSet models;
    int count;
    Board board = Board::Any;
    int other = 0;
};

// Model 34 gives 8 on board version 0 and 2 on the others; model 11 gives 4 below version 2, else
// 2.
constexpr Rule kDeviceOutputs[] = {
    {{1, 3, 4, 12, 15, 18, 21, 23, 26, 29}, 2},
    {{22, 40}, 1},
    {{5, 20, 24}, 0},
    {{11, 37, 41}, 4, Board::BelowTwo, 2},
    {{16, 27, 28}, 24, Board::Zero, 2},
    {{32, 35, 36}, 48, Board::Zero, 2},
    {{34}, 8, Board::Zero, 2},
    {{30}, 192, Board::Zero, 8},
    {{31}, 96, Board::Zero, 8},
    {{38}, 96, Board::Zero, 4},
    {{17, 25}, kLanes},
};

constexpr Rule kDeviceInputs[] = {
    {{1, 3, 4, 15, 21, 22, 29, 40}, 2},
    {{12}, 16},
    {{13, 18, 26, 39}, 8},
    {{23}, 1},
    {{20, 38}, 0},
    {{11, 37, 41}, 4, Board::BelowTwo, 1},
    {{16, 28}, 12, Board::Zero, 2},
    {{27}, 144, Board::Zero, 24},
    {{30}, 96, Board::Zero, 8},
    {{31, 32}, 96, Board::Zero, 16},
    {{34}, 24, Board::Zero, 8},
    {{35}, 48, Board::Zero, 8},
    {{36}, 24, Board::Zero, 4},
    {{17, 25}, kLanes},
};

// Model 16 gives 24 here up to board version 16385 and 48 above, while kDeviceOutputs gives it 24
// on version 0 alone.
constexpr Rule kMemoryOutputs[] = {
    {{1, 3, 4, 12, 15, 18, 21, 23, 26, 29}, 2},
    {{22, 40}, 1},
    {{5, 20, 24}, 0},
    {{34}, 8},
    {{27}, 24},
    {{16, 28}, 24, Board::UpTo16385, 48},
    {{32, 35, 36}, 48},
    {{30}, 192},
    {{31, 38}, 96},
    {{17, 25}, kLanes},
};

constexpr Rule kMemoryInputs[] = {
    {{1, 3, 4, 15, 21, 22, 29, 40}, 2},
    {{12, 26}, 16},
    {{13, 18, 39}, 8},
    {{23}, 1},
    {{20, 38}, 0},
    {{16}, 12, Board::UpTo16385, 28},
    {{28}, 12, Board::UpTo16385, 24},
    {{27}, 144},
    {{30, 31, 32}, 96},
    {{34, 36}, 24},
    {{35}, 48},
    {{17, 25}, kLanes},
};

// Every model no rule names has four channels each way.
constexpr int kOtherModels = 4;

bool Holds(Board board, int bv)
{
    switch (board) {
    case Board::Any: return true;
    case Board::Zero: return bv == 0;
    case Board::BelowTwo: return bv < 2;
    case Board::UpTo16385: return bv <= 16385;
    }
    return true;
}

}  // namespace

int ModelChannelCount(int DeviceIndex, int direction, ChannelsOf what)
{
    // A direction other than 1 counts as input.
    const bool output = direction == 1;
    const std::span<const Rule> rules =
        what == ChannelsOf::Device
            ? (output ? std::span<const Rule>(kDeviceOutputs) : std::span<const Rule>(kDeviceInputs))
            : (output ? std::span<const Rule>(kMemoryOutputs) : std::span<const Rule>(kMemoryInputs));
    const int model = ModelOf(DeviceIndex);
    for (const Rule& rule : rules) {
        if (!rule.models.Has(model)) continue;
        if (rule.count == kLanes) {
            return output ? ConfigOf(DeviceIndex, slotcfg::AoLanes) * ConfigOf(DeviceIndex, slotcfg::AoChannelsPerLane)
                          : ConfigOf(DeviceIndex, slotcfg::AiLanes) * ConfigOf(DeviceIndex, slotcfg::AiChannelsPerLane);
        }
        return Holds(rule.board, BoardOf(DeviceIndex)) ? rule.count : rule.other;
    }
    return kOtherModels;
}

}  // namespace calderix
