// The LE Settings window after a sync and the ENC tool with a confirmed
// command on a real X display; the pictures (le_settings.png, enc_tool.png)
// land in the build folder for the developer to look at.
#include "xvfb_session.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

namespace {

bool has_colour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (same_colour(image.pixel(x, y), colour, 2)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(ToolWindowsOnX, LeSettingsAfterASyncAndEncWithACheckMark)
{
    for (const char* tool : {"Xvfb", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    struct Case {
        const char* kind;
        const char* title;
        const char* picture;
        QRgb probe;   // a colour the window must show
        QSize opens;  // the size it opens at (empty: not checked)
    };
    const Case cases[] = {
        {"le", "LE Settings", SHOT_DIR "/le_settings.png", qRgb(0, 0, 0), {}},
        {"enc", "ENC Toolkit", SHOT_DIR "/enc_tool.png", qRgb(0xef, 0xf6, 0xfc), {973, 700}},  // a confirmed button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(x.run(TOOL_WINDOWS_SCREENS, {c.kind})) << x.error().toStdString();
        const auto window = x.wait_for_window(c.title);
        // The program's own output tells a window that never mapped from a
        // program that never got as far as showing it.
        ASSERT_TRUE(window) << x.error().toStdString() << "\nprogram output: " << x.program_output().toStdString();
        ASSERT_TRUE(x.wait_for_output(QStringLiteral("READY ") + c.kind)) << x.program_output().toStdString();
        if (!c.opens.isEmpty()) {
            EXPECT_EQ(window->size(), c.opens) << window->width() << " x " << window->height();
        }
        const QRect area = window->intersected(QRect(0, 0, 1920, 1080));
        const QString screen = QString::fromUtf8(c.picture).replace(".png", "_screen.png");
        const QImage shot =
            x.screenshot_when(screen, [&](const QImage& image) { return has_colour(image.copy(area), c.probe); });
        ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
        const QImage picture = shot.copy(area);
        EXPECT_TRUE(picture.save(QString::fromUtf8(c.picture)));
        EXPECT_TRUE(has_colour(picture, c.probe));
        EXPECT_FALSE(same_colour(picture.pixel(picture.rect().center()), qRgb(0, 0, 0), 16));
        x.stop_program();
    }
}
