// The dongle simulator as the windows meet it: each model it answers as
// fills the connection-settings window's codec table in that model's command
// variant without a failure, and what the windows apply is what they read
// back (codec order, enable states, options and bit rates, the general
// settings, the LE settings).  Against the simulator on a pseudo-terminal,
// at a short quiet time.

#include "connect_setting_window_fixture.h"

#include "cores/constants.h"
#include "presenters/le_presenter.h"
#include "views/le_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

struct ModelCase {
    sim::DongleModel model;
    const char* serial;
    /// The table's rows after a fetch, top to bottom.
    QStringList fetched_rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the model's word for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << sim::dongle_model_word(c.model).toStdString();
}

class SimulatedModel : public ConnectSettingWindow, public ::testing::WithParamInterface<ModelCase> {
protected:
    // The base fixture comes first, as the simulator has to be up before its rules are exchanged.
    // Clearing before installing leaves the parameter's model as the only one that answers.
    void SetUp() override
    {
        ConnectSettingWindow::SetUp();
        sim.clear_rules();
        sim.install_default_rules(GetParam().model);
    }
    QString word() const { return sim::dongle_model_word(GetParam().model); }
    // Names in table order, read afresh at each call, so the same helper gives the order after a
    // fetch and after rows were moved.
    QStringList rows() const
    {
        QStringList out;
        for (const CodecTypeDict& row : table()->dumps()) {
            out << row.name;
        }
        return out;
    }
    /// The pane's failure lines.  (A codec the model's table lacks but the
    /// generic option reader asks for is reported "not found", not failed.)
    QStringList failures() const
    {
        // The match is case-sensitive and on a substring; an empty list means that no line of the
        // pane held "Failed".
        QStringList out;
        for (const QString& line : pane()) {
            if (line.contains(QLatin1String("Failed"))) {
                out << line;
            }
        }
        return out;
    }
};

// The word is checked both ways: it appears in the firmware answer, and its lower-case form must
// lead back to the same model.
TEST_P(SimulatedModel, TellsItsModelWordAndSerialNumber)
{
    EXPECT_EQ(api->sys_info_get(), QStringLiteral("Quorlix ") + word() + QStringLiteral(" FirmwareV3.1.2-7"));
    EXPECT_EQ(api->sn_info_get(), QString::fromLatin1(GetParam().serial));
    EXPECT_EQ(sim::dongle_model_named(word().toLower()), GetParam().model);
}

// Two rounds through the window: the first fetches, edits and applies, the second opens it again
// and must find the edited table. The pane's text is streamed into the failure messages, since it
// tells which command went wrong.
TEST_P(SimulatedModel, FillsTheCodecTableAndReadsBackWhatWasApplied)
{
    open(word());
    fetch_codecs();
    EXPECT_EQ(failures(), QStringList{}) << pane().join('\n').toStdString();
    EXPECT_EQ(rows(), GetParam().fetched_rows);
    for (const CodecTypeDict& row : table()->dumps()) {
        EXPECT_TRUE(row.is_enabled) << row.name.toStdString();
        EXPECT_FALSE(row.description.contains(QStringLiteral("Fetch Error"))) << row.name.toStdString();
    }
    // The edits below need a row at index 1. Zentok lists no codecs, so its case ends here, having
    // shown that an empty table comes without failures.
    if (rows().size() < 2) {
        return;
    }

    // The last row moved to the top, the second row switched off, SBC's
    // options cut to 48kHz and Joint Stereo.
    table()->setCurrentCell(table()->rowCount() - 1, 1);
    // One click more than needed: with Zirel's four rows, three clicks lift "aptX LL" from index 3
    // to 0, and the fourth is made with the row already at the top. The order is then aptX LL,
    // aptX, SBC, aptX HD.
    for (int i = 0; i < table()->rowCount(); ++i) {
        QTest::mouseClick(view()->get_table_item_up_btn(), Qt::LeftButton);
    }
    // Taken after the move, so this is the order the second fetch must return. The edits below
    // change a row's state and options, not its name.
    QStringList applied = rows();
    CodecTypeDict second = table()->get_row_data(1);
    second.is_enabled = false;
    table()->set_row_data(1, second);
    // Looked up in the moved order: 2 for Zirel, 3 for Zolten. No model's SBC lands on index 1, so
    // the row switched off and the row with cut options are different ones.
    const int sbc = static_cast<int>(applied.indexOf(QStringLiteral("SBC")));
    ASSERT_GE(sbc, 0);
    CodecTypeDict sbc_row = table()->get_row_data(sbc);
    ASSERT_TRUE(sbc_row.description.contains(QStringLiteral("48kHz")));
    sbc_row.description = {QStringLiteral("48kHz"), QStringLiteral("Joint Stereo")};
    table()->set_row_data(sbc, sbc_row);
    apply();
    // The window is opened again only after this line, so that the second fetch does not read a
    // dongle still being set.
    ASSERT_TRUE(wait_for_line("Connection settings applied")) << pane().join('\n').toStdString();

    open(word());
    fetch_codecs();
    EXPECT_EQ(failures(), QStringList{}) << pane().join('\n').toStdString();
    // Compares the whole list, so the codec switched off must still be listed at its place, not
    // dropped.
    EXPECT_EQ(rows(), applied);
    EXPECT_FALSE(table()->get_row_data(1).is_enabled);
    EXPECT_TRUE(table()->get_row_data(0).is_enabled);
    EXPECT_EQ(table()->get_row_data(sbc).description, (QStringList{"48kHz", "Joint Stereo"}));
}

// The same seven codecs as ZandorC's in another order; as rows are compared in order, the two
// models' tables are not interchangeable.
const QStringList kZoltenRows{"AAC", "aptX", "SBC", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"};

// The model word becomes the suffix of the test name, so it has to be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    EveryModel, SimulatedModel,
    ::testing::Values(ModelCase{sim::DongleModel::Zolten, "ZT2024000117", kZoltenRows},
                      ModelCase{sim::DongleModel::Zirel, "ZR2024000118", {"aptX", "SBC", "aptX HD", "aptX LL"}},
                      ModelCase{
                          sim::DongleModel::Zuvrel, "ZV2024000119", {"AAC", "SBC", "aptX", "aptX Adaptive", "aptX HD"}},
                      ModelCase{sim::DongleModel::ZandorC,
                                "ZC2024000120",
                                {"AAC", "SBC", "aptX", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"}},
                      ModelCase{sim::DongleModel::Zentok, "ZK2024000121", {}}),
    [](const auto& info) { return sim::dongle_model_word(info.param.model).toStdString(); });

using DefaultSimulator = ConnectSettingWindow;

TEST_F(DefaultSimulator, KeepsTheGeneralSettingsTheWindowApplies)
{
    open("Zolten");
    fetch_general();
    // The starting values are asserted because each must differ from what is applied below, such
    // as 1.6 against 1.4; otherwise the read-back would prove nothing.
    EXPECT_EQ(view()->get_avrcp_version_cb()->currentText(), "1.6");
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "240404");
    EXPECT_EQ(view()->get_output_mode_cb()->currentText(), "WDM");  // the dongle reports USB
    EXPECT_TRUE(view()->get_hfp_profile_status_cb()->isChecked());

    view()->get_vol_spinbox()->setValue(7);
    view()->get_avrcp_version_cb()->setCurrentText("1.4");
    view()->get_device_class_lineedit()->setText("200404");
    view()->get_hfp_profile_status_cb()->setChecked(false);
    view()->get_output_mode_cb()->setCurrentText("Pellion");
    apply();
    ASSERT_TRUE(wait_for_line("General settings applied")) << pane().join('\n').toStdString();
    // The output mode is awaited as a command at the simulator, besides the pane's line. Choosing
    // "Pellion" sends mode 2, which reads back as "I2S" and is shown as "Pellion" again.
    ASSERT_TRUE(sim.wait_for_command(">MODE_SET=2\r\n", 3000));
    // The spin box's 7 is kept as two characters.
    EXPECT_EQ(sim.setting("default_volume"), "07");

    open("Zolten");
    fetch_general();
    EXPECT_EQ(view()->get_avrcp_version_cb()->currentText(), "1.4");
    EXPECT_EQ(view()->get_device_class_lineedit()->text(), "200404");
    EXPECT_EQ(view()->get_output_mode_cb()->currentText(), "Pellion");  // I2S
    EXPECT_FALSE(view()->get_hfp_profile_status_cb()->isChecked());
    // Left untouched above: switching HFP off must not take A2DP with it.
    EXPECT_TRUE(view()->get_a2dp_profile_status_cb()->isChecked());
    EXPECT_EQ(api->get_mode(), "I2S");
}

TEST_F(DefaultSimulator, KeepsTheBitRatesTheCodecTableApplies)
{
    open("Zolten");
    fetch_codecs();
    const int ldac = table()->get_row_index_by_name(QStringLiteral("LDAC"));
    CodecTypeDict row = table()->get_row_data(ldac);
    EXPECT_EQ(row.description, (QStringList{"48kHz", "96kHz", "990kbps"}));
    // Sampling rates and the bit rate share one list, so this drops 48kHz and replaces 990kbps by
    // 660kbps in a single edit.
    row.description = {QStringLiteral("96kHz"), QStringLiteral("660kbps")};
    table()->set_row_data(ldac, row);
    apply();
    ASSERT_TRUE(wait_for_line("Connection settings applied")) << pane().join('\n').toStdString();
    EXPECT_EQ(api->get_ldac_bit_rate(), "660kbps");
    open("Zolten");
    fetch_codecs();
    // The index found before the apply still holds, as no row was moved.
    EXPECT_EQ(table()->get_row_data(ldac).description, (QStringList{"96kHz", "660kbps"}));
}

class LeSettingsOnTheSimulator : public ConnectedZolten {
protected:
    LeSettingsOnTheSimulator() : ConnectedZolten(0.1) {}
    // Runs one whole sync and returns true only if it both started and ended; each of the two
    // waits may last 20 s.
    bool synced(LEPresenter& presenter)
    {
        // An apply still under way keeps the button off; the sync starts once it is back.
        QPushButton* sync = presenter.view()->get_sync_btn();
        if (!QTest::qWaitFor([&] { return sync->isEnabled(); }, 20000)) {
            return false;
        }
        sync->click();
        // The click must switch the button off before it returns. Testing that first matters: if
        // the click started nothing, the button would still be enabled and the wait would succeed
        // at once.
        return !sync->isEnabled() && QTest::qWaitFor([&] { return sync->isEnabled(); }, 20000);
    }
};

TEST_F(LeSettingsOnTheSimulator, SyncReadsTheDefaultsAndThenWhatApplySet)
{
    {
        // Lives in a scope of its own, so this presenter and its view are gone before the second
        // one is made, and nothing read later can come from its widgets.
        LEPresenter presenter(api.get());
        LEView* view = presenter.view();
        ASSERT_TRUE(synced(presenter));
        EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());
        EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "0x00A1B2");
        EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "Tessara Broadcast");
        EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "0000");
        EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "1");

        view->get_broadcast_mode_radio_btn()->click();
        view->get_broadcast_id_lineedit()->setText("0x4242");
        view->get_broadcast_name_lineedit()->setText("Bench Room");
        view->get_broadcast_password_lineedit()->setText("99887766");
        view->get_broadcast_sid_lineedit()->setText("0xC");
        view->get_unicast_volume_spinbox()->setValue(9);
        view->get_apply_btn()->click();
        // Awaited inside the scope, because leaving it destroys the presenter that is applying.
        ASSERT_TRUE(sim.wait_for_command(">SET_UNICAST_VOL=9\r\n", 3000));
    }
    EXPECT_EQ(sim.setting("unicast_volume"), "9");
    // A window opened afresh reads it all back.
    LEPresenter presenter(api.get());
    LEView* view = presenter.view();
    ASSERT_TRUE(synced(presenter));
    EXPECT_TRUE(view->get_broadcast_mode_radio_btn()->isChecked());
    EXPECT_EQ(view->get_broadcast_id_lineedit()->text(), "0x4242");
    // The name comes back in lower case with an underscore for the space. The SID below loses its
    // prefix, "0xC" to "C", while the broadcast ID keeps its own.
    EXPECT_EQ(view->get_broadcast_name_lineedit()->text(), "bench_room");
    EXPECT_EQ(view->get_broadcast_password_lineedit()->text(), "99887766");
    EXPECT_EQ(view->get_broadcast_sid_lineedit()->text(), "C");
    EXPECT_EQ(api->get_broadcast_password(), "99887766");  // the same code under its other command

    view->get_game_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    // Waiting for the command before the sync makes sure that the apply has reached the dongle; a
    // sync started earlier could read the old mode. Going back to normal mode below sends the
    // closing command and is awaited likewise.
    ASSERT_TRUE(sim.wait_for_command(">OPEN_GAME_MODE\r\n", 3000));
    ASSERT_TRUE(synced(presenter));
    EXPECT_TRUE(view->get_game_mode_radio_btn()->isChecked());
    view->get_normal_mode_radio_btn()->click();
    view->get_apply_btn()->click();
    ASSERT_TRUE(sim.wait_for_command(">CLOSE_GAME_MODE\r\n", 3000));
    ASSERT_TRUE(synced(presenter));
    EXPECT_TRUE(view->get_normal_mode_radio_btn()->isChecked());
}

// Each query follows its call without a wait, so connecting and disconnecting must have taken
// effect at the simulator by the time the query is answered. After the disconnect both address and
// name are empty; a null QString equals an empty one here.
TEST_F(LeSettingsOnTheSimulator, TheConnectedDeviceFollowsConnectAndDisconnect)
{
    EXPECT_EQ(api->get_connected_info(), std::make_pair(QString("A1B2C3D4E5F6"), QString("Bench Headset")));
    api->connect_by_mac("112233445566");
    EXPECT_EQ(api->get_connected_info(), std::make_pair(QString("112233445566"), QString("Desk Speaker")));
    api->disconnect();
    EXPECT_EQ(api->get_connected_info(), std::make_pair(QString(), QString()));
}

}  // namespace
}  // namespace tessara::test
