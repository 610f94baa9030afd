#pragma once
// A service of the GATT server the Zarvo dongle is connected to.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class ClientServiceVO {
public:
    ClientServiceVO() = default;
    ClientServiceVO(QString uuid, QString uuid_type, QString start_handle, QString end_handle);

    /// Service UUID as reported ("0x1800").
    const QString& uuid() const { return uuid_; }
    /// Empty when not reported.
    const QString& uuid_type() const { return uuid_type_; }
    /// First attribute handle as reported ("0x0001"); empty when not reported.
    const QString& start_handle() const { return start_handle_; }
    /// Last attribute handle as reported; empty when not reported.
    const QString& end_handle() const { return end_handle_; }

    /// The same service: equal UUID.
    bool operator==(const ClientServiceVO& other) const;

private:
    QString uuid_;
    QString uuid_type_;
    QString start_handle_;
    QString end_handle_;
};

/// From the UUID.
std::size_t qHash(const ClientServiceVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::ClientServiceVO> {
    std::size_t operator()(const tessara::ClientServiceVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::ClientServiceVO)
