// One run per Zolten command family against the simulator: results, the
// exact bytes the dongle received, what reached the consoles, and the log.

#include "api_fixture.h"
#include "bus_recorder.h"

#include "apis/zolten_api.h"
#include "common/serial/serial_port_list.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <QTest>

#include <future>

namespace tessara::test {
namespace {

/// A quiet time of 0.4 s: the dongle simulator answers at once.
class ZoltenFamilies : public ConnectedZolten {
protected:
    ZoltenFamilies() : ConnectedZolten(0.4) {}
};

/// The process's pipeline, at the real 1 s quiet time.
class ZoltenRealTiming : public ConnectedZolten {};

TEST_F(ZoltenRealTiming, IdentityAndPorts)
{
    EXPECT_EQ(api->sys_info_get(), QString("Quorlix Zolten FirmwareV3.1.2-7"));
    EXPECT_EQ(api->sn_info_get(), QString("ZT2024000117"));
    EXPECT_EQ(api->get_baud_rate(), 921600);
    // The whole list is compared, so the three queries must each have been written exactly once
    // and in call order; a retry or an extra command would fail here as well.
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">SYS_INFO_GET=?\r\n", ">SN_INFO_GET=?\r\n", ">BAUD_RATE_GET=?\r\n"}));
    // The variable has to be set before the ports are listed, because the simulator's port is
    // expected to appear in the listing through it. It belongs to the whole process, not just to
    // this test.
    qputenv(SerialPortList::kExtraPortsVariable, sim.port_path().toLocal8Bit());
    EXPECT_TRUE(ZoltenQAPI::get_all_ports_name().contains(sim.port_path()));
    // Names and serial numbers come from two separate calls, and their lists must keep the same
    // length, the extra port included.
    EXPECT_EQ(ZoltenQAPI::get_all_ports_name().size(), ZoltenQAPI::get_all_ports_serial_number().size());
}

TEST_F(ZoltenFamilies, StateQueriesHideTheirReplies)
{
    // The recorder must exist before the first query, or events sent earlier would be missed.
    BusRecorder bus;
    EXPECT_EQ(api->get_status(), QString("PAIREDA2DP"));
    EXPECT_EQ(api->get_dongle_mode(), QString("BREDR"));
    EXPECT_EQ(api->get_mode(), QString("USB"));
    EXPECT_EQ(api->get_profile_status(2), true);
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">STATUS\r\n", ">GET_DONGLE_MODE\r\n", ">MODE_GET=?\r\n", ">PROFILE_GET=2\r\n"}));
    // Running the event loop for 50 ms lets a reply that was queued for the consoles arrive.
    // Without it the list could be empty only because nothing had been delivered yet.
    QTest::qWait(50);
    EXPECT_TRUE(bus.events().isEmpty());
}

TEST_F(ZoltenFamilies, ConnectionFacts)
{
    EXPECT_EQ(api->get_connected_info(), std::make_pair(QString("A1B2C3D4E5F6"), QString("Bench Headset")));
    EXPECT_EQ(api->get_battery(), 80);
    // The byte list below shows that this getter sends A2DP_AUDIO_RESET rather than a query ending
    // in "=?", so reading the rate is also a command to the dongle.
    EXPECT_EQ(api->get_sample_rate(), 48000);
    EXPECT_EQ(api->get_avrcp_version(), QString("1.6"));
    api->set_cod("240414");
    EXPECT_EQ(api->get_cod(), QString("240414"));
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">GET_CONN_INFO\r\n", ">BATT\r\n", ">A2DP_AUDIO_RESET\r\n", ">AVRCP_VER_GET=?\r\n",
                                 ">COD_SET=240414\r\n", ">COD_GET=?\r\n"}));
}

TEST_F(ZoltenFamilies, CodecStatusRestoresA2dpAfterTheHfpQuery)
{
    EXPECT_EQ(api->get_a2dp_codec(), QString("AAC A2DP"));
    EXPECT_EQ(api->get_hfp_codec(), QString("CVSD 8K"));
    // This reply holds a pairing state but no codec, so the getter throws. The second ">OPEN A2DP"
    // in the list below shows that the switch back is sent on the failing path too, not only after
    // a good answer.
    sim.on(QStringLiteral(">OPEN HFP"), {QStringLiteral("PAIREDHFP")});
    EXPECT_THROW(api->get_hfp_codec(), InvalidValueError);
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{">GET A2DP\r\n", ">OPEN HFP\r\n", ">OPEN A2DP\r\n",
                                                       ">OPEN HFP\r\n", ">OPEN A2DP\r\n"}));
}

TEST_F(ZoltenFamilies, RssiUploadReadsTheStreamAndStopsIt)
{
    const int rssi = api->start_rssi_upload();
    // Each value from -67 to -60 passes, both ends included, so the test does not depend on which
    // reading of the stream is returned.
    EXPECT_LE(rssi, -60);
    EXPECT_GE(rssi, -67);
    EXPECT_EQ(received(2), (QList<QByteArray>{">START RSSI UPLOAD\r\n", ">STOP RSSI UPLOAD\r\n"}));
    sim.clear_rules();  // a dongle that does not answer: -1, and still the stop
    // Without this the list checked next would still begin with the first upload's start and stop.
    sim.clear_received();
    EXPECT_EQ(api->start_rssi_upload(), -1);
    EXPECT_EQ(received(2), (QList<QByteArray>{">START RSSI UPLOAD\r\n", ">STOP RSSI UPLOAD\r\n"}));
}

TEST_F(ZoltenFamilies, SppPollAndChannel)
{
    // The poll is a bare ">" without the "\r\n" that ends the other two commands, as the list
    // below shows.
    EXPECT_EQ(api->receive_spp_data(), QString("hello from spp"));
    api->set_spp_channel(7);
    EXPECT_EQ(api->get_spp_channel(), 7);
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{">", ">SPP_CH_SET=7\r\n", ">SPP_CH_GET=?\r\n"}));
}

TEST_F(ZoltenFamilies, CodecConfiguration)
{
    BusRecorder bus;
    EXPECT_EQ(api->get_codec_enabled("LDAC"), true);
    // "Channel Modes" here and "CHANNEL_MODES" in the next call both reach the dongle as number
    // 14, so either spelling of the name must keep working.
    api->set_codec_sample("Channel Modes", "A");
    EXPECT_EQ(api->get_codec_sample("CHANNEL_MODES"), QString("A"));
    // This call and the next send the same query, number 15, but return different orders: here
    // AAC, APTX, SBC come first, there APTX, SBC, AAC. The last four entries are equal in both.
    EXPECT_EQ(api->get_zolten_codec_order(),
              (QStringList{"AAC", "APTX", "SBC", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"}));
    EXPECT_EQ(api->get_codec_order(), (QStringList{"APTX", "SBC", "AAC", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"}));
    // The result is only the part in parentheses of the reply "LDAC Quality Priority (990kbps)";
    // the consoles get the full text.
    EXPECT_EQ(api->get_ldac_bit_rate(), QString("990kbps"));
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">GET_CODEC_INFO=5\r\n", ">SET_CODEC_INFO=14&A\r\n", ">GET_CODEC_INFO=14\r\n",
                                 ">GET_CODEC_INFO=15\r\n", ">GET_CODEC_INFO=15\r\n", ">LDAC_BITRATE=?\r\n"}));
    // Only the bit-rate query shows its reply in the consoles.
    ASSERT_TRUE(bus.wait_until([&] { return bus.events().size() >= 2; }));
    EXPECT_EQ(bus.events(),
              (QStringList{"normal:LDAC Quality Priority (990kbps)", "ble:LDAC Quality Priority (990kbps)"}));
}

TEST_F(ZoltenFamilies, LeAudioAndBroadcast)
{
    // The ID is text, not a number: the leading zeros must survive both the command and the reply.
    api->set_broadcast_id("000001");
    EXPECT_EQ(api->get_broadcast_id(), QString("000001"));
    EXPECT_EQ(api->get_advertisement_id(), QString("1"));
    EXPECT_TRUE(api->check_pbp_mode());
    EXPECT_EQ(api->check_connected_mode(), QString("LE AUDIO UNICAST"));
    // The prefix is right but "none" is no ID, so the getter must throw instead of handing the
    // word on. The query itself is still sent, as the last entry below shows.
    sim.on(QStringLiteral(">GET_BROADCAST_ID=?"), {QStringLiteral("BROADCAST_ID=none")});
    EXPECT_THROW(api->get_broadcast_id(), ReplyFormatError);
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">SET_BROADCAST_ID=000001\r\n", ">GET_BROADCAST_ID=?\r\n", ">GET_ADV_SID=?\r\n",
                                 ">CHECK_PBP\r\n", ">CHECK_MODE\r\n", ">GET_BROADCAST_ID=?\r\n"}));
}

TEST_F(ZoltenFamilies, LinkKeyAndBroadcastCodeNeverReachTheLogInTheClear)
{
    LogCapture log;
    // Callers must receive the secret in full; hiding it applies to log lines alone. The link key
    // is only ever received, while the two codes are both sent and read back, so commands and
    // replies need hiding alike.
    EXPECT_EQ(api->get_link_key(), QString("00112233445566778899AABBCCDDEEFF"));
    api->set_broadcast_password("Bench#Code42");
    EXPECT_EQ(api->get_broadcast_password(), QString("Bench#Code42"));
    // The LE settings window sends its broadcast code as raw commands.
    api->execute_command(">SET_BROADCAST_CODE=Quiet7Code\r\n", false, 5.0, std::nullopt, true, true);
    // The dongle's answer to the setting may arrive while the query waits.
    EXPECT_TRUE(
        api->execute_command(">GET_BROADCAST_CODE=?\r\n", true, 5.0, std::nullopt, false, true).split('\n').last() ==
        QString(">GET_BROADCAST_CODE=Quiet7Code"));
    EXPECT_EQ(sim.received_bytes(),
              (QList<QByteArray>{">GET_CUR_LINK_KEY\r\n", ">SET_BIS_CODE=Bench#Code42\r\n", ">GET_BIS_CODE=?\r\n",
                                 ">SET_BROADCAST_CODE=Quiet7Code\r\n", ">GET_BROADCAST_CODE=?\r\n"}));
    // With no captured lines the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
        for (const char* secret : {"00112233445566778899AABBCCDDEEFF", "Bench#Code42", "Quiet7Code"}) {
            EXPECT_FALSE(line.contains(QString(secret))) << line.toStdString();
        }
    }
    // The command name stays readable and only the value is replaced. The twelve characters of the
    // code become six stars, so the mask does not give away the length.
    EXPECT_TRUE(log.contains(QStringLiteral("命令已发送: '>SET_BIS_CODE=******'")));
}

TEST_F(ZoltenRealTiming, ALinkKeyCollectedByAQueryBesideItStaysOutOfTheLog)
{
    LogCapture log;
    // The answer is held back for 400 ms, less than the 1 s quiet time, so the second query is
    // still collecting when the key arrives.
    sim.on(QStringLiteral(">GET_CUR_LINK_KEY"), {QStringLiteral("LINK_KEY=00112233445566778899AABBCCDDEEFF")}, 400);
    auto key = std::async(std::launch::async, [&] { return api->get_link_key(); });
    // Waiting for the command to arrive fixes the order: the key query is under way before the
    // battery query is sent. If this assertion ends the test, the future's destructor still waits
    // for the other thread.
    ASSERT_TRUE(sim.wait_for_command(">GET_CUR_LINK_KEY\r\n", 2000));
    // Another window's query waits at the same time and so collects the key too.
    const QString battery = api->execute_command(">BATT\r\n", true);
    EXPECT_EQ(key.get(), QString("00112233445566778899AABBCCDDEEFF"));
    // This proves that the two queries overlapped. Otherwise the log check below could pass
    // without the battery query ever having held the key.
    EXPECT_TRUE(battery.contains(QStringLiteral("LINK_KEY=00112233445566778899AABBCCDDEEFF")));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("00112233445566778899AABBCCDDEEFF"))) << line.toStdString();
    }
}

TEST_F(ZoltenRealTiming, PortOperations)
{
    LogCapture log;
    ZoltenQAPI missing(sim.port_path() + ".missing");
    // A plain EXPECT_THROW would not give access to the message, which must name the port that
    // failed.
    try {
        missing.connect();
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("无法连接到串口: ") + missing.port());
    }
    EXPECT_FALSE(api->is_open());  // the failed connect closed the shared port
    EXPECT_TRUE(api->connect());
    EXPECT_TRUE(api->is_open());
    api->close();
    EXPECT_FALSE(api->is_open());
    // Closing a port that is already closed must not throw; it leaves the log line checked next.
    api->close();
    EXPECT_TRUE(log.contains(QStringLiteral("串口 ") + sim.port_path() + QStringLiteral(" 关闭失败")));
    EXPECT_TRUE(api->execute_command(">STATUS\r\n", true).isEmpty());  // no port: at once, nothing
    // Connecting again must still work after the close that failed and the command sent without a
    // port.
    EXPECT_TRUE(api->connect());
}

}  // namespace
}  // namespace tessara::test
