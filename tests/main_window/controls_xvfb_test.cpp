// The main window on a real X display while a WAV file plays on a simulated
// unit; the screenshot (main_window_playing.png) lands in the build folder
// for the developer to look at.
#include "xvfb_session.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(MainWindowPlayingOnX, ShowsThePauseLookWhileAWavFilePlays)
{
    for (const char* tool : {"Xvfb", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.run(CONTROLS_SCREENS)) << x.error().toStdString();
    const auto window = x.wait_for_window("Tessara v1.49.1.1");
    ASSERT_TRUE(window) << x.error().toStdString();
    ASSERT_TRUE(x.wait_for_output("READY")) << x.program_output().toStdString();
    const QRect area = window->intersected(QRect(0, 0, 1920, 1080));
    // The banner's blue is drawn once the window has painted.
    const QImage shot = x.screenshot_when(SHOT_DIR "/main_window_playing.png", [&](const QImage& image) {
        return count_colour(image, area, qRgb(0x0a, 0x44, 0x7f)) > 1000;
    });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_EQ(area.size(), QSize(1555, 883));
    x.stop_program();
}
