// The real program on a private X server: it starts from a program folder of
// its own, shows its main window, and the screenshot (main_window.png in the
// build folder) has the banner, the docks' ground and the blue counters and
// fields where the window is.
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessara::testing::copy_folder;
using tessara::testing::same_colour;
using tessara::testing::XvfbSession;

namespace {

int count(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += same_colour(image.pixel(x, y), colour);
    }
    return n;
}

}  // namespace

TEST(MainWindowOnX, TheProgramShowsItsMainWindowWithBannerDocksAndCounters)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    QTemporaryDir root;
    ASSERT_TRUE(copy_folder(DEPENDENCES_DIR, root.filePath("dependences")));
    ASSERT_TRUE(QFile::exists(root.filePath("dependences/logo.ico")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARA_ROOT", root.path());
    env.insert("HOME", root.path());
    env.insert("XDG_CONFIG_HOME", root.filePath(".config"));

    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.run(TESSARA_PROGRAM, {}, env)) << x.error().toStdString();
    const auto window = x.wait_for_window("Tessara v1.49.1.1");
    ASSERT_TRUE(window) << x.error().toStdString();
    EXPECT_EQ(window->size(), QSize(1555, 883));

    const QRgb banner = qRgb(0x0a, 0x44, 0x7f);
    const QRgb ground = qRgb(0xf8, 0xf9, 0xfa);
    const QRgb field = qRgb(67, 132, 183);
    const int middle = window->x() + window->width() / 2;
    const QRect top_band(middle, window->y(), 1, 120);
    const QImage shot =
        x.screenshot_when(tessara::test::path_in(SHOT_DIR, "main_window.png"), [&](const QImage& image) {
            return count(image, top_band, banner) == 48 && count(image, *window, field) > 0;
        });
    ASSERT_FALSE(shot.isNull()) << x.error().toStdString();
    // The banner: one 48 px band across the window under the menu bar.
    EXPECT_EQ(count(shot, top_band, banner), 48);
    EXPECT_EQ(count(shot, QRect(window->x() + 4, window->y(), 1, 120), banner), 48);
    // Nothing of it outside the window.
    EXPECT_EQ(count(shot, QRect(window->right() + 5, window->y(), 1, 120), banner), 0);
    // The docks' ground on both sides, the console between them is not.
    const QRect left(window->x(), window->y() + 80, window->width() / 4, window->height() - 120);
    const QRect right(window->right() - window->width() / 4, window->y() + 80, window->width() / 4,
                      window->height() - 120);
    EXPECT_GT(count(shot, left, ground), left.width() * left.height() / 4);
    EXPECT_GT(count(shot, right, ground), right.width() * right.height() / 4);
    // The AVRCP counters on the left, the connection fields on the right.
    EXPECT_GT(count(shot, left, field), 9 * 30 * 20);
    EXPECT_GT(count(shot, right, field), 10 * 60 * 20);
    x.stop_program();
}

TEST(MainWindowOnX, TheMainRoadUnderXcbLeavesPicturesAfterTheSearchTheConnectAndAnUnplug)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    const QStringList pictures = {tessara::test::path_in(SHOT_DIR, "main_window_searched.png"),
                                  tessara::test::path_in(SHOT_DIR, "main_window_connected.png"),
                                  tessara::test::path_in(SHOT_DIR, "main_window_dongle_lost.png")};
    for (const QString& picture : pictures) {
        QFile::remove(picture);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARA_SHOT_DIR", SHOT_DIR);
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    ASSERT_TRUE(x.run(MAIN_WINDOW_PTY_TEST, {"--gtest_filter=MainWindowEndToEnd.*"}, env)) << x.error().toStdString();
    ASSERT_TRUE(x.program()->waitForFinished(150000)) << x.program_output().toStdString();
    EXPECT_EQ(x.program()->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(x.program()->exitCode(), 0) << x.program_output().toStdString();
    for (const QString& picture : pictures) {
        const QImage image(picture);
        ASSERT_FALSE(image.isNull()) << picture.toStdString();
        // The window's own pixels: its banner band is there.
        EXPECT_GT(count(image, QRect(0, 0, image.width(), 120), qRgb(0x0a, 0x44, 0x7f)), 1000) << picture.toStdString();
    }
}
