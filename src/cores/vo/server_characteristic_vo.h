#pragma once
// A characteristic the user added to the Zarvo dongle's own GATT server.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class ServerCharacteristicVO {
public:
    ServerCharacteristicVO() = default;
    ServerCharacteristicVO(QString character_uuid, QString char_handle, QString props);

    /// As the user entered it.
    const QString& character_uuid() const { return character_uuid_; }
    /// The handle the dongle returned ("0x" and four hex digits).
    const QString& char_handle() const { return char_handle_; }
    /// "0x" and two upper-case hex digits of the property bits, or "0" when
    /// the user chose none.
    const QString& props() const { return props_; }

    bool operator==(const ServerCharacteristicVO& other) const = default;

private:
    QString character_uuid_;
    QString char_handle_;
    QString props_;
};

/// From all fields together.
std::size_t qHash(const ServerCharacteristicVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::ServerCharacteristicVO> {
    std::size_t operator()(const tessara::ServerCharacteristicVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::ServerCharacteristicVO)
