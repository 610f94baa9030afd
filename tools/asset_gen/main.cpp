// Draws the images of the program's resource bundle, writes the bundle's
// source list and the two window icons.
//
//   tessara_asset_gen <repository root>
//
// Output: assets/images/..., assets/resources.qrc, dependences/logo.ico,
// dependences/BLELogo.ico.  A file is written only when its bytes differ from
// what is on disk, so running it again with nothing changed (the drawings are
// deterministic on the same fonts) touches no file and the next build
// rebuilds nothing.

#include "glyphs.h"
#include "ico_writer.h"
#include "logos.h"
#include "svg_icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tessara::asset_gen {
namespace {

// The face of every wordmark; part of every Debian installation.
const QString kWordmarkFamily = QStringLiteral("DejaVu Sans");

struct Asset {
    QString prefix;  // resource prefix the file is listed under
    QString file;    // path below assets/, also its path inside the prefix
    std::function<QByteArray()> make;
};

std::function<QByteArray()> glyph(Glyph which, int side)
{
    return [=] { return encode_png(render_glyph(which, {side, side})); };
}

std::function<QByteArray()> wordmark(const QString& text, int width, int height)
{
    return [=] { return encode_png(render_wordmark(text, kWordmarkFamily, {width, height}, palette::ink, 0.74, 0.9)); };
}

std::function<QByteArray()> svg(SvgIcon which)
{
    return [=] { return svg_icon(which); };
}

// Every image of the bundle, in the order of the source list.
std::vector<Asset> catalogue()
{
    const QString icons = QStringLiteral("/icons");
    const QString enc = QStringLiteral("/enc");
    const QString ble = QStringLiteral("/ble");
    return {
        {icons, "images/TessaraLogo.png", [] { return encode_png(render_product_mark(1254)); }},
        {icons, "images/QuorlixLogo.png",
         [] {
             return encode_png(render_wordmark("Quorlix", kWordmarkFamily, {2172, 724}, palette::sky, 0.62, 0.86));
         }},
        {icons, "images/eye.png", glyph(Glyph::Eye, 50)},
        {icons, "images/headphones.png", glyph(Glyph::Headphones, 50)},
        {icons, "images/upgrade.png", glyph(Glyph::Upgrade, 50)},
        {icons, "images/wave.png", glyph(Glyph::Wave, 64)},
        {icons, "images/Settings.png", glyph(Glyph::Settings, 50)},
        {icons, "images/refresh.png", glyph(Glyph::Refresh, 50)},
        {icons, "images/Add File.png", glyph(Glyph::AddFile, 25)},
        {icons, "images/Play.png", glyph(Glyph::Play, 25)},
        {icons, "images/Pause.png", glyph(Glyph::Pause, 25)},
        {icons, "images/Plus.png", glyph(Glyph::Plus, 25)},
        {icons, "images/Minus.png", glyph(Glyph::Minus, 25)},
        {icons, "images/Rewind Button Round.png", glyph(Glyph::Rewind, 25)},
        {icons, "images/Fast Forward Round.png", glyph(Glyph::FastForward, 25)},
        {icons, "images/Ringer Volume.png", glyph(Glyph::Ringer, 25)},
        {icons, "images/Call Disconnected.png", glyph(Glyph::CallDisconnected, 25)},
        {icons, "images/Phone Message.png", glyph(Glyph::PhoneMessage, 25)},
        {icons, "images/Scroll Up.png", glyph(Glyph::ScrollUp, 25)},
        {icons, "images/Scroll Down.png", glyph(Glyph::ScrollDown, 25)},
        {icons, "images/View More.png", glyph(Glyph::ViewMore, 25)},
        {icons, "images/Save as.png", glyph(Glyph::SaveAs, 25)},
        {icons, "images/Save.png", glyph(Glyph::Save, 25)},
        {icons, "images/Opened Folder.png", glyph(Glyph::OpenedFolder, 25)},
        {icons, "images/Check Mark.png", glyph(Glyph::CheckMark, 25)},
        {icons, "images/Round.png", glyph(Glyph::Round, 25)},
        {enc, "images/enc/airoha.png", wordmark("airoha", 485, 85)},
        {enc, "images/enc/Audiowise.png", wordmark("Audiowise", 208, 56)},
        {enc, "images/enc/BES.png", wordmark("BES", 221, 85)},
        {enc, "images/enc/Bluetrum.png", wordmark("Bluetrum", 255, 85)},
        {enc, "images/enc/JIELI.png", wordmark("JIELI", 296, 85)},
        {enc, "images/enc/realtek_logo.png", wordmark("realtek", 343, 85)},
        {enc, "images/enc/WUQIMicro.png", wordmark("WUQI Micro", 466, 85)},
        {ble, "images/ble/Bluetooth.svg", svg(SvgIcon::Bluetooth)},
        {ble, "images/ble/Download.svg", svg(SvgIcon::Download)},
        {ble, "images/ble/Upload.svg", svg(SvgIcon::Upload)},
        {ble, "images/ble/NotificationOn.svg", svg(SvgIcon::NotificationOn)},
    };
}

// The source list for rcc: one <qresource> per prefix, in catalogue order,
// every file stored as it is (PNG is compressed already, and the program
// reads the images straight from the bundle).
QByteArray resource_list(const std::vector<Asset>& assets)
{
    QString out = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n");
    QString open_prefix;
    for (const Asset& asset : assets) {
        if (asset.prefix != open_prefix) {
            if (!open_prefix.isEmpty()) {
                out += QStringLiteral("    </qresource>\n");
            }
            out += QStringLiteral("    <qresource prefix=\"%1\">\n").arg(asset.prefix.toHtmlEscaped());
            open_prefix = asset.prefix;
        }
        out +=
            QStringLiteral("        <file compression-algorithm=\"none\">%1</file>\n").arg(asset.file.toHtmlEscaped());
    }
    out += QStringLiteral("    </qresource>\n</RCC>\n");
    return out.toUtf8();
}

QList<QImage> icon_sizes(QImage (*render)(int))
{
    QList<QImage> images;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        images.append(render(side));
    }
    return images;
}

/// True when the file at `path` holds exactly `data`.
bool holds(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != data.size()) {
        return false;
    }
    return file.readAll() == data;
}

void write_file(const QString& path, const QByteArray& data)
{
    if (holds(path, data)) {
        std::printf("%8lld  %s (unchanged)\n", static_cast<long long>(data.size()),
                    qPrintable(QDir::toNativeSeparators(path)));
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    std::printf("%8lld  %s\n", static_cast<long long>(data.size()), qPrintable(QDir::toNativeSeparators(path)));
}

void generate(const QDir& root)
{
    const std::vector<Asset> assets = catalogue();
    for (const Asset& asset : assets) {
        write_file(root.filePath("assets/" + asset.file), asset.make());
    }
    write_file(root.filePath("assets/resources.qrc"), resource_list(assets));
    write_file(root.filePath("dependences/logo.ico"), build_ico(icon_sizes(render_product_mark)));
    write_file(root.filePath("dependences/BLELogo.ico"), build_ico(icon_sizes(render_ble_mark)));
}

}  // namespace
}  // namespace tessara::asset_gen

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <repository root>\n", argc > 0 ? argv[0] : "tessara_asset_gen");
        return 2;
    }
    const QDir root(args[1]);
    if (!root.exists(QStringLiteral("assets"))) {
        std::fprintf(stderr, "%s has no assets folder: give the repository root\n", qPrintable(args[1]));
        return 2;
    }
    try {
        tessara::asset_gen::generate(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessara_asset_gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
