/*
 * Builds a local characteristic's record and hashes it over the same three fields that the
 * defaulted equality compares, so a field dropped from equality must leave the hash too.
 */
#include "cores/vo/server_characteristic_vo.h"

#include <QHashFunctions>

#include <utility>

namespace tessara {

ServerCharacteristicVO::ServerCharacteristicVO(QString character_uuid, QString char_handle, QString props)
    : character_uuid_(std::move(character_uuid)), char_handle_(std::move(char_handle)), props_(std::move(props))
{}

std::size_t qHash(const ServerCharacteristicVO& vo, std::size_t seed) noexcept
{
    return qHashMulti(seed, vo.character_uuid(), vo.char_handle(), vo.props());
}

}  // namespace tessara
