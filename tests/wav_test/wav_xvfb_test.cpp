// The WAV test window on a real X display with a capture drawn; the
// screenshot (wav_test_window.png) lands in the build folder for the
// developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(WavWindowOnX, ShowsTheCaptureOnTheTimeChart)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const auto window = x.show(WAV_SCREENS, {}, "WAV Test Tool");
    ASSERT_TRUE(window) << x.error().toStdString();
    const QRect area = XvfbSession::on_screen(*window);
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "wav_test_window.png"), [&](const QImage& image) {
            return count_colour(image, area, QColor("#107C10").rgb(), 8) > 200;
        });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_EQ(area.size(), QSize(1439, 907));
    EXPECT_GT(count_colour(shot, area, QColor("#0078D4").rgb(), 8), 200);
    x.stop_program();
}
