// The BLE window's table, a characteristic list and the four dialogs on a
// real X display; screenshots land in the build folder for the developer to
// look at (ble_<case>.png).

#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessara::testing::XvfbSession;

// Runs the showcase program once for each case in one X session, with a temporary home folder, and
// judges a screenshot by the pixel at the window's centre. Each program is stopped before the next
// one starts, so a case sees just its own window.
TEST(BleWidgetsOnX, TableListAndDialogsAreShown)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The table reads and writes its width settings under HOME, so the developer's own settings
    // neither affect the shot nor get changed.
    env.insert("HOME", home.path());
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const std::pair<const char*, const char*> cases[] = {
        {"table", "BLE scan table showcase"},
        {"characteristics", "BLE characteristic list showcase"},
        {"adv", "Initialize Advertising Parameters"},
        {"write", "Write Characteristic"},
        {"service", "Add Service"},
        {"character", "Add Characteristic"},
    };
    for (const auto& [what, title] : cases) {
        const auto window = x.show(BLE_WIDGETS_SHOWCASE, {what}, title, "READY", 30000, env);
        ASSERT_TRUE(window) << what << ": " << x.error().toStdString();
        const QPoint inside = window->center();
        // A window can be up before its contents are painted, so the condition is a centre pixel
        // lighter than grey 100.
        const QImage shot = x.screenshot_when(QString(tessara::test::path_in(SHOT_DIR, "ble_%1.png")).arg(what),
                                              [&](const QImage& image) { return qGray(image.pixel(inside)) > 100; });
        ASSERT_FALSE(shot.isNull()) << what << ": " << x.error().toStdString();
        EXPECT_GT(qGray(shot.pixel(inside)), 100) << what;
        x.stop_program();
    }
}
