// The main window on a real X display after a connection refresh with a
// device; the screenshot (main_window_refresh.png in the build folder) shows
// the "4.Connect Message" dock filled, for the developer to look at.
#include "xvfb_session.h"

#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

TEST(RefreshOnX, MainWindowAfterARefreshWithADevice)
{
    for (const char* tool : {"Xvfb", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.run(REFRESH_SCREENS)) << x.error().toStdString();
    const auto window = x.wait_for_window("Tessara refresh");
    ASSERT_TRUE(window) << x.error().toStdString();
    ASSERT_TRUE(x.wait_for_output("READY", 60000)) << x.program_output().toStdString();
    const QRect area = window->intersected(QRect(0, 0, 1920, 1080));
    const QImage shot = x.screenshot_when(SHOT_DIR "/main_window_refresh.png", [&](const QImage& image) {
        return !same_colour(image.pixel(area.center()), qRgb(0, 0, 0), 16);
    });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_FALSE(same_colour(shot.pixel(area.center()), qRgb(0, 0, 0), 16));
    x.stop_program();
}
