/*
 * Checks the images compiled into the Qt resource system, and two .ico files read from disk. The
 * tables kPngs and kSvgs drive the resource tests: their union must equal what the resource tree
 * holds, and each entry is then decoded or rendered and passed to has_drawing. The ResourceBundle
 * fixture registers the resources before its first test, which the lookups under ":/" rely on. The
 * icon test stands apart from the fixture and compares the built copies with their sources byte
 * for byte before decoding them.
 */
#include "checkout_paths.h"
#include "resource_bundle.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Picture {
    const char* path;
    int width;
    int height;
};

// Every raster image of the bundle at the pixel size the windows expect.
constexpr Picture kPngs[] = {
    {":/icons/images/TessaraLogo.png", 1254, 1254},
    {":/icons/images/QuorlixLogo.png", 2172, 724},
    {":/icons/images/eye.png", 50, 50},
    {":/icons/images/headphones.png", 50, 50},
    {":/icons/images/upgrade.png", 50, 50},
    {":/icons/images/wave.png", 64, 64},
    {":/icons/images/Settings.png", 50, 50},
    {":/icons/images/refresh.png", 50, 50},
    {":/icons/images/Add File.png", 25, 25},
    {":/icons/images/Play.png", 25, 25},
    {":/icons/images/Pause.png", 25, 25},
    {":/icons/images/Plus.png", 25, 25},
    {":/icons/images/Minus.png", 25, 25},
    {":/icons/images/Rewind Button Round.png", 25, 25},
    {":/icons/images/Fast Forward Round.png", 25, 25},
    {":/icons/images/Ringer Volume.png", 25, 25},
    {":/icons/images/Call Disconnected.png", 25, 25},
    {":/icons/images/Phone Message.png", 25, 25},
    {":/icons/images/Scroll Up.png", 25, 25},
    {":/icons/images/Scroll Down.png", 25, 25},
    {":/icons/images/View More.png", 25, 25},
    {":/icons/images/Save as.png", 25, 25},
    {":/icons/images/Save.png", 25, 25},
    {":/icons/images/Opened Folder.png", 25, 25},
    {":/icons/images/Check Mark.png", 25, 25},
    {":/icons/images/Round.png", 25, 25},
    {":/enc/images/enc/airoha.png", 485, 85},
    {":/enc/images/enc/Audiowise.png", 208, 56},
    {":/enc/images/enc/BES.png", 221, 85},
    {":/enc/images/enc/Bluetrum.png", 255, 85},
    {":/enc/images/enc/JIELI.png", 296, 85},
    {":/enc/images/enc/realtek_logo.png", 343, 85},
    {":/enc/images/enc/WUQIMicro.png", 466, 85},
};

constexpr const char* kBluetoothSvg = ":/ble/images/ble/Bluetooth.svg";
// The render test expects a default size of 128 x 128 from each entry, so a drawing of another
// size needs its own expected value there.
constexpr const char* kSvgs[] = {
    kBluetoothSvg,
    ":/ble/images/ble/Download.svg",
    ":/ble/images/ble/Upload.svg",
    ":/ble/images/ble/NotificationOn.svg",
};

// A sorted set makes the comparison independent of both the table order and the order in which the
// directory iterator reports files.
std::set<std::string> listed_paths()
{
    std::set<std::string> paths;
    for (const Picture& png : kPngs) {
        paths.insert(png.path);
    }
    for (const char* svg : kSvgs) {
        paths.insert(svg);
    }
    return paths;
}

// A drawing, not an empty or single-colour canvas.
::testing::AssertionResult has_drawing(const QImage& image)
{
    // The scan below reads each pixel as one 32-bit QRgb. Without this conversion a palette or
    // 24-bit image would have a different row layout.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    bool opaque = false;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Counting colours is not enough: fully transparent pixels can still differ in their
            // hidden RGB values, so at least one pixel must have alpha 255.
            opaque = opaque || qAlpha(row[x]) == 255;
            // Two distinct values already settle the question, so the set stops growing there even
            // for the 2172 x 724 logo.
            if (colours.size() < 2) {
                colours.insert(row[x]);
            }
        }
    }
    if (!opaque || colours.size() < 2) {
        return ::testing::AssertionFailure() << "blank image";
    }
    return ::testing::AssertionSuccess();
}

class ResourceBundle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tessara::init_resources();
        tessara::init_resources();  // a second form asking again is harmless
    }
};

TEST_F(ResourceBundle, HoldsExactlyTheListedFilesUnderTheirPrefixes)
{
    std::set<std::string> found;
    for (const char* prefix : {":/icons", ":/enc", ":/ble"}) {
        // The files lie in nested folders such as images/enc, so the iterator has to descend.
        // QDir::Files keeps the folders themselves out of the result.
        QDirIterator it(prefix, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.insert(it.next().toStdString());
        }
    }
    // Equality works both ways: a listed file missing from the bundle fails, and so does a bundled
    // file that no table lists.
    EXPECT_EQ(found, listed_paths());
}

TEST_F(ResourceBundle, PngImagesLoadAtTheirListedSize)
{
    for (const Picture& png : kPngs) {
        SCOPED_TRACE(png.path);
        QImageReader reader(png.path);
        // The format is asked for before read(), because the reader reports an empty format once
        // the image has been consumed.
        EXPECT_EQ(reader.format(), "png");
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(png.width, png.height));
        EXPECT_TRUE(has_drawing(image));
    }
}

TEST_F(ResourceBundle, SvgImagesRenderAtTheirListedSize)
{
    for (const char* path : kSvgs) {
        SCOPED_TRACE(path);
        // Braces are needed: with parentheses this line would declare a function taking a QString
        // named path.
        QSvgRenderer renderer{QString(path)};
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.defaultSize(), QSize(128, 128));
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, and leftovers could pass for a drawing in
        // has_drawing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        EXPECT_TRUE(has_drawing(image));
    }
    // The view box is the drawing's own coordinate system, separate from the default size: 24
    // units spread over 128 pixels, about 5.33 pixels per unit.
    EXPECT_EQ(QSvgRenderer(QString(kBluetoothSvg)).viewBoxF(), QRectF(0, 0, 24, 24));
}

TEST_F(ResourceBundle, StoresEveryFileUncompressed)
{
    for (const std::string& path : listed_paths()) {
        SCOPED_TRACE(path);
        const QResource resource(QString::fromStdString(path));
        ASSERT_TRUE(resource.isValid());
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        EXPECT_EQ(resource.uncompressedSize(), resource.size());
    }
}

TEST(WindowIcons, LoadFromTheBuiltDependencesFolderAtTheUsualSizes)
{
    for (const char* name : {"logo.ico", "BLELogo.ico"}) {
        SCOPED_TRACE(name);
        const QString built = QString::fromUtf8(TESSARA_TEST_BUILT_DEPENDENCES_DIR) + '/' + name;
        QFile copy(built);
        QFile source(QString::fromUtf8(TESSARA_TEST_SOURCE_DEPENDENCES_DIR) + '/' + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << built.toStdString();
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), source.readAll());

        QImageReader reader(built);
        EXPECT_EQ(reader.format(), "ico");
        std::set<int> sides;
        // An .ico file holds several images, so each one is selected by index and decoded
        // separately.
        const int count = reader.imageCount();
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << "image " << i << ": " << reader.errorString().toStdString();
            EXPECT_EQ(image.width(), image.height());
            EXPECT_TRUE(has_drawing(image)) << "image " << i;
            sides.insert(image.width());
        }
        // Only these sides are required. Further sizes in the file are accepted, and several
        // images of the same side count once.
        for (const int side : {16, 24, 32, 48, 256}) {
            EXPECT_TRUE(sides.count(side)) << side << " px missing";
        }

        const QIcon icon(built);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
    }
}

}  // namespace
