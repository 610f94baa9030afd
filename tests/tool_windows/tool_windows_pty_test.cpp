// The LE Audio settings window and the ENC tool against the dongle simulator
// on a pseudo-terminal: one run per behaviour, end to end.  Each case runs
// in a process of its own.

#include "api_fixture.h"
#include "bus_recorder.h"
#include "log_capture.h"

#include "common/console/message.h"
#include "components/status_btn.h"
#include "models/sync_thread.h"
#include "presenters/enc_presenter.h"
#include "presenters/le_presenter.h"
#include "utils/singleton.h"
#include "views/enc_view.h"
#include "views/le_view.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

namespace tessara::test {
namespace {

// Turns each UTF-8 byte of the text into two upper-case hex digits, the form in which the
// simulator passes on a headset's answer: "593100FF" becomes "3539333130304646", since '5' is 35
// and 'F' is 46.
QString codes_of(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

// Clicks Sync and runs the event loop until the button is enabled again, giving up with false
// after 20 seconds. The condition is tested before any waiting, so the result means "sync
// finished" only because the click itself disables the button.
bool synced(LEPresenter& presenter)
{
    presenter.view()->get_sync_btn()->click();
    return QTest::qWaitFor([&] { return presenter.view()->get_sync_btn()->isEnabled(); }, 20000);
}

// Passes 0.1 to the fixture in place of its default, for cases that check bytes and results rather
// than how long an answer is waited for.
class ShortQuiet : public ConnectedZolten {
protected:
    ShortQuiet() : ConnectedZolten(0.1) {}
};

// Keeps the fixture's default timing. The no-answer case below needs it, as it expects at least
// 1000 ms to pass.
class RealTiming : public ConnectedZolten {
protected:
    RealTiming() : ConnectedZolten() {}
};

// ------------------------------------------------------------------ LE settings

TEST_F(ShortQuiet, LeSyncThenApplyReachTheDongleByteForByte)
{
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    ASSERT_TRUE(synced(presenter));
    EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());  // "LE AUDIO UNICAST"
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "0x00A1B2");
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "Tessara Broadcast");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "0000");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "1");
    // Nothing was edited since the sync, so this Apply must send nothing. The 11 commands expected
    // below are the five reads of the sync and the six writes of the second Apply; a stray write
    // here would break that list.
    view->get_apply_btn()->click();

    view->get_game_mode_radio_btn()->click();
    // The values are typed in forms that differ from what is sent: "0x4242" loses its prefix,
    // "Bench Room" goes out as "bench_room " with a trailing space, and "0xB" becomes B.
    view->get_broadcast_id_lineedit()->setText("0x4242");
    view->get_broadcast_name_lineedit()->setText("Bench Room");
    view->get_broadcast_password_lineedit()->setText("0123456789ABCDEF");
    view->get_broadcast_sid_lineedit()->setText("0xB");
    // The volume is only written: the sync has no read for it, so the second sync below cannot
    // check it.
    view->get_unicast_volume_spinbox()->setValue(7);
    view->get_apply_btn()->click();
    EXPECT_EQ(received(11),
              (QList<QByteArray>{">CHECK_MODE\r\n", ">GET_BROADCAST_ID=?\r\n", ">GET_BROADCAST_NAME=?\r\n",
                                 ">GET_BROADCAST_CODE=?\r\n", ">GET_ADV_SID=?\r\n", ">OPEN_GAME_MODE\r\n",
                                 ">SET_BROADCAST_ID=4242\r\n", ">SET_BROADCAST_NAME=bench_room \r\n",
                                 ">SET_BROADCAST_CODE=0123456789ABCDEF\r\n", ">SET_ADV_SID=B\r\n",
                                 ">SET_UNICAST_VOL=7\r\n"}));

    // The dongle kept what was set: a second sync reads it back.
    ASSERT_TRUE(synced(presenter));
    EXPECT_TRUE(view->get_game_mode_radio_btn()->isChecked());
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "bench_room");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "0123456789ABCDEF");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "B");
}

TEST_F(ShortQuiet, TheBroadcastCodeNeverReachesTheLog)
{
    // The captures have to exist before the first click, or the records of the Apply would be
    // missed and the check for the code would prove nothing about them.
    LogCapture log;
    BusRecorder bus;
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    view->get_broadcast_password_lineedit()->setText("55667788");
    view->get_apply_btn()->click();
    // Waits until the simulator holds the new code before syncing, so that the answer read back
    // contains 55667788 and the incoming direction is tested too.
    ASSERT_TRUE(sim.wait_for_command(">SET_BROADCAST_CODE=55667788\r\n", 3000));
    ASSERT_TRUE(synced(presenter));
    // The field and the consoles show the code; the log does not.
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "55667788");
    EXPECT_TRUE(bus.with("normal:").contains(">GET_BROADCAST_CODE=55667788"));
    // Proves that the exchange was logged at all; without this, an empty log would pass the next
    // check.
    ASSERT_TRUE(log.contains(">GET_BROADCAST_CODE="));
    EXPECT_TRUE(log.matching("55667788").isEmpty()) << log.matching("55667788").join('\n').toStdString();
}

TEST_F(RealTiming, LeSyncAtTheDonglesOwnTiming)
{
    LEPresenter presenter(api.get());
    ASSERT_TRUE(synced(presenter));
    EXPECT_EQ(presenter.view()->get_broadcast_id_lineedit()->text(), "0x00A1B2");
    EXPECT_EQ(presenter.view()->get_broadcast_sid_lineedit()->text(), "1");
    // One command for each of the five values a sync reads, so nothing was sent twice at the
    // slower pace.
    EXPECT_EQ(sim.received_bytes().size(), 5);
}

// ------------------------------------------------------------------ ENC tool

class EncOnDongle : public ShortQuiet {
protected:
    // The base set-up connects first. Message is shared by the whole process, so it is cleared
    // afterwards, before a test builds its presenter and reads the console.
    void SetUp() override
    {
        ShortQuiet::SetUp();
        singleton<Message>().clear();
    }
};

TEST_F(EncOnDongle, AConfirmedClickShowsTheCheckMarkAndBothLines)
{
    const QString frame = "454E432342313200000000000000FFFF";  // Bluetrum main microphone
    const QString answer = codes_of("593100FF");
    // The rule must be in place before the click, since a frame without a rule gets no answer and
    // would clear the button's status.
    sim.on(frame, {answer});
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    presenter.show();
    ENCView* view = presenter.view();
    // Row 2 is the Bluetrum page, which holds the button clicked next.
    view->get_stack_chang_listwidget()->setCurrentRow(2);
    StatusBtn* button = view->get_bluetrum_main_mic_on_btn();
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked before the event loop runs again: the click itself must disable the window, so that
    // no second command can be started while this one is under way.
    EXPECT_FALSE(view->isEnabled());
    // Each command puts "true" and then "false" on the bus, so two entries mean that it has
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 2, 10000);
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false"}));
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(button->status());
    EXPECT_TRUE(button->styleSheet().contains("#eff6fc"));
    // The frame goes out once and, unlike the LE commands, without a trailing line break.
    EXPECT_EQ(sim.received_bytes(), QList<QByteArray>{frame.toUtf8()});
    const QString console = view->get_output_textedit()->toPlainText();
    EXPECT_TRUE(console.contains("Send: " + frame)) << console.toStdString();
    EXPECT_TRUE(console.contains("Received: " + answer)) << console.toStdString();
    EXPECT_TRUE(bus.with("normal-system:").isEmpty());
}

TEST_F(EncOnDongle, APlainTextAnswerKeepsTheStatusAndReportsTheFailure)
{
    const QString frame = "055A03000C0E01";  // Airoha FF microphone
    // The first round gets a good answer so that the status is already true. Only then can the
    // second round show that a failed command leaves it alone.
    sim.on(frame, {codes_of("055B03000C0E00")});
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    StatusBtn* button = presenter.view()->get_airoha_ff_mic_on_btn();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 2, 10000);
    ASSERT_TRUE(button->status());

    // From here the same frame is answered with plain text, which is not the hex form that
    // codes_of produces and cannot be decoded as a headset's answer.
    sim.on(frame, {"OK"});
    button->click();
    // The bus keeps the first round's two entries, so the second command is over at four.
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 4, 10000);
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false", "true", "false"}));
    ASSERT_EQ(bus.with("normal-system:").size(), 1);
    EXPECT_TRUE(bus.with("normal-system:").at(0).startsWith("Airoha FF Mic On Failed: "));
    // The text must be longer than its prefix, meaning that a reason follows the colon.
    EXPECT_GT(bus.with("normal-system:").at(0).size(), QString("Airoha FF Mic On Failed: ").size());
    EXPECT_TRUE(button->status());
    // The ENC console shows the answer in hex, never the failure.
    const QString console = presenter.view()->get_output_textedit()->toPlainText();
    // The two characters "OK" are the bytes 4f and 4b.
    EXPECT_TRUE(console.contains("Received: 4f4b")) << console.toStdString();
    EXPECT_FALSE(console.contains("Failed"));
}

class EncAtRealTiming : public RealTiming {
protected:
    void SetUp() override
    {
        RealTiming::SetUp();
        singleton<Message>().clear();
    }
};

TEST_F(EncAtRealTiming, NoAnswerShowsTheCircleAfterTheQuietSecond)
{
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    StatusBtn* button = presenter.view()->get_jieli_enc_on_btn();
    // Starts from true, so that the false expected below can only come from the unanswered
    // command.
    button->set_status(true);
    QElapsedTimer clock;
    // Started before the click so that the whole wait is measured. Only the lower bound is
    // checked, because a busy machine may take longer.
    clock.start();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 2, 10000);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_FALSE(button->status());
    EXPECT_TRUE(button->styleSheet().contains("#f6f8fa"));
    EXPECT_EQ(sim.received_bytes(), QList<QByteArray>{"0A0B01BB55633000000003"});
    const QString console = presenter.view()->get_output_textedit()->toPlainText();
    // The section is the text up to the first line break, so the two are equal only if the console
    // holds a single line; a "Received" line would make them differ.
    EXPECT_EQ(console, console.section('\n', 0, 0));  // the sent frame alone
    EXPECT_TRUE(console.contains("Send: 0A0B01BB55633000000003"));
}

}  // namespace
}  // namespace tessara::test
