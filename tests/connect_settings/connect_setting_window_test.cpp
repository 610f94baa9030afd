// The connection-settings window through its presenter, against the pty
// dongle simulator (short quiet time): opening state, general fetch and
// apply, the codec read chain and its busy state, row moves and the window
// without an interface object.

#include "connect_setting_window_fixture.h"

#include "cores/constants.h"
#include "dialog/device_class_widget.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

class ConnectSettingWindowTest : public ConnectSettingWindow {
protected:
    // The controls that belong to the general part: disabled when the window opens and enabled by
    // a general fetch, except those a model keeps disabled. A new general control has to be added
    // here to be covered by the tests below.
    QList<QWidget*> general_controls() const
    {
        return {view()->get_vol_spinbox(),
                view()->get_avrcp_version_cb(),
                view()->get_device_class_lineedit(),
                view()->get_select_device_class_dialog_btn(),
                view()->get_input_mode_cb(),
                view()->get_a2dp_profile_status_cb(),
                view()->get_hfp_profile_status_cb(),
                view()->get_avrcp_profile_status_cb(),
                view()->get_avrcp_connection_delay_spin(),
                view()->get_output_mode_cb()};
    }
    // Names from top to bottom, so the list also shows the order of the rows.
    QStringList row_names() const
    {
        QStringList out;
        for (const CodecTypeDict& row : table()->dumps()) {
            out.append(row.name);
        }
        return out;
    }
};

TEST_F(ConnectSettingWindowTest, OpensWithTheModelsTableAndOnlyFetchAndQuitUsable)
{
    struct Case {
        const char* word;
        QList<CodecTypeDict> table;
    };
    // Zolten and ZandorC share one default table, while Zentok stands for a model word without a
    // table of its own and opens with no rows.
    const Case cases[] = {{"Zolten", ZoltenA2DPDefaultCodec()},
                          {"ZandorC", ZoltenA2DPDefaultCodec()},
                          {"Zirel", ZirelA2DPCodec()},
                          {"Zuvrel", ZuvrelA2DPCodec()},
                          {"Zentok", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Opening again replaces the presenter: the new one is built first, then the old one is
        // destroyed with its window.
        open(c.word);
        EXPECT_EQ(table()->dumps(), c.table);
        for (QWidget* control : general_controls()) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
        EXPECT_FALSE(table()->isEnabled());
        EXPECT_FALSE(view()->get_table_item_up_btn()->isEnabled());
        EXPECT_FALSE(view()->get_table_item_down_btn()->isEnabled());
        EXPECT_FALSE(view()->get_apply_btn()->isEnabled());
        EXPECT_TRUE(view()->get_general_set_refresh_btn()->isEnabled());
        EXPECT_TRUE(view()->get_a2dp_table_sync_btn()->isEnabled());
        EXPECT_TRUE(view()->get_cancel_btn()->isEnabled());
        // These values are the form's own defaults, since no command has been sent yet.
        EXPECT_EQ(view()->get_avrcp_version_cb()->currentText(), "1.6");
        EXPECT_EQ(view()->get_output_mode_cb()->currentText(), "Pellion");
        EXPECT_EQ(view()->get_input_mode_cb()->currentText(), "USB");
        EXPECT_EQ(view()->get_device_class_lineedit()->text(), "200400");
        EXPECT_TRUE(sim.received_bytes().isEmpty());  // nothing is read before a Fetch
    }
    // The loop ended with Zentok, so the table is empty at this point; Zolten is opened again for
    // the checks on its rows.
    EXPECT_EQ(row_names(), QStringList{});
    open("Zolten");
    int ticked = 0;
    for (const CodecTypeDict& row : table()->dumps()) {
        ticked += row.is_enabled ? 1 : 0;
    }
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(table()->dumps().last().name, "SBC");
}

TEST_F(ConnectSettingWindowTest, TheFormKeepsItsLimitsAReadOnlyFieldAndAThousandLogLines)
{
    open("Zolten");
    EXPECT_EQ(view()->windowTitle(), "ConnectSetting");
    EXPECT_EQ(view()->minimumSize(), QSize(700, 530));
    EXPECT_EQ(view()->maximumSize(), QSize(900, 1440));
    EXPECT_TRUE(view()->isModal());
    EXPECT_TRUE(view()->get_device_class_lineedit()->isReadOnly());
    EXPECT_EQ(view()->get_avrcp_connection_delay_spin()->suffix(), " ms");
    // The box and the command share one constant, so the form cannot offer a volume that the
    // command refuses.
    EXPECT_EQ(view()->get_vol_spinbox()->maximum(), ZoltenQAPI::DEFAULT_VOLUME_MAX);  // what the command takes
    EXPECT_EQ(view()->get_log_textedit()->placeholderText(), "Waiting");
    QPlainTextEdit* log = view()->get_log_textedit();
    // One line more than the pane keeps: after 1001 lines the first is dropped, which leaves 1000
    // blocks, 2 to 1001.
    for (int i = 1; i <= 1001; ++i) {
        log->appendPlainText(QString::number(i));
    }
    EXPECT_EQ(log->blockCount(), 1000);
    EXPECT_TRUE(log->toPlainText().startsWith("2\n"));
}

TEST_F(ConnectSettingWindowTest, AFetchEnablesTheGeneralControlsButThoseTheModelKeepsDisabled)
{
    struct Case {
        const char* word;
        QStringList kept;
    };
    // The kept controls are given by their object names. spinBox_3 has to be the connection delay:
    // the only other spin box in the list is the volume, which must be enabled for fetch_general()
    // to succeed.
    const Case cases[] = {{"Zentok", {"comboBox_3"}},
                          {"ZandorC", {"comboBox_2"}},
                          {"Zolten", {"comboBox_2", "spinBox_3"}},
                          {"Zirel", {"comboBox_2", "comboBox_3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        open(c.word);
        fetch_general();
        for (QWidget* control : general_controls()) {
            // Checks both directions: a kept control must stay disabled and every other one must
            // have been enabled.
            EXPECT_EQ(control->isEnabled(), !c.kept.contains(control->objectName()))
                << control->objectName().toStdString();
        }
        // One fetched part is enough for Apply, while the codec table waits for its own fetch.
        EXPECT_TRUE(view()->get_apply_btn()->isEnabled());
        EXPECT_FALSE(table()->isEnabled());
    }
    // The simulator's defaults reached the controls.
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "240404");
    // Read from the last window opened, the one for Zirel. The dongle's word USB is shown as WDM
    // in the box, while the pane line below keeps the dongle's word without its leading space.
    EXPECT_EQ(view()->get_output_mode_cb()->currentText(), "WDM");  // " USB"
    EXPECT_TRUE(pane_has("Device mode fetched: USB"));
    EXPECT_TRUE(pane_has("General settings fetched"));
}

TEST_F(ConnectSettingWindowTest, ASilentDongleLeavesTheGeneralPartNotFetched)
{
    open("Zolten");
    // Silenced after the fixture has connected, so the connection stands and only the reads go
    // unanswered.
    sim.set_silent(true);
    QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_for_line("No general settings were returned by the device")) << pane().join('\n').toStdString();
    // The whole pane is compared: an unanswered read does not end the fetch, all four groups are
    // tried, and only then is the failure reported.
    EXPECT_EQ(pane(), (QStringList{"Fetching general settings...", "Reading AVRCP version...",
                                   "Reading device class...", "Reading device mode...", "Reading profile statuses...",
                                   "General settings fetch failed: no valid data returned",
                                   "No general settings were returned by the device"}));
    ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); }));
    for (QWidget* control : general_controls()) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    // With no part fetched there is nothing that Apply could compare or write.
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());
}

TEST_F(ConnectSettingWindowTest, AvrcpVersionsInAndOutsideTheList)
{
    sim.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.5"});
    open("Zolten");
    fetch_general();
    // 1.5 is the second entry of the box, hence index 1.
    EXPECT_EQ(view()->get_avrcp_version_cb()->currentIndex(), 1);
    EXPECT_TRUE(view()->get_avrcp_version_cb()->isEnabled());

    // A new rule for the same command takes the place of the earlier one. 1.7 is not in the box's
    // list, so this reply is well formed but has no entry to select.
    sim.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.7"});
    sim.on(">COD_GET=?", {">COD_GET=200404"});
    open("Zolten");
    fetch_general();
    EXPECT_TRUE(pane_has("Failed to read AVRCP version (InvalidValueError)")) << pane().join('\n').toStdString();
    EXPECT_FALSE(view()->get_avrcp_version_cb()->isEnabled());
    // A bad AVRCP version costs only its own control: the device class, read after it, still
    // arrives, and the volume is enabled.
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "200404");
    EXPECT_TRUE(view()->get_vol_spinbox()->isEnabled());
    // Still disabled after the window was busy and idle again.
    emit NormalWidgetSignalBus::instance().is_running_signal(true);
    emit NormalWidgetSignalBus::instance().is_running_signal(false);
    // Giving the window back must not enable a control that the fetch switched off on its own.
    EXPECT_FALSE(view()->get_avrcp_version_cb()->isEnabled());
}

TEST_F(ConnectSettingWindowTest, I2SReadsAsPellionAndIsRefusedOnApply)
{
    sim.on(">MODE_GET=?", {">MODE_GET= I2S"});
    open("Zolten");
    fetch_general();
    // The box does have an I2S entry, but a dongle that reports I2S is shown as Pellion.
    EXPECT_EQ(view()->get_output_mode_cb()->currentText(), "Pellion");
    sim.clear_received();
    // The fetched mode is shown as Pellion, so choosing I2S is a difference that apply tries to
    // write.
    view()->get_output_mode_cb()->setCurrentText("I2S");
    apply();
    EXPECT_TRUE(pane_has("Failed to set output mode (InvalidArgumentError): accepted WDM, Pellion, Analog"))
        << pane().join('\n').toStdString();
    EXPECT_FALSE(view()->get_output_mode_cb()->isEnabled());
    EXPECT_TRUE(pane_has("General settings applied"));
    // Analog goes out as 4 without waiting.
    view()->get_output_mode_cb()->setEnabled(true);
    view()->get_output_mode_cb()->setCurrentText("Analog");
    apply();
    // Apply does not wait for an answer to this command, so the window may be idle before the
    // dongle has received it. The match is on the raw bytes, line end included.
    ASSERT_TRUE(sim.wait_for_command(">MODE_SET=4\r\n", 3000));
    // Nothing was cleared since before the I2S attempt, so this single command also shows that the
    // refused mode never reached the wire.
    EXPECT_EQ(commands(), QStringList{">MODE_SET=4"});
    EXPECT_TRUE(pane_has("Output mode set to: Analog"));
}

TEST_F(ConnectSettingWindowTest, ApplyWritesOnlyChangesAvrcpBeforeHfpAndASecondApplySendsNothing)
{
    open("Zolten");
    fetch_general();
    // Forgets the reads of the fetch, so that commands() lists only what apply sends.
    sim.clear_received();
    view()->get_hfp_profile_status_cb()->setChecked(false);
    view()->get_avrcp_profile_status_cb()->setChecked(false);
    view()->get_vol_spinbox()->setValue(9);
    // In the picker: Telephony ticked, Uncategorized chosen, OK.
    QTest::mouseClick(view()->get_select_device_class_dialog_btn(), Qt::LeftButton);
    ASSERT_NE(picker(), nullptr);
    ASSERT_TRUE(picker()->isVisible());
    QListWidget* services = picker()->get_first_level_listwidget();
    // value(0) gives a null pointer when nothing matches, where first() would need a non-empty
    // list; the ASSERT below then ends the test with a clear failure.
    QListWidgetItem* telephony = services->findItems("Telephony", Qt::MatchExactly).value(0);
    ASSERT_NE(telephony, nullptr);
    telephony->setCheckState(Qt::Checked);
    // Setting the check state from code does not emit itemClicked, and the picker counts the ticks
    // on that signal.
    emit services->itemClicked(telephony);
    QListWidget* majors = picker()->get_second_level_listwidget();
    majors->setCurrentItem(majors->findItems("Uncategorized", Qt::MatchExactly).value(0));
    // Traced by parts: Telephony is service bit 22, 400000 in hex; Uncategorized is major class 1F
    // in bits 8 to 12, 1F00; the low byte is 04. Together they give 401F04.
    ASSERT_EQ(picker()->get_device_class_lineedit()->text(), "401F04");
    QTest::mouseClick(picker()->get_ok_btn(), Qt::LeftButton);
    EXPECT_FALSE(picker()->isVisible());
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "401F04");
    EXPECT_TRUE(pane_has("Device class selected: 401F04"));
    apply();
    // The window can be idle before the last write has arrived, so the test waits for four
    // commands before it compares them.
    ASSERT_TRUE(sim.wait_for_received(4, 3000));
    // The order is fixed: volume, device class, then AVRCP (2) before HFP (1). The volume goes out
    // with two digits, 9 as 09.
    EXPECT_EQ(commands(),
              (QStringList{">A2DP_DEFAULT_VOL=09", ">COD_SET=401F04", ">PROFILE_SET=2&0", ">PROFILE_SET=1&0"}));
    for (const char* line : {"Default volume set to: 9", "Device class set to: 401F04", "AVRCP profile disabled",
                             "HFP profile disabled", "General settings applied"}) {
        EXPECT_TRUE(pane_has(line)) << line;
    }
    // A volume beyond what the dongle takes cannot be entered.
    view()->get_vol_spinbox()->setValue(40);
    // The spin box clamps 40 to its maximum of 15, and that value is then written.
    EXPECT_EQ(view()->get_vol_spinbox()->value(), 15);
    sim.clear_received();
    apply();
    ASSERT_TRUE(sim.wait_for_received(1, 3000));
    // Only the volume goes out: the class and both profiles were written by the first apply and
    // count as unchanged now.
    EXPECT_EQ(commands(), QStringList{">A2DP_DEFAULT_VOL=15"});

    sim.clear_received();
    apply();
    QTest::qWait(300);  // a negative check: nothing may arrive
    EXPECT_TRUE(commands().isEmpty()) << commands().join(' ').toStdString();
    // An apply without changes still ends with its closing line, although it sent nothing.
    EXPECT_EQ(pane().last(), "General settings applied");
}

TEST_F(ConnectSettingWindowTest, CodecReadFillsTheTableAndApplySendsOrderThenChangedRows)
{
    open("Zolten");
    // Connected before the click, so that the signal marking the start of the fetch is counted
    // too.
    QSignalSpy busy(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal);
    QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
    // Checked without running the event loop in between: the click handler itself has to disable
    // the window, so no second click can slip in.
    EXPECT_FALSE(view()->isEnabled());  // busy while the chain runs
    ASSERT_TRUE(wait_for_line("A2DP codec settings synced")) << pane().join('\n').toStdString();
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_TRUE(codecs_fetched());
    EXPECT_TRUE(view()->get_apply_btn()->isEnabled());
    EXPECT_TRUE(pane_has("Codec enabled states fetched"));
    EXPECT_TRUE(pane_has("Codec order fetched: AAC, APTX, SBC, APTX_ADAPTIVE, APTX_HD, LDAC, LHDC"));
    EXPECT_TRUE(pane_has("Codec SBC enabled") || pane_has("Codec AAC enabled"));
    // The rows follow the order the dongle reported. The pane names codecs in the protocol's
    // spelling, the table in its own: APTX_HD there is aptX HD here.
    EXPECT_EQ(row_names(), (QStringList{"AAC", "aptX", "SBC", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"}));
    EXPECT_EQ(table()->dumps().at(2).description,
              (QStringList{"16kHz", "32kHz", "44.1kHz", "48kHz", "Joint Stereo", "Stereo", "Dual Channel", "Mono"}));
    // Row 5 is LDAC. Its bit rate comes from a read of its own and is listed after the sample
    // rates in the same description.
    EXPECT_EQ(table()->dumps().at(5).description, (QStringList{"48kHz", "96kHz", "990kbps"}));
    // 18 waited reads for the default table: 7 enable, 1 order, 8 options, 2 bit rates.
    EXPECT_EQ(commands().size(), 18);

    // Move SBC to the top and switch AAC off.
    sim.clear_received();
    // SBC is in row 2, below AAC and aptX. Two moves take it to row 0 and the selection goes with
    // it, so the third click finds it at the top and is refused.
    table()->setCurrentCell(2, 1);
    QTest::mouseClick(view()->get_table_item_up_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_table_item_up_btn(), Qt::LeftButton);
    EXPECT_TRUE(pane_has("Codec moved up: SBC"));
    QTest::mouseClick(view()->get_table_item_up_btn(), Qt::LeftButton);
    EXPECT_EQ(pane().last(), "Codec is already at the top; cannot move up");
    // SBC has moved above it, so AAC is now in row 1. The row is a copy, and the change takes
    // effect with set_row_data().
    CodecTypeDict aac = table()->get_row_data(1);
    ASSERT_EQ(aac.name, "AAC");
    aac.is_enabled = false;
    table()->set_row_data(1, aac);
    EXPECT_TRUE(pane_has("Codec AAC disabled"));
    apply();
    ASSERT_TRUE(wait_for_line("Connection settings applied"));
    ASSERT_TRUE(sim.wait_for_received(2, 3000));
    // The new order is SBC, AAC, aptX, aptX Adaptive, aptX HD, LDAC, LHDC, which are ids 1 to 7
    // and go out under number 15. The second command switches AAC off: its on/off number is 1, one
    // below its id of 2.
    EXPECT_EQ(commands(), (QStringList{">SET_CODEC_INFO=15&1&2&3&4&5&6&7", ">SET_CODEC_INFO=1&0"}));
    EXPECT_TRUE(pane_has("A2DP codec order applied"));
    // The count covers changed rows only: AAC is one item, and the move of SBC is reported by the
    // order line.
    EXPECT_TRUE(pane_has("A2DP codec changes applied (1 items)"));

    sim.clear_received();
    apply();
    // With both parts compared against the values just written, apply ends with these two lines
    // and sends nothing.
    EXPECT_EQ(pane().mid(pane().size() - 2),
              (QStringList{"A2DP codec settings unchanged", "Connection settings applied"}));
    QTest::qWait(300);  // a negative check: nothing may arrive
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(ConnectSettingWindowTest, AFailingStepEndsTheChainAndClearsTheBusyState)
{
    // Number 7 is the first of the option reads, so the on/off states before it are still read
    // normally. The reply 1F is more than the single digit up to F that the option reads take, and
    // the step fails with an exception.
    sim.on(">GET_CODEC_INFO=7", {">GET_CODEC_INFO=1F"});
    open("Zolten");
    QSignalSpy busy(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal);
    QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_for_line("Failed to fetch codec sample rates (InvalidArgumentError)"))
        << pane().join('\n').toStdString();
    // The failure line may come before the busy state is cleared, so the second signal is awaited
    // separately.
    ASSERT_TRUE(wait_until([&] { return busy.count() == 2; }));
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_TRUE(view()->isEnabled());
    // The on/off states had been read by then, but a chain that ends early does not count as a
    // codec fetch, so the table and its move buttons stay disabled.
    EXPECT_FALSE(table()->isEnabled());
    EXPECT_FALSE(view()->get_table_item_up_btn()->isEnabled());
    EXPECT_FALSE(view()->get_table_item_down_btn()->isEnabled());
    EXPECT_FALSE(pane_has("A2DP codec settings synced"));
}

TEST_F(ConnectSettingWindowTest, AnUnknownModelReportsEveryCodecRowMissing)
{
    open("Zentok");
    // Zentok opens with an empty table, so no codec that the dongle reports has a row to go to.
    // Each one is named in the pane, and the fetch still ends as synced.
    fetch_codecs();
    for (const char* codec : {"SBC", "AAC", "aptX", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"}) {
        EXPECT_TRUE(pane_has(QStringLiteral("Codec row not found: ") + codec)) << codec;
    }
    EXPECT_TRUE(codecs_fetched());
    // With no rows there is no selection. Both buttons must cope with that, and each reports its
    // own end of the table.
    QTest::mouseClick(view()->get_table_item_up_btn(), Qt::LeftButton);
    EXPECT_EQ(pane().last(), "Codec is already at the top; cannot move up");
    QTest::mouseClick(view()->get_table_item_down_btn(), Qt::LeftButton);
    EXPECT_EQ(pane().last(), "Codec is already at the bottom; cannot move down");
}

TEST_F(ConnectSettingWindowTest, WithoutAnInterfaceObjectFetchesAndApplyFail)
{
    // The last argument makes the fixture hand a null pointer to the presenter instead of the
    // connected api.
    open("Zolten", nullptr, false);
    // Shortens the limit of the general fetch, which is otherwise 10 s, because without an api
    // only this limit gives the window back.
    presenter->set_timing({.general_fetch_limit_ms = 300});
    QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !view()->isEnabled(); }, 3000));
    ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); }, 5000));  // given back by the time limit
    EXPECT_FALSE(view()->get_vol_spinbox()->isEnabled());
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());  // neither part fetched

    QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
    // The codec part does not depend on a limit: its first step fails at once with a
    // ConnectionError, which ends the chain.
    ASSERT_TRUE(wait_for_line("Failed to fetch codec enabled states (ConnectionError)"))
        << pane().join('\n').toStdString();
    ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); }));
    EXPECT_FALSE(table()->isEnabled());
    EXPECT_FALSE(view()->get_table_item_up_btn()->isEnabled());
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());

    // Apply is disabled as long as nothing was fetched, so it is enabled by hand to reach the
    // handler's own check for that case.
    view()->get_apply_btn()->setEnabled(true);
    apply();
    EXPECT_EQ(pane().last(), "No settings to apply; fetch general or A2DP settings first");
}

TEST_F(ConnectSettingWindowTest, PickerButtonAndQuit)
{
    open("Zolten");
    fetch_general();
    QTest::mouseClick(view()->get_select_device_class_dialog_btn(), Qt::LeftButton);
    EXPECT_TRUE(pane_has("Opening device class settings"));
    ASSERT_NE(picker(), nullptr);
    ASSERT_TRUE(picker()->isVisible());
    // The picker starts from zero; it does not take over the class that was just fetched into the
    // form.
    EXPECT_EQ(picker()->get_device_class_lineedit()->text(), "000000");
    picker()->get_ok_btn()->click();
    // OK hands over the picker's value even when nothing was chosen, so the fetched class in the
    // form is replaced by 000000.
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "000000");
    view()->get_cancel_btn()->click();
    // Quit only hides the window. The presenter still owns the view, so the pane can be read after
    // the click.
    EXPECT_EQ(pane().last(), "Closing connection settings");
    EXPECT_FALSE(view()->isVisible());
}

}  // namespace
}  // namespace tessara::test
