// A line from the dongle with every window built: it enters the shared
// console log once, whichever consoles show it, and each console shows it
// once, also after a full refresh.

#include "home_presenter_fixture.h"

#include "apis/zolten_api.h"
#include "presenters/ble_presenter.h"
#include "presenters/enc_presenter.h"
#include "presenters/main_presenter.h"
#include "views/ble_view.h"
#include "views/enc_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTextEdit>

namespace tessara::test {
namespace {

class ConsoleLogOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        singleton<Message>().clear();
        lay_out_quick_command_files(root);
        shell = std::make_unique<MainPresenter>(dongle.pipeline());
        shell->home_presenter()->model()->connect_equipment(dongle.port_name());
        ASSERT_TRUE(shell->home_presenter()->get_api() && shell->home_presenter()->get_api()->is_open());
        QCoreApplication::processEvents();
        singleton<Message>().clear();
    }
    void TearDown() override
    {
        shell.reset();
        dongle.pipeline().close();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->hide();
        }
    }

    QTextEdit* main_console() const { return shell->main_window()->get_interaction_textedit(); }
    QTextEdit* ble_console() const { return shell->ble_presenter()->view()->get_interaction_textedit(); }

    /// The log's received entries holding `text`.
    static int received_in_log(const QString& text)
    {
        int count = 0;
        for (const MessageEntry& entry : singleton<Message>().msg_list()) {
            count += entry.msg_in_or_out_type() == MsgInOrOutTypeEnum::Received && entry.original_msg() == text;
        }
        return count;
    }

    static int shown(QTextEdit* console, const QString& text)
    {
        return static_cast<int>(console->toPlainText().count(text));
    }

    /// A full refresh of both consoles, as the user makes one.
    void toggle_wrap()
    {
        for (QCheckBox* wrap : {shell->main_window()->get_interaction_wrap_cb(),
                                shell->ble_presenter()->view()->get_interaction_wrap_cb()}) {
            wrap->click();
        }
    }

    SimProgramRoot root;
    LogCapture log;
    ScriptedDongle dongle{ScriptedDongle::Kind::Zolten, quick_home_options()};
    std::unique_ptr<MainPresenter> shell;
};

TEST_F(ConsoleLogOnce, ALineEntersTheLogOnceAndEachConsoleShowsItOnce)
{
    const QString line = QStringLiteral("STATUS=CONNECTED A2DP");
    dongle.inject_line(line);
    QTRY_VERIFY(shown(main_console(), line) >= 1 && shown(ble_console(), line) >= 1);
    EXPECT_EQ(received_in_log(line), 1);
    EXPECT_EQ(shown(main_console(), line), 1);
    EXPECT_EQ(shown(ble_console(), line), 1);

    toggle_wrap();
    EXPECT_EQ(shown(main_console(), line), 1) << main_console()->toPlainText().toStdString();
    EXPECT_EQ(shown(ble_console(), line), 1) << ble_console()->toPlainText().toStdString();

    // The same text sent again is a line of its own.
    dongle.inject_line(line);
    QTRY_COMPARE(received_in_log(line), 2);
    QTRY_COMPARE(shown(ble_console(), line), 2);
    toggle_wrap();
    EXPECT_EQ(shown(main_console(), line), 2);
    EXPECT_EQ(shown(ble_console(), line), 2);

    // For the developer to look at: both windows after the full refresh.
    shell->main_window()->show();
    shell->ble_presenter()->view()->show();
    EXPECT_TRUE(shell->main_window()->grab().save(SHOT_DIR "/console_log_once_main.png"));
    EXPECT_TRUE(shell->ble_presenter()->view()->grab().save(SHOT_DIR "/console_log_once_ble.png"));
}

TEST_F(ConsoleLogOnce, WithTheEncToolOpenTheLineStillEntersTheLogOnce)
{
    shell->main_window()->get_enc_tool_action()->trigger();
    ENCPresenter* enc = shell->home_presenter()->enc_presenter();
    ASSERT_NE(enc, nullptr);
    QTextEdit* enc_console = enc->view()->get_output_textedit();
    dongle.inject_line(QStringLiteral("OK"));
    QTRY_VERIFY(enc_console->toPlainText().contains(QStringLiteral("Received: 4f4b")));
    QTRY_VERIFY(shown(ble_console(), QStringLiteral("Received: OK")) == 1);
    EXPECT_EQ(received_in_log(QStringLiteral("OK")), 1);
    EXPECT_EQ(enc_console->toPlainText().count(QStringLiteral("Received: 4f4b")), 1);
    toggle_wrap();
    EXPECT_EQ(shown(main_console(), QStringLiteral("Received: OK")), 1) << main_console()->toPlainText().toStdString();
    EXPECT_EQ(shown(ble_console(), QStringLiteral("Received: OK")), 1);
}

}  // namespace
}  // namespace tessara::test
