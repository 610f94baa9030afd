// The ENC tool: reply judging, the frames the model sends, the status
// button's looks and the window over a scripted dongle.

#include "bus_recorder.h"
#include "scripted_zolten.h"

#include "apis/zolten_api.h"
#include "common/console/message.h"
#include "components/status_btn.h"
#include "cores/enc_command.h"
#include "cores/errors.h"
#include "models/enc_model.h"
#include "presenters/enc_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/enc_view.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

namespace tessara::test {
namespace {

// ------------------------------------------------------------------ judging

TEST(EncReplyJudging, DecodesTheReplyAndComparesTheText)
{
    // The expected value is compared as a text of eight characters. The dongle's reply carries
    // that text as the hex of its bytes, so the character 5 arrives as 35 and F as 46.
    const QString expected = "593100FF";
    const QString codes = codes_of(expected);  // 3539333130304646
    // An empty reply is a plain mismatch, not an error. Spaces and line breaks between pairs are
    // dropped before decoding, which is why a second line counts as more text and spoils the
    // match.
    const struct {
        QString reply;
        bool matches;
    } cases[] = {
        {"", false},
        {codes, true},
        {"35 39 33 31 30 30 46 46", true},
        {"35393331\n30304646", true},                // two lines split at a pair boundary
        {codes.toLower(), true},                     // lower-case digits read alike
        {codes_of("593100ff"), false},               // decoded letters compared case-sensitively
        {codes + "\n" + codes_of("NOTICE"), false},  // an extra line joins the reply
        {"055B03000D0E00", false},                   // seven characters, not the text
    };
    // The reply is streamed into the failure message because all rows share this one assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(enc_reply_matches(c.reply, expected), c.matches) << c.reply.toStdString();
    }
    // A reply that cannot be decoded must throw, not return false. The first entry holds 7 + 9 =
    // 16 digits, which joined would be exactly the right codes; it is still refused because a pair
    // may not span two lines. The last one shows that a valid first line does not rescue a bad
    // second one.
    for (const QString& reply : {QString("3539333\n130304646"),       // split inside a pair
                                 QString("353933313030464"),          // odd digit count
                                 QString("OK"), QString("593100FF"),  // bytes 59 31 00 FF are no UTF-8
                                 codes + "\nOK"}) {
        EXPECT_THROW(enc_reply_matches(reply, expected), InvalidArgumentError) << reply.toStdString();
    }
    // The handshake's expected text has an odd number of characters; it is a text like the others.
    EXPECT_TRUE(enc_reply_matches(codes_of("68005000000010000"), "68005000000010000"));
}

// ------------------------------------------------------------------ frames

using EncOnScriptedDongle = ScriptedZolten;

// Realtek calls are sent without judging a reply, while the BES calls return whether the scripted
// reply matched. Both kinds announce their frame through send_command_text.
TEST_F(EncOnScriptedDongle, RealtekAndBesFramesGoOutAsTheirTexts)
{
    // The model talks through the fixture's interface, so each frame it sends ends up in the
    // record that expect_sent and sent read.
    ENCModel model(api.get());
    QStringList shown;
    QObject::connect(&model, &ENCModel::send_command_text, &model, [&](const QString& t) { shown << t; });
    model.realtek_enc_on();
    model.realtek_enc_off();
    // The two arguments become the last four digits of the frame: (0, 0) ends in 0000, (5, 1) in
    // 0501 and (4, 1) in 0401. 5 and 1 are the highest values accepted.
    model.realtek_select_mic(0, 0);
    model.realtek_select_mic(5, 1);
    model.realtek_select_mic(4, 1);
    // The check also empties the record, so the next expect_sent in this test lists only the
    // frames sent after this point.
    expect_sent(QList<QByteArray>{"AA0103000E0301", "AA0103000E0303", "AA010500070A010000", "AA010500070A010501",
                                  "AA010500070A010401"});

    // A rule ties a frame to the lines the dongle answers with. Frames without a rule get no
    // answer, and a judged call then returns false.
    dongle.on("06800A004245535400000002BECA", {codes_of("68005000000010000")});
    EXPECT_TRUE(model.bes_hand_shark());
    dongle.on("06800A0042455354100000020400", {codes_of("06800200AAAA")});
    // The choices number the frames in the command table's order: 2 is the
    // dual-microphone frame, 3 microphone 3.
    EXPECT_FALSE(model.bes_switch_mic(2));  // dual: no answer
    // Only the frame ending in 0400 has a rule, so this is the one choice that can return true.
    // The others still send their frames, as the list below shows: 2 gives 0300, 3 gives 0400, 0
    // gives 0100, 1 gives 0200 and 4 gives 0700.
    EXPECT_TRUE(model.bes_switch_mic(3));   // microphone 3
    EXPECT_FALSE(model.bes_switch_mic(0));
    EXPECT_FALSE(model.bes_switch_mic(1));
    EXPECT_FALSE(model.bes_switch_mic(4));
    expect_sent(QList<QByteArray>{"06800A004245535400000002BECA", "06800A0042455354100000020300",
                                  "06800A0042455354100000020400", "06800A0042455354100000020100",
                                  "06800A0042455354100000020200", "06800A0042455354100000020700"});
    // Five Realtek frames, the handshake and five BES choices make 11. The signal therefore fires
    // for unanswered frames too.
    EXPECT_EQ(shown.size(), 11);
    EXPECT_EQ(shown.first(), "AA0103000E0301");

    // Cleared so that the check after the loop sees only what the refused calls announce.
    shown.clear();
    // The values lie just outside the limits: 6 and -1 for mic_sel in [0,5], 2 for mic_type in
    // [0,1], and 5 and -1 for the BES choice in [0,4]. The calls are wrapped in lambdas so that
    // one loop can judge both methods.
    const struct {
        std::function<void()> call;
        QString text;
    } refused[] = {
        {[&] { model.realtek_select_mic(6, 0); }, "mic_sel应在[0,5],mic_type应在[0,1]"},
        {[&] { model.realtek_select_mic(0, 2); }, "mic_sel应在[0,5],mic_type应在[0,1]"},
        {[&] { model.realtek_select_mic(-1, 0); }, "mic_sel应在[0,5],mic_type应在[0,1]"},
        {[&] { model.bes_switch_mic(5); }, "mic_type应在[0,4]范围内"},
        {[&] { model.bes_switch_mic(-1); }, "mic_type应在[0,4]范围内"},
    };
    for (const auto& r : refused) {
        // The exception is caught by hand because its text is compared as well as its type.
        // Reaching the line after the call means the argument was accepted, which is a failure.
        try {
            r.call();
            ADD_FAILURE() << r.text.toStdString();
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(), r.text);
        }
    }
    // The range check has to come before both the signal and the sending: a refused call leaves no
    // trace in the shown texts or on the dongle.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(sent().isEmpty());
}

// Each row pairs a model method with the send and return constants of its vendor, and is run once
// with the right answer and once with a wrong one.
TEST_F(EncOnScriptedDongle, EachJudgedOperationSendsItsFrameAndKnowsItsAnswer)
{
    ENCModel model(api.get());
    using Op = bool (ENCModel::*)();
    namespace EC = ENCCommand;
    // The methods are held as member pointers, so they must all take no arguments and return bool.
    // A further judged operation needs only a row here.
    const struct {
        Op op;
        QString frame;
        QString expected;
    } rows[] = {
        {&ENCModel::airoha_enc_on, EC::AIROHA::ENC_ON_SEND, EC::AIROHA::ENC_ON_RETURN},
        {&ENCModel::airoha_fb_mic_on, EC::AIROHA::FB_MIC_SEND, EC::AIROHA::FB_MIC_RETURN},
        {&ENCModel::audiowise_all_mic_on, EC::AUDIOWISE::DUAL_MIC_SEND, EC::AUDIOWISE::DUAL_MIC_RETURN},
        {&ENCModel::bluetrum_assistant_mic_on, EC::BLUETRUM::AUX_MIC_SEND, EC::BLUETRUM::AUX_MIC_RETURN},
        {&ENCModel::jieli_enc_on, EC::JIELI::ENC_ON_SEND, EC::JIELI::ENC_ON_RETURN},
        {&ENCModel::wuqimicro_ff_mic_on, EC::WUQIMICRO::FF_MIC_SEND, EC::WUQIMICRO::FF_MIC_RETURN},
    };
    for (const auto& row : rows) {
        // Setting a rule for a frame again replaces the earlier one, which lets the same frame be
        // answered correctly first and wrongly afterwards.
        dongle.on(row.frame, {codes_of(row.expected)});
        EXPECT_TRUE((model.*row.op)()) << row.frame.toStdString();
        expect_sent(QList<QByteArray>{row.frame.toUtf8()});
        // One character too many must fail: the text is compared whole, not by its beginning.
        dongle.on(row.frame, {codes_of(row.expected + "0")});
        EXPECT_FALSE((model.*row.op)()) << row.frame.toStdString();
        // Reading the record empties it. Without this the frame of the failed run would show up in
        // the next row's expect_sent.
        sent();
    }
}

// A model may be built with a null interface; the error comes at the first call. Both a judged
// call and a send-only call are tried.
TEST(EncModelWithoutInterface, RaisesAConnectionError)
{
    ENCModel model(nullptr);
    EXPECT_THROW(model.airoha_enc_on(), ConnectionError);
    EXPECT_THROW(model.realtek_enc_on(), ConnectionError);
}

// ------------------------------------------------------------------ status button

TEST(StatusButton, ShowsItsStatusByIconAndColours)
{
    StatusBtn button;
    EXPECT_FALSE(button.status());
    EXPECT_FALSE(button.clicked_state());
    // QFont reports the family that was asked for, not the one the system found, so this holds on
    // machines without Arial.
    EXPECT_EQ(button.font().family(), "Arial");
    EXPECT_EQ(button.font().pointSize(), 22);
    // The icon side follows the font's real height on this machine plus 5, so a height of 33 would
    // give a 38 by 38 icon. It is computed here because font metrics differ between systems.
    const int side = QFontMetrics(button.font()).height() + 5;
    EXPECT_EQ(button.iconSize(), QSize(side, side));
    // Qt style sheets write the :: of a namespaced class as two dashes. Renaming the class or its
    // namespace without changing the selector would leave the button unstyled.
    EXPECT_TRUE(button.styleSheet().contains("tessara--StatusBtn { background-color: #f6f8fa;"));
    EXPECT_TRUE(button.styleSheet().contains("tessara--StatusBtn:hover { background-color: #f3f4f6;"));
    EXPECT_TRUE(button.styleSheet().contains("tessara--StatusBtn:pressed { background-color: #e9ecef;"));
    EXPECT_TRUE(button.styleSheet().contains("border: 1px solid #d0d7de; border-radius: 6px; padding: 5px 12px;"));
    // QIcon has no comparison, so the icons are drawn at the same size and compared as images.
    const QImage circle = button.icon().pixmap(25).toImage();
    EXPECT_EQ(circle, QIcon(StatusBtn::no_icon).pixmap(25).toImage());

    button.set_status(true);
    EXPECT_TRUE(button.status());
    EXPECT_TRUE(button.styleSheet().contains("tessara--StatusBtn { background-color: #eff6fc;"));
    EXPECT_TRUE(button.styleSheet().contains("#deecf9"));
    EXPECT_TRUE(button.styleSheet().contains("#c7e0f4"));
    EXPECT_EQ(button.icon().pixmap(25).toImage(), QIcon(StatusBtn::ok_icon).pixmap(25).toImage());
    // The two icons must differ, or the image comparisons above would pass whichever icon was set.
    EXPECT_NE(QIcon(StatusBtn::ok_icon).pixmap(25).toImage(), circle);

    // The look is drawn: the background of each status as painted.
    button.resize(240, 60);
    // The point lies 40 pixels from the right edge and at mid-height, clear of the border, so it
    // shows the plain background. grab() paints the button without it being shown on screen.
    EXPECT_EQ(QColor(button.grab().toImage().pixel(200, 30)).name(), "#eff6fc");
    button.set_status(false);
    EXPECT_EQ(QColor(button.grab().toImage().pixel(200, 30)).name(), "#f6f8fa");
    // The status is set back to true so that the click below can be seen to leave it alone.
    button.set_status(true);

    // Without auto icon a click only marks the button clicked.
    button.click();
    EXPECT_TRUE(button.clicked_state());
    EXPECT_TRUE(button.status());
    button.reset_clicked_state();
    EXPECT_FALSE(button.clicked_state());

    // The second argument turns the auto icon on; each click then flips the status, from false to
    // true and back.
    StatusBtn flipping(nullptr, true);
    flipping.click();
    EXPECT_TRUE(flipping.status());
    flipping.click();
    EXPECT_FALSE(flipping.status());
}

// ------------------------------------------------------------------ window

class EncWindow : public EncOnScriptedDongle {
protected:
    // The message store is a singleton that outlives each test. Left uncleared, lines from an
    // earlier test could appear in the next window's console. The base set-up runs first because
    // it prepares the dongle and the interface.
    void SetUp() override
    {
        EncOnScriptedDongle::SetUp();
        singleton<Message>().clear();
    }
    // Reads the console as plain text, so the checks do not depend on colours or other formatting.
    QString console(ENCPresenter& p) const { return p.view()->get_output_textedit()->toPlainText(); }
};

TEST_F(EncWindow, TheFormHoldsTheVendorPages)
{
    ENCPresenter presenter(api.get());
    ENCView* view = presenter.view();
    EXPECT_EQ(view->windowTitle(), "ENC Toolkit");
    EXPECT_EQ(view->size(), QSize(973, 700));
    EXPECT_TRUE(view->menuBar()->actions().isEmpty());
    QListWidget* list = view->get_stack_chang_listwidget();
    QStringList vendors;
    for (int i = 0; i < list->count(); ++i) vendors << list->item(i)->text();
    EXPECT_EQ(vendors, (QStringList{"AIROHA", "AUDIOWISE", "Bluetrum", "JIELI", "WUQIMicro", "Realtek", "BES"}));
    // No vendor is selected at first although the stack already stands on page 0, so choosing the
    // first entry is still a change of row.
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(view->get_stack_widget()->currentIndex(), 0);
    // Selecting a row has to switch the page. The rows and pages are matched by position, so the
    // order of the vendor list and of the stack must change together.
    list->setCurrentRow(6);
    EXPECT_EQ(view->get_stack_widget()->currentWidget()->objectName(), "page_2");
    auto* dock = view->findChild<QDockWidget*>("dockWidget");
    EXPECT_EQ(dock->windowTitle(), "Dongle Return");
    // An exact comparison: the dock can be moved, but neither closed nor floated.
    EXPECT_EQ(dock->features(), QDockWidget::DockWidgetMovable);
    EXPECT_EQ(view->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(view->get_output_textedit()->isReadOnly());
    EXPECT_EQ(view->get_airoha_enc_off_btn()->text(), "ECN OFF");
    // The spaces are part of the texts set in the form, and are compared as they stand.
    EXPECT_EQ(view->get_jieli_assistant_mic_on_btn()->text(), " Assistant Mic ON");
    EXPECT_EQ(view->get_jieli_enc_on_btn()->text(), "  ENC ON  ");
    EXPECT_EQ(view->get_bes_mic_confirm_btn()->size().height(), 50);
    // className gives the exact class of the object, so a derived button would fail here.
    EXPECT_EQ(view->realtek_confirm_mic_btn()->metaObject()->className(), QString("QPushButton"));
    QStringList bes;
    for (int i = 0; i < view->get_bes_mic_select_combobox()->count(); ++i)
        bes << view->get_bes_mic_select_combobox()->itemText(i);
    // The list's order is not the model's numbering: Dual Microphone is entry 3 here but choice 2
    // in the model, and Mic3 is entry 2 but choice 3. The presenter has to translate between them.
    EXPECT_EQ(bes, (QStringList{"Mic1", "Mic2", "Mic3", "Dual Microphone", "Three Microphones"}));
    EXPECT_FALSE(view->findChild<QLabel*>("label")->pixmap().isNull());
    EXPECT_FALSE(view->findChild<QLabel*>("label_9")->pixmap().isNull());
}

TEST_F(EncWindow, OpensAtItsSizeWithEveryButtonTextWhole)
{
    ENCPresenter presenter(api.get());
    ENCView* view = presenter.view();
    view->show();
    // Sizes are only final once the window is on screen and laid out, so the rest is pointless if
    // this fails.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(view->size(), QSize(973, 700));
    QStackedWidget* pages = view->get_stack_widget();
    for (int page = 0; page < pages->count(); ++page) {
        // A page that is not current may not have been laid out yet. Each one is brought to the
        // front and its events handled before its buttons are measured.
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (QPushButton* button : pages->widget(page)->findChildren<QPushButton*>()) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
        }
    }
    // The vendor list keeps every name whole.
    QListWidget* list = view->get_stack_chang_listwidget();
    EXPECT_LE(list->width(), 200);
    // A scroll range of 0 means that the widest vendor name fits in the list.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(EncWindow, RealtekButtonsQueueTheirFramesAndOnlyPublishIdle)
{
    // The recorder is built before the presenter so that nothing published on the bus is missed.
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    ENCView* view = presenter.view();
    view->realtek_mic_sel_combobox()->setCurrentIndex(4);  // Amic3
    view->realtek_mic_type_combobox()->setCurrentIndex(1);
    view->realtek_confirm_mic_btn()->click();
    view->realtek_enc_on_btn()->click();
    expect_sent(QList<QByteArray>{"AA010500070A010401", "AA0103000E0301"});
    // with() returns the entries of one prefix with the prefix removed. Only the microphone choice
    // publishes a system line; switching ENC on adds none.
    EXPECT_EQ(bus.with("normal-system:"), QStringList{"Realtek选择麦克风成功,mic_sel=4, mic_type=1"});
    // One false for each click and no true: these clicks start no task that waits for an answer.
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"false", "false"}));
    // There is no reply to judge, so the button keeps its false status even though the frame was
    // sent.
    EXPECT_FALSE(view->realtek_enc_on_btn()->status());
    // The console shows each frame as sent, in hex as it stands.
    QTRY_VERIFY(console(presenter).contains("Send: AA0103000E0301"));
    EXPECT_TRUE(console(presenter).contains("Send: AA010500070A010401"));
    EXPECT_FALSE(console(presenter).contains("Realtek"));
}

TEST_F(EncWindow, BesSendUsesTheListsChoiceAndTheButtonShowsTheResult)
{
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    ENCView* view = presenter.view();
    // Only the Mic3 frame is answered; the second send below runs into the missing answer.
    dongle.on("06800A0042455354100000020400", {codes_of("06800200AAAA")});
    view->get_bes_mic_select_combobox()->setCurrentIndex(2);  // Mic3
    view->get_bes_mic_confirm_btn()->click();
    // A run publishes true when it starts and false when it ends, so two entries mean that one run
    // is over. The recorder keeps adding up, hence 4 for the second run.
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 2, 5000);
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false"}));
    EXPECT_TRUE(view->get_bes_mic_confirm_btn()->status());
    view->get_bes_mic_select_combobox()->setCurrentIndex(3);  // Dual Microphone: no answer
    view->get_bes_mic_confirm_btn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 4, 5000);
    // The failed run must overwrite the true status left by the first.
    EXPECT_FALSE(view->get_bes_mic_confirm_btn()->status());
    expect_sent(QList<QByteArray>{"06800A0042455354100000020400", "06800A0042455354100000020300"});
}

TEST_F(EncWindow, EachBesMicrophoneEntrySendsItsOwnFrame)
{
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    ENCView* view = presenter.view();
    const struct {
        const char* entry;
        QByteArray frame;
    } entries[] = {
        {"Mic1", "06800A0042455354100000020100"},
        {"Mic2", "06800A0042455354100000020200"},
        {"Mic3", "06800A0042455354100000020400"},
        {"Dual Microphone", "06800A0042455354100000020300"},
        {"Three Microphones", "06800A0042455354100000020700"},
    };
    // Counts the busy states expected so far, two for each run. Waiting for them before the next
    // entry matters because the window is disabled while a task runs.
    int runs = 0;
    for (const auto& e : entries) {
        // Chosen by text, not by index, so the test ties the name the user sees to the frame,
        // whatever the order of the list.
        view->get_bes_mic_select_combobox()->setCurrentText(e.entry);
        view->get_bes_mic_confirm_btn()->click();
        runs += 2;
        QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == runs, 5000);
        expect_sent(QList<QByteArray>{e.frame});
    }
}

TEST_F(EncWindow, ASecondClickReplacesTheHandleAndOnlyTheNewTaskReports)
{
    const QString frame = ENCCommand::JIELI::ONLY_TALK_MIC_ON_SEND;
    dongle.on(frame, {codes_of(ENCCommand::JIELI::ONLY_TALK_MIC_ON_RETURN)});
    BusRecorder bus;
    ENCPresenter presenter(api.get());
    StatusBtn* button = presenter.view()->get_jieli_main_mic_on_btn();
    // Twice before the first has finished: another window cleared the busy
    // state in between, which enables this one again.
    button->click();
    // The first click must have disabled the window by now, or the signal below would prove
    // nothing.
    ASSERT_FALSE(presenter.view()->isEnabled());
    emit NormalWidgetSignalBus::instance().is_running_signal(false);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    // The four states are true from the first click, false sent by hand above, true from the
    // second click and false from the task it started.
    QTRY_VERIFY_WITH_TIMEOUT(bus.with("normal-running:").size() == 4, 5000);
    expect_sent(QList<QByteArray>{frame.toUtf8(), frame.toUtf8()});
    // Gives a late report of the replaced task the chance to arrive. It would be a fifth entry and
    // fail the comparison below.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    // (The two waits share their reply lines, so the new task's result may
    // be either; only that it alone reports is fixed.)
    EXPECT_EQ(bus.with("normal-running:"), (QStringList{"true", "false", "true", "false"}));
}

TEST_F(EncWindow, ConsoleShowsSentAndReceivedLinesButNoSystemLines)
{
    ENCPresenter presenter(api.get());
    auto& bus = NormalWidgetSignalBus::instance();
    emit bus.send_msg_signal(">STATUS", DisplayModeEnum::Normal);
    emit bus.receive_msg_signal("OK", DisplayModeEnum::Codes);
    // An empty reply adds no line to the console.
    emit bus.receive_msg_signal("", DisplayModeEnum::Codes);
    emit bus.system_msg_signal("a system line");
    const QString text = console(presenter);
    // A typed line shows as a Send line in hex, without its ">".
    EXPECT_TRUE(text.contains("Send: 535441545553")) << text.toStdString();
    // OK is 4f 4b in ASCII, and the console writes it in lower-case digits.
    EXPECT_TRUE(text.contains("Received: 4f4b")) << text.toStdString();
    EXPECT_FALSE(text.contains("system"));
    // One line break means two lines: the sent one and the received one. Neither the empty reply
    // nor the system line added another.
    EXPECT_EQ(text.count('\n'), 1);
    const auto newest = singleton<Message>().lastest_msg();
    ASSERT_TRUE(newest);
    // The stored message is displayed as hex and has Normal as its original type, although the
    // replies were emitted as Codes.
    EXPECT_EQ(newest->display_mode(), DisplayModeEnum::Hex);
    EXPECT_EQ(newest->msg_original_type(), DisplayModeEnum::Normal);
    EXPECT_EQ(newest->msg_in_or_out_type(), MsgInOrOutTypeEnum::Received);

    // The busy state of any window disables the whole window.
    emit bus.is_running_signal(true);
    EXPECT_FALSE(presenter.view()->isEnabled());
    emit bus.is_running_signal(false);
    EXPECT_TRUE(presenter.view()->isEnabled());
}

}  // namespace
}  // namespace tessara::test
