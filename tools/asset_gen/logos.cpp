/*
 * Draws three kinds of logo image with QPainter, computing all geometry from the requested size so
 * that one routine serves both large pictures and small icon sizes. Each renderer starts from a
 * cleared transparent image, and the two square marks lay a rounded badge under their own shapes.
 * Nothing is shared between calls. The wordmark looks up fonts, so a QGuiApplication must exist
 * before it is called.
 */
#include "logos.h"

#include "glyphs.h"

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tessara::asset_gen {

namespace {

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and whatever the painter leaves uncovered must stay
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

void badge(QPainter& painter, int side, const QColor& colour)
{
    const double radius = side * 0.22;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.fillPath(square, colour);
}

}  // namespace

QImage render_product_mark(int side)
{
    QImage image = blank({side, side});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    badge(painter, side, palette::navy);

    // A 3 x 3 grid in the middle 62 % of the square; the T takes the top row
    // and the middle column.  Below 32 px the joints would only blur, so the
    // tiles touch there.
    const double inner = side * 0.62;
    const double pitch = inner / 3.0;
    const double gap = side >= 32 ? pitch * 0.14 : 0.0;
    const double tile = pitch - gap;
    // Half a gap is added because each tile leaves its gap on the right and below. For side 50,
    // pitch is 10.33, gap 1.45 and tile 8.89, so the grid runs from 10.22 to 39.78, centred.
    const double origin = (side - inner) / 2.0 + gap / 2.0;
    struct Tile {
        int column;
        int row;
        QColor colour;
    };
    const std::array<Tile, 5> tiles{{
        {0, 0, Qt::white},
        {1, 0, Qt::white},
        {2, 0, palette::sky},
        {1, 1, Qt::white},
        {1, 2, Qt::white},
    }};
    // Touching tiles keep square corners, as rounding would open notches at the joints.
    const double corner = gap > 0.0 ? tile * 0.14 : 0.0;
    for (const Tile& t : tiles) {
        QPainterPath path;
        path.addRoundedRect(QRectF(origin + t.column * pitch, origin + t.row * pitch, tile, tile), corner, corner);
        painter.fillPath(path, t.colour);
    }
    painter.end();
    return image;
}

QImage render_ble_mark(int side)
{
    QImage image = blank({side, side});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    badge(painter, side, palette::accent);
    // Scaling follows the badge, which is measured in pixels; from here on, coordinates and pen
    // width are in 24ths of the side.
    painter.scale(side / 24.0, side / 24.0);
    // The same points as the Bluetooth path in svg_icons.cpp, left open at both ends.
    const QPolygonF rune{{{7.0, 7.5}, {17.0, 16.5}, {12.0, 21.0}, {12.0, 3.0}, {17.0, 7.5}, {7.0, 16.5}}};
    QPainterPath path;
    path.addPolygon(rune);
    painter.strokePath(path, QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.end();
    return image;
}

QImage render_wordmark(const QString& text, const QString& family, QSize size, const QColor& colour,
                       double height_share, double width_share)
{
    QFont font(family);
    font.setPixelSize(200);
    font.setBold(true);
    font.setKerning(true);
    // Without merging, characters the family lacks are not borrowed from another font, which the
    // family check below would not notice.
    font.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(font).family() != family) {
        throw std::runtime_error("font family '" + family.toStdString() + "' is not installed (got '" +
                                 QFontInfo(font).family().toStdString() + "')");
    }
    QPainterPath glyphs;
    glyphs.addText(0, 0, font, text);
    const QRectF bounds = glyphs.boundingRect();
    // The tighter limit wins: 485 x 85 with shares 0.74 and 0.9 allows 62.9 px of height and 436.5
    // px of width.
    const double scale =
        std::min(size.height() * height_share / bounds.height(), size.width() * width_share / bounds.width());

    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transforms reach the glyphs in reverse order: centre on the origin, scale, then move to
    // the image's middle.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.fillPath(glyphs, colour);
    painter.end();
    return image;
}

}  // namespace tessara::asset_gen
