// The WAV test window on a real X display with a capture drawn; the
// screenshot (wav_test_window.png) lands in the build folder for the
// developer to look at.
#include "xvfb_session.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(WavWindowOnX, ShowsTheCaptureOnTheTimeChart)
{
    for (const char* tool : {"Xvfb", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.run(WAV_SCREENS)) << x.error().toStdString();
    const auto window = x.wait_for_window("WAV Test Tool");
    ASSERT_TRUE(window) << x.error().toStdString();
    ASSERT_TRUE(x.wait_for_output("READY")) << x.program_output().toStdString();
    const QRect area = window->intersected(QRect(0, 0, 1920, 1080));
    const QImage shot = x.screenshot_when(SHOT_DIR "/wav_test_window.png", [&](const QImage& image) {
        return count_colour(image, area, QColor("#107C10").rgb(), 8) > 200;
    });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_EQ(area.size(), QSize(1439, 907));
    EXPECT_GT(count_colour(shot, area, QColor("#0078D4").rgb(), 8), 200);
    x.stop_program();
}
