/*
 * Packs square images into one Windows icon file in memory, each stored as PNG. build_ico encodes
 * them all first, because the directory at the front has to give the length and position of each;
 * header, directory and image data then follow in the order of the input. Numbers are written low
 * byte first, whatever the byte order of the machine.
 */
#include "ico_writer.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdint>
#include <stdexcept>

namespace tessara::asset_gen {

namespace {

void put_u8(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
}

void put_u16(QByteArray& out, int value)
{
    put_u8(out, value);
    put_u8(out, value >> 8);
}

void put_u32(QByteArray& out, std::uint32_t value)
{
    put_u16(out, static_cast<int>(value & 0xffff));
    put_u16(out, static_cast<int>(value >> 16));
}

}  // namespace

QByteArray encode_png(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);  // for PNG, 0 is zlib's strongest level
    if (!writer.write(image)) {
        throw std::runtime_error("PNG encoding failed: " + writer.errorString().toStdString());
    }
    return data;
}

QByteArray build_ico(const QList<QImage>& images)
{
    constexpr int header_size = 6;
    constexpr int entry_size = 16;
    QList<QByteArray> encoded;
    for (const QImage& image : images) {
        // Checked before encoding, since a side has to fit the single byte the directory gives it.
        if (image.width() != image.height() || image.width() < 1 || image.width() > 256) {
            throw std::runtime_error("icon images must be square and 1 to 256 px wide");
        }
        encoded.append(encode_png(image));
    }

    QByteArray out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // type: icon
    put_u16(out, static_cast<int>(images.size()));
    // Image data starts behind the whole directory: with three images at 6 + 3 * 16 = 54. Each
    // entry then moves the offset on by its own PNG length.
    auto offset = static_cast<std::uint32_t>(header_size + entry_size * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        put_u8(out, side == 256 ? 0 : side);  // 0 stands for 256
        put_u8(out, side == 256 ? 0 : side);
        put_u8(out, 0);    // no palette
        put_u8(out, 0);    // reserved
        put_u16(out, 1);   // colour planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, static_cast<std::uint32_t>(encoded[i].size()));
        put_u32(out, offset);
        offset += static_cast<std::uint32_t>(encoded[i].size());
    }
    for (const QByteArray& png : encoded) {
        out.append(png);
    }
    return out;
}

}  // namespace tessara::asset_gen
