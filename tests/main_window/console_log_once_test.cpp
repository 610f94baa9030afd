// A line from the dongle with every window built: it enters the shared
// console log once, whichever consoles show it, and each console shows it
// once, also after a full refresh.

#include "checkout_paths.h"
#include "home_presenter_fixture.h"

#include "apis/zolten_api.h"
#include "components/status_btn.h"
#include "presenters/ble_presenter.h"
#include "presenters/enc_presenter.h"
#include "presenters/main_presenter.h"
#include "views/ble_view.h"
#include "views/enc_view.h"
#include "widgets/cmd_btn_table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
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
    EXPECT_TRUE(shell->main_window()->grab().save(tessara::test::path_in(SHOT_DIR, "console_log_once_main.png")));
    EXPECT_TRUE(
        shell->ble_presenter()->view()->grab().save(tessara::test::path_in(SHOT_DIR, "console_log_once_ble.png")));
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

// What the main console sends shows in the ENC console too, but enters the
// log once: the main window logs it, the ENC tool only shows it.  The ENC
// tool's own frames are logged by the ENC tool, once each.
TEST_F(ConsoleLogOnce, WithTheEncToolOpenASentLineEntersTheLogOnce)
{
    shell->main_window()->get_enc_tool_action()->trigger();
    ENCView* enc_view = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<ENCView*>(window); candidate != nullptr && candidate->isVisible()) {
            enc_view = candidate;
        }
    }
    ASSERT_NE(enc_view, nullptr);
    QTextEdit* enc_console = enc_view->get_output_textedit();
    const auto sent_in_log = [](const QString& text) {
        int count = 0;
        for (const MessageEntry& entry : singleton<Message>().msg_list()) {
            count += entry.msg_in_or_out_type() == MsgInOrOutTypeEnum::Send && entry.original_msg() == text;
        }
        return count;
    };

    QLineEdit* line = shell->main_window()->get_interaction_lineedit();
    line->setText(QStringLiteral("STATUS"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(sent_in_log(QStringLiteral("STATUS")), 1);
    EXPECT_EQ(shown(main_console(), QStringLiteral("Send: >STATUS")), 1);
    EXPECT_EQ(enc_console->toPlainText().count(QStringLiteral("Send: 535441545553")), 1);

    // A quick-command row: logged once in the mode the main window sends it.
    CMDBtnTable* table = shell->main_window()->get_quick_cmd_table();
    table->loads({{">VER\\r\\n", "version", false, true}});
    QTest::mouseClick(table->cellWidget(0, CMDBtnTable::button_column), Qt::LeftButton);
    EXPECT_EQ(sent_in_log(QStringLiteral(">VER\\r\\n")), 1);
    EXPECT_EQ(enc_console->toPlainText().count(QStringLiteral("Send: 564552")), 1)
        << enc_console->toPlainText().toStdString();
    EXPECT_EQ(singleton<Message>().msg_list().size(), 2) << singleton<Message>().to_string().toStdString();
    // The main console's full refresh shows each line once, none in hex.
    toggle_wrap();
    EXPECT_EQ(shown(main_console(), QStringLiteral("Send: ")), 2) << main_console()->toPlainText().toStdString();

    // A frame of the ENC tool's own: one entry, shown once.
    enc_view->realtek_enc_on_btn()->click();
    QTRY_COMPARE(sent_in_log(QStringLiteral("AA0103000E0301")), 1);
    EXPECT_EQ(enc_console->toPlainText().count(QStringLiteral("Send: AA0103000E0301")), 1);
    // Blanks add nothing and show nothing.
    const int lines = enc_console->document()->blockCount();
    emit NormalWidgetSignalBus::instance().send_msg_signal(QStringLiteral("   "), DisplayModeEnum::Normal);
    EXPECT_EQ(enc_console->document()->blockCount(), lines);
}

}  // namespace
}  // namespace tessara::test
