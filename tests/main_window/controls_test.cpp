// The profile, volume and call controls of the main window over a scripted
// dongle: which commands reach the dongle, when, and what the window shows.

#include "controls_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace tessara::test {
namespace {

using namespace tessara::testing;

// The box starts at 15, where "Vol+" has no room, so that press must leave both the value and the
// dongle alone. From 14, "Vol-" steps to 13 and sends without the debounce delay that typed values
// go through. The same check is then made at 0.
TEST_F(ControlsTest, VolumeButtonsSendAtOnceAndStopAtTheEndsOfTheRange)
{
    open_dongle();
    connect_headset();
    QSpinBox* spin = view()->get_vol_spin_box();
    ASSERT_EQ(spin->value(), 15);

    QTest::mouseClick(view()->get_vol_plus_btn(), Qt::LeftButton);
    EXPECT_EQ(spin->value(), 15);
    {
        // With the box's signals held, the step to 14 counts as no typed value. A debounced
        // SET_VOL=14 would otherwise mix with the button's own command.
        block_signals guard{spin};
        spin->setValue(14);
    }
    QTest::mouseClick(view()->get_vol_minus_btn(), Qt::LeftButton);
    EXPECT_EQ(spin->value(), 13);
    // "Vol+" would have been written first: only "Vol-" went out.
    ASSERT_TRUE(wait_written(1));
    // Nothing waits to follow: no more goes out once the debounce delay has passed.
    EXPECT_FALSE(QTest::qWaitFor([&] { return dongle.written().size() > 1; }, HomePresenter::SPIN_DEBOUNCE_MSEC + 300));
    EXPECT_EQ(written(), QStringList{">SET_VOL=13\r\n"});

    // At the bottom "Vol-" does nothing either.
    {
        block_signals guard{spin};
        spin->setValue(0);
    }
    // The written list keeps growing until it is emptied; without this, the wait below would be
    // satisfied by the SET_VOL=13 from above.
    dongle.clear_written();
    QTest::mouseClick(view()->get_vol_minus_btn(), Qt::LeftButton);
    // "Vol+" proves that "Vol-" was silent: it moves 0 to 1 and sends "01", the value padded to
    // two digits. A command from "Vol-" would stand before it in the list and fail the comparison.
    QTest::mouseClick(view()->get_vol_plus_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_written(1));
    EXPECT_EQ(written(), QStringList{">SET_VOL=01\r\n"});
}

// Three changes follow one another with no wait between them, so 1 and 2 must be dropped and only
// 3 sent. The case checks the time from both sides: nothing before nine tenths of the delay, and
// the command before twice the delay.
TEST_F(ControlsTest, ABurstOfTypedVolumesSendsOnlyTheLastOneOnceTheBoxIsStill)
{
    open_dongle();
    connect_headset();
    QSpinBox* spin = view()->get_vol_spin_box();
    spin->setValue(1);
    spin->setValue(2);
    spin->setValue(3);
    // Started after the last change, because the delay counts from there. Were the delay 1000 ms,
    // the silent stretch below would end at 900 ms and the earliest timer could fire at 950 ms,
    // which leaves a margin of 50 ms.
    QElapsedTimer still;
    still.start();
    // Nothing goes out while the box has been still for less than the delay
    // (a timer may fire up to 5 % early)...
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return !dongle.written().isEmpty(); }, HomePresenter::SPIN_DEBOUNCE_MSEC * 9 / 10));
    // ...then the last value, about the delay after the last change...
    ASSERT_TRUE(wait_written(1));
    EXPECT_LT(still.elapsed(), 2 * HomePresenter::SPIN_DEBOUNCE_MSEC);
    // ...and only once.
    EXPECT_FALSE(QTest::qWaitFor([&] { return dongle.written().size() > 1; }, HomePresenter::SPIN_DEBOUNCE_MSEC + 300));
    // The dongle must be idle before the list is read, so that the comparison sees all that was
    // sent.
    ASSERT_TRUE(dongle.wait_until_idle());
    EXPECT_EQ(written(), QStringList{">SET_VOL=03\r\n"});
}

// The typed 5 is still waiting for its delay when "Vol+" raises it to 6 and sends at once. The
// press has to cancel the waiting send; otherwise a second SET_VOL would follow, whichever value
// it carried.
TEST_F(ControlsTest, AButtonAfterATypedValueSendsOnlyTheButtonsValue)
{
    open_dongle();
    connect_headset();
    QSpinBox* spin = view()->get_vol_spin_box();
    spin->setValue(5);
    QTest::mouseClick(view()->get_vol_plus_btn(), Qt::LeftButton);
    EXPECT_EQ(spin->value(), 6);
    ASSERT_TRUE(wait_written(1));
    // Nothing more, also past the moment the typed value would have gone out.
    EXPECT_FALSE(QTest::qWaitFor([&] { return dongle.written().size() > 1; }, HomePresenter::SPIN_DEBOUNCE_MSEC + 300));
    EXPECT_EQ(written(), QStringList{">SET_VOL=06\r\n"});
}

// The box accepts up to 99, but the command carries at most 15. The limit applies to what is sent,
// not to what is shown: 40 stays in the box while 15 goes out.
TEST_F(ControlsTest, MicGainIsDebouncedAndReachesTheHeadsetAtMostAsFifteen)
{
    open_dongle();
    connect_headset();
    QSpinBox* spin = view()->get_gain_spin_box();
    ASSERT_EQ(spin->value(), 10);
    ASSERT_EQ(spin->maximum(), 99);
    spin->setValue(40);
    QElapsedTimer still;
    still.start();
    // Sent once the box has been still for the delay (a timer may fire up to 5 % early).
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return !dongle.written().isEmpty(); }, HomePresenter::SPIN_DEBOUNCE_MSEC * 9 / 10));
    ASSERT_TRUE(wait_written(1));
    EXPECT_LT(still.elapsed(), 2 * HomePresenter::SPIN_DEBOUNCE_MSEC);
    EXPECT_EQ(written(), QStringList{">MIC_GAIN=15\r\n"});

    dongle.clear_written();
    QTest::mouseClick(view()->get_gain_minus_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_gain_plus_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_gain_plus_btn(), Qt::LeftButton);
    // 40 goes to 39, 40 and 41. Had the box been pulled down to the sent 15, the presses would
    // have ended at 16.
    EXPECT_EQ(spin->value(), 41);
    // Three presses give three commands even though their text is the same; equal values are not
    // merged.
    ASSERT_TRUE(wait_written(3));
    EXPECT_EQ(written(), (QStringList{">MIC_GAIN=15\r\n", ">MIC_GAIN=15\r\n", ">MIC_GAIN=15\r\n"}));
    {
        // 3 lies below the limit, so the next press shows the real value going out: 3 - 1 = 2,
        // sent as "02".
        block_signals guard{spin};
        spin->setValue(3);
    }
    dongle.clear_written();
    QTest::mouseClick(view()->get_gain_minus_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_written(1));
    EXPECT_EQ(written(), QStringList{">MIC_GAIN=02\r\n"});
}

// The buttons must not move the boxes when there is no headset: 7 does not become 8, nor 20 become
// 19. Values that were typed are kept, not put back.
TEST_F(ControlsTest, WithoutAHeadsetVolumeAndGainSendNothingAndTheTypedValueStays)
{
    open_dongle();
    QSpinBox* volume = view()->get_vol_spin_box();
    QSpinBox* gain = view()->get_gain_spin_box();
    volume->setValue(7);
    gain->setValue(20);
    QTest::mouseClick(view()->get_vol_plus_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_gain_minus_btn(), Qt::LeftButton);
    EXPECT_EQ(volume->value(), 7);
    EXPECT_EQ(gain->value(), 20);
    // Two typed values and two presses, one no-device line for each. The comparison is retried
    // because the lines may reach the console later.
    QTRY_COMPARE(no_device_lines(), 4);
    // Nothing goes out, also once the debounce delay has passed.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !dongle.written().isEmpty(); }, HomePresenter::SPIN_DEBOUNCE_MSEC + 300));
}

TEST_F(ControlsTest, RadioButtonsOpenTheProfileOfTheTabAndShowItInState)
{
    open_dongle();
    // One row: the tab index, which radio button is clicked (`hfp`), whether a headset is
    // connected first, the exact bytes expected, and the text expected in the state field.
    struct Case {
        int tab;
        bool hfp;
        bool device;
        QStringList commands;
        QString state;
    };
    // The tab picks the command and the button picks the state text: HFP on tab 1 sends OPEN LEV
    // but still shows "HFP". Without a device there is no command and the state stays empty.
    const QList<Case> cases = {
        {0, false, true, {">OPEN A2DP\r\n"}, "A2DP"},
        {0, true, true, {">OPEN HFP\r\n"}, "HFP"},
        {1, false, true, {">OPEN LEA\r\n"}, "A2DP"},
        {1, true, true, {">OPEN LEV\r\n"}, "HFP"},
        {0, false, false, {}, ""},
        {0, true, false, {}, ""},
        {1, false, false, {}, ""},
        {1, true, false, {}, ""},
    };
    QRadioButton* a2dp = view()->get_a2dp_radio_btn();
    QRadioButton* hfp = view()->get_hfp_radio_btn();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tab " << c.tab << (c.hfp ? " HFP" : " A2DP")
                                          << (c.device ? " with" : " without") << " a device");
        // The rows share one window, so the headset of the previous row has to go first, or the
        // rows without a device would still have one.
        clear_current_device();
        view()->get_blue_connect_tab()->setCurrentIndex(c.tab);
        ASSERT_EQ(presenter->blue_mode(), c.tab == 0 ? "classic" : "le");
        if (c.device) {
            connect_headset();
        }
        {
            // The other button selected, quietly.
            block_signals guard{a2dp, hfp};
            (c.hfp ? a2dp : hfp)->setChecked(true);
        }
        // State and widgets are reset so that what is checked after the click comes from the
        // click. Both widgets must end up enabled, also without a device.
        view()->get_state_lineedit()->clear();
        view()->get_a2dp_widget()->setEnabled(false);
        view()->get_hfp_widget()->setEnabled(false);
        // Wait first, then clear: a late command from connecting the headset would otherwise be
        // counted as the button's.
        ASSERT_TRUE(dongle.wait_until_idle());
        dongle.clear_written();
        const qsizetype lines_before = no_device_lines();

        (c.hfp ? hfp : a2dp)->click();
        ASSERT_TRUE((c.hfp ? hfp : a2dp)->isChecked());
        EXPECT_TRUE(view()->get_a2dp_widget()->isEnabled());
        EXPECT_TRUE(view()->get_hfp_widget()->isEnabled());
        EXPECT_EQ(view()->get_state_lineedit()->text(), c.state);
        if (c.device) {
            ASSERT_TRUE(wait_written(1));
        } else {
            // Both handlers of the button write the line.
            QTRY_COMPARE(no_device_lines(), lines_before + 2);
        }
        ASSERT_TRUE(dongle.wait_until_idle());
        EXPECT_EQ(written(), c.commands);
    }
}

// The command carries the text without its outer spaces, while the field keeps them. Return in the
// field and the button send the same bytes.
TEST_F(ControlsTest, AtCommandRingAndHangUpSendTheirBytes)
{
    open_dongle();
    QLineEdit* at = view()->get_at_lineedit();
    at->setText(QStringLiteral("  AT+CLCC "));
    // Without a headset: the no-device line, nothing sent.
    QTest::mouseClick(view()->get_at_command_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_make_call_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_hang_up_call_btn(), Qt::LeftButton);
    QTRY_COMPARE(no_device_lines(), 3);

    connect_headset();
    QTest::mouseClick(view()->get_at_command_btn(), Qt::LeftButton);
    at->setFocus();
    QTest::keyClick(at, Qt::Key_Return);
    QTest::mouseClick(view()->get_make_call_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_hang_up_call_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_written(4));
    EXPECT_EQ(written(),
              (QStringList{">AT_CMD=AT+CLCC\r\n", ">AT_CMD=AT+CLCC\r\n", ">MAKE CALL\r\n", ">CANCEL CALL\r\n"}));
    EXPECT_EQ(at->text(), "  AT+CLCC ");

    // Blank text: nothing at all, not even the line.
    at->setText(QStringLiteral("   "));
    // With no device, text that got past the blank check would write a no-device line, so an
    // unchanged count shows that the blank is caught first.
    clear_current_device();
    const qsizetype lines = no_device_lines();
    QTest::mouseClick(view()->get_at_command_btn(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(no_device_lines(), lines);
    EXPECT_EQ(dongle.written().size(), 4);
}

// The box starts ticked. The click without a headset unticks it and is not undone, so the two
// clicks after connecting send 1 and then 0.
TEST_F(ControlsTest, StreamingSendsTheTickAndKeepsItWithoutAHeadset)
{
    open_dongle();
    QCheckBox* streaming = view()->get_a2dp_stream_checkbox();
    ASSERT_TRUE(streaming->isChecked());
    streaming->click();
    EXPECT_FALSE(streaming->isChecked());
    QTRY_COMPARE(no_device_lines(), 1);

    connect_headset();
    streaming->click();
    streaming->click();
    ASSERT_TRUE(wait_written(2));
    EXPECT_EQ(written(), (QStringList{">AUDIO_SET=1\r\n", ">AUDIO_SET=0\r\n"}));
}

TEST_F(ControlsTest, WidebandAnsweredNoPutsTheTickBackWithoutACommand)
{
    open_dongle();
    connect_headset();
    QCheckBox* wideband = view()->get_hfp_wideband_checkbox();
    ASSERT_TRUE(wideband->isChecked());
    // The answer is armed before the click because the question is modal: click() returns only
    // after it has been answered.
    boxes.arm(modal::press(QMessageBox::No));
    wideband->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    const ModalSeen& box = boxes.seen().at(0);
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.text, "Switching modes requires a reconnection. Do you want to continue?");
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.default_button, QMessageBox::No);
    // The click itself had already cleared the tick; "No" sets it again, and this must not start a
    // second question or a command.
    EXPECT_TRUE(wideband->isChecked());
    EXPECT_TRUE(wideband->isEnabled());
    EXPECT_TRUE(presenter->has_current_blue());
    QTest::qWait(50);
    EXPECT_TRUE(dongle.written().isEmpty());
    EXPECT_TRUE(bus.with(QStringLiteral("normal-running:")).isEmpty());
}

TEST_F(ControlsTest, WidebandAnsweredYesDisconnectsAtOnceAndHoldsTheWindowUntilTheReply)
{
    open_dongle();
    connect_headset();
    // The dongle stays silent, so the command runs until its quiet time has
    // passed; the disconnect goes out meanwhile.
    QCheckBox* wideband = view()->get_hfp_wideband_checkbox();
    boxes.arm(modal::press(QMessageBox::Yes));
    wideband->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    // Checked straight after the click, with no wait: the window is held and the device dropped
    // before the command has ended.
    EXPECT_FALSE(wideband->isChecked());
    EXPECT_FALSE(wideband->isEnabled());
    EXPECT_FALSE(view()->isEnabled());
    EXPECT_FALSE(presenter->has_current_blue());

    QTRY_VERIFY_WITH_TIMEOUT(view()->isEnabled(), 10000);
    // The box is usable again; the dock stays closed until "Connect".
    EXPECT_TRUE(wideband->isEnabledTo(view()->get_a2dp_hfp_control_dock()));
    EXPECT_FALSE(view()->get_a2dp_hfp_control_dock()->isEnabled());
    EXPECT_FALSE(wideband->isChecked());
    QStringList commands = written();
    // The two commands may arrive in either order, so they are sorted before comparing; "D" sorts
    // before "m".
    commands.sort();
    EXPECT_EQ(commands, (QStringList{">DISC\r\n", ">mSBC_ENABLED=0\r\n"}));
    EXPECT_EQ(bus.with(QStringLiteral("normal-running:")), (QStringList{"true", "false"}));
}

// With no connection to lose there is no question, so no answer is armed. Unlike after "No", the
// tick stays changed although nothing was sent.
TEST_F(ControlsTest, WidebandWithoutAHeadsetKeepsTheNewTickAndAsksNothing)
{
    open_dongle();
    QCheckBox* wideband = view()->get_hfp_wideband_checkbox();
    wideband->click();
    EXPECT_FALSE(wideband->isChecked());
    EXPECT_TRUE(boxes.shown().isEmpty());
    QTRY_COMPARE(no_device_lines(), 1);
    EXPECT_TRUE(dongle.written().isEmpty());
}

}  // namespace
}  // namespace tessara::test
