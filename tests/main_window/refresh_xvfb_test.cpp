// The main window on a real X display after a connection refresh with a
// device; the screenshot (main_window_refresh.png in the build folder) shows
// the "4.Connect Message" dock filled, for the developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

TEST(RefreshOnX, MainWindowAfterARefreshWithADevice)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const auto window = x.show(REFRESH_SCREENS, {}, "Tessara refresh", "READY", 60000);
    ASSERT_TRUE(window) << x.error().toStdString();
    const QRect area = XvfbSession::on_screen(*window);
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "main_window_refresh.png"), [&](const QImage& image) {
            return !same_colour(image.pixel(area.center()), qRgb(0, 0, 0), 16);
        });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_FALSE(same_colour(shot.pixel(area.center()), qRgb(0, 0, 0), 16));
    x.stop_program();
}
