// The WAV test window's model: the output mode read from the dongle, the
// device lists, and plays and captures that stop and replace each other.
#include "wav_test_support.h"

#include "cores/errors.h"
#include "models/wav_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace tessara::test {
namespace {

class WavModelTest : public WavWindowTest {
protected:
    WavModel model{api};
};

TEST_F(WavModelTest, TheOutputModeFollowsTheDongleInAnyCase)
{
    // When an answer names both USB and I2S, in either order, USB decides and the mode is "wdm".
    // An answer that names none of the known outputs, or is empty, gives an empty mode rather than
    // a default.
    const std::vector<std::pair<QString, QString>> rows{
        {"USB", "wdm"},       {"usb", "wdm"},     {"I2S", "pellion"}, {"i2S", "pellion"}, {"ANALOG", "analog"},
        {"Analog", "analog"}, {"USB I2S", "wdm"}, {"i2s usb", "wdm"}, {"SPDIF", ""},      {"", ""},
    };
    for (const auto& [answer, mode] : rows) {
        SCOPED_TRACE(answer.toStdString());
        // One model serves all the rows while the answer changes under it, so a mode remembered
        // from an earlier row would fail the next one.
        answer_mode(answer);
        EXPECT_EQ(model.get_output_mode(), mode);
    }
}

TEST_F(WavModelTest, UnitsAreListedOnceForTheLifeOfTheModel)
{
    plug_unit();
    ASSERT_EQ(model.get_equipment_device().size(), 1u);
    EXPECT_EQ(model.get_equipment_device().at(0).name, QStringLiteral("Zovek(ZV0000000001)"));
    // The second unit is plugged after the first listing. The size staying at 1 shows that the
    // kept list is returned and the units are not searched again.
    plug_unit("Quorlix Zovek", "ZV0000000002");
    EXPECT_EQ(model.get_equipment_device().size(), 1u);
}

TEST_F(WavModelTest, SoundDevicesAreReadAnewWithTheirChannelCounts)
{
    // Asking before any device exists matters: had this empty list been kept, the two devices
    // added next would be missing below.
    EXPECT_TRUE(model.get_wdm_output_devices().empty());
    const int speaker = fake->add_device(QStringLiteral("speaker"), 0, 2);
    const int mic = fake->add_device(QStringLiteral("mic"), 1, 0);
    const auto outputs = model.get_wdm_output_devices();
    const auto inputs = model.get_wdm_input_devices();
    ASSERT_EQ(outputs.size(), 1u);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(outputs[0], (SoundDeviceEntry{speaker, QStringLiteral("speaker"), 2}));
    EXPECT_EQ(inputs[0], (SoundDeviceEntry{mic, QStringLiteral("mic"), 1}));
    // Without a direction the input channels are counted: the mic has 1 input and no output, and
    // the answer is 1. Output channels have to be asked for by name.
    EXPECT_EQ(model.get_wdm_device_channel_num(mic), 1);
    EXPECT_EQ(model.get_wdm_device_channel_num(speaker, QStringLiteral("output")), 2);
}

TEST_F(WavModelTest, LevelsConvertThroughTheConverter)
{
    EXPECT_NEAR(model.convert_single_value(1.0, "vpeak", "vrms"), 0.7071067811865476, 1e-12);
    EXPECT_NEAR(model.convert_single_value(0.0, "dbfs", "vpeak"), 1.0, 1e-12);
    // A negative peak has no logarithm; the converter answers with minus infinity instead of NaN
    // or an error.
    EXPECT_EQ(model.convert_single_value(-1.0, "vpeak", "dbv"), -std::numeric_limits<double>::infinity());
}

TEST_F(WavModelTest, AStopEndsACaptureAndAPlay)
{
    const int duplex = fake->add_device(QStringLiteral("duplex"), 2, 2);
    BusRecorder bus;
    model.set_wdm_output_channels(2);
    model.set_wdm_input_channels(2);
    model.play_sine_wave(duplex, 48000, 1000, 0.5, QStringLiteral("wdm"));
    model.start_receive_audio(duplex, 16000, 500, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("playing", 1));
    ASSERT_TRUE(bus.wait_for("buffer", 2));
    EXPECT_TRUE(model.play_running());
    EXPECT_TRUE(model.capture_running());
    model.stop_play();
    // One stop ends both runs, and each sends its own "ended", hence two.
    ASSERT_TRUE(bus.wait_for("ended", 2));
    ASSERT_TRUE(eventually([&] { return !model.play_running() && !model.capture_running(); }));
}

TEST_F(WavModelTest, AStopFollowedAtOnceByAStartLeavesOneLiveRun)
{
    const int speaker = fake->add_device(QStringLiteral("speaker"), 0, 2);
    model.set_wdm_output_channels(2);
    BusRecorder bus;
    model.play_white_noise(speaker, 48000, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("playing", 1));
    // There is deliberately no wait between the stop and the next start; the model itself has to
    // bring the old run to its end first.
    model.stop_play();
    model.play_pink_noise(speaker, 48000, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("playing", 2));
    // The first loop had ended before the second began, and the second runs on.
    EXPECT_EQ(bus.events(), (std::vector<std::string>{"playing", "ended", "playing"}));
    // The count is taken after the second "playing", so further growth can come only from a loop
    // that still writes, not from one that merely announced itself.
    const long long written = fake->frames_written();
    ASSERT_TRUE(eventually([&] { return fake->frames_written() > written; }));
    EXPECT_TRUE(model.play_running());
    model.stop_play();
    ASSERT_TRUE(bus.wait_for("ended", 2));
}

TEST_F(WavModelTest, APlayKeepsItsDeviceWhenACaptureStartsOnAnother)
{
    const int speaker = fake->add_device(QStringLiteral("speaker"), 0, 2);
    const int mic = fake->add_device(QStringLiteral("mic"), 1, 0);
    BusRecorder bus;
    model.set_wdm_output_channels(2);
    model.play_sine_wave(speaker, 48000, 1000, 0.5, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("playing", 1));
    model.set_wdm_input_channels(1);
    model.start_receive_audio(mic, 16000, 500, QStringLiteral("wdm"));
    ASSERT_TRUE(bus.wait_for("buffer", 2));
    // Checked after two buffers, when the capture is well under way: starting it must not have
    // ended the play on the other device.
    EXPECT_EQ(bus.count("ended"), 0);
    EXPECT_TRUE(model.play_running());
    const long long written = fake->frames_written();
    ASSERT_TRUE(eventually([&] { return fake->frames_written() > written; }));
    ASSERT_EQ(bus.buffers().back().channels(), 1u);
    model.stop_play();
    ASSERT_TRUE(bus.wait_for("ended", 2));
}

TEST_F(WavModelTest, APlayWithoutADeviceEndsAtOnceWithItsNotice)
{
    BusRecorder bus;
    model.play_sine_wave(-1, 48000, 1000, 1.0, QStringLiteral("wdm"));
    // "ended" comes even though "playing" never did, so code that resets itself on "ended" also
    // works for a play that could not start.
    ASSERT_TRUE(bus.wait_for("ended", 1));
    ASSERT_TRUE(eventually([&] { return !model.play_running(); }));
    EXPECT_EQ(bus.count("playing"), 0);
}

TEST(WavModelLoadTest, WithoutTheLibraryTheConstructorFailsWithTheLoadersError)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(setenv("TESSARA_ROOT", QFile::encodeName(root.path()).constData(), 1), 0);
    try {
        // With a null api the model loads the library itself, from the root set above, which is an
        // empty folder.
        WavModel model(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const LibraryLoadError& e) {
        // The text is the full path tried, followed by the dynamic loader's own message, so it
        // also pins down where under the root the library is looked for.
        EXPECT_EQ(e.text(), QDir(root.path()).filePath(QStringLiteral("dependences/libCalderix.so")) +
                                QStringLiteral(": cannot open shared object file: No such file or directory"));
    }
}

}  // namespace
}  // namespace tessara::test
