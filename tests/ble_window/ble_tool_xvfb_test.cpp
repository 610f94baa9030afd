// The BLE tool window with its real presenter on a real X display: devices
// scanned from the simulator, the "Client" tab after a discovery and the
// "Server" tab with a service and a characteristic.  The pictures land in
// the build folder for the developer to look at (ble_tool_<state>.png).

#include "ble_program_root.h"
#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessara::testing::XvfbSession;

TEST(BleToolOnX, ScanClientAndServerStatesAreShown)
{
    TESSARA_SKIP_WITHOUT_X_TOOLS();
    QTemporaryDir root;
    ASSERT_FALSE(tessara::test::lay_out_ble_root(root.path(), true).isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.path());
    env.insert("TESSARA_ROOT", root.path());
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    for (const char* state : {"scan", "client", "server"}) {
        const auto window = x.show(BLE_TOOL_SHOWCASE, {state}, "BLE Tool", QString("READY ") + state, 30000, env);
        ASSERT_TRUE(window) << state << ": " << x.error().toStdString();
        EXPECT_EQ(window->width(), 1648) << state;
        EXPECT_EQ(window->height(), 855) << state;
        const QPoint inside = window->center();
        const QImage shot = x.screenshot_when(QString(tessara::test::path_in(SHOT_DIR, "ble_tool_%1.png")).arg(state),
                                              [&](const QImage& image) { return qGray(image.pixel(inside)) > 100; });
        ASSERT_FALSE(shot.isNull()) << state << ": " << x.error().toStdString();
        EXPECT_GT(qGray(shot.pixel(inside)), 100) << state;
        x.stop_program();
    }
}
