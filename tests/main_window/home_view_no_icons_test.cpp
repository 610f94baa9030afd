// The main window without its icon resources and without logo.ico: it still
// builds, icon-only widgets are blank, the banner's logos take no room and the
// window has no icon.  A process of its own: the resources are registered
// once per process, and this one takes them away again.
#include "checkout_paths.h"
#include "components/banner.h"
#include "resource_bundle.h"
#include "views/home_view.h"

#include "program_look.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Outside any namespace, as the generated function is declared there.
static void remove_resource_bundle()
{
    Q_CLEANUP_RESOURCE(resources);
}

TEST(HomeViewWithoutImages, StillBuildsWithBlankIconsZeroSizeLogosAndNoWindowIcon)
{
    tessara::testing::apply_program_look();
    QTemporaryDir root;  // a program folder without dependences/logo.ico
    ASSERT_EQ(setenv("TESSARA_ROOT", root.path().toLocal8Bit().constData(), 1), 0);
    tessara::init_resources();
    ASSERT_TRUE(QFile::exists(":/icons/images/Play.png"));
    remove_resource_bundle();
    ASSERT_FALSE(QFile::exists(":/icons/images/Play.png"));

    tessara::HomeView view;
    EXPECT_TRUE(view.windowIcon().isNull());
    EXPECT_EQ(view.banner()->software_logo->size(), QSize(0, 0));
    EXPECT_EQ(view.banner()->company_logo->size(), QSize(0, 0));
    EXPECT_EQ(view.banner()->software_name->text(), "Tessara");
    EXPECT_TRUE(view.get_play_device_btn()->icon().pixmap(28).isNull());  // drawn blank
    EXPECT_TRUE(view.findChild<QLabel*>("label_6")->pixmap().isNull());
    EXPECT_TRUE(view.get_enc_tool_action()->icon().pixmap(16).isNull());
    EXPECT_EQ(view.get_vol_plus_btn()->text(), "Vol+");
    view.show();
    EXPECT_TRUE(view.isVisible());
}

TEST(HomeViewWithoutImages, TheWindowIconComesFromTheDeliveredLogo)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("dependences")));
    ASSERT_TRUE(QFile::copy(DELIVERED_LOGO, root.filePath("dependences/logo.ico")));
    ASSERT_EQ(setenv("TESSARA_ROOT", root.path().toLocal8Bit().constData(), 1), 0);
    tessara::HomeView view;
    EXPECT_FALSE(view.windowIcon().isNull());
}
