// The shared widgets on a real X display, screenshot taken for the developer
// to look at (widgets_showcase.png in the build folder).
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

namespace {

QRect printed_rect(const QString& output, const QString& what)
{
    const QRegularExpression re("^" + what + R"( (-?\d+) (-?\d+) (\d+) (\d+)$)", QRegularExpression::MultilineOption);
    const auto m = re.match(output);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

}  // namespace

TEST(WidgetsOnX, ToggleGroupPopupTablesAndBoxAreShown)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const auto window = x.show(WIDGETS_SHOWCASE, {}, "Tessara widgets showcase");
    ASSERT_TRUE(window) << x.error().toStdString();
    ASSERT_TRUE(x.wait_for_window("Info")) << x.error().toStdString();

    const QString output = x.program_output();
    const QRect popup = printed_rect(output, "POPUP");
    const QRect selected = printed_rect(output, "SELECTED");
    const QRect box = printed_rect(output, "BOX");
    const QRect button = printed_rect(output, "BUTTON");
    ASSERT_FALSE(popup.isEmpty()) << output.toStdString();
    ASSERT_FALSE(selected.isEmpty()) << output.toStdString();
    ASSERT_FALSE(box.isEmpty()) << output.toStdString();

    const QPoint probe = selected.topLeft() + QPoint(8, selected.height() / 2);
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "widgets_showcase.png"),
                          [&](const QImage& image) { return same_colour(image.pixel(probe), qRgb(0x71, 0xaf, 0xe5)); });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    // The selected entry of the open popup in its colour; the popup centred
    // right above the button; the box centred on the screen for the size it
    // shows with.
    EXPECT_TRUE(same_colour(shot.pixel(probe), qRgb(0x71, 0xaf, 0xe5)))
        << QColor(shot.pixel(probe)).name().toStdString();
    EXPECT_EQ(popup.y() + popup.height(), button.y());
    EXPECT_LE(std::abs(popup.center().x() - button.center().x()), 1);
    EXPECT_NE(box.size(), QSize(100, 30));
    EXPECT_EQ(box.topLeft(), QPoint((1920 - box.width()) / 2, (1080 - box.height()) / 2))
        << box.width() << " x " << box.height();
}
