// The shell over a scripted dongle on the offscreen platform: the title, the
// windows it makes and shows, the settings window's option, the upgrade tool
// and the openings of the tool windows.

#include "checkout_paths.h"
#include "home_presenter_fixture.h"

#include "modal_helper.h"
#include "top_level_windows.h"

#include "cores/paths.h"
#include "presenters/ble_presenter.h"
#include "presenters/home_presenter.h"
#include "presenters/main_presenter.h"
#include "views/ble_view.h"
#include "views/connect_setting_view.h"
#include "views/enc_view.h"
#include "views/le_view.h"
#include "views/settings_view.h"
#include "views/wav_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

namespace tessara::test {
namespace {

using tessara::testing::ModalHelper;

// Builds a fresh MainPresenter on a scripted dongle's pipeline for each test, works it through the
// main window's own actions and buttons, and judges the result by Qt's application-wide list of
// top-level windows, the console text, the log and the message boxes raised. That window list and
// the Message singleton outlive a test, so SetUp clears the messages and TearDown hides whatever
// windows remain. Tests that need a dongle call choose_dongle() before pressing anything, and
// tests that expect a box arm a ModalHelper before the trigger.
class MainPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        singleton<Message>().clear();
        // Laid out ahead of the shell, so the files are in place by the time its constructor runs.
        lay_out_quick_command_files(root);
        shell = std::make_unique<MainPresenter>(dongle.pipeline());
    }
    void TearDown() override
    {
        // The shell was built on the dongle's pipeline, so it goes first and the pipeline closes
        // with no presenter left on it.
        shell.reset();
        dongle.pipeline().close();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->hide();
        }
    }
    HomeView* main_window() const { return shell->main_window(); }
    QString console() const { return main_window()->get_interaction_textedit()->toPlainText(); }
    // Looks at the whole application rather than the shell's own windows, so comparing the result
    // with a list of one also proves that nothing else popped up.
    QList<QWidget*> visible_windows() const
    {
        QList<QWidget*> out;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                out << window;
            }
        }
        return out;
    }
    void choose_dongle(const QString& label = QStringLiteral("Zolten@SN0001"))
    {
        choose_scripted_dongle(*shell->home_presenter(), probed, label);
    }
    /// The upgrade tool's file with `content` and `permissions`.
    void lay_out_upgrade_tool(const QByteArray& content, QFile::Permissions permissions)
    {
        QFile tool(paths::EQUIPMENT_UPGRADE_EXE_FILE());
        // ASSERT macros need a function that returns void, and a failure ends only this helper:
        // the test that called it runs on with the failure recorded.
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(content);
        // Closed before anything can start it: the content is flushed, and Linux refuses to
        // execute a file that is still open for writing.
        tool.close();
        ASSERT_TRUE(tool.setPermissions(permissions));
    }
    /// Triggers "Upgrade Firmware" and answers the box it asks for.
    tessara::testing::ModalSeen upgrade_box()
    {
        ModalHelper modal;
        // Armed ahead of the trigger, because a box with its own event loop holds trigger() until
        // somebody answers it.
        modal.arm();
        main_window()->get_upgrade_action()->trigger();
        EXPECT_TRUE(modal.wait_answered(1));
        // value(0) yields an empty record when no box was seen, so the caller's comparisons fail
        // instead of reading past the end of the list.
        return modal.seen().value(0);
    }

    // The order of these members matters: C++ destroys them bottom up, so the shell goes before
    // the dongle it runs on, and the program root goes last.
    SimProgramRoot root;
    LogCapture log;
    ScriptedDongle dongle{ScriptedDongle::Kind::Zolten, quick_home_options()};
    ProbedDongles probed;
    std::unique_ptr<MainPresenter> shell;
};

TEST_F(MainPresenterTest, TitlesTheMainWindowAndShowsOnlyIt)
{
    EXPECT_EQ(main_window()->windowTitle(), "Tessara v1.49.1.1");
    EXPECT_TRUE(visible_windows().isEmpty());
    shell->show();
    EXPECT_EQ(visible_windows(), QList<QWidget*>{main_window()});
    ASSERT_NE(the_window<SettingsView>(), nullptr);  // made at start, hidden
    EXPECT_FALSE(the_window<SettingsView>()->isVisible());
    EXPECT_FALSE(shell->ble_presenter()->view()->isVisible());
}

TEST_F(MainPresenterTest, ViewSettingShowsTheOneSettingsWindow)
{
    SettingsView* settings = the_window<SettingsView>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), "Settings");
    EXPECT_FALSE(settings->get_top_window_cb()->isChecked());
    EXPECT_EQ(settings->get_top_window_cb()->text(), "Top Level Window");
    // The second round triggers the action with the window already open; finding the same pointer
    // again shows that it is reused and not made anew.
    for (int i = 0; i < 2; ++i) {
        main_window()->get_view_setting_action()->trigger();
        EXPECT_TRUE(settings->isVisible());
        EXPECT_EQ(the_window<SettingsView>(), settings);
    }
    EXPECT_EQ(settings->size(), QSize(300, 200));
    // For the developer to look at.
    EXPECT_TRUE(settings->grab().save(tessara::test::path_in(SHOT_DIR, "settings_window.png")));
}

TEST_F(MainPresenterTest, TopLevelWindowPutsTheMainWindowOnTopAndTakesItOff)
{
    shell->show();
    ASSERT_NE(the_window<SettingsView>(), nullptr);
    QCheckBox* option = the_window<SettingsView>()->get_top_window_cb();
    option->setChecked(true);
    EXPECT_TRUE(main_window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing the window flags of a QWidget hides it, so this fails unless the window is shown
    // again after the change.
    EXPECT_TRUE(main_window()->isVisible());
    option->setChecked(false);
    EXPECT_FALSE(main_window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(main_window()->isVisible());
}

TEST_F(MainPresenterTest, BleToolActionShowsTheBleWindow)
{
    main_window()->get_ble_tool_action()->trigger();
    EXPECT_TRUE(shell->ble_presenter()->view()->isVisible());
}

TEST_F(MainPresenterTest, UpgradeToolMissing)
{
    // Guards the premise: with a tool in place the action would take another path and the box
    // below would prove nothing.
    ASSERT_FALSE(QFile::exists(paths::EQUIPMENT_UPGRADE_EXE_FILE()));
    const auto seen = upgrade_box();
    EXPECT_EQ(seen.title, "Upgrade Tool Not Found");
    EXPECT_EQ(seen.text, "The equipment upgrade tool is not found. Please ensure it is installed correctly.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST_F(MainPresenterTest, UpgradeToolWithoutExecuteBitsReportsTheLaunchError)
{
    // The file exists but nobody may execute it, which gets past the "not found" case and makes
    // the start itself fail.
    lay_out_upgrade_tool("#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner);
    const auto seen = upgrade_box();
    EXPECT_EQ(seen.title, "Upgrade Tool Launch Error");
    EXPECT_TRUE(seen.text.startsWith("Failed to launch the upgrade tool: ")) << seen.text.toStdString();
    // Longer than the bare prefix means that a reason follows it; the wording of that reason is
    // left open.
    EXPECT_GT(seen.text.size(), QString("Failed to launch the upgrade tool: ").size());
}

TEST_F(MainPresenterTest, UpgradeToolStartsWithNoArgumentsInTheCurrentFolder)
{
    const QString out = QDir(root.home()).filePath("upgrade-ran");
    // The script records its argument count and working folder: started without arguments in
    // /tmp/x it writes "0|/tmp/x". The newline echo adds is trimmed off before the comparison.
    lay_out_upgrade_tool("#!/bin/sh\necho \"$#|$(pwd)\" > '" + out.toUtf8() + "'\n",
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ModalHelper modal;
    main_window()->get_upgrade_action()->trigger();
    QFile result(out);
    // The tool runs as a process of its own, and its redirection creates the file before echo
    // fills it, so existence alone would let the read come too early.
    QTRY_VERIFY_WITH_TIMEOUT(result.exists() && result.size() > 0, 10000);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()).trimmed(), "0|" + QDir::currentPath());
    EXPECT_TRUE(modal.shown().isEmpty());
}

TEST_F(MainPresenterTest, SettingsButtonsWithoutADongleWriteTheConsoleLine)
{
    for (QToolButton* button :
         {main_window()->get_connect_setting_btn(), main_window()->get_le_connect_setting_btn()}) {
        // Both are emptied for each button, otherwise the line written for the first would satisfy
        // the wait for the second.
        singleton<Message>().clear();
        main_window()->get_interaction_textedit()->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(console().contains("System: No Equipment Selected!"));
    }
    EXPECT_TRUE(top_level_windows<ConnectSettingView>().isEmpty());
    EXPECT_TRUE(top_level_windows<LEView>().isEmpty());
    // One log entry for each of the two buttons.
    EXPECT_EQ(log.matching("No equipment version provided.").size(), 2);
}

TEST_F(MainPresenterTest, SettingsButtonsOpenANewWindowEachTimeAndKeepTheNewest)
{
    choose_dongle();
    // Only wraps the press: opened_window() is handed a callable and does the clicking itself. The
    // button is captured by value, so the callable stays valid after this lambda returns.
    const auto click = [](QToolButton* button) { return [button] { QTest::mouseClick(button, Qt::LeftButton); }; };
    // A QPointer turns null when its window is destroyed, which is what lets the later check tell
    // a living first window from a dangling address.
    QPointer<ConnectSettingView> first =
        opened_window<ConnectSettingView>(click(main_window()->get_connect_setting_btn()));
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    ConnectSettingView* second = opened_window<ConnectSettingView>(click(main_window()->get_connect_setting_btn()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first.isNull()) << "the first window is still shown";

    LEView* le = opened_window<LEView>(click(main_window()->get_le_connect_setting_btn()));
    ASSERT_NE(le, nullptr);
    EXPECT_TRUE(le->isVisible());
}

// Every opening makes a new window: one the user has closed goes once its
// work has ended (by the next opening at the latest), one still shown stays.
TEST_F(MainPresenterTest, ClosedToolWindowsAreDestroyedAndShownOnesKept)
{
    choose_dongle();
    const struct {
        const char* what;
        /// Opens a window of the kind and gives the one it opened.
        std::function<QWidget*()> open;
    } kinds[] = {
        {"connection settings",
         [&]() -> QWidget* {
             return opened_window<ConnectSettingView>(
                 [&] { QTest::mouseClick(main_window()->get_connect_setting_btn(), Qt::LeftButton); });
         }},
        {"LE settings",
         [&]() -> QWidget* {
             return opened_window<LEView>(
                 [&] { QTest::mouseClick(main_window()->get_le_connect_setting_btn(), Qt::LeftButton); });
         }},
        {"ENC tool",
         [&]() -> QWidget* {
             return opened_window<ENCView>([&] { main_window()->get_enc_tool_action()->trigger(); });
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        QPointer<QWidget> shown = kind.open();
        ASSERT_FALSE(shown.isNull());
        // Opened while the first is still alive, so two different addresses really mean two
        // windows.
        QPointer<QWidget> closed = kind.open();
        ASSERT_FALSE(closed.isNull());
        ASSERT_NE(closed.data(), shown.data());
        // Closed once the dongle has answered what it asked for.
        QTRY_VERIFY_WITH_TIMEOUT(main_window()->isEnabled() && dongle.wait_until_idle(), 20000);
        closed->close();
        // This third opening is the latest point at which the closed window may go, hence the
        // check after it and not right after close(). The new window is not compared with the
        // closed one, since freed memory can be handed out again at the same address.
        QWidget* newest = kind.open();
        EXPECT_TRUE(closed.isNull()) << "the closed window is destroyed";
        ASSERT_FALSE(shown.isNull()) << "the shown window stays";
        EXPECT_TRUE(shown->isVisible());
        ASSERT_FALSE(newest == nullptr);
        EXPECT_TRUE(newest->isVisible());
    }
}

TEST_F(MainPresenterTest, WavToolOpensOnceADongleWasChosenAndStaysTheSameWindow)
{
    {
        ModalHelper modal;
        modal.arm();
        main_window()->get_wav_tool_action()->trigger();
        // Read without waiting, so the box has to be raised and answered inside trigger(). The
        // enclosing block ends the helper before a dongle is chosen.
        ASSERT_EQ(modal.seen().size(), 1);
        EXPECT_EQ(modal.seen().at(0).title, "Error");
        EXPECT_EQ(modal.seen().at(0).text, "Please select a device first.");
        EXPECT_TRUE(top_level_windows<WavView>().isEmpty());
    }
    choose_dongle();
    main_window()->get_wav_tool_action()->trigger();
    WavView* wav = the_window<WavView>();
    ASSERT_NE(wav, nullptr);
    EXPECT_TRUE(wav->isVisible());
    choose_dongle(QStringLiteral("Zolten@SN0002"));
    // Hidden first, so that being visible afterwards can only come from the action; the pointer
    // check shows that the window also survived the change of dongle.
    wav->hide();
    main_window()->get_wav_tool_action()->trigger();
    EXPECT_EQ(the_window<WavView>(), wav);
    EXPECT_TRUE(wav->isVisible());
}

}  // namespace
}  // namespace tessara::test
