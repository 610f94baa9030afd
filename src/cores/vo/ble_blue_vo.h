#pragma once
// A BLE advertiser seen by a scan of the Zarvo dongle.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class BLEBlueVO {
public:
    BLEBlueVO() = default;
    /// Taken as given, without checks (the device store and the scan table
    /// build devices this way).
    BLEBlueVO(QString device_address, QString addr_type, QString addr_id_peer, int device_rssi, QString device_name);

    /// As reported (not checked).
    const QString& device_address() const { return device_address_; }
    /// As reported ("0x0"); empty when not reported.
    const QString& addr_type() const { return addr_type_; }
    /// As reported; empty when not reported.
    const QString& addr_id_peer() const { return addr_id_peer_; }
    /// 0 when not reported.
    int device_rssi() const { return device_rssi_; }
    /// Empty when not reported.
    const QString& device_name() const { return device_name_; }

    /// The same as `parse_from_text`.

    /// The same advertiser: equal address and address identity peer.
    bool operator==(const BLEBlueVO& other) const;

private:
    QString device_address_;
    QString addr_type_;
    QString addr_id_peer_;
    int device_rssi_ = 0;
    QString device_name_;
};

/// From the address and the address identity peer together.
std::size_t qHash(const BLEBlueVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::BLEBlueVO> {
    std::size_t operator()(const tessara::BLEBlueVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::BLEBlueVO)
