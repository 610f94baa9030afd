// HomeModel over a scripted dongle: the console detection table, the bytes of
// the queue-only operations, the reply mappings of the waiting ones, the
// guards without a dongle, and the console send worker.

#include "home_model_fixture.h"

#include "cores/errors.h"

#include <functional>

namespace tessara::test {
namespace {

// Hex needs whole pairs of digits, with spaces allowed: "0a 1b ff" passes, while "ABC" has an odd
// digit and is Normal, as is empty text. The doubled backslashes put a real backslash and a letter
// into the text, as a user would type them, not a control character.
TEST(HomeModelText, DetectionTable)
{
    const struct {
        QString text;
        DisplayModeEnum mode;
    } cases[] = {
        {"0A1B", DisplayModeEnum::Hex},
        {"0a 1b ff", DisplayModeEnum::Hex},
        {"ABC", DisplayModeEnum::Normal},
        {"", DisplayModeEnum::Normal},
        {">STATUS", DisplayModeEnum::Normal},
        {">STATUS\\r\\n", DisplayModeEnum::Codes},
        // Hex digits and also an escape text: the escape wins.
        {"0A\\n", DisplayModeEnum::Codes},
        {"\\t", DisplayModeEnum::Codes},
        {"\\f", DisplayModeEnum::Codes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeModel::get_text_original_mode(c.text), c.mode) << c.text.toStdString();
    }
}

// The table pins the exact bytes. Both volumes are held to 0 to 15 and written with two digits, so
// 20 gives 15, -3 gives 00 and 7 gives 07. Addresses are sent in upper case, and the classic and
// LE forms of the SPP connect write the same command.
TEST_F(HomeModelTest, QueueOnlyOperationsWriteTheirCommands)
{
    // Must come first: without an open dongle these operations throw a StateError instead of
    // queueing.
    open();
    const struct {
        std::function<void(HomeModel&)> call;
        QString bytes;
    } cases[] = {
        {[](HomeModel& m) { m.set_blue_vol(20); }, ">SET_VOL=15\r\n"},
        {[](HomeModel& m) { m.set_blue_vol(-3); }, ">SET_VOL=00\r\n"},
        {[](HomeModel& m) { m.set_blue_vol(7); }, ">SET_VOL=07\r\n"},
        {[](HomeModel& m) { m.set_blue_mic_vol(99); }, ">MIC_GAIN=15\r\n"},
        {[](HomeModel& m) { m.set_blue_mic_vol(-1); }, ">MIC_GAIN=00\r\n"},
        {[](HomeModel& m) { m.set_blue_mic_vol(9); }, ">MIC_GAIN=09\r\n"},
        {[](HomeModel& m) { m.connect_blue("a1b2c3d4e5f6"); }, ">CONN=A1B2C3D4E5F6\r\n"},
        {[](HomeModel& m) { m.connect_le_blue("a1b2c3d4e5f6"); }, ">LE_CONN=A1B2C3D4E5F6\r\n"},
        {[](HomeModel& m) { m.spp_connect_blue("a1b2c3d4e5f6"); }, ">SPP_CONN=A1B2C3D4E5F6\r\n"},
        {[](HomeModel& m) { m.spp_connect_le_blue("a1b2c3d4e5f6"); }, ">SPP_CONN=A1B2C3D4E5F6\r\n"},
        {[](HomeModel& m) { m.disconnect_blue(); }, ">DISC\r\n"},
        {[](HomeModel& m) { m.reset_blue(); }, ">RST\r\n"},
        {[](HomeModel& m) { m.open_a2dp_control(); }, ">OPEN A2DP\r\n"},
        {[](HomeModel& m) { m.open_lea_control(); }, ">OPEN LEA\r\n"},
        {[](HomeModel& m) { m.open_hfp_control(); }, ">OPEN HFP\r\n"},
        {[](HomeModel& m) { m.open_lev_control(); }, ">OPEN LEV\r\n"},
        {[](HomeModel& m) { m.set_a2dp_stream(true); }, ">AUDIO_SET=1\r\n"},
        {[](HomeModel& m) { m.set_a2dp_stream(false); }, ">AUDIO_SET=0\r\n"},
        {[](HomeModel& m) { m.send_at_command("AT+CLCC"); }, ">AT_CMD=AT+CLCC\r\n"},
        {[](HomeModel& m) { m.make_call(); }, ">MAKE CALL\r\n"},
        {[](HomeModel& m) { m.hang_up_call(); }, ">CANCEL CALL\r\n"},
    };
    QStringList expected;
    // All calls are made before anything is read back, so the comparison covers the order of the
    // queue as well as the bytes.
    for (const auto& c : cases) {
        c.call(*model);
        expected << c.bytes;
    }
    EXPECT_EQ(written(expected.size()), expected);
}

// Each row sets a scripted reply, makes one call and compares the result as text, so numbers and
// pairs fit the same table. Where a reply names two things one wins: A2DP over HFP, and USB over
// I2S. A missing reply is an error for some calls and a plain value for others, such as "ERROR"
// for the status or -1 for the power, which keeps a real reading of 0 distinct.
TEST_F(HomeModelTest, WaitingOperationsMapTheReplies)
{
    open();
    const struct {
        QString command;
        QStringList reply;
        std::function<QString(HomeModel&)> call;
        QString expected;  // "throws" for an invalid-value error
    } cases[] = {
        {">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.50"}, [](HomeModel& m) { return m.get_avrcp_version(); }, "1.5"},
        {">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.6"}, [](HomeModel& m) { return m.get_avrcp_version(); }, "1.6"},
        {">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.2"}, [](HomeModel& m) { return m.get_avrcp_version(); }, "throws"},
        {">AVRCP_VER_GET=?", {}, [](HomeModel& m) { return m.get_avrcp_version(); }, "throws"},
        {">STATUS", {"PAIRED HFP A2DP"}, [](HomeModel& m) { return m.get_status(); }, "A2DP"},
        {">STATUS", {"pairedhfp"}, [](HomeModel& m) { return m.get_status(); }, "HFP"},
        {">STATUS", {"IDLE"}, [](HomeModel& m) { return m.get_status(); }, "ERROR"},
        {">STATUS", {}, [](HomeModel& m) { return m.get_status(); }, "ERROR"},
        {">MODE_GET=?", {">MODE_GET=USB I2S"}, [](HomeModel& m) { return m.get_output_mode(); }, "wdm"},
        {">MODE_GET=?", {">MODE_GET=i2s"}, [](HomeModel& m) { return m.get_output_mode(); }, "pellion"},
        {">MODE_GET=?", {">MODE_GET=Analog"}, [](HomeModel& m) { return m.get_output_mode(); }, "analog"},
        {">MODE_GET=?", {">MODE_GET=SPDIF"}, [](HomeModel& m) { return m.get_output_mode(); }, ""},
        {">MODE_GET=?", {}, [](HomeModel& m) { return m.get_output_mode(); }, ""},
        {">GET A2DP", {"AAC A2DP"}, [](HomeModel& m) { return m.get_a2dp_codec(); }, "AAC A2DP"},
        {">GET A2DP", {}, [](HomeModel& m) { return m.get_a2dp_codec(); }, "throws"},
        {">BATT", {"POWER=0"}, [](HomeModel& m) { return QString::number(m.get_power()); }, "0"},
        {">BATT", {}, [](HomeModel& m) { return QString::number(m.get_power()); }, "-1"},
        {">A2DP_AUDIO_RESET",
         {"SAMPLE_RATE = 44100"},
         [](HomeModel& m) { return QString::number(m.get_sample_rate()); },
         "44100"},
        {">SPP_CH_GET=?", {">SPP_CH_GET=3"}, [](HomeModel& m) { return QString::number(m.get_spp_ch()); }, "3"},
        {">GET_CONN_INFO",
         {"DEVICE=A1B2C3D4E5F6 RSSI=-40 NAME=Bench Headset Pro"},
         [](HomeModel& m) {
             // The address is everything between "DEVICE=" and " NAME=", so when the RSSI stands
             // between them it comes back as part of the address. The name keeps its spaces.
             const auto [address, name] = m.get_device_address_and_name();
             return address + "|" + name;
         },
         "A1B2C3D4E5F6 RSSI=-40|Bench Headset Pro"},
        {">GET_CONN_INFO",
         {"DEVICE=A1B2C3D4E5F6 NAME=Bench Headset"},
         [](HomeModel& m) {
             const auto [address, name] = m.get_connect_info();
             return address + "|" + name;
         },
         "A1B2C3D4E5F6|Bench Headset"},
        {">GET_CONN_INFO",
         {"NO CONNECTION"},
         [](HomeModel& m) {
             // A reply without a device is not an error here: both parts come back empty, which
             // leaves only the separator.
             const auto [address, name] = m.get_device_address_and_name();
             return address + "|" + name;
         },
         "|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString() + " -> " + c.reply.join('/').toStdString());
        // Several rows share a command, so the reply is set anew right before each call.
        dongle.on(c.command, c.reply);
        if (c.expected == "throws") {
            // "throws" is a marker for this table, not a value an operation returns; it demands
            // exactly an InvalidValueError.
            EXPECT_THROW(c.call(*model), InvalidValueError);
        } else {
            EXPECT_EQ(c.call(*model), c.expected);
        }
    }
}

// Both calls send the same query, but only get_device_address_and_name() puts the reply on the
// console. The silent call comes first, while the bus has no such line yet, so its check can
// demand an empty list.
TEST_F(HomeModelTest, ConnectionInfoShowsItsReplyOnlyForTheDeviceQuery)
{
    open();
    dongle.on(">GET_CONN_INFO", {"DEVICE=A1B2C3D4E5F6 NAME=Bench Headset"});
    model->get_connect_info();
    // Shown lines reach the buses on this (the GUI) thread, once it handles its events.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bus.with("normal:").isEmpty());
    model->get_device_address_and_name();
    // The shown line may arrive later than the call returns, so it is waited for before the exact
    // comparison.
    ASSERT_TRUE(bus.wait_until([&] { return !bus.with("normal:").isEmpty(); }));
    EXPECT_EQ(bus.with("normal:"), QStringList{"DEVICE=A1B2C3D4E5F6 NAME=Bench Headset"});
}

// Operations on the dongle throw when there is none, but the two calls that can come straight from
// the user interface do not: closing is silent, and a console send answers with a message. The
// exact list further down proves both, since it holds the send's message alone.
TEST_F(HomeModelTest, WithoutADongleOperationsFailAndCloseSaysNothing)
{
    EXPECT_EQ(model->get_api(), nullptr);
    EXPECT_THROW(model->get_rssi(), StateError);
    EXPECT_THROW(model->set_blue_vol(3), StateError);
    EXPECT_THROW(model->get_connect_info(), StateError);
    EXPECT_THROW(model->search_blue(), StateError);
    model->disconnect_api();
    model->send_command_to_equipment(">STATUS\\r\\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.with("normal-system:"), QStringList{"Please connect to the equipment first!"});
    // None of the refused calls may leave a command behind in the queue.
    EXPECT_TRUE(dongle.written().isEmpty());
}

// Before the first open get_api() is null; after a close it still returns the interface. The check
// on is_open() relies on that, as it goes through the pointer.
TEST_F(HomeModelTest, OpenAndCloseReportOnTheConsole)
{
    open();
    model->disconnect_api();
    EXPECT_FALSE(model->get_api()->is_open());
    EXPECT_EQ(bus.with("normal-system:"), (QStringList{"Equipment Connected!", "Port Closed!"}));
    // The interface stays, with its port closed.
    EXPECT_NE(model->get_api(), nullptr);
}

// The typed escapes \r and \n must reach the dongle as the two real control characters.
TEST_F(HomeModelTest, ConsoleSendsArriveWithRealLineEndsAndInOrder)
{
    open();
    model->send_command_to_equipment(">STATUS\\r\\n");
    EXPECT_EQ(written(1), QStringList{">STATUS\r\n"});
    // Drops the first command so that the count of ten below covers only the burst.
    dongle.clear_written();
    QStringList expected;
    // The ten sends are made without waiting in between, so a sender that handled them side by
    // side could swap them; the numbered texts would show it.
    for (int i = 0; i < 10; ++i) {
        const QString text = QStringLiteral(">CMD_%1").arg(i);
        model->send_command_to_equipment(text + "\\r\\n");
        expected << text + "\r\n";
    }
    EXPECT_EQ(written(10), expected);
}

// The unit must be plugged in before the first call, because the list is read once and then kept.
// A unit plugged in later would not appear.
TEST_F(HomeModelTest, PlaybackDeviceListsComeFromTheHandlers)
{
    root.sim().Plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    const auto units = model->get_pellion_equipment_device();
    ASSERT_EQ(units.size(), 1);
    // The first of the pair is the index under which the unit is chosen for playback.
    EXPECT_EQ(units.front().first, 0);
    // Read once: the same list for the rest of the run.
    EXPECT_EQ(model->get_pellion_equipment_device(), units);
}

}  // namespace
}  // namespace tessara::test
