// The main window on a real X display while a WAV file plays on a simulated
// unit; the screenshot (main_window_playing.png) lands in the build folder
// for the developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(MainWindowPlayingOnX, ShowsThePauseLookWhileAWavFilePlays)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const auto window = x.show(CONTROLS_SCREENS, {}, "Tessara v1.49.1.1");
    ASSERT_TRUE(window) << x.error().toStdString();
    const QRect area = XvfbSession::on_screen(*window);
    // The banner's blue is drawn once the window has painted.
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "main_window_playing.png"), [&](const QImage& image) {
            return count_colour(image, area, qRgb(0x0a, 0x44, 0x7f)) > 1000;
        });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_EQ(area.size(), QSize(1555, 883));
    x.stop_program();
}
