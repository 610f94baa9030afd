#pragma once
// The program's marks and the text wordmarks of the logos.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace tessara::asset_gen {

// The product mark: a "T" laid out of five tiles on a navy rounded square.
QImage render_product_mark(int side);

// The BLE tool's mark: the Bluetooth rune on a blue rounded square.
QImage render_ble_mark(int side);

// `text` as one line in the bold face of `family`, centred on a transparent
// image and scaled as large as fits inside `height_share` of the height and
// `width_share` of the width.  Throws std::runtime_error when the face is
// not installed, so a substitute font never slips into the committed images.
QImage render_wordmark(const QString& text, const QString& family, QSize size, const QColor& colour,
                       double height_share, double width_share);

}  // namespace tessara::asset_gen
