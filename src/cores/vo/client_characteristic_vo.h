#pragma once
// A characteristic of the GATT server the Zarvo dongle is connected to.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class ClientCharacteristicVO {
public:
    ClientCharacteristicVO() = default;
    ClientCharacteristicVO(QString uuid, QString handle, QString props);

    /// Characteristic UUID; empty when not reported.
    const QString& uuid() const { return uuid_; }
    /// Its handle as reported ("0x0003").
    const QString& handle() const { return handle_; }
    /// Property bits as "0x" and hex digits (read with
    /// CharacteristicPropertyEnum); empty when not reported.
    const QString& props() const { return props_; }

    /// The same characteristic: equal handle.
    bool operator==(const ClientCharacteristicVO& other) const;

private:
    QString uuid_;
    QString handle_;
    QString props_;
};

/// From the handle.
std::size_t qHash(const ClientCharacteristicVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::ClientCharacteristicVO> {
    std::size_t operator()(const tessara::ClientCharacteristicVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::ClientCharacteristicVO)
