// The LE Settings window after a sync and the ENC tool with a confirmed
// command on a real X display; the pictures (le_settings.png, enc_tool.png)
// land in the build folder for the developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

namespace {

bool has_colour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (same_colour(image.pixel(x, y), colour, 2)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(ToolWindowsOnX, LeSettingsAfterASyncAndEncWithACheckMark)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char* kind;
        const char* title;
        const char* picture;
        QRgb probe;   // a colour the window must show
        QSize opens;  // the size it opens at (empty: not checked)
    };
    const Case cases[] = {
        {"le", "LE Settings", tessara::test::path_in(SHOT_DIR, "le_settings.png"), qRgb(0, 0, 0), {}},
        {"enc",
         "ENC Toolkit",
         tessara::test::path_in(SHOT_DIR, "enc_tool.png"),
         qRgb(0xef, 0xf6, 0xfc),
         {973, 700}},  // a confirmed button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The program's own output (in the error) tells a window that never
        // mapped from a program that never got as far as showing it.
        const auto window = x.show(TOOL_WINDOWS_SCREENS, {c.kind}, c.title, QStringLiteral("READY ") + c.kind);
        ASSERT_TRUE(window) << x.error().toStdString();
        if (!c.opens.isEmpty()) {
            EXPECT_EQ(window->size(), c.opens) << window->width() << " x " << window->height();
        }
        const QRect area = XvfbSession::on_screen(*window);
        const QString screen = QString::fromUtf8(c.picture).replace(".png", "_screen.png");
        const QImage shot =
            x.screenshot_when(screen, [&](const QImage& image) { return has_colour(image.copy(area), c.probe); });
        ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
        const QImage picture = shot.copy(area);
        EXPECT_TRUE(picture.save(QString::fromUtf8(c.picture)));
        EXPECT_TRUE(has_colour(picture, c.probe));
        EXPECT_FALSE(same_colour(picture.pixel(picture.rect().center()), qRgb(0, 0, 0), 16));
        x.stop_program();
    }
}
