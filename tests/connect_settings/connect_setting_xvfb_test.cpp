// The fetched connection-settings window (also after an apply, and after a
// codec fetch nobody answered) and the Class of Device picker on a real X
// display; the screenshots (connect_setting_window.png,
// connect_setting_applied.png, connect_setting_silent.png,
// connect_setting_picker.png) land in the build folder for the developer to
// look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

TEST(ConnectSettingOnX, WindowAndPickerAreShown)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char* kind;
        const char* title;
        const char* picture;
        QSize opens;
    };
    const Case cases[] = {
        {"window", "ConnectSetting", tessara::test::path_in(SHOT_DIR, "connect_setting_window.png"), {885, 776}},
        {"applied", "ConnectSetting", tessara::test::path_in(SHOT_DIR, "connect_setting_applied.png"), {885, 776}},
        {"silent", "ConnectSetting", tessara::test::path_in(SHOT_DIR, "connect_setting_silent.png"), {885, 776}},
        {"picker", "Class Of Device", tessara::test::path_in(SHOT_DIR, "connect_setting_picker.png"), {569, 373}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto window = x.show(CONNECT_SETTING_SCREENS, {c.kind}, c.title, "READY", 60000);
        ASSERT_TRUE(window) << x.error().toStdString();
        EXPECT_EQ(window->size(), c.opens) << window->width() << " x " << window->height();
        const QRect area = XvfbSession::on_screen(*window);
        const QImage shot = x.screenshot_when(c.picture, [&](const QImage& image) {
            return !same_colour(image.pixel(area.center()), qRgb(0, 0, 0), 16);
        });
        ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
        // The window itself is drawn, not the black screen behind it.
        EXPECT_FALSE(same_colour(shot.pixel(area.center()), qRgb(0, 0, 0), 16));
        x.stop_program();
    }
}
