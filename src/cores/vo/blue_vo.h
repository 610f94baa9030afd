#pragma once
// A classic Bluetooth device found by a search of the Zolten dongle.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class BlueVO {
public:
    BlueVO() = default;
    /// Taken as given, without checks (the result tables rebuild devices this way).
    BlueVO(QString device_address, int rssi, QString blue_name, QString class_name);

    /// 12 hex digits, either case, as reported.
    const QString& device_address() const { return device_address_; }
    /// dBm; 0 when not reported.
    int rssi() const { return rssi_; }
    /// Empty when not reported.
    const QString& blue_name() const { return blue_name_; }
    /// Class of Device as reported (hex digits); empty when not reported.
    const QString& class_name() const { return class_name_; }

    /// A quick-search line ("SCAN_DEVICE=00BB435B577D CLASS:240404

    /// The same device: equal address and name (RSSI and class do not count).
    bool operator==(const BlueVO& other) const;

private:
    QString device_address_;
    int rssi_ = 0;
    QString blue_name_;
    QString class_name_;
};

/// From the address alone, so devices that differ only by name hash alike.
std::size_t qHash(const BlueVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::BlueVO> {
    std::size_t operator()(const tessara::BlueVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::BlueVO)
