#pragma once
// A service the user added to the Zarvo dongle's own GATT server.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class ServerServiceVO {
public:
    ServerServiceVO() = default;
    ServerServiceVO(QString service_uuid, QString handler);

    /// As the user entered it.
    const QString& service_uuid() const { return service_uuid_; }
    /// The service handle the dongle returned ("0x" and four hex digits).
    const QString& handler() const { return handler_; }

    bool operator==(const ServerServiceVO& other) const = default;

private:
    QString service_uuid_;
    QString handler_;
};

/// From all fields together.
std::size_t qHash(const ServerServiceVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::ServerServiceVO> {
    std::size_t operator()(const tessara::ServerServiceVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::ServerServiceVO)
