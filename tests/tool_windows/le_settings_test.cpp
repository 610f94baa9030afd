// The LE Audio settings window over a scripted Zolten dongle: the model's
// commands and checks, the apply order and baselines, and the sync.

#include "log_capture.h"
#include "modal_helper.h"
#include "scripted_zolten.h"

#include "apis/zolten_api.h"
#include "cores/errors.h"
#include "models/le_model.h"
#include "models/sync_thread.h"
#include "presenters/le_presenter.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "views/le_view.h"
#include "widgets/message_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

namespace tessara::test {
namespace {

/// Error boxes asked for on the message bus.
class BoxRecorder : public QObject {
public:
    BoxRecorder()
    {
        // The recorder is the context object of the connection, so Qt drops the connection when it
        // is destroyed. It may therefore live for only part of a test.
        connect(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_error_message, this,
                [this](const QString& text, const QString& title, bool, double, bool) {
                    // Stored as title, colon and text, for example "Error: Broadcast name cannot
                    // be empty", so one string checks both.
                    boxes.append(title + QStringLiteral(": ") + text);
                });
    }
    QStringList boxes;
};

class LEOnScriptedDongle : public ScriptedZolten {
protected:
    // Scripts the answers to the five queries of a sync. The name is a list because its reply may
    // have several lines. Calling it again replaces the earlier answers.
    void answer_sync(const QString& mode, const QString& id, const QStringList& name, const QString& code,
                     const QString& sid)
    {
        // Rules are given without the CR LF that ends each command on the wire.
        dongle.on(">CHECK_MODE", {mode});
        dongle.on(">GET_BROADCAST_ID=?", {id});
        dongle.on(">GET_BROADCAST_NAME=?", name);
        dongle.on(">GET_BROADCAST_CODE=?", {code});
        dongle.on(">GET_ADV_SID=?", {sid});
    }
};

// ------------------------------------------------------------------ model

TEST_F(LEOnScriptedDongle, SettersSendTheirCommandsWithCrLf)
{
    LEModel model(api.get());
    // Mode names are accepted in any case, as the three spellings here show.
    model.set_le_mode("GAME");
    model.set_le_mode("normal");
    model.set_le_mode("Broadcast");
    model.set_broadcast_id("0x00001234");
    model.set_broadcast_id("42");
    model.set_broadcast_name("My Broadcast");
    model.set_broadcast_code("0123456789abcdef");
    model.set_broadcast_code("");
    model.set_adv_sid("0xA");
    model.set_adv_sid("7");
    model.set_unicast_volume(0);
    model.set_unicast_volume(15);
    // Twelve calls give thirteen commands, because normal mode closes both Auracast and game mode.
    // A 0x prefix is removed but leading zeros stay: 0x00001234 becomes 00001234. The name goes
    // out in lower case, with an underscore for the space and a trailing space added. An empty
    // code is allowed and sends an empty value.
    expect_sent(QList<QByteArray>{">OPEN_GAME_MODE\r\n", ">CLOSE_AURACAST\r\n", ">CLOSE_GAME_MODE\r\n",
                                  ">OPEN_AURACAST\r\n", ">SET_BROADCAST_ID=00001234\r\n", ">SET_BROADCAST_ID=42\r\n",
                                  ">SET_BROADCAST_NAME=my_broadcast \r\n", ">SET_BROADCAST_CODE=0123456789abcdef\r\n",
                                  ">SET_BROADCAST_CODE=\r\n", ">SET_ADV_SID=A\r\n", ">SET_ADV_SID=7\r\n",
                                  ">SET_UNICAST_VOL=0\r\n", ">SET_UNICAST_VOL=15\r\n"});
}

// Arguments are checked before anything is sent, and each refusal carries the text that the window
// later shows in its error box.
TEST_F(LEOnScriptedDongle, RefusedArgumentsSendNothing)
{
    LEModel model(api.get());
    // The texts are compared character for character, so they must match the model's exactly,
    // punctuation included.
    const QString id_error = "Broadcast ID must be a digit string (0-9)'";
    const QString sid_error = "Adv SID must be a single hexadecimal digit (0-9, A-F)";
    const QString line_error = "参数不能包含回车、换行或空字符";
    const struct {
        std::function<void()> call;
        QString text;
    } cases[] = {
        {[&] { model.set_le_mode("auracast"); }, "Invalid mode. Choose from 'normal', 'game', or 'broadcast'"},
        {[&] { model.set_broadcast_id("0X1234"); }, id_error},
        {[&] { model.set_broadcast_id("12A4"); }, id_error},
        {[&] { model.set_broadcast_id(""); }, id_error},
        {[&] { model.set_broadcast_id("0x"); }, id_error},
        {[&] { model.set_broadcast_id("12\r\n>RST"); }, id_error},
        {[&] { model.set_adv_sid("0x12"); }, sid_error},
        {[&] { model.set_adv_sid("G"); }, sid_error},
        {[&] { model.set_adv_sid(""); }, sid_error},
        {[&] { model.set_adv_sid("0XA"); }, sid_error},
        {[&] { model.set_broadcast_code("0123456789abcdefg"); }, "Max Length must less than 16, current: 17"},
        {[&] { model.set_broadcast_code("1234\r\n>RST"); }, line_error},
        {[&] { model.set_broadcast_name(""); }, "Broadcast name cannot be empty"},
        {[&] { model.set_broadcast_name("Name\n>RST"); }, line_error},
        {[&] { model.set_broadcast_name("Name\r"); }, line_error},
        {[&] { model.set_unicast_volume(16); }, "Unicast volume must be between 0 and 15"},
        {[&] { model.set_unicast_volume(-1); }, "Unicast volume must be between 0 and 15"},
    };
    for (const auto& c : cases) {
        // Caught by hand so that the text can be compared. An accepted argument falls through to
        // the failure.
        try {
            c.call();
            ADD_FAILURE() << "accepted, expected: " << c.text.toStdString();
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
    // Checked once for all cases: not one refused call may have reached the dongle.
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(LEOnScriptedDongle, QueriesParseTheirReplies)
{
    LEModel model(api.get());
    // The reply is searched for words, whatever their case. Where it holds two of them, gaming
    // wins over broadcast and unicast, and broadcast wins over unicast: "UNICAST GAMING" is game
    // and "broadcast unicast" is broadcast.
    const struct {
        QString reply;
        QString mode;
    } modes[] = {
        {"LE AUDIO UNICAST", "normal"}, {"Gaming Broadcast", "game"}, {"BROADCAST SOURCE", "broadcast"},
        {"auracast on", "broadcast"},   {"UNICAST GAMING", "game"},   {"broadcast unicast", "broadcast"},
    };
    for (const auto& m : modes) {
        dongle.on(">CHECK_MODE", {m.reply});
        EXPECT_EQ(model.get_le_mode(), m.mode) << m.reply.toStdString();
    }
    // A reply with none of the known words is an error that quotes the reply in lower case.
    dongle.on(">CHECK_MODE", {"CLASSIC"});
    try {
        model.get_le_mode();
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_EQ(e.text(), "Unknown LE mode response: classic");
    }

    // The ID is what follows the colon, with outer spaces removed and its prefix and letter case
    // kept.
    dongle.on(">GET_BROADCAST_ID=?", {"BROADCAST_ID: 0x00A1B2 "});
    EXPECT_EQ(model.get_broadcast_id(), "0x00A1B2");
    // The word NULL comes back in lower case, so callers need to know only one spelling.
    dongle.on(">GET_BROADCAST_ID=?", {"Broadcast_ID: NULL"});
    EXPECT_EQ(model.get_broadcast_id(), "null");
    // There must be exactly one colon. Two colons or an equals sign in its place are refused, so
    // that half an ID is not taken for a whole one.
    dongle.on(">GET_BROADCAST_ID=?", {"BROADCAST_ID: 12:34"});
    EXPECT_THROW(model.get_broadcast_id(), InvalidValueError);
    dongle.on(">GET_BROADCAST_ID=?", {"BROADCAST_ID=0x00A1B2"});
    EXPECT_THROW(model.get_broadcast_id(), InvalidValueError);
    dongle.on(">GET_BROADCAST_ID=?", {"OK"});
    try {
        model.get_broadcast_id();
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_EQ(e.text(), "Unknown response: OK");
    }

    // A name has no format to check: the reply's lines are joined with line breaks and returned.
    dongle.on(">GET_BROADCAST_NAME=?", {"first", "second"});
    EXPECT_EQ(model.get_broadcast_name(), "first\nsecond");
    // Code and SID are what follows the equals sign, trimmed. The word before the sign is not
    // checked, as the different replies in this file show.
    dongle.on(">GET_BROADCAST_CODE=?", {">GET_BROADCAST_CODE= 1234 "});
    EXPECT_EQ(model.get_broadcast_code(), "1234");
    // A second equals sign makes it unclear where the value starts, so the reply is refused and
    // quoted whole.
    dongle.on(">GET_BROADCAST_CODE=?", {"CODE=1=2"});
    try {
        model.get_broadcast_code();
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_EQ(e.text(), "Unexpected response format: CODE=1=2");
    }
    dongle.on(">GET_ADV_SID=?", {"ADV_SID=3"});
    EXPECT_EQ(model.get_adv_sid(), "3");
    dongle.on(">GET_ADV_SID=?", {"nothing"});
    EXPECT_THROW(model.get_adv_sid(), InvalidValueError);

    // A silent dongle: the error says that no reply came.
    dongle.clear_rules();
    // The name query is left out of this table: its reply has no format that an empty answer could
    // break.
    const struct {
        std::function<QString()> query;
        QString text;
    } silent[] = {
        {[&] { return model.get_le_mode(); }, "Unknown LE mode response: no reply came from the dongle"},
        {[&] { return model.get_broadcast_id(); }, "Unknown response: no reply came from the dongle"},
        {[&] { return model.get_broadcast_code(); }, "Unexpected response format: no reply came from the dongle"},
        {[&] { return model.get_adv_sid(); }, "Unexpected response format: no reply came from the dongle"},
    };
    for (const auto& q : silent) {
        try {
            q.query();
            ADD_FAILURE() << q.text.toStdString();
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.text(), q.text);
        }
    }
}

// The arguments are all valid ones, so the error can only come from the null interface and not
// from an argument check.
TEST(LEModelWithoutInterface, EveryCallRaisesAConnectionError)
{
    LEModel model(nullptr);
    EXPECT_THROW(model.get_le_mode(), ConnectionError);
    EXPECT_THROW(model.set_le_mode("game"), ConnectionError);
    EXPECT_THROW(model.set_broadcast_id("12"), ConnectionError);
    EXPECT_THROW(model.get_adv_sid(), ConnectionError);
    EXPECT_THROW(model.set_unicast_volume(3), ConnectionError);
}

// ------------------------------------------------------------------ window

TEST_F(LEOnScriptedDongle, TheWindowOpensWithTheFormsValues)
{
    // The window starts with the values of its form; nothing is read from the dongle until a sync.
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    EXPECT_EQ(view->windowTitle(), "LE Settings");
    EXPECT_EQ(view->size(), QSize(647, 411));
    EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "0x00001234");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "41860295");
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "Broadcastf+lap");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "0x0");
    EXPECT_EQ(view->get_unicast_volume_spinbox()->value(), 15);
    // The spin box ends where the model's range ends, so the window cannot offer a volume that the
    // model refuses.
    EXPECT_EQ(view->get_unicast_volume_spinbox()->maximum(), 15);
    EXPECT_EQ(view->get_broadcast_id_lineedit()->placeholderText(), "Wait for Sync");
    EXPECT_EQ(view->findChild<QLabel*>("label_7")->text(), " Broadcast ID");
    // Selecting one mode clears the others, and is the mode the window applies.
    view->get_game_mode_radio_btn()->click();
    // The radio buttons exclude each other, so exactly one mode is there to be applied.
    EXPECT_FALSE(view->get_normal_mode_radio_btn()->isChecked());
    view->get_apply_btn()->click();
    expect_sent(QList<QByteArray>{">OPEN_GAME_MODE\r\n"});
    view->get_cancel_btn()->click();
    EXPECT_FALSE(view->isVisible());
}

// The presenter compares each field with a baseline, the value last applied or synced, and sends
// only the differences.
TEST_F(LEOnScriptedDongle, ApplySendsOnlyWhatChangedInItsOrder)
{
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    // The form's own values are the first baseline, so an apply without edits sends nothing.
    view->get_apply_btn()->click();
    EXPECT_TRUE(sent().isEmpty());

    view->get_game_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    expect_sent(QList<QByteArray>{">OPEN_GAME_MODE\r\n"});
    view->get_normal_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    // Going back to normal is one change in the window but two commands on the wire.
    expect_sent(QList<QByteArray>{">CLOSE_AURACAST\r\n", ">CLOSE_GAME_MODE\r\n"});
    view->get_game_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    view->get_broadcast_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    // Two applies are checked together, as the record holds everything since the last check. Going
    // from game to broadcast only opens Auracast and sends no command to close game mode.
    expect_sent(QList<QByteArray>{">OPEN_GAME_MODE\r\n", ">OPEN_AURACAST\r\n"});

    // Every field at once, in the fixed order.
    view->get_unicast_volume_spinbox()->setValue(3);
    // The fields are filled in the reverse of the order expected below, so that order cannot come
    // from the order of editing.
    view->get_broadcast_sid_lineedit()->setText("0x5");
    view->get_broadcast_password_lineedit()->setText("");
    view->get_broadcast_name_lineedit()->setText("My Broadcast");
    view->get_broadcast_id_lineedit()->setText("0x99");
    view->get_apply_btn()->click();
    expect_sent(QList<QByteArray>{">SET_BROADCAST_ID=99\r\n", ">SET_BROADCAST_NAME=my_broadcast \r\n",
                                  ">SET_BROADCAST_CODE=\r\n", ">SET_ADV_SID=5\r\n", ">SET_UNICAST_VOL=3\r\n"});
    // The baseline keeps the name as typed.
    view->get_apply_btn()->click();
    // Had the baseline held the sent form, "my_broadcast ", the field's "My Broadcast" would count
    // as changed and be sent at every apply.
    EXPECT_TRUE(sent().isEmpty());
}

// Settings are applied one by one, and each moves its own baseline once it is accepted. A refusal
// therefore leaves the earlier settings done and the later ones still to do.
TEST_F(LEOnScriptedDongle, ARefusedSettingStopsTheApplyAndShowsTheBox)
{
    BoxRecorder boxes;
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    view->get_broadcast_mode_radio_btn()->click();
    view->get_broadcast_id_lineedit()->setText("77");
    // The empty name is third in the order: mode and ID go out before it, and the valid code after
    // it is held back.
    view->get_broadcast_name_lineedit()->setText("");
    view->get_broadcast_password_lineedit()->setText("0123456789abcdef");
    view->get_apply_btn()->click();
    expect_sent(QList<QByteArray>{">OPEN_AURACAST\r\n", ">SET_BROADCAST_ID=77\r\n"});
    EXPECT_EQ(boxes.boxes, QStringList{"Error: Broadcast name cannot be empty"});

    // A second apply retries from the name; the mode and ID are baselines now.
    view->get_broadcast_name_lineedit()->setText("Line\nBreak");
    view->get_apply_btn()->click();
    // Nothing is sent because mode and ID match their baselines and the name is refused again.
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(boxes.boxes.last(), "Error: 参数不能包含回车、换行或空字符");
    view->get_broadcast_name_lineedit()->setText("Fine");
    view->get_apply_btn()->click();
    // Once the name is accepted the apply goes on to the code, which has been waiting since the
    // first try.
    expect_sent(QList<QByteArray>{">SET_BROADCAST_NAME=fine \r\n", ">SET_BROADCAST_CODE=0123456789abcdef\r\n"});
    // 17 characters. The name now matches its baseline, so the code is the only change and its
    // error is the one shown.
    view->get_broadcast_password_lineedit()->setText("0123456789abcdefX");
    view->get_apply_btn()->click();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(boxes.boxes.last(), "Error: Max Length must less than 16, current: 17");
}

TEST_F(LEOnScriptedDongle, TheMessageServiceShowsTheRefusalAsAnErrorBox)
{
    // The service must exist before the refusal is published, because creating it connects it to
    // the bus.
    MessageWidget::instance();
    testing::ModalHelper modal;
    // Armed before the click: the error box is modal and would otherwise wait for an answer that
    // nobody gives.
    modal.arm(testing::modal::press(QMessageBox::Ok));
    LEPresenter presenter(api.get());
    presenter.view()->get_broadcast_sid_lineedit()->setText("0x12");
    presenter.view()->get_apply_btn()->click();
    // Waits until one box has been answered; without it the lookups at index 0 below would have no
    // entry to read.
    ASSERT_TRUE(modal.wait_answered(1));
    EXPECT_EQ(modal.seen().at(0).title, "Error");
    EXPECT_EQ(modal.seen().at(0).text, "Adv SID must be a single hexadecimal digit (0-9, A-F)");
    EXPECT_EQ(modal.seen().at(0).icon, QMessageBox::Critical);
    EXPECT_TRUE(sent().isEmpty());
    // The other cases of this program count the requests without boxes.
    QObject::disconnect(&MessageWidgetSignalBus::instance(), nullptr, &MessageWidget::instance(), nullptr);
}

// The sync runs beside the event loop and fills the fields one after the other, so the test can
// change the volume while it is under way.
TEST_F(LEOnScriptedDongle, ASyncFillsTheFieldsInOrderAndMovesTheBaseline)
{
    // Each answer differs from the form's start value, because toggled and textChanged only fire
    // on a real change and the order is read from those signals.
    answer_sync("LE AUDIO GAMING", "BROADCAST_ID: 0x00A1B2", {"Bench Name"}, ">GET_BROADCAST_CODE=87654321",
                "ADV_SID=3");
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    QStringList order;
    QObject::connect(view->get_game_mode_radio_btn(), &QRadioButton::toggled, view, [&](bool on) {
        // toggled also fires when a button is switched off, so only the switching on is noted.
        if (on) order << "mode";
    });
    for (auto [edit, name] :
         {std::pair{view->get_broadcast_id_lineedit(), "id"}, std::pair{view->get_broadcast_name_lineedit(), "name"},
          std::pair{view->get_broadcast_password_lineedit(), "code"},
          std::pair{view->get_broadcast_sid_lineedit(), "sid"}}) {
        // The label is copied into the lambda because the loop variable is gone by the time the
        // signal arrives. The edit order itself is captured by reference and lives until the end
        // of the test.
        QObject::connect(edit, &QLineEdit::textChanged, view, [&order, name = QString(name)] { order << name; });
    }
    view->get_sync_btn()->click();
    // Both buttons are locked for the length of the sync, so neither a second sync nor an apply
    // can be started by a click.
    EXPECT_FALSE(view->get_sync_btn()->isEnabled());
    EXPECT_FALSE(view->get_apply_btn()->isEnabled());
    // The volume changed during the sync becomes part of the new baseline.
    view->get_unicast_volume_spinbox()->setValue(9);
    // The sync button being enabled again marks the end of the sync, after which the fields can be
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(view->get_sync_btn()->isEnabled(), 10000);
    EXPECT_TRUE(view->get_apply_btn()->isEnabled());
    EXPECT_EQ(order, (QStringList{"mode", "id", "name", "code", "sid"}));
    EXPECT_TRUE(view->get_game_mode_radio_btn()->isChecked());
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "0x00A1B2");
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "Bench Name");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "87654321");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "3");
    expect_sent(QList<QByteArray>{">CHECK_MODE\r\n", ">GET_BROADCAST_ID=?\r\n", ">GET_BROADCAST_NAME=?\r\n",
                                  ">GET_BROADCAST_CODE=?\r\n", ">GET_ADV_SID=?\r\n"});
    view->get_apply_btn()->click();
    // The volume went from 15 to 9, yet nothing is sent: the baseline is taken from the whole
    // window when the sync ends.
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(LEOnScriptedDongle, SyncEdgeCases)
{
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    // The click disables the button before it returns, so the wait cannot succeed too early. The
    // result is false if the sync takes longer than 10 seconds.
    const auto sync = [&] {
        view->get_sync_btn()->click();
        return QTest::qWaitFor([&] { return view->get_sync_btn()->isEnabled(); }, 10000);
    };

    // A null ID and a name of several lines.
    answer_sync("BROADCAST", "broadcast_id: null", {"line one", "line two"}, "CODE=1111", "SID=2");
    ASSERT_TRUE(sync());
    EXPECT_TRUE(view->get_broadcast_mode_radio_btn()->isChecked());
    // A null ID is put into the field as the word null.
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "null");
    // The line break of a two-line name is kept in the field.
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "line one\nline two");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "2");

    // A two-colon ID ends the sync there: the later fields keep their texts,
    // the box shows the error.
    BoxRecorder boxes;
    answer_sync("UNICAST", "BROADCAST_ID: 12:34", {"other"}, "CODE=2222", "SID=4");
    // Throws away the five queries of the first sync, so the check below sees only the second one.
    sent();
    ASSERT_TRUE(sync());
    // The mode was answered before the ID failed and is already shown; fields are filled as their
    // answers come, not all at the end.
    EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "null");
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "line one\nline two");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "1111");
    // The sync stops asking after the bad ID, so the name, code and SID queries are not sent.
    expect_sent(QList<QByteArray>{">CHECK_MODE\r\n", ">GET_BROADCAST_ID=?\r\n"});
    EXPECT_EQ(boxes.boxes, QStringList{"Error: Unexpected response format: BROADCAST_ID: 12:34"});
    // The baseline was taken anyway: nothing to apply.
    view->get_apply_btn()->click();
    // The mode went from broadcast to normal during the failed sync, and would be sent here if the
    // baseline had stayed behind.
    EXPECT_TRUE(sent().isEmpty());

    // No mode reply: nothing changes.
    LogCapture log;
    // Without rules the dongle is silent, so the very first query, the mode, already fails.
    dongle.clear_rules();
    ASSERT_TRUE(sync());
    EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());
    EXPECT_EQ(boxes.boxes.last(), "Error: Unknown LE mode response: no reply came from the dongle");
    // The failure is logged once, with the same text as the box.
    EXPECT_EQ(log.matching("LE settings sync failed: Unknown LE mode response: no reply came from the dongle").size(),
              1);

    // A code reply of the wrong form ends the sync; the log masks what it held.
    answer_sync("UNICAST", "BROADCAST_ID: 7", {"n"}, "CODE=9911=22", "SID=4");
    ASSERT_TRUE(sync());
    // The box shows the reply in full, while the log line checked below hides everything after the
    // first equals sign.
    EXPECT_EQ(boxes.boxes.last(), "Error: Unexpected response format: CODE=9911=22");
    // The SID is asked for after the code, so the field still holds the 2 from the first sync and
    // not the scripted 4.
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "2");
    EXPECT_EQ(log.matching("LE settings sync failed: Unexpected response format: CODE=******").size(), 1);
    // Looks through the whole captured log, not just the failure line, so the code may not slip
    // out through another message either.
    EXPECT_TRUE(log.matching("9911").isEmpty()) << log.matching("9911").join('\n').toStdString();
}

}  // namespace
}  // namespace tessara::test
