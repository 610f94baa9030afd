/*
 * Translates display modes to their menu texts and back, and splits GATT property values into
 * single flags or joins flags into hex text. The reverse lookups walk the lists from display_modes
 * and members, so a new enumerator must be added both to its list and to the switch that names it.
 */
#include "cores/enums.h"

#include "cores/errors.h"

namespace tessara {

QString display_mode_value(DisplayModeEnum mode)
{
    switch (mode) {
    case DisplayModeEnum::Normal: return QStringLiteral("Normal Display");
    case DisplayModeEnum::Codes: return QStringLiteral("Codes Display");
    case DisplayModeEnum::Hex: return QStringLiteral("Hex Display");
    }
    // Reached only by a value cast from outside the enumerators; the result is a null string.
    return {};
}

std::optional<DisplayModeEnum> display_mode_from_value(const QString& value)
{
    for (DisplayModeEnum mode : display_modes()) {
        // The match is exact, case included: "hex display" finds nothing.
        if (display_mode_value(mode) == value) {
            return mode;
        }
    }
    return std::nullopt;
}

const QList<DisplayModeEnum>& display_modes()
{
    static const QList<DisplayModeEnum> modes{DisplayModeEnum::Normal, DisplayModeEnum::Codes, DisplayModeEnum::Hex};
    return modes;
}

namespace characteristic_property {

const std::vector<CharacteristicPropertyEnum>& members()
{
    using E = CharacteristicPropertyEnum;
    static const std::vector<E> all{E::BCAST, E::READ, E::WRITE_NO_RSP, E::WRITE, E::NOTIFY, E::INDICATE};
    return all;
}

QString name(CharacteristicPropertyEnum flag)
{
    switch (flag) {
    case CharacteristicPropertyEnum::BCAST: return QStringLiteral("BCAST");
    case CharacteristicPropertyEnum::READ: return QStringLiteral("READ");
    case CharacteristicPropertyEnum::WRITE_NO_RSP: return QStringLiteral("WRITE_NO_RSP");
    case CharacteristicPropertyEnum::WRITE: return QStringLiteral("WRITE");
    case CharacteristicPropertyEnum::NOTIFY: return QStringLiteral("NOTIFY");
    case CharacteristicPropertyEnum::INDICATE: return QStringLiteral("INDICATE");
    }
    // A combination matches no case and comes out as its decimal number: READ with WRITE gives
    // "10".
    return QString::number(static_cast<int>(flag));
}

bool is_property_in_value(CharacteristicPropertyEnum flag, int value)
{
    const int bits = static_cast<int>(flag);
    // Comparing with bits, not with zero, makes a combined flag need all its bits: READ with WRITE
    // (10) is not in 8, as 8 & 10 is 8.
    return (value & bits) == bits;
}

std::vector<CharacteristicPropertyEnum> extract_from_value(int value)
{
    constexpr int min_value = 0;
    // The sum of all six flags, 1 + 2 + 4 + 8 + 16 + 32; anything above has a bit no member stands
    // for.
    constexpr int max_value = 63;
    if (value < min_value || value > max_value) {
        throw InvalidArgumentError(QStringLiteral("Characteristic property value %1 is out of valid range [%2, %3].")
                                       .arg(value)
                                       .arg(min_value)
                                       .arg(max_value));
    }
    std::vector<CharacteristicPropertyEnum> flags;
    for (CharacteristicPropertyEnum flag : members()) {
        // For 18 this keeps READ (2) and NOTIFY (16).
        if (is_property_in_value(flag, value)) {
            flags.push_back(flag);
        }
    }
    return flags;
}

QString combine_to_value(const std::optional<std::vector<CharacteristicPropertyEnum>>& flags)
{
    // Only a missing list is refused; an empty one gives "0x00".
    if (!flags) {
        throw InvalidArgumentError(QStringLiteral("Properties list cannot be None."));
    }
    int value = 0;
    for (CharacteristicPropertyEnum flag : *flags) {
        // With OR a repeated flag changes nothing, where adding would count it twice.
        value |= static_cast<int>(flag);
    }
    // The prefix is joined after toUpper, so its x stays lower case: READ with WRITE is 10, "a",
    // then "0x0A".
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

}  // namespace characteristic_property
}  // namespace tessara
