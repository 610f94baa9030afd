// The quick-command table mid-drag on a real X display; the screenshot is
// quick_cmd_showcase.png in the build folder.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

// Runs the showcase program on a private X display and checks single pixels of a screenshot. The
// place of the drop line comes from the program's own output, so the test doesn't depend on row
// heights or fonts.
TEST(QuickCommandsOnX, TheTableShowsItsRowsAndTheDropLineMidDrag)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.show(QUICK_CMD_SHOWCASE, {}, "Tessara quick commands")) << x.error().toStdString();
    const auto m = QRegularExpression(R"(LINE (\d+) (\d+))").match(x.program_output());
    ASSERT_TRUE(m.hasMatch()) << x.program_output().toStdString();
    const QPoint line(m.captured(1).toInt(), m.captured(2).toInt());
    const QRgb blue = qRgb(16, 110, 190);
    // The wait tests the line's middle pixel, since the line may be painted a little after the
    // program is up.
    const QImage shot = x.screenshot_when(tessara::test::path_in(SHOT_DIR, "quick_cmd_showcase.png"),
                                          [&](const QImage& image) { return same_colour(image.pixel(line), blue); });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    // With the centre at y = 200, rows 199 to 201 must be blue and 203 must not.
    for (int dy : {-1, 0, 1}) {
        EXPECT_TRUE(same_colour(shot.pixel(line + QPoint(0, dy)), blue)) << dy;  // 3 px thick
    }
    EXPECT_FALSE(same_colour(shot.pixel(line + QPoint(0, 3)), blue));
}
