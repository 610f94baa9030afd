/*
 * Builds a found device's record and defines when two of them match in comparisons and hashed
 * containers.
 */
#include "cores/vo/blue_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

BlueVO::BlueVO(QString device_address, int rssi, QString blue_name, QString class_name)
    : device_address_(std::move(device_address)), rssi_(rssi), blue_name_(std::move(blue_name)),
      class_name_(std::move(class_name))
{}

bool BlueVO::operator==(const BlueVO& other) const
{
    // Text comparison is case-sensitive: 00bb435b577d and 00BB435B577D are different devices.
    return device_address_ == other.device_address_ && blue_name_ == other.blue_name_;
}

std::size_t qHash(const BlueVO& vo, std::size_t seed) noexcept
{
    return qHash(vo.device_address(), seed);
}

}  // namespace tessara
