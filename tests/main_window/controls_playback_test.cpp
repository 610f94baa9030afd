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

    /// Sound devices of the USB output ("wdm"), the i-th name at index i;
    /// an empty name is an input-only device, which is not listed.
    void sound_devices_named(const QStringList& names)
    {
        auto devices = std::make_shared<FakeSoundDevices>();
        for (const QString& name : names) {
            devices->add_device(name.isEmpty() ? QStringLiteral("mic") : name, name.isEmpty() ? 2 : 0,
                                name.isEmpty() ? 0 : 2);
        }
        set_sound_devices(devices);
    }

    /// Chooses `name` in the play-device combo, adding it when it is not listed.
    void choose_play_device(const QString& name)
    {
        QComboBox* combo = view()->get_play_device_combobox();
        if (combo->findText(name) < 0) {
            combo->addItem(name);
        }
        combo->setCurrentIndex(combo->findText(name));
    }

    int play_device() const { return presenter->model()->wav_handler().device_id(); }

    void TearDown() override
    {
        set_sound_devices(nullptr);  // back to PortAudio
        ControlsTest::TearDown();
    }
};

TEST_F(PlayDevicesTest, I2sListsTheUnitsAndTheFirstBecomesThePlayDevice)
{
    open_dongle();
    const QString unit = plug_unit();
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    EXPECT_EQ(bus.with(QStringLiteral("normal-running:")), (QStringList{"true", "false"}));
    // The Pellion units are listed, and the unit's name leads to its id.
    EXPECT_EQ(combo_items(), QStringList{unit});
    EXPECT_EQ(play_device(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(PlayDevicesTest, ARefreshUpdatesAKnownIdInItsPlaceAndAddsNewOnesAtTheEnd)
{
    open_dongle();
    // Seen first on the USB output: "Old name" at id 0, "Earlier" at id 5.
    sound_devices_named({QStringLiteral("Old name"), {}, {}, {}, {}, QStringLiteral("Earlier")});
    dongle_mode(QStringLiteral("USB"));
    refresh_play_devices();
    ASSERT_EQ(combo_items(), (QStringList{QStringLiteral("Old name"), QStringLiteral("Earlier")}));
    // Then the unit at id 0 on the I2S output.
    const QString unit = plug_unit();
    dongle_mode(QStringLiteral("I2S"));
    refresh_play_devices();
    EXPECT_EQ(combo_items(), QStringList{unit});
    EXPECT_EQ(play_device(), 0);
    // Id 5 is still known; id 0 goes by its new name only.
    choose_play_device(QStringLiteral("Earlier"));
    EXPECT_EQ(play_device(), 5);
    choose_play_device(QStringLiteral("Old name"));
    EXPECT_EQ(play_device(), 5);
    choose_play_device(unit);
    EXPECT_EQ(play_device(), 0);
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
    EXPECT_TRUE(combo_items().isEmpty());
    // Devices seen once are kept: the unit's name still leads to it.
    presenter->model()->set_play_device(7);
    choose_play_device(unit);
    EXPECT_EQ(play_device(), 0);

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
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to get output mode: ")));

    // The output mode stays "pellion": a WAV file goes to a Pellion unit, and
    // none is chosen.
    connect_headset();
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("short.wav"), 1000.0, 0.5));
    boxes.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    ASSERT_TRUE(boxes.wait_answered(1));
    EXPECT_EQ(boxes.seen().last().text, QStringLiteral("没有设置Pellion设备,请先设置设备."));
    QTRY_VERIFY(!looks_playing());
    QTRY_VERIFY(!presenter->model()->playback_running());
}

TEST_F(PlayDevicesTest, AChosenNameGoesToTheFirstIdUnderIt)
{
    open_dongle();
    dongle_mode(QStringLiteral("USB"));
    // Seen first: "Speaker" at id 1; then "Speaker" at id 0 and "Unit" at id 2.
    sound_devices_named({{}, QStringLiteral("Speaker")});
    refresh_play_devices();
    sound_devices_named({QStringLiteral("Speaker"), {}, QStringLiteral("Unit")});
    refresh_play_devices();
    ASSERT_EQ(combo_items(), (QStringList{QStringLiteral("Speaker"), QStringLiteral("Unit")}));
    EXPECT_EQ(play_device(), 1);
    choose_play_device(QStringLiteral("Unit"));
    EXPECT_EQ(play_device(), 2);
    choose_play_device(QStringLiteral(" Speaker "));
    EXPECT_EQ(play_device(), 1);
    choose_play_device(QStringLiteral("Gone"));
    EXPECT_EQ(play_device(), 1);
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
    ASSERT_EQ(boxes.seen().size(), 1);
    ASSERT_EQ(boxes.seen().at(0).text, "Current Output Mode analog is not supported!");
    connect_headset();
    view()->get_wav_file_lineedit()->setText(sine_wav(QStringLiteral("short.wav"), 1000.0, 0.5));
    QTest::mouseClick(view()->get_play_device_btn(), Qt::LeftButton);
    EXPECT_FALSE(looks_playing());
    EXPECT_FALSE(presenter->model()->playback_running());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot play audio"))) << log.lines().join('\n').toStdString();
}

}  // namespace
}  // namespace tessara::test
