#pragma once
// An LE Audio device found by a search of the Zolten dongle.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace tessara {

class LEBlueVO {
public:
    LEBlueVO() = default;
    /// Taken as given, without checks.
    LEBlueVO(QString device_address, int rssi, QString blue_name, QString adv_sid);

    /// 12 hex digits.
    const QString& device_address() const { return device_address_; }
    /// 0 when not reported.
    int rssi() const { return rssi_; }
    /// Empty when not reported.
    const QString& blue_name() const { return blue_name_; }
    /// Advertising set identifier as reported ("0xf"); empty when not reported.
    const QString& adv_sid() const { return adv_sid_; }

    /// The same as `parse_from_text`.

    /// The same device: equal address and name.
    bool operator==(const LEBlueVO& other) const;

private:
    QString device_address_;
    int rssi_ = 0;
    QString blue_name_;
    QString adv_sid_;
};

/// From the address alone.
std::size_t qHash(const LEBlueVO& vo, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::LEBlueVO> {
    std::size_t operator()(const tessara::LEBlueVO& vo) const noexcept { return tessara::qHash(vo); }
};

Q_DECLARE_METATYPE(tessara::LEBlueVO)
