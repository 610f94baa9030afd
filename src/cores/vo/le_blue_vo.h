#pragma once
// An LE Audio device found by a search of the Zolten dongle.

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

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

    /// An LE search line ("LE DEVICE=1C52166B436E RSSI=-76 NAME=QCY-QY19
    /// ADV_SID=0xf"), or nothing for any other line or one without an address
    /// of 12 hex digits.  The line readers live with the keyword parser
    /// (tessara_common).
    static std::optional<LEBlueVO> parse_from_text(const QString& line);
    /// The same as `parse_from_text`.
    static std::optional<LEBlueVO> parse_from_quick_search_text(const QString& line);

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
