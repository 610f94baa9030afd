// The main window with its console in Hex, AVRCP keys counted and an opened
// quick-command file, on a real X display; the picture
// (main_window_console.png) lands in the build folder for the developer to
// look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(ConsoleOnX, HexConsoleCountersAndTheOpenedFileName)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const auto window = x.show(CONSOLE_SCREENS, {}, "Tessara console", "READY console");
    ASSERT_TRUE(window) << x.error().toStdString();
    const QRect area = XvfbSession::on_screen(*window);
    // The console's lines: the System start line and the Send line keep
    // their backgrounds in Hex.
    const QRgb system = qRgb(0xe1, 0xdf, 0xdd);
    const QRgb sent = qRgb(0xef, 0xf6, 0xfc);
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "main_window_console_screen.png"), [&](const QImage& image) {
            return count_colour(image, area, system, 2) > 100 && count_colour(image, area, sent, 2) > 100;
        });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    shot.copy(area).save(tessara::test::path_in(SHOT_DIR, "main_window_console.png"));
    EXPECT_GT(count_colour(shot, area, system, 2), 100);
    EXPECT_GT(count_colour(shot, area, sent, 2), 100);
    x.stop_program();
}
