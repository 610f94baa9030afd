#pragma once
// Windows icon files: one file holding the same picture at several sizes,
// each stored as a PNG image (the form Windows has read since Vista, and the
// one Qt's icon reader takes as well).

#include <QByteArray>
#include <QImage>
#include <QList>

namespace tessara::asset_gen {

// PNG data of `image` at the strongest compression.
QByteArray encode_png(const QImage& image);

// The icon file holding `images` in the given order.  Every image must be
// square and at most 256 px wide.
QByteArray build_ico(const QList<QImage>& images);

}  // namespace tessara::asset_gen
