#pragma once
// Enumerations shared across Tessara.

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace tessara {

/// How a console line is shown and how typed text is sent.  The value text is
/// what the console's display-mode menu shows, in this order.
enum class DisplayModeEnum { Normal, Codes, Hex };

/// "Normal Display", "Codes Display" or "Hex Display".
QString display_mode_value(DisplayModeEnum mode);
/// The member whose value text is `value`, if any.
std::optional<DisplayModeEnum> display_mode_from_value(const QString& value);
/// All members in menu order.
const QList<DisplayModeEnum>& display_modes();

/// GATT characteristic property bits; any combination is a value of the type.
enum class CharacteristicPropertyEnum : int {
    BCAST = 1,
    READ = 2,
    WRITE_NO_RSP = 4,
    WRITE = 8,
    NOTIFY = 16,
    INDICATE = 32,
};

constexpr CharacteristicPropertyEnum operator|(CharacteristicPropertyEnum a, CharacteristicPropertyEnum b)
{
    return static_cast<CharacteristicPropertyEnum>(static_cast<int>(a) | static_cast<int>(b));
}

namespace characteristic_property {
/// The single flags in definition order.
const std::vector<CharacteristicPropertyEnum>& members();
/// The member name ("BCAST", "READ", ...) of a single flag.
QString name(CharacteristicPropertyEnum flag);
/// True when every bit of `flag` is set in `value`.
bool is_property_in_value(CharacteristicPropertyEnum flag, int value);
/// The single flags set in `value` (0 to 63), in definition order.
/// Throws InvalidArgumentError outside 0 to 63.
std::vector<CharacteristicPropertyEnum> extract_from_value(int value);
/// "0x" and at least two upper-case hex digits of the OR of `flags`.
/// A missing list throws InvalidArgumentError.
QString combine_to_value(const std::optional<std::vector<CharacteristicPropertyEnum>>& flags);
}  // namespace characteristic_property

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::DisplayModeEnum)
