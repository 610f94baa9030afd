#pragma once
// The line readers of the value objects: each turns one dongle report line
// into a value object through the keyword parser, or gives nothing when the
// line does not describe one.
//
//     if (const auto device = parse_from_text<BlueVO>(line)) { ... }

#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "cores/vo/le_blue_vo.h"

#include <QString>

#include <optional>

namespace tessara {

/// The value object of type `VO` a report line describes, or nothing.
template <typename VO>
std::optional<VO> parse_from_text(const QString& line);
/// The value object of a quick-search line, or nothing.
template <typename VO>
std::optional<VO> parse_from_quick_search_text(const QString& line);

/// A search line ("DEVICE=00BB435B577D RSSI=-65 NAME=1MORE HQ31,
/// CLASS=240404"), or nothing for an LE line or one without an address of
/// 12 hex digits.
template <>
std::optional<BlueVO> parse_from_text<BlueVO>(const QString& line);
/// A quick-search line ("SCAN_DEVICE=00BB435B577D CLASS:240404 RSSI=-64");
/// the name is always empty.
template <>
std::optional<BlueVO> parse_from_quick_search_text<BlueVO>(const QString& line);

/// An LE Audio search line (it begins "LE "), or nothing.
template <>
std::optional<LEBlueVO> parse_from_text<LEBlueVO>(const QString& line);
/// The same as `parse_from_text<LEBlueVO>`.
template <>
std::optional<LEBlueVO> parse_from_quick_search_text<LEBlueVO>(const QString& line);

/// A Zarvo scan line ("Device Address: ..."), or nothing without an address.
template <>
std::optional<BLEBlueVO> parse_from_text<BLEBlueVO>(const QString& line);
/// The same as `parse_from_text<BLEBlueVO>`.
template <>
std::optional<BLEBlueVO> parse_from_quick_search_text<BLEBlueVO>(const QString& line);

/// A service discovery line, or nothing without a service UUID.
template <>
std::optional<ClientServiceVO> parse_from_text<ClientServiceVO>(const QString& line);

/// A characteristic discovery line, or nothing without a handle.
template <>
std::optional<ClientCharacteristicVO> parse_from_text<ClientCharacteristicVO>(const QString& line);

}  // namespace tessara
