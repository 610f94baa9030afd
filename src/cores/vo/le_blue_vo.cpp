/*
 * Builds a found LE device's record and defines its equality and hash.
 */
#include "cores/vo/le_blue_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

LEBlueVO::LEBlueVO(QString device_address, int rssi, QString blue_name, QString adv_sid)
    : device_address_(std::move(device_address)), rssi_(rssi), blue_name_(std::move(blue_name)),
      adv_sid_(std::move(adv_sid))
{}

bool LEBlueVO::operator==(const LEBlueVO& other) const
{
    return device_address_ == other.device_address_ && blue_name_ == other.blue_name_;
}

std::size_t qHash(const LEBlueVO& vo, std::size_t seed) noexcept
{
    // Equal records always share an address, so hashing it alone agrees with equality; devices
    // differing only by name are told apart by operator==.
    return qHash(vo.device_address(), seed);
}

}  // namespace tessara
