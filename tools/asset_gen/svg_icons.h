#pragma once
// The vector icons of the BLE tool, written as small SVG documents of
// 128 x 128 px over a 24 x 24 view box.

#include <QByteArray>

namespace tessara::asset_gen {

enum class SvgIcon {
    Bluetooth,
    Download,
    Upload,
    NotificationOn,
};

QByteArray svg_icon(SvgIcon icon);

}  // namespace tessara::asset_gen
