/*
 * Fills a scanned advertiser's record by moving its texts in, and defines its identity. Equality
 * and qHash use the same two fields, so equal records hash alike.
 */
#include "cores/vo/ble_blue_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

BLEBlueVO::BLEBlueVO(QString device_address, QString addr_type, QString addr_id_peer, int device_rssi,
                     QString device_name)
    : device_address_(std::move(device_address)), addr_type_(std::move(addr_type)),
      addr_id_peer_(std::move(addr_id_peer)), device_rssi_(device_rssi), device_name_(std::move(device_name))
{}

bool BLEBlueVO::operator==(const BLEBlueVO& other) const
{
    // Signal level, name and address type do not count, so a repeat sighting with another RSSI
    // still matches.
    return device_address_ == other.device_address_ && addr_id_peer_ == other.addr_id_peer_;
}

std::size_t qHash(const BLEBlueVO& vo, std::size_t seed) noexcept
{
    return qHashMulti(seed, vo.device_address(), vo.addr_id_peer());
}

}  // namespace tessara
