// The line readers of the value objects: each turns one dongle report line
// into a value object through the keyword parser, or gives nothing when the
// line does not describe one.

#include "common/parsing/value_object_line_readers.h"

#include "common/parsing/keyword_state_machine_parser.h"
#include "utils/py_text.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessara {
namespace {

/// Lines of the LE Audio search begin "LE " (after outer white space, any case).
bool is_le_line(const QString& line)
{
    // The blank in the prefix keeps a word such as "LEFT" from counting. A line of nothing but "LE
    // " fails too, since the strip takes its blank.
    return py::upper_starts_with_at(py::strip(line).toStdU32String(), 0, U"LE ");
}

/// Exactly 12 hex digits, either case.
bool is_device_address(const QString& address)
{
    // A keyword missing from the line arrives here as an empty string and fails on the length.
    if (address.size() != 12) {
        return false;
    }
    for (QChar c : address) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

/// The first run of an optional minus sign and digits ("-65dBm" gives -65);
/// 0 without one.  A run too long for an int gives the nearest int.
int rssi_from(const QString& value)
{
    const std::u32string chars = value.toStdU32String();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // A minus counts only right before a digit, so "--65" gives -65 but "- 65" gives 65.
        const bool minus = chars[i] == U'-' && i + 1 < chars.size() && py::is_decimal(chars[i + 1]);
        if (!minus && !py::is_decimal(chars[i])) {
            continue;
        }
        // The limit is 2147483648, the magnitude of the lowest int. Cutting back to it after each
        // digit keeps the next step small, so a long run of digits cannot overflow the long long.
        constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
        long long magnitude = 0;
        for (std::size_t k = minus ? i + 1 : i; k < chars.size() && py::is_decimal(chars[k]); ++k) {
            magnitude = std::min(limit, magnitude * 10 + py::decimal_value(chars[k]));
        }
        if (minus) {
            return static_cast<int>(-magnitude);
        }
        // The positive side ends one lower, so a magnitude of 2147483648 comes down to 2147483647
        // before the cast.
        return static_cast<int>(std::min<long long>(magnitude, std::numeric_limits<int>::max()));
    }
    return 0;
}

}  // namespace

// "DEVICE" also matches within "SCAN_DEVICE", so this reader takes quick-search lines as well; the
// quick-search reader does not take plain "DEVICE" lines in return.
template <>
std::optional<BlueVO> parse_from_text<BlueVO>(const QString& line)
{
    static const KeywordStateMachineParser parser({"DEVICE", "RSSI", "NAME", "CLASS"});
    // LE lines carry their address under "DEVICE" too, so without this test they would come out as
    // a BlueVO.
    if (is_le_line(line)) {
        return std::nullopt;
    }
    const auto values = parser.parse(line);
    const QString address = values.value("DEVICE");
    if (!is_device_address(address)) {
        return std::nullopt;
    }
    return BlueVO(address, rssi_from(values.value("RSSI")), values.value("NAME"), values.value("CLASS"));
}

template <>
std::optional<BlueVO> parse_from_quick_search_text<BlueVO>(const QString& line)
{
    // NAME is not a keyword here, so it does not end the value before it:
    // "SCAN_DEVICE=00BB435B577D NAME=X" reads as the address "00BB435B577D NAME=X", which is
    // refused.
    static const KeywordStateMachineParser parser({"SCAN_DEVICE", "RSSI", "CLASS"});
    if (is_le_line(line)) {
        return std::nullopt;
    }
    const auto values = parser.parse(line);
    const QString address = values.value("SCAN_DEVICE");
    if (!is_device_address(address)) {
        return std::nullopt;
    }
    return BlueVO(address, rssi_from(values.value("RSSI")), QString(), values.value("CLASS"));
}

template <>
std::optional<LEBlueVO> parse_from_text<LEBlueVO>(const QString& line)
{
    static const KeywordStateMachineParser parser({"DEVICE", "RSSI", "NAME", "ADV_SID"});
    if (!is_le_line(line)) {
        return std::nullopt;
    }
    const auto values = parser.parse(line);
    const QString address = values.value("DEVICE");
    if (!is_device_address(address)) {
        return std::nullopt;
    }
    return LEBlueVO(address, rssi_from(values.value("RSSI")), values.value("NAME"), values.value("ADV_SID"));
}

template <>
std::optional<LEBlueVO> parse_from_quick_search_text<LEBlueVO>(const QString& line)
{
    return parse_from_text<LEBlueVO>(line);
}

template <>
std::optional<BLEBlueVO> parse_from_text<BLEBlueVO>(const QString& line)
{
    static const KeywordStateMachineParser parser(
        {"DEVICE ADDRESS", "ADDR TYPE", "ADDR ID PEER", "DEVICE RSSI", "DEVICE NAME"});
    const auto values = parser.parse(line);
    const QString address = values.value("DEVICE ADDRESS");
    // Only emptiness is tested. Cleaning leaves separators inside a value alone, so
    // "00:BB:43:5B:57:7D" keeps its colons, and the 12-digit test of the other readers would
    // refuse it.
    if (address.isEmpty()) {
        return std::nullopt;
    }
    return BLEBlueVO(address, values.value("ADDR TYPE"), values.value("ADDR ID PEER"),
                     rssi_from(values.value("DEVICE RSSI")), values.value("DEVICE NAME"));
}

template <>
std::optional<BLEBlueVO> parse_from_quick_search_text<BLEBlueVO>(const QString& line)
{
    return parse_from_text<BLEBlueVO>(line);
}

template <>
std::optional<ClientServiceVO> parse_from_text<ClientServiceVO>(const QString& line)
{
    // The longer UUID keyword has to stay ahead of the shorter one. The other way round, "SERVICE
    // UUID TYPE: 16 SERVICE UUID: 180F" would give the UUID "TYPE: 16 SERVICE UUID: 180F", because
    // a keyword does not end its own value.
    static const KeywordStateMachineParser parser(
        {"SERVICE UUID TYPE", "SERVICE START HANDLE", "SERVICE END HANDLE", "SERVICE UUID"});
    const auto values = parser.parse(line);
    const QString uuid = values.value("SERVICE UUID");
    if (uuid.isEmpty()) {
        return std::nullopt;
    }
    return ClientServiceVO(uuid, values.value("SERVICE UUID TYPE"), values.value("SERVICE START HANDLE"),
                           values.value("SERVICE END HANDLE"));
}

template <>
std::optional<ClientCharacteristicVO> parse_from_text<ClientCharacteristicVO>(const QString& line)
{
    static const KeywordStateMachineParser parser({"CHAR HANDLE", "CHAR UUID", "CHAR PROPS"});
    const auto values = parser.parse(line);
    const QString handle = values.value("CHAR HANDLE");
    // The handle alone decides; a missing UUID or missing properties come through as empty
    // strings.
    if (handle.isEmpty()) {
        return std::nullopt;
    }
    return ClientCharacteristicVO(values.value("CHAR UUID"), handle, values.value("CHAR PROPS"));
}

}  // namespace tessara
