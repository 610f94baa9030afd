/*
 * Builds a local service's record and hashes both of its fields, matching the defaulted equality
 * that compares them both.
 */
#include "cores/vo/server_service_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

ServerServiceVO::ServerServiceVO(QString service_uuid, QString handler)
    : service_uuid_(std::move(service_uuid)), handler_(std::move(handler))
{}

std::size_t qHash(const ServerServiceVO& vo, std::size_t seed) noexcept
{
    return qHashMulti(seed, vo.service_uuid(), vo.handler());
}

}  // namespace tessara
