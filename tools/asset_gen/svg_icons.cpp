#include "svg_icons.h"

namespace tessara::asset_gen {

namespace {

// Every icon is line work: round caps and joins, no fill, 2 units wide.
// `ink` strokes the frame of an icon, `accent` its active part.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 24 24\">\n"
    "  <g fill=\"none\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
constexpr const char* kTail = "  </g>\n"
                              "</svg>\n";

QByteArray path(const char* colour, const char* data)
{
    return QByteArray("    <path stroke=\"") + colour + "\" d=\"" + data + "\"/>\n";
}

constexpr const char* kInk = "#37474F";
constexpr const char* kAccent = "#1E88E5";

}  // namespace

QByteArray svg_icon(SvgIcon icon)
{
    QByteArray body;
    switch (icon) {
    case SvgIcon::Bluetooth: body = path(kAccent, "M7 7.5L17 16.5L12 21V3L17 7.5L7 16.5"); break;
    case SvgIcon::Download: body = path(kInk, "M4 15v5h16v-5") + path(kAccent, "M12 3v12M7 10l5 5l5-5"); break;
    case SvgIcon::Upload: body = path(kInk, "M4 15v5h16v-5") + path(kAccent, "M12 15V3M7 8l5-5l5 5"); break;
    case SvgIcon::NotificationOn:
        body = path(kInk, "M7 16v-5a5 5 0 0 1 10 0v5l1.5 1.5h-13zM12 4v2M10 19.5a2 2 0 0 0 4 0") +
               path(kAccent, "M4.2 8.5Q2.4 11.5 4.2 14.5M19.8 8.5Q21.6 11.5 19.8 14.5");
        break;
    }
    return kHead + body + kTail;
}

}  // namespace tessara::asset_gen
