// The default codec table standing alone and the SBC and LHDC dialogs on a
// real X display; the screenshots (codec_table.png, codec_sbc.png,
// codec_lhdc.png) land in the build folder for the developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

TEST(CodecWindowsOnX, TableAndDialogsAreShown)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char* kind;
        const char* title;
        const char* picture;
        QRgb probe;  // a colour the window must show
    };
    const Case cases[] = {
        {"table", "A2DPCodeTable", tessara::test::path_in(SHOT_DIR, "codec_table.png"),
         qRgb(0x2b, 0x88, 0xd8)},  // the selected row
        {"sbc", "SBC Settings", tessara::test::path_in(SHOT_DIR, "codec_sbc.png"), qRgb(0, 0, 0)},
        {"lhdc", "LHDC Settings", tessara::test::path_in(SHOT_DIR, "codec_lhdc.png"), qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto window = x.show(CODEC_SCREENS, {c.kind}, c.title);
        ASSERT_TRUE(window) << x.error().toStdString();
        const QRect area = XvfbSession::on_screen(*window);
        const QImage shot = x.screenshot_when(
            c.picture, [&](const QImage& image) { return count_colour(image, area, c.probe, 2) > 0; });
        ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
        EXPECT_GT(count_colour(shot, area, c.probe, 2), 0);
        // The window itself is drawn, not the black screen behind it.
        EXPECT_FALSE(same_colour(shot.pixel(area.center()), qRgb(0, 0, 0), 16));
        x.stop_program();
    }
}
