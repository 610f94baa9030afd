/*
 * Picks a prepared frame by number from a fixed table and returns a copy of its text, or nothing
 * when a number is out of range.
 */
#include "cores/enc_command.h"

#include <array>

namespace tessara::ENCCommand {

std::optional<QString> Realtek::select_mic(int microphone, int type)
{
    static const std::array<std::array<const QString*, 2>, 6> frames{{
        {&SELECT_MIC_00_00, &SELECT_MIC_00_01},
        {&SELECT_MIC_01_00, &SELECT_MIC_01_01},
        {&SELECT_MIC_02_00, &SELECT_MIC_02_01},
        {&SELECT_MIC_03_00, &SELECT_MIC_03_01},
        {&SELECT_MIC_04_00, &SELECT_MIC_04_01},
        {&SELECT_MIC_05_00, &SELECT_MIC_05_01},
    }};
    // Must come before the casts: -1 would turn into a huge index, and operator[] does not check
    // it.
    if (microphone < 0 || microphone > 5 || type < 0 || type > 1) {
        return std::nullopt;
    }
    return *frames[static_cast<std::size_t>(microphone)][static_cast<std::size_t>(type)];
}

std::optional<QString> BES::switch_mic(int choice)
{
    // The position is the choice number, so the order must follow MIC1_CHOICE (0) to
    // THREE_MIC_CHOICE (4).
    static const std::array<const QString*, 5> frames{&SWITCH_MIC1_SEND, &SWITCH_MIC2_SEND, &SWITCH_DUAL_MIC_SEND,
                                                      &SWITCH_MIC3_SEND, &SWITCH_THREE_MIC_SEND};
    if (choice < 0 || choice > 4) {
        return std::nullopt;
    }
    return *frames[static_cast<std::size_t>(choice)];
}

}  // namespace tessara::ENCCommand
