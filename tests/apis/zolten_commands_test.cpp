// ZoltenQAPI over a scripted dongle: argument checks and the wire texts of
// the commands that do not wait.

#include "scripted_dongle.h"

#include "apis/command_arguments.h"
#include "apis/zolten_api.h"
#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tessara::test {
namespace {

// Needs no simulator process: the scripted dongle records each write, which is all these tests
// compare.
class ZoltenCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
        ASSERT_TRUE(api->connect());
    }
    /// The writes once `count` have been made.
    QList<QByteArray> received(qsizetype count)
    {
        // EXPECT and not ASSERT, because this function returns a value. If the count is not
        // reached, the writes made so far are still returned, and the caller's comparison shows
        // what differs.
        EXPECT_TRUE(dongle.wait_for_written(count));
        return dongle.written();
    }

    // Outlives the api, which is declared after it and uses its pipeline.
    ScriptedDongle dongle;
    std::unique_ptr<ZoltenQAPI> api;
};

TEST_F(ZoltenCommands, BadArgumentsAreRefusedWithTheirTextsAndNothingIsSent)
{
    // A call and the exact message it must raise; the text is compared, not just the exception
    // type.
    struct Bad {
        std::function<void(ZoltenQAPI&)> call;
        QString text;
    };
    // Shared by arguments that hold CR, LF or a NUL character, whether in the middle or at the
    // end.
    const QString no_break = command_arguments::kLineBreakInArgument;
    // Numbers sit just past their limits, such as 6 and -1 for the range 0 to 5. The long AVRCP
    // text has 25 characters, all hex digits, so its length is what fails. Codec names are
    // normalised before the lookup and quoted in that form: "aptX HD" becomes APT_X_HD, which is
    // unknown, while "aptx hd" in the next test is accepted. The rows with a trailing line feed
    // matter because a pattern ending in "$" can match just before a final line feed.
    const std::vector<Bad> cases{
        {[](auto& a) { a.set_baud_rate(6); }, "波特率代码需在0-5之间"},
        {[](auto& a) { a.set_baud_rate(-1); }, "波特率代码需在0-5之间"},
        {[](auto& a) { a.set_cod("24040"); }, "COD需为6位十六进制字符串"},
        {[](auto& a) { a.set_cod("24040G"); }, "COD需为6位十六进制字符串"},
        {[](auto& a) { a.search_devices(10); }, "由于历史遗留问题,ZoltenQ的搜索时间必须为5秒,当前设置为10秒"},
        {[](auto& a) { a.get_profile_status(3); }, "协议ID需为0/1/2"},
        {[](auto& a) { a.set_profile_status(-1, true); }, "协议ID需为0/1/2"},
        {[](auto& a) { a.set_default_volume(16); }, "音量需在0-15之间"},
        {[](auto& a) { a.set_hfp_mode(4); }, "模式需为1/2/3"},
        {[](auto& a) { a.set_avrcp_version(4); }, "版本代码需为0-3"},
        {[](auto& a) { a.send_avrcp_command("0123456789ABCDEF012345678"); }, "无效的十六进制数据"},
        {[](auto& a) { a.send_avrcp_command("12G4"); }, "无效的十六进制数据"},
        {[](auto& a) { a.set_spp_channel(100); }, "通道号需在-1到99之间"},
        {[](auto& a) { a.set_spp_uuid(-2, QString(32, 'A')); }, "通道号需在-1到99之间"},
        {[](auto& a) { a.set_spp_uuid(1, QString(31, 'A')); }, "UUID需为32位十六进制字符串"},
        {[](auto& a) { a.set_spp_uuid(1, QString(31, 'A') + "x"); }, "UUID需为32位十六进制字符串"},
        {[](auto& a) { a.get_codec_enabled("aptX HD"); }, "无效的编解码器名称: APT_X_HD"},
        {[](auto& a) { a.get_codec_enabled("OPUS"); }, "无效的编解码器名称: OPUS"},
        {[](auto& a) { a.get_zirel_codec_enabled("AAC"); }, "无效的Zirel编解码器名称: AAC"},
        {[](auto& a) { a.set_zirel_codec_enabled("LDAC", true); }, "无效的Zirel编解码器名称: LDAC"},
        {[](auto& a) { a.get_codec_sample("Dual"); }, "无效的编解码器名称: DUAL"},
        {[](auto& a) { a.set_codec_sample("LDAC", "3\r\n>RST"); }, no_break},
        {[](auto& a) { a.get_zirel_codec_sample("LHDC"); }, "无效的Zirel编解码器名称: LHDC"},
        {[](auto& a) {
             // The unknown name is what fails here, not the length: a list of two known names is
             // accepted in the next test.
             a.set_codec_order({"SBC", "OPUS"});
         },
         "编解码器列表中包含无效的编解码器名称"},
        {[](auto& a) {
             // Six of the seven codecs, so the length check answers first.
             a.set_zolten_codec_order({"SBC", "AAC", "APTX", "APTX_ADAPTIVE", "APTX_HD", "LDAC"});
         },
         "Zolten编解码器顺序长度不正确"},
        {[](auto& a) {
             // Seven entries pass the length check, but SBC is there twice and AAC is missing.
             a.set_zolten_codec_order({"SBC", "SBC", "APTX", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"});
         },
         "Zolten编解码器顺序必须包含全部且不重复的编解码器"},
        {[](auto& a) {
             // Four entries are the right number for this list, but AAC takes the place of
             // APTX_HD.
             a.set_zirel_codec_order({"SBC", "APTX", "APTX_LL", "AAC"});
         },
         "Zirel编解码器顺序必须包含全部且不重复的编解码器"},
        {[](auto& a) { a.set_le_connection_type(3); }, "模式需为1或2"},
        {[](auto& a) { a.set_unicast_volume(101); }, "音量需在0-100之间"},
        {[](auto& a) { a.set_broadcast_id("1234567"); }, "广播ID需为6位以内数字"},
        {[](auto& a) { a.set_broadcast_id("12a"); }, "广播ID需为6位以内数字"},
        {[](auto& a) { a.set_broadcast_id(""); }, "广播ID需为6位以内数字"},
        {[](auto& a) { a.set_bis_config(2, 3); }, "BIS数量和通道需在1-2之间"},
        {[](auto& a) { a.set_advertisement_id("G"); }, "广告ID需为单个十六进制字符"},
        {[](auto& a) { a.set_advertisement_id("1A"); }, "广告ID需为单个十六进制字符"},
        {[](auto& a) { a.set_broadcast_name(QString(31, 'n')); }, "名称长度超过限制"},
        {[](auto& a) { a.set_broadcast_password(QString(17, 'p')); }, "密码长度超过限制"},
        // No argument can end the command early and add one of its own.
        {[](auto& a) { a.send_hfp_at_command("AT+CKPD=200\r\n>RST"); }, no_break},
        {[](auto& a) { a.connect_by_mac("A1B2C3D4E5F6\n>RST"); }, no_break},
        {[](auto& a) { a.le_connect(QString("A1B2") + QChar(0) + "C3"); }, no_break},
        {[](auto& a) { a.spp_connect("A1\rB2"); }, no_break},
        {[](auto& a) { a.set_code("240404\r\n"); }, no_break},
        {[](auto& a) { a.set_broadcast_name("name\r\n>RST"); }, no_break},
        {[](auto& a) { a.set_broadcast_password("pw\n"); }, no_break},
        // A format check holds to the very end: no line end may trail the value.
        {[](auto& a) { a.set_cod("24040A\n"); }, "COD需为6位十六进制字符串"},
        {[](auto& a) { a.send_avrcp_command("0A1B\n"); }, "无效的十六进制数据"},
        {[](auto& a) { a.set_spp_uuid(1, QString(32, 'A') + "\n"); }, "UUID需为32位十六进制字符串"},
        {[](auto& a) { a.set_broadcast_id("123\n"); }, "广播ID需为6位以内数字"},
        {[](auto& a) { a.set_advertisement_id("a\n"); }, "广告ID需为单个十六进制字符"},
    };
    // All rows use the same api object, so a refused call must also leave it usable for the next
    // one.
    for (const auto& c : cases) {
        try {
            c.call(*api);
            // Reached only if the call did not throw. An exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
    // set_codec_enabled looks its key up as it stands.
    EXPECT_THROW(api->set_codec_enabled("Ldac", true), LookupError);
    // Writes happen after the calls return, so an empty record proves nothing until the queue has
    // run dry.
    EXPECT_TRUE(dongle.wait_until_idle());
    EXPECT_TRUE(dongle.written().isEmpty());
}

TEST_F(ZoltenCommands, CommandsThatDoNotWaitGoOutWithTheirWireTexts)
{
    // Compared as bytes, so letter case, padding and line ends all count.
    struct Wire {
        std::function<void(ZoltenQAPI&)> call;
        QByteArray bytes;
    };
    // Some values change on the way out. Device addresses are put in upper case, while the COD and
    // the UUID keep theirs. Speaker volume 20 is cut to 15 and microphone gain -3 is raised to 00,
    // where set_default_volume refuses a value out of range. A volume of 7 is padded to 07. SPP
    // text gets ">" and CR LF unless it is already a ">SPP_SEND=" command, which goes out
    // untouched. set_cod checks its format; set_code sends "abc" with the same command.
    const std::vector<Wire> cases{
        {[](auto& a) { a.set_baud_rate(3); }, ">BAUD_RATE_SET=3\r\n"},
        {[](auto& a) { a.set_mode(6); }, ">SET_MODE=6\r\n"},
        {[](auto& a) { a.reset(); }, ">RST\r\n"},
        {[](auto& a) { a.unlock(); }, ">Start_Dow_Pro\r\n"},
        {[](auto& a) { a.lock(); }, ">Stop_Dow_Pro\r\n"},
        {[](auto& a) { a.set_cod("24040a"); }, ">COD_SET=24040a\r\n"},
        {[](auto& a) { a.set_code("abc"); }, ">COD_SET=abc\r\n"},
        {[](auto& a) { a.connect_by_mac("a1b2c3d4e5f6"); }, ">CONN=A1B2C3D4E5F6\r\n"},
        {[](auto& a) { a.connect_without_mac(); }, ">NO_MAC_CON\r\n"},
        {[](auto& a) { a.disconnect(); }, ">DISC\r\n"},
        {[](auto& a) { a.search_devices(); }, ">SEARCH=5\r\n"},
        {[](auto& a) { a.stop_search(); }, ">SEARCH STOP\r\n"},
        {[](auto& a) { a.quick_search_devices(); }, ">SCAN_RSSI\r\n"},
        {[](auto& a) { a.stop_quick_search(); }, ">SCAN_RSSI_STOP\r\n"},
        {[](auto& a) { a.open_a2dp(); }, ">OPEN A2DP\r\n"},
        {[](auto& a) { a.open_hfp(); }, ">OPEN HFP\r\n"},
        {[](auto& a) { a.open_lev(); }, ">OPEN LEV\r\n"},
        {[](auto& a) { a.open_lea(); }, ">OPEN LEA\r\n"},
        {[](auto& a) { a.set_profile_status(1, false); }, ">PROFILE_SET=1&0\r\n"},
        {[](auto& a) { a.stop_rssi_upload(); }, ">STOP RSSI UPLOAD\r\n"},
        {[](auto& a) { a.set_audio_stream(true); }, ">AUDIO_SET=1\r\n"},
        {[](auto& a) { a.set_default_volume(7); }, ">A2DP_DEFAULT_VOL=07\r\n"},
        {[](auto& a) { a.set_speaker_volume(20); }, ">SET_VOL=15\r\n"},
        {[](auto& a) { a.set_mic_gain(-3); }, ">MIC_GAIN=00\r\n"},
        {[](auto& a) { a.set_hfp_mode(2); }, ">mSBC_ENABLED=2\r\n"},
        {[](auto& a) { a.send_hfp_at_command("AT+CKPD=200"); }, ">AT_CMD=AT+CKPD=200\r\n"},
        {[](auto& a) { a.simulate_incoming_call(); }, ">MAKE CALL\r\n"},
        {[](auto& a) { a.answer_call(); }, ">ANSWER CALL\r\n"},
        {[](auto& a) { a.hang_up_call(); }, ">CANCEL CALL\r\n"},
        {[](auto& a) { a.set_avrcp_version(2); }, ">AVRCP_VER_SET=2\r\n"},
        {[](auto& a) { a.send_avrcp_command("0a1B"); }, ">AVRCP_CMD_SET=0a1B\r\n"},
        {[](auto& a) { a.spp_connect("a1b2c3d4e5f6"); }, ">SPP_CONN=A1B2C3D4E5F6\r\n"},
        {[](auto& a) { a.set_spp_channel(-1); }, ">SPP_CH_SET=-1\r\n"},
        {[](auto& a) { a.set_spp_uuid(3, QString(32, 'f')); }, ">SPP_CH_SET=-5,3," + QByteArray(32, 'f') + "\r\n"},
        {[](auto& a) { a.send_spp_data("hello"); }, ">hello\r\n"},
        {[](auto& a) { a.send_spp_data(">SPP_SEND=raw"); }, ">SPP_SEND=raw"},
        {[](auto& a) { a.set_codec_enabled("LDAC", true); }, ">SET_CODEC_INFO=5&1\r\n"},
        {[](auto& a) { a.set_zirel_codec_enabled("aptx ll", false); }, ">SET_CODEC_INFO=2&0\r\n"},
        {[](auto& a) {
             // A partial list is allowed here: two names give two values after the 15. The two
             // calls below need the complete set.
             a.set_codec_order({"SBC", "AAC"});
         },
         ">SET_CODEC_INFO=15&1&2\r\n"},
        {[](auto& a) {
             // The values are places, listed in the fixed order SBC, AAC, APTX and so on. SBC is
             // third in the argument, AAC first and APTX second, hence 3&1&2; listing the codec
             // numbers in the given order would have been 2&3&1. This is the inverse of
             // codec_order_by_position. The lower-case "aptx hd" is normalised first.
             a.set_zolten_codec_order({"AAC", "APTX", "SBC", "APTX_ADAPTIVE", "aptx hd", "LDAC", "LHDC"});
         },
         ">SET_CODEC_INFO=15&3&1&2&4&5&6&7\r\n"},
        {[](auto& a) {
             // The same scheme over SBC, APTX, APTX_LL, APTX_HD: their places in the argument are
             // 2, 1, 4 and 3. The leading number is 9 here, not 15.
             a.set_zirel_codec_order({"APTX", "SBC", "APTX_HD", "APTX_LL"});
         },
         ">SET_CODEC_INFO=9&2&1&4&3\r\n"},
        {[](auto& a) { a.le_connect("c0ffee000001"); }, ">LE_CONN=C0FFEE000001\r\n"},
        {[](auto& a) { a.le_auto_connect(); }, ">LE_NO_MAC_CON\r\n"},
        {[](auto& a) { a.set_le_connection_type(2); }, ">SET_LEACONN_MODE=2\r\n"},
        {[](auto& a) { a.le_disconnect(); }, ">DISC\r\n"},
        {[](auto& a) { a.le_reset(); }, ">RST\r\n"},
        {[](auto& a) { a.search_le_devices(10); }, ">SEARCH=10\r\n"},
        {[](auto& a) { a.search_le_stop(); }, ">SEARCH_STOP\r\n"},
        {[](auto& a) { a.start_audio_stream(); }, ">START_AUDIO_STREAM\r\n"},
        {[](auto& a) { a.stop_audio_stream(); }, ">STOP_AUDIO_STREAM\r\n"},
        {[](auto& a) { a.set_unicast_volume(100); }, ">SET_UNICAST_VOL=100\r\n"},
        {[](auto& a) { a.open_game_mode(); }, ">OPEN_GAME_MODE\r\n"},
        {[](auto& a) { a.close_game_mode(); }, ">CLOSE_GAME_MODE\r\n"},
        {[](auto& a) { a.open_broadcast(); }, ">OPEN_BROADCAST\r\n"},
        {[](auto& a) { a.close_broadcast(); }, ">CLOSE_BROADCAST\r\n"},
        {[](auto& a) { a.set_broadcast_id("000001"); }, ">SET_BROADCAST_ID=000001\r\n"},
        {[](auto& a) { a.set_bis_config(2, 1); }, ">SET_BIS=2,1\r\n"},
        {[](auto& a) { a.set_advertisement_id("a"); }, ">SET_ADV_SID=a\r\n"},
        {[](auto& a) { a.set_broadcast_name("Bench Broadcast"); }, ">SET_BROADCAST_NAME=Bench Broadcast\r\n"},
        // A raw command is the caller's: it goes out as it stands, both lines in one write.
        {[](auto& a) { a.execute_command(">RAW\r\n>TWO\r\n"); }, ">RAW\r\n>TWO\r\n"},
    };
    // Built up alongside the calls, so a row added to the table needs no second list.
    QList<QByteArray> expected;
    for (const auto& c : cases) {
        // None of these calls waits for a reply, so they queue up faster than they are written,
        // and the comparison below also proves that the queue keeps their order.
        c.call(*api);
        expected.append(c.bytes);
    }
    // Waits for as many writes as there are rows. The raw row holds two command lines but counts
    // as one write, so splitting it would break both the count and the contents.
    EXPECT_EQ(received(expected.size()), expected);
}

}  // namespace
}  // namespace tessara::test
