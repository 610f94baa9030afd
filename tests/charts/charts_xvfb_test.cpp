// Both capture charts on a real X display, a two-channel buffer drawn and the
// readout moved; the screenshots (chart_time.png, chart_spectrum.png) land in
// the build folder for the developer to look at.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using tessara::testing::count_colour;
using tessara::testing::XvfbSession;

TEST(ChartsOnX, BothChartsDrawTheirCurvesAndReadout)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char* kind;
        const char* title;
        const char* picture;
    };
    for (const Case c : {Case{"time", "TimeSignalChart", tessara::test::path_in(SHOT_DIR, "chart_time.png")},
                         Case{"spectrum", "PowerSpectrum", tessara::test::path_in(SHOT_DIR, "chart_spectrum.png")}}) {
        SCOPED_TRACE(c.kind);
        const auto window = x.show(CHART_SCREENS, {c.kind}, c.title);
        ASSERT_TRUE(window) << x.error().toStdString();
        const QRect area = XvfbSession::on_screen(*window);
        const QImage shot = x.screenshot_when(c.picture, [&](const QImage& image) {
            return count_colour(image, area, QColor("#107C10").rgb(), 8) > 200;
        });
        ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
        EXPECT_EQ(area.size(), QSize(1200, 700));
        // Both channels' colours, and the readout's border.
        EXPECT_GT(count_colour(shot, area, QColor("#0078D4").rgb(), 8), 200);
        EXPECT_GT(count_colour(shot, area, QColor("#107C10").rgb(), 8), 200);
        EXPECT_GT(count_colour(shot, area, QColor("#CCCCCC").rgb(), 8), 100);
        x.stop_program();
    }
}
