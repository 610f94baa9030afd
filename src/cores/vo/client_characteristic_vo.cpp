/*
 * Builds a remote characteristic's record, with the handle text alone deciding both equality and
 * hash.
 */
#include "cores/vo/client_characteristic_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

ClientCharacteristicVO::ClientCharacteristicVO(QString uuid, QString handle, QString props)
    : uuid_(std::move(uuid)), handle_(std::move(handle)), props_(std::move(props))
{}

bool ClientCharacteristicVO::operator==(const ClientCharacteristicVO& other) const
{
    // Handles are compared as text, not as numbers, so "0x0003" and "0x3" differ.
    return handle_ == other.handle_;
}

std::size_t qHash(const ClientCharacteristicVO& vo, std::size_t seed) noexcept
{
    return qHash(vo.handle(), seed);
}

}  // namespace tessara
