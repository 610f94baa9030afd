#pragma once
// The small icons of the windows: each is drawn on a 24 x 24 unit grid and
// scaled to the pixel size it is delivered at, so strokes keep their weight
// relative to the icon whatever its size.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

namespace tessara::asset_gen {

// Shared palette: one ink for line work, one accent, and the two state colours.
namespace palette {
inline const QColor ink{0x37, 0x47, 0x4f};
inline const QColor accent{0x1e, 0x88, 0xe5};
inline const QColor accent_light{0x90, 0xca, 0xf9};
inline const QColor success{0x2e, 0x9e, 0x4f};
inline const QColor danger{0xe5, 0x39, 0x35};
inline const QColor idle{0x9a, 0xa5, 0xad};
inline const QColor navy{0x15, 0x3e, 0x75};
inline const QColor sky{0x4f, 0xc3, 0xf7};
}  // namespace palette

enum class Glyph {
    Eye,
    Headphones,
    Upgrade,
    Wave,
    Settings,
    Refresh,
    AddFile,
    Play,
    Pause,
    Plus,
    Minus,
    Rewind,
    FastForward,
    Ringer,
    CallDisconnected,
    PhoneMessage,
    ScrollUp,
    ScrollDown,
    ViewMore,
    SaveAs,
    Save,
    OpenedFolder,
    CheckMark,
    Round,
};

// Draws the glyph into the 24 x 24 grid of the painter's current transform.
void draw_glyph(QPainter& painter, Glyph glyph);

// The glyph on a transparent image of the given pixel size.
QImage render_glyph(Glyph glyph, QSize size);

}  // namespace tessara::asset_gen
