/*
 * Builds a remote service's record, with the UUID text alone deciding both equality and hash.
 */
#include "cores/vo/client_service_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

ClientServiceVO::ClientServiceVO(QString uuid, QString uuid_type, QString start_handle, QString end_handle)
    : uuid_(std::move(uuid)), uuid_type_(std::move(uuid_type)), start_handle_(std::move(start_handle)),
      end_handle_(std::move(end_handle))
{}

bool ClientServiceVO::operator==(const ClientServiceVO& other) const
{
    // Handle ranges do not count: two entries for "0x1800" with different start handles compare
    // equal.
    return uuid_ == other.uuid_;
}

std::size_t qHash(const ClientServiceVO& vo, std::size_t seed) noexcept
{
    return qHash(vo.uuid(), seed);
}

}  // namespace tessara
