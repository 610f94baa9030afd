/*
 * Draws small vector icons with QPainter and renders them to images. draw_glyph picks the drawing
 * function for a Glyph value; these functions share one 24 by 24 unit grid with y growing
 * downwards, and render_glyph scales that grid to the requested pixel size. Shapes come from a few
 * helpers for pens, polylines, circles and arrow heads. Later drawing covers earlier drawing, so
 * the order of calls inside a function is part of the picture.
 */
#include "glyphs.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tessara::asset_gen {

namespace {

// The coordinates below are written for this size. Changing it alone would rescale the output,
// shift the mirror axis in skip_round and leave kCentre off the middle.
constexpr double kGrid = 24.0;
const QPointF kCentre{12.0, 12.0};

// Widths are in grid units and scale with the painter: 2.0 becomes 4 px on a 48 px icon. A round
// cap reaches half the width past the end point, a flat one stops on it.
QPen stroke(const QColor& colour, double width = 2.0, Qt::PenCapStyle cap = Qt::RoundCap)
{
    return QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    if (closed) {
        // Filling closes an outline by itself, but stroking does not: without this the last edge
        // and the join at the first point would be missing.
        path.closeSubpath();
    }
    return path;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// A filled arrow head whose tip lies at `tip`, pointing along `direction`.
QPainterPath arrow_head(QPointF tip, QPointF direction, double length, double half_width)
{
    // The direction may have any length except zero, since the length is the divisor.
    const double norm = std::hypot(direction.x(), direction.y());
    const QPointF d = direction / norm;
    // A quarter turn of d, so the base corners lie half_width either side of the axis. For tip
    // (10, 5), direction (2, 0), length 4 and half_width 1, d is (1, 0), n is (0, 1), base is (6,
    // 5) and the corners are (6, 6) and (6, 4).
    const QPointF n{-d.y(), d.x()};
    const QPointF base = tip - d * length;
    return polyline({tip, base + n * half_width, base - n * half_width}, true);
}

// A telephone handset lying in its cradle (the hang-up pose): a wide arch
// with the ear and mouth pieces as feet, open towards the bottom.
QPainterPath handset()
{
    // The outline mirrors itself about x = 12, so a point moved on one side needs its partner
    // moved too.
    QPainterPath path;
    path.moveTo(2.6, 17.2);
    path.lineTo(1.6, 13.0);
    path.cubicTo(2.4, 9.4, 7.0, 7.4, 12.0, 7.4);
    path.cubicTo(17.0, 7.4, 21.6, 9.4, 22.4, 13.0);
    path.lineTo(21.4, 17.2);
    path.lineTo(16.6, 17.2);
    path.lineTo(16.0, 12.9);
    // Returns along the inner arch from right to left. Its top at y = 11.2 against 7.4 outside
    // leaves the handle 3.8 units thick in the middle.
    path.cubicTo(14.7, 11.7, 13.4, 11.2, 12.0, 11.2);
    path.cubicTo(10.6, 11.2, 9.3, 11.7, 8.0, 12.9);
    path.lineTo(7.4, 17.2);
    path.closeSubpath();
    return path;
}

// A floppy disk filling the grid.
void floppy(QPainter& p, const QColor& colour)
{
    const QPen pen = stroke(colour, 1.8);
    p.strokePath(polyline({{3.5, 3.5}, {16.5, 3.5}, {20.5, 7.5}, {20.5, 20.5}, {3.5, 20.5}}, true), pen);
    // This shape and the next stay open where they touch the outer edge, which already supplies
    // the missing side.
    p.strokePath(polyline({{7.5, 3.5}, {7.5, 8.5}, {15.0, 8.5}, {15.0, 3.5}}), pen);
    p.strokePath(polyline({{7.0, 20.5}, {7.0, 13.5}, {17.0, 13.5}, {17.0, 20.5}}), pen);
}

// Two triangles pointing left (rewind) or right (fast forward) in a ring.
void skip_round(QPainter& p, bool forward)
{
    p.strokePath(circle(kCentre, 10.0), stroke(palette::ink, 1.8));
    QPainterPath arrows;
    arrows.addPath(polyline({{12.0, 8.0}, {6.5, 12.0}, {12.0, 16.0}}, true));
    arrows.addPath(polyline({{17.5, 8.0}, {12.0, 12.0}, {17.5, 16.0}}, true));
    if (forward) {
        // Maps x to 24 - x, so the point (6.5, 12) moves to (17.5, 12) and one pair of
        // left-pointing triangles serves both directions.
        arrows = QTransform(-1.0, 0.0, 0.0, 1.0, kGrid, 0.0).map(arrows);
    }
    p.fillPath(arrows, palette::ink);
    // The thin round-joined stroke softens the corners of the fill and widens it by 0.4 units all
    // round.
    p.strokePath(arrows, stroke(palette::ink, 0.8));
}

void scroll(QPainter& p, bool up)
{
    p.strokePath(circle(kCentre, 10.0), stroke(palette::ink, 1.8));
    // The smaller y is the higher one, so the upward chevron has its tip at 9.5 and its feet at
    // 14.5.
    const double tip = up ? 9.5 : 14.5;
    const double foot = up ? 14.5 : 9.5;
    p.strokePath(polyline({{7.5, foot}, {12.0, tip}, {16.5, foot}}), stroke(palette::accent, 2.2));
}

void draw_eye(QPainter& p)
{
    QPainterPath lid;
    // Runs from the left corner over the top, the right corner and the bottom. The control points
    // mirror each other about x = 12 and y = 12, so changing one means changing its three
    // counterparts.
    lid.moveTo(2.0, 12.0);
    lid.cubicTo(5.0, 6.5, 8.5, 5.0, 12.0, 5.0);
    lid.cubicTo(15.5, 5.0, 19.0, 6.5, 22.0, 12.0);
    lid.cubicTo(19.0, 17.5, 15.5, 19.0, 12.0, 19.0);
    lid.cubicTo(8.5, 19.0, 5.0, 17.5, 2.0, 12.0);
    lid.closeSubpath();
    p.strokePath(lid, stroke(palette::ink, 1.8));
    p.fillPath(circle(kCentre, 3.6), palette::accent);
}

void draw_headphones(QPainter& p)
{
    QPainterPath band;
    const QRectF arc{4.0, 4.0, 16.0, 16.0};
    // Path angles run counter-clockwise from three o'clock, so starting at 180 with a sweep of
    // -180 goes from (4, 12) over the top to (20, 12). Without the move, arcTo would first draw a
    // line from the origin.
    band.arcMoveTo(arc, 180.0);
    band.arcTo(arc, 180.0, -180.0);
    p.strokePath(band, stroke(palette::ink, 2.0));
    QPainterPath cups;
    cups.addRoundedRect(QRectF{2.5, 12.0, 5.0, 8.5}, 1.6, 1.6);
    cups.addRoundedRect(QRectF{16.5, 12.0, 5.0, 8.5}, 1.6, 1.6);
    p.fillPath(cups, palette::ink);
}

void draw_upgrade(QPainter& p)
{
    p.fillPath(circle(kCentre, 10.5), palette::accent);
    const QPen pen = stroke(Qt::white, 2.4);
    p.strokePath(polyline({{12.0, 17.5}, {12.0, 7.0}}), pen);
    p.strokePath(polyline({{7.5, 11.5}, {12.0, 7.0}, {16.5, 11.5}}), pen);
}

void draw_wave(QPainter& p)
{
    QPainterPath wave;
    constexpr int steps = 120;
    for (int i = 0; i <= steps; ++i) {
        const double x = 2.0 + 20.0 * i / steps;
        // One and a half periods over the width. The subtraction makes the curve rise first: at i
        // = 20, a quarter period, y is 12 - 6.5 = 5.5.
        const double y = 12.0 - 6.5 * std::sin(2.0 * std::numbers::pi * 1.5 * i / steps);
        if (i == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    p.strokePath(wave, stroke(palette::accent, 2.0));
}

void draw_settings(QPainter& p)
{
    constexpr int teeth = 8;
    constexpr double outer = 10.5;
    constexpr double root = 7.8;
    constexpr double half_top = 9.0;  // degrees either side of a tooth's middle
    // Teeth stand 45 degrees apart and take 26 at the root, which leaves a gap of 19. Twice this
    // value must stay below 360 / teeth, or neighbours overlap.
    constexpr double half_root = 13.0;
    QPolygonF gear;
    const auto at = [](double radius, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return kCentre + QPointF{radius * std::cos(a), radius * std::sin(a)};
    };
    for (int i = 0; i < teeth; ++i) {
        const double middle = 360.0 * i / teeth;
        // Angles rise from point to point, and the line to the next tooth's first point closes the
        // gap as a straight chord.
        gear << at(root, middle - half_root) << at(outer, middle - half_top) << at(outer, middle + half_top)
             << at(root, middle + half_root);
    }
    QPainterPath shape;
    shape.addPolygon(gear);
    shape.closeSubpath();
    shape.addPath(circle(kCentre, 3.4));
    // The hub circle lies inside both outlines, so odd-even filling leaves it empty whichever way
    // the outlines run.
    shape.setFillRule(Qt::OddEvenFill);
    p.fillPath(shape, palette::ink);
}

void draw_refresh(QPainter& p)
{
    constexpr double radius = 7.5;
    constexpr double start = 40.0;  // degrees, counter-clockwise from three o'clock
    constexpr double sweep = 290.0;
    const QRectF box{kCentre.x() - radius, kCentre.y() - radius, 2 * radius, 2 * radius};
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    // Covers 40 to 330 degrees and leaves a 70 degree opening on the right for the arrow head.
    arc.arcTo(box, start, sweep);
    p.strokePath(arc, stroke(palette::ink, 2.0));
    // The head sits at the start of the arc and points the clockwise way round.
    const double a = start * std::numbers::pi / 180.0;
    // The sine is negated because arc angles turn counter-clockwise while y grows downwards; at 40
    // degrees the point is about (17.75, 7.18).
    const QPointF end = kCentre + QPointF{radius * std::cos(a), -radius * std::sin(a)};
    const QPointF clockwise{std::sin(a), std::cos(a)};
    // The tip lies 2.6 units past the end of the arc and the head is 5 long, so its base reaches
    // 2.4 units back and no gap opens between them.
    p.fillPath(arrow_head(end + clockwise * 2.6, clockwise, 5.0, 3.2), palette::ink);
}

void draw_add_file(QPainter& p)
{
    const QPen pen = stroke(palette::ink, 1.8);
    p.strokePath(polyline({{5.0, 2.5}, {14.0, 2.5}, {19.0, 7.5}, {19.0, 21.5}, {5.0, 21.5}}, true), pen);
    // The fold starts and ends on the cut corner of the sheet, so these points have to move
    // together.
    p.strokePath(polyline({{14.0, 2.5}, {14.0, 7.5}, {19.0, 7.5}}), pen);
    const QPen plus = stroke(palette::accent, 2.2);
    p.strokePath(polyline({{12.0, 11.0}, {12.0, 18.0}}), plus);
    p.strokePath(polyline({{8.5, 14.5}, {15.5, 14.5}}), plus);
}

void draw_play(QPainter& p)
{
    const QPainterPath triangle = polyline({{7.5, 4.5}, {19.5, 12.0}, {7.5, 19.5}}, true);
    p.fillPath(triangle, palette::accent);
    p.strokePath(triangle, stroke(palette::accent, 1.5));
}

void draw_pause(QPainter& p)
{
    QPainterPath bars;
    bars.addRoundedRect(QRectF{6.0, 4.5, 4.2, 15.0}, 1.0, 1.0);
    bars.addRoundedRect(QRectF{13.8, 4.5, 4.2, 15.0}, 1.0, 1.0);
    p.fillPath(bars, palette::accent);
}

void draw_plus(QPainter& p)
{
    const QPen pen = stroke(palette::ink, 2.6);
    p.strokePath(polyline({{12.0, 5.0}, {12.0, 19.0}}), pen);
    p.strokePath(polyline({{5.0, 12.0}, {19.0, 12.0}}), pen);
}

void draw_minus(QPainter& p)
{
    // Same line and pen as the horizontal bar in draw_plus, which keeps the two icons matched.
    p.strokePath(polyline({{5.0, 12.0}, {19.0, 12.0}}), stroke(palette::ink, 2.6));
}

void draw_ringer(QPainter& p)
{
    QPainterPath bell;
    bell.moveTo(7.0, 16.0);
    bell.lineTo(7.0, 11.0);
    bell.cubicTo(7.0, 8.0, 9.2, 6.0, 12.0, 6.0);
    bell.cubicTo(14.8, 6.0, 17.0, 8.0, 17.0, 11.0);
    bell.lineTo(17.0, 16.0);
    bell.lineTo(18.5, 17.5);
    bell.lineTo(5.5, 17.5);
    bell.closeSubpath();
    p.fillPath(bell, palette::ink);
    p.strokePath(bell, stroke(palette::ink, 0.8));
    p.strokePath(polyline({{12.0, 4.2}, {12.0, 6.0}}), stroke(palette::ink, 1.8));
    QPainterPath clapper;
    clapper.moveTo(10.0, 18.5);
    clapper.quadTo(12.0, 22.0, 14.0, 18.5);
    clapper.closeSubpath();
    p.fillPath(clapper, palette::ink);
    // Sound waves either side of the bell.
    const QPen wave = stroke(palette::accent, 1.6);
    for (const double radius : {7.9, 10.3}) {
        // Half the angle of an arc; the test against 9 tells the inner ring (7.9) from the outer
        // one (10.3).
        const double span = radius < 9.0 ? 28.0 : 24.0;
        const QRectF box{12.0 - radius, 11.5 - radius, 2 * radius, 2 * radius};
        QPainterPath arcs;
        // The left arc is centred on 180 degrees and the right one on 0: with a span of 28 they
        // cover 152 to 208 and -28 to 28. The second arcMoveTo lifts the pen, or a line would
        // cross the bell.
        arcs.arcMoveTo(box, 180.0 - span);
        arcs.arcTo(box, 180.0 - span, 2 * span);
        arcs.arcMoveTo(box, -span);
        arcs.arcTo(box, -span, 2 * span);
        p.strokePath(arcs, wave);
    }
}

void draw_call_disconnected(QPainter& p)
{
    const QPainterPath shape = QTransform::fromTranslate(0.0, 0.2).map(handset());
    p.fillPath(shape, palette::danger);
    p.strokePath(shape, stroke(palette::danger, 1.0));
}

void draw_phone_message(QPainter& p)
{
    // The handset upright, open towards the upper right, in the lower left.
    QTransform upright;
    // The calls act on a point in reverse order: centre to the origin, shrink, turn, then place.
    // The handset's (12, 12) therefore lands on (8.5, 15); moving the rotation elsewhere would
    // swing the shape off its spot.
    upright.translate(8.5, 15.0);
    upright.rotate(-135.0);
    upright.scale(0.72, 0.72);
    upright.translate(-12.0, -12.0);
    const QPainterPath phone = upright.map(handset());
    p.fillPath(phone, palette::ink);
    p.strokePath(phone, stroke(palette::ink, 0.8));
    // A speech bubble with three dots in the upper right.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF{11.0, 2.0, 11.5, 8.5}, 2.5, 2.5);
    bubble.addPath(polyline({{13.0, 9.5}, {12.5, 13.5}, {16.5, 9.5}}, true));
    bubble = bubble.simplified();
    p.fillPath(bubble, palette::accent);
    // The dots are centred on (16.75, 6.25), the middle of the bubble's box.
    for (const double x : {13.9, 16.75, 19.6}) {
        p.fillPath(circle({x, 6.25}, 1.0), Qt::white);
    }
}

void draw_view_more(QPainter& p)
{
    for (const double x : {5.0, 12.0, 19.0}) {
        p.fillPath(circle({x, 12.0}, 2.2), palette::ink);
    }
}

void draw_save(QPainter& p)
{
    floppy(p, palette::ink);
}

void draw_save_as(QPainter& p)
{
    p.save();
    // Shrinks towards the top left corner: the disk's right edge moves from 20.5 to 16.4. The
    // pencil below uses full grid coordinates, so the scale must be undone first.
    p.scale(0.8, 0.8);
    floppy(p, palette::ink);
    p.restore();
    // A pencil across the lower right corner, cut free of the disk.
    const QPointF top{22.0, 12.5};
    const QPointF bottom{15.2, 19.3};
    const QPointF along = (bottom - top) / std::hypot(bottom.x() - top.x(), bottom.y() - top.y());
    const QPainterPath body = polyline({top, bottom});
    // The length equals the offset, so the base of the tip sits exactly on bottom, and 1.6 is half
    // the body's width of 3.2, so the two join flush.
    const QPainterPath tip = arrow_head(bottom + along * 3.2, along, 3.2, 1.6);
    p.save();
    // Clear makes the covered pixels transparent whatever the pen's colour, so the target needs an
    // alpha channel. Left switched on, it would erase the pencil as well.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Both strokes clear 1.4 units beyond the pencil: half of 6.0 - 3.2 along the body, half of
    // 2.8 around the tip.
    p.strokePath(body, stroke(Qt::black, 6.0, Qt::FlatCap));
    p.strokePath(tip, stroke(Qt::black, 2.8));
    p.restore();
    p.strokePath(body, stroke(palette::accent, 3.2, Qt::FlatCap));
    p.fillPath(tip, palette::accent);
}

void draw_opened_folder(QPainter& p)
{
    const QPen pen = stroke(palette::ink, 1.8);
    p.strokePath(polyline({{18.8, 10.5}, {18.8, 7.0}, {10.5, 7.0}, {8.5, 5.0}, {2.5, 5.0}, {2.5, 19.5}}), pen);
    const QPainterPath flap = polyline({{2.5, 19.5}, {6.0, 10.5}, {22.0, 10.5}, {18.5, 19.5}}, true);
    // Filled over the back of the folder to hide the lines behind it; the flap's own outline comes
    // last so that it stays whole.
    p.fillPath(flap, palette::accent_light);
    p.strokePath(flap, pen);
}

void draw_check_mark(QPainter& p)
{
    p.fillPath(circle(kCentre, 10.8), palette::success);
    p.strokePath(polyline({{7.0, 12.5}, {10.5, 16.0}, {17.0, 9.0}}), stroke(Qt::white, 2.4));
}

void draw_round(QPainter& p)
{
    p.strokePath(circle(kCentre, 10.0), stroke(palette::idle, 1.8));
}

}  // namespace

// There is no default branch, so a compiler that checks enum switches can report a Glyph without a
// case. The painter must already be scaled to the grid.
void draw_glyph(QPainter& painter, Glyph glyph)
{
    switch (glyph) {
    case Glyph::Eye: return draw_eye(painter);
    case Glyph::Headphones: return draw_headphones(painter);
    case Glyph::Upgrade: return draw_upgrade(painter);
    case Glyph::Wave: return draw_wave(painter);
    case Glyph::Settings: return draw_settings(painter);
    case Glyph::Refresh: return draw_refresh(painter);
    case Glyph::AddFile: return draw_add_file(painter);
    case Glyph::Play: return draw_play(painter);
    case Glyph::Pause: return draw_pause(painter);
    case Glyph::Plus: return draw_plus(painter);
    case Glyph::Minus: return draw_minus(painter);
    case Glyph::Rewind: return skip_round(painter, false);
    case Glyph::FastForward: return skip_round(painter, true);
    case Glyph::Ringer: return draw_ringer(painter);
    case Glyph::CallDisconnected: return draw_call_disconnected(painter);
    case Glyph::PhoneMessage: return draw_phone_message(painter);
    case Glyph::ScrollUp: return scroll(painter, true);
    case Glyph::ScrollDown: return scroll(painter, false);
    case Glyph::ViewMore: return draw_view_more(painter);
    case Glyph::SaveAs: return draw_save_as(painter);
    case Glyph::Save: return draw_save(painter);
    case Glyph::OpenedFolder: return draw_opened_folder(painter);
    case Glyph::CheckMark: return draw_check_mark(painter);
    case Glyph::Round: return draw_round(painter);
    }
}

QImage render_glyph(Glyph glyph, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors are independent: a 48 x 24 image doubles x only, so a size that is not
    // square stretches the glyph.
    painter.scale(size.width() / kGrid, size.height() / kGrid);
    draw_glyph(painter, glyph);
    painter.end();
    return image;
}

}  // namespace tessara::asset_gen
