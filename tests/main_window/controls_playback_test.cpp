// The play-device list and the play button of the main window over a
// scripted dongle and the Calderix build on the simulated bus: which devices
// a refresh lists for each output mode, the WAV file choice, and a WAV file
// played on a simulated unit with the button's looks following the playback.

#include "controls_fixture.h"
#include "fake_sound_devices.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

namespace tessara::test {
namespace {

using namespace tessara::testing;

class PlayDevicesTest : public ControlsTest {
protected:
    /// Answers the output-mode query with `mode`.
    void dongle_mode(const QString& mode)
    {
        dongle.on(QStringLiteral(">MODE_GET=?"), {QStringLiteral(">MODE_GET= ") + mode});
    }

    void refresh_play_devices()
    {
        QTest::mouseClick(view()->get_refresh_play_device_btn(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bus.with(QStringLiteral("normal-running:")).endsWith("false"), 10000);
        EXPECT_TRUE(view()->isEnabled());
    }

    QStringList combo_items() const
    {
        QStringList out;
        QComboBox* combo = view()->get_play_device_combobox();
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    }

    /// A simulated unit on the bus; its name as the library lists it.
    QString plug_unit()
    {
        EXPECT_GE(root.sim().Plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "ZV0000000001", 1), 0);
        const auto units = presenter->model()->get_pellion_equipment_device();
        EXPECT_EQ(units.size(), 1);
        return units.isEmpty() ? QString() : units.first().second;
    }

    bool looks_playing() const { return view()->get_is_audio_playing(); }
};

TEST_F(PlayDevicesTest, I2sListsTheUnitsAndTheFirstBecomesThePlayDevice)
{
    open_dongle();
    const QString unit = plug_unit();
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    EXPECT_EQ(bus.with(QStringLiteral("normal-running:")), (QStringList{"true", "false"}));
    EXPECT_EQ(presenter->_output_mode, "pellion");
    EXPECT_EQ(combo_items(), QStringList{unit});
    EXPECT_EQ(presenter->_pellion_device_dict, (QList<QPair<int, QString>>{{0, unit}}));
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(PlayDevicesTest, ARefreshUpdatesAKnownIdInItsPlaceAndAddsNewOnesAtTheEnd)
{
    open_dongle();
    const QString unit = plug_unit();
    presenter->_pellion_device_dict = {{5, QStringLiteral("Earlier")}, {0, QStringLiteral("Old name")}};
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    EXPECT_EQ(presenter->_pellion_device_dict, (QList<QPair<int, QString>>{{5, QStringLiteral("Earlier")}, {0, unit}}));
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), 0);
}

TEST_F(PlayDevicesTest, AnUnsupportedModeShowsTheBoxAndLeavesTheListEmpty)
{
    open_dongle();
    const QString unit = plug_unit();
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    ASSERT_EQ(combo_items(), QStringList{unit});

    dongle_mode(QStringLiteral("ANALOG"));
    boxes.arm(modal::press(QMessageBox::Ok));
    refresh_play_devices();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen().at(0).text, "Current Output Mode analog is not supported!");
    EXPECT_EQ(boxes.seen().at(0).title, "Error");
    EXPECT_EQ(presenter->_output_mode, "analog");
    EXPECT_TRUE(combo_items().isEmpty());
    // Devices seen once are kept.
    EXPECT_EQ(presenter->_pellion_device_dict.size(), 1);

    // A mode text the model does not know gives the empty mode.
    dongle_mode(QStringLiteral("SPDIF"));
    boxes.arm(modal::press(QMessageBox::Ok));
    refresh_play_devices();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen().at(1).text, "Current Output Mode  is not supported!");
}

TEST_F(PlayDevicesTest, WithoutADongleTheRefreshEndsAndTheWindowStaysUsable)
{
    refresh_play_devices();
    EXPECT_EQ(bus.with(QStringLiteral("normal-running:")), (QStringList{"true", "false"}));
    EXPECT_TRUE(combo_items().isEmpty());
    EXPECT_EQ(presenter->_output_mode, "pellion");
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to get output mode: ")));
}

TEST_F(PlayDevicesTest, AChosenNameGoesToTheFirstIdUnderIt)
{
    presenter->_pellion_device_dict = {
        {4, QStringLiteral("Speaker")}, {2, QStringLiteral("Speaker")}, {7, QStringLiteral("Unit")}};
    QComboBox* combo = view()->get_play_device_combobox();
    combo->addItem(QStringLiteral("Unit"));
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), 7);
    combo->addItem(QStringLiteral(" Speaker "));
    combo->setCurrentIndex(1);
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), 4);
    combo->addItem(QStringLiteral("Gone"));
    combo->setCurrentIndex(2);
    EXPECT_EQ(presenter->model()->wav_handler().device_id(), 4);
}

TEST_F(PlayDevicesTest, TheWavFileDialogFillsTheFieldAndItsTip)
{
    QLineEdit* field = view()->get_wav_file_lineedit();
    QTest::mouseClick(view()->get_wav_file_select_btn(), Qt::LeftButton);
    QTRY_COMPARE(no_device_lines(), 1);
    EXPECT_TRUE(boxes.shown().isEmpty());

    connect_headset();
    const QString path = sine_wav(QStringLiteral("tone.wav"), 1000.0, 0.5);
    boxes.arm(modal::choose_file(path));
    QTest::mouseClick(view()->get_wav_file_select_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen().at(0).title, "File Select");
    EXPECT_EQ(boxes.seen().at(0).name_filters, (QStringList{"WAV File (*.wav)", "All Files (*)"}));
    EXPECT_EQ(field->text(), path);
    EXPECT_EQ(field->toolTip(), path);

    boxes.arm(modal::cancel());
    QTest::mouseClick(view()->get_wav_file_select_btn(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(field->text(), path);
}

TEST_F(PlayDevicesTest, PlayNeedsAHeadsetAndAnExistingFile)
{
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    QTRY_COMPARE(no_device_lines(), 1);
    EXPECT_TRUE(boxes.shown().isEmpty());

    connect_headset();
    for (const QString& path :
         {QString(), QStringLiteral("   "), wavs.path(QStringLiteral("missing.wav")), QDir::tempPath()}) {
        SCOPED_TRACE(path.toStdString());
        view()->get_wav_file_lineedit()->setText(path);
        boxes.arm(modal::press(QMessageBox::Ok));
        QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_EQ(boxes.seen().last().text, "Please select a valid WAV file.");
        EXPECT_EQ(boxes.seen().last().title, "Error");
        EXPECT_FALSE(looks_playing());
    }
    EXPECT_FALSE(presenter->model()->playback_running());
}

TEST_F(PlayDevicesTest, AWavFilePlaysOnTheUnitAndTheButtonFollowsThePlayback)
{
    open_dongle();
    plug_unit();
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    connect_headset();
    AudioNotices audio;
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("long.wav"), 1000.0, 20.0));
    view()->get_sample_rate_lineedit()->setText(QStringLiteral("16000"));

    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_TRUE(looks_playing());
    ASSERT_TRUE(audio.wait_for(3, 0));
    EXPECT_TRUE(presenter->model()->playback_running());
    EXPECT_EQ(presenter->model()->wav_handler().sample_rate(), 16000);
    QTest::qWait(50);
    EXPECT_TRUE(looks_playing());

    // Stop: the play look at once, and it stays once the playback has ended.
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_FALSE(looks_playing());
    ASSERT_TRUE(audio.wait_for(0, 1));
    QTRY_VERIFY(!presenter->model()->playback_running());
    QTRY_VERIFY(!looks_playing());

    // The notices alone switch the looks.
    emit AudioSignalBus::instance().audio_playing(true);
    QTRY_VERIFY(looks_playing());
    emit AudioSignalBus::instance().audio_playing(false);
    QTRY_VERIFY(!looks_playing());
}

// A playback the audio engine refuses before it starts (no play device
// chosen: none listed) says why in an error box and ends with the play look.
TEST_F(PlayDevicesTest, APlaybackThatCannotStartShowsTheReasonAndEndsWithThePlayLook)
{
    const auto no_sound_device = std::make_shared<FakeSoundDevices>();
    set_sound_devices(no_sound_device);
    const auto restore = qScopeGuard([] { set_sound_devices(nullptr); });
    const struct {
        QString dongle_mode;  // empty: no play-device refresh ("pellion")
        QString reason;
    } cases[] = {
        {QString(), QStringLiteral("没有设置Pellion设备,请先设置设备.")},
        {QStringLiteral("USB"), QStringLiteral("没有设置WDM播放设备,请先设置设备.")},
    };
    open_dongle();
    connect_headset();
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("short.wav"), 1000.0, 0.5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        if (!c.dongle_mode.isEmpty()) {
            dongle_mode(c.dongle_mode);
            refresh_play_devices();
            ASSERT_TRUE(combo_items().isEmpty());
        }
        const qsizetype before = boxes.seen().size();
        boxes.arm(modal::press(QMessageBox::Ok));
        QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
        EXPECT_TRUE(looks_playing());
        ASSERT_TRUE(boxes.wait_answered(static_cast<int>(before) + 1));
        EXPECT_EQ(boxes.seen().last().text, c.reason);
        EXPECT_EQ(boxes.seen().last().title, "Error");
        EXPECT_EQ(boxes.seen().last().icon, QMessageBox::Critical);
        QTRY_VERIFY(!looks_playing());
        QTRY_VERIFY(!presenter->model()->playback_running());
    }
}

TEST_F(PlayDevicesTest, AnUnsupportedModeKeepsThePlayLookAndPlaysNothing)
{
    open_dongle();
    dongle_mode(QStringLiteral("ANALOG"));
    boxes.arm(modal::press(QMessageBox::Ok));
    refresh_play_devices();
    ASSERT_EQ(presenter->_output_mode, "analog");
    connect_headset();
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("short.wav"), 1000.0, 0.5));
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_FALSE(looks_playing());
    EXPECT_FALSE(presenter->model()->playback_running());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot play audio"))) << log.lines().join('\n').toStdString();
}

}  // namespace
}  // namespace tessara::test
