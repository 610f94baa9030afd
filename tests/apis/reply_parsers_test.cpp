// The reply readers of both command interfaces, case by case.

#include "apis/zarvo_replies.h"
#include "apis/zolten_replies.h"
#include "cores/errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessara {
namespace {

namespace zr = zolten_reply;
using OptText = std::optional<QString>;
using OptBool = std::optional<bool>;
using OptInt = std::optional<int>;

/// The reply lines as the pipeline hands them over: trimmed, none blank.
QStringList L(const QString& reply)
{
    // An empty reply splits into one empty string, which is dropped here, so the "" rows below
    // hand a reader an empty list: the case of a query that got no line at all.
    QStringList lines;
    for (const QString& line : reply.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines.append(line.trimmed());
        }
    }
    return lines;
}

// An aggregate, so a row is written as {reply, expected}. The result type chosen for a table
// decides how strict it is: with OptText an absent value and an empty string are different
// results, with plain QString they cannot be told apart.
template <typename Result>
struct Case {
    QString reply;
    Result expected;
};

TEST(ZoltenReplies, IdentityAndSystem)
{
    // The value is what follows the first "=", so "a=b" survives whole. The leading ">" is
    // required: the same text without it reads as no value, not as an empty one.
    for (const auto& c : std::vector<Case<OptText>>{
             {">SYS_INFO_GET=Quorlix Zolten FirmwareV3.1.2-7", QString("Quorlix Zolten FirmwareV3.1.2-7")},
             {">SYS_INFO_GET=a=b", QString("a=b")},
             {"SYS_INFO_GET=x", std::nullopt},
             {"", std::nullopt}}) {
        EXPECT_EQ(zr::sys_info(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // Here the prefix is optional and every line counts. It is taken off each line and the rest is
    // joined by LF, so two answers A and B give "A\nB".
    for (const auto& c : std::vector<Case<OptText>>{{">SN_INFO_GET=ZT01", QString("ZT01")},
                                                    {"ZT01", QString("ZT01")},
                                                    {">SN_INFO_GET=A\n>SN_INFO_GET=B", QString("A\nB")},
                                                    {"", std::nullopt}}) {
        EXPECT_EQ(zr::sn_info(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The reader returns two facts, the number and an unparsable flag, so a caller can tell a
    // garbled answer from a missing one.
    EXPECT_EQ(zr::baud_rate(L(">BAUD_RATE_GET=921600")).value, 921600);
    EXPECT_EQ(zr::baud_rate(L(">BAUD_RATE_GET=9 216 00")).value, 921600);  // blanks removed
    EXPECT_EQ(zr::baud_rate(L(">BAUD_RATE_GET=a=115200")).value, 115200);  // after the last "="
    // A line with the expected prefix but no number sets the flag and leaves the value absent.
    EXPECT_TRUE(zr::baud_rate(L(">BAUD_RATE_GET=fast")).unparsable);
    EXPECT_FALSE(zr::baud_rate(L(">BAUD_RATE_GET=fast")).value);
    // Without the prefix the line is not taken as an answer at all, even though its text is a
    // number: no value and no flag.
    EXPECT_FALSE(zr::baud_rate(L("921600")).value);
    EXPECT_FALSE(zr::baud_rate(L("921600")).unparsable);

    // Only a reply of exactly one line with the ">" prefix is read. A second line such as OK makes
    // the result empty, as does a missing ">". The blank in "= USB" lies inside the line, so the
    // reader itself has to remove it.
    for (const auto& c : std::vector<Case<QString>>{{">MODE_GET= USB", "USB"},
                                                    {">MODE_GET=i2s ", "i2s"},
                                                    {">MODE_GET=USB\nOK", ""},
                                                    {"MODE_GET=USB", ""},
                                                    {"", ""}}) {
        EXPECT_EQ(zr::mode(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The text after the last "=" counts, and a line without any "=" is taken whole: "a=b=240414"
    // gives 240414 and "240404" gives itself.
    for (const auto& c : std::vector<Case<QString>>{
             {">COD_GET=240404", "240404"}, {"a=b=240414", "240414"}, {"240404", "240404"}, {"", ""}}) {
        EXPECT_EQ(zr::cod(L(c.reply)), c.expected);
    }
}

TEST(ZoltenReplies, ProfilesAndConnectionFacts)
{
    // Three outcomes: on, off and undecided. The word decides in either spelling, not the digit
    // before it, so "0&ENABLE" is on. Text with neither word gives no value, which callers must
    // not mistake for off.
    for (const auto& c : std::vector<Case<OptBool>>{{">PROFILE_GET=0&ENABLE", true},
                                                    {"Enabled", true},
                                                    {"Disabled", false},
                                                    {"A2DP DISABLE", false},
                                                    {"unknown", std::nullopt},
                                                    {"", std::nullopt}}) {
        EXPECT_EQ(zr::profile_status(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    using Pair = std::pair<QString, QString>;
    // Both facts must be present, on one line or on two. If either is missing the pair comes back
    // with both halves empty, so a device without a name is not reported in part. A name may hold
    // blanks and ends with its line.
    for (const auto& c :
         std::vector<Case<Pair>>{{"DEVICE=A1B2C3D4E5F6 NAME=Bench Headset", {"A1B2C3D4E5F6", "Bench Headset"}},
                                 {"DEVICE=A1B2C3D4E5F6\nNAME=Bench\nOK", {"A1B2C3D4E5F6", "Bench"}},
                                 {"DEVICE=A1B2C3D4E5F6", {}},
                                 {"NAME=Bench", {}},
                                 {"", {}}}) {
        EXPECT_EQ(zr::connected_info(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The key ends with its line, so the OK that follows is not part of it.
    EXPECT_EQ(zr::link_key(L("LINK_KEY=0011AABB\nOK")), QString("0011AABB"));
    // A missing key is an error here, even for an empty reply, where connected_info above just
    // returns empty strings.
    EXPECT_THROW(zr::link_key(L("NO KEY")), ReplyFormatError);
    EXPECT_THROW(zr::link_key(L("")), ReplyFormatError);

    // With two numbers in the reply the first is returned: 50, not 80. When there is no number the
    // result is -1, which lies outside a percentage.
    for (const auto& c : std::vector<Case<int>>{{"POWER=50 BAT=80", 50}, {"BAT=80", 80}, {"BATT", -1}, {"", -1}}) {
        EXPECT_EQ(zr::battery(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The latest reading wins: of -60 and -70 it is -70, and within the line "RSSI -5 -72" it is
    // -72. A later line without a number does not wipe out the earlier reading. A line has to
    // start with RSSI, so "X RSSI:-60" gives nothing.
    for (const auto& c : std::vector<Case<OptInt>>{{"RSSI:-65", -65},
                                                   {"RSSI:-60\nRSSI:-70\nOK", -70},
                                                   {"RSSI -5 -72", -72},
                                                   {"RSSI:-60\nRSSI:none", -60},
                                                   {"OK\nX RSSI:-60", std::nullopt},
                                                   {"", std::nullopt}}) {
        // The reader returns an optional record. It is reduced to an optional int so that one
        // comparison covers both the number and its absence.
        const auto reading = zr::rssi_upload(L(c.reply));
        EXPECT_EQ(reading ? std::optional<int>(reading->value) : std::nullopt, c.expected) << c.reply.toStdString();
    }
}

TEST(ZoltenReplies, AudioAndAvrcp)
{
    // Shared by two readers: one returns the first line and the rate as text, the other only the
    // rate as a number.
    const QString reset = "A2DP SUSPEND\nA2DP RESUME\nSAMPLE_RATE = 44100";
    EXPECT_EQ(zr::a2dp_audio_reset(L(reset)), std::make_pair(QString("A2DP SUSPEND"), QString("44100")));
    // QString treats null and empty as equal, so this row fixes that both halves are empty, not
    // that they are null.
    EXPECT_EQ(zr::a2dp_audio_reset(L("")), std::make_pair(QString(), QString()));
    // A rate of 0 is still a reading and must stay distinct from no value. The full key is needed:
    // "RATE=48000" is not accepted.
    for (const auto& c : std::vector<Case<OptInt>>{
             {reset, 44100}, {"SAMPLE_RATE=48000", 48000}, {"SAMPLE_RATE=0", 0}, {"RATE=48000", std::nullopt}}) {
        EXPECT_EQ(zr::sample_rate(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The echoed command also contains "A2DP" but starts with ">", and it is not taken for a
    // codec. Of the remaining matches the last wins, in any letter case, and the line comes back
    // with its own spelling.
    EXPECT_EQ(zr::a2dp_codec(L(">GET A2DP\nSBC A2DP\nAAC a2dp\nOK")), QString("AAC a2dp"));
    EXPECT_EQ(zr::a2dp_codec(L("LDAC A2DP")), QString("LDAC A2DP"));
    // The try block is used because the message text is checked too. The failure line is reached
    // only if nothing was thrown. With just the echo and OK left, the error quotes the reply lines
    // joined by LF.
    try {
        zr::a2dp_codec(L(">GET A2DP\nOK"));
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_EQ(e.text(), QString("无效的A2DP编解码器响应: '>GET A2DP\nOK'"));
    }
    try {
        // An empty reply has its own text, so the user can tell silence from an unusable answer.
        zr::a2dp_codec(L(""));
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_EQ(e.text(), QString("未获取到A2DP编解码器信息"));
    }
    // In these rows the codec is on the second line, or on the third when the second is the
    // PAIREDHFP marker in any letter case. Trailing lines are ignored.
    for (const auto& c : std::vector<Case<QString>>{{"PAIREDHFP\nCVSD 8K", "CVSD 8K"},
                                                    {"OK\npairedhfp\nmSBC 16K", "mSBC 16K"},
                                                    {"OK\nCVSD 8K\nX", "CVSD 8K"}}) {
        EXPECT_EQ(zr::hfp_codec(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // One text covers every failure here, silence included. The last row shows that a repeated
    // marker is never returned as if it were the codec.
    for (const QString reply : {"PAIREDHFP", "OK", "", "X\nPAIREDHFP\nPAIREDHFP"}) {
        try {
            zr::hfp_codec(L(reply));
            ADD_FAILURE() << reply.toStdString();
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.text(), QString("未获取到HFP编解码器信息"));
        }
    }
    // The key is found on any line, in any case, with or without ">" and with blanks around "=".
    // The number must run to the end of the line, so "1.6 beta" is refused whole and not cut to
    // 1.6.
    for (const auto& c : std::vector<Case<OptText>>{{">AVRCP_VER_GET=1.6", QString("1.6")},
                                                    {"OK\navrcp_ver_get = 1.4", QString("1.4")},
                                                    {"AVRCP_VER_GET=5", QString("5")},
                                                    {">AVRCP_VER_GET=1.6 beta", std::nullopt},
                                                    {"", std::nullopt}}) {
        EXPECT_EQ(zr::avrcp_version(L(c.reply)), c.expected) << c.reply.toStdString();
    }
}

TEST(ZoltenReplies, Spp)
{
    // The channel is the number that ends the reply: "CH 1" followed by "CH 12" gives 12.
    EXPECT_EQ(zr::spp_channel(L(">SPP_CH_GET=3")), 3);
    EXPECT_EQ(zr::spp_channel(L("CH 1\nCH 12")), 12);
    // Silence gives -1, while a reply that does not end in a number throws.
    EXPECT_EQ(zr::spp_channel(L("")), -1);
    EXPECT_THROW(zr::spp_channel(L(">SPP_CH_GET=3 OK")), ReplyFormatError);
    // Everything after the first "=" is payload, so received data may itself contain "=".
    EXPECT_EQ(zr::spp_data(L(">SPP_RECV=a=b")), OptText("a=b"));
    EXPECT_EQ(zr::spp_data(L("SPP_RECV=x")), std::nullopt);
}

TEST(ZoltenReplies, CodecSettings)
{
    // Exactly one line starting with ">" is accepted. Its value counts as on only when it is "1":
    // "12" is off. An empty value is undecided, not off.
    for (const auto& c : std::vector<Case<OptBool>>{{">GET_CODEC_INFO=1", true},
                                                    {" >GET_CODEC_INFO=0 ", false},
                                                    {">X=Y=12", false},
                                                    {">GET_CODEC_INFO=1\nOK", std::nullopt},
                                                    {"GET_CODEC_INFO=1", std::nullopt},
                                                    {">GET_CODEC_INFO=", std::nullopt},
                                                    {"", std::nullopt}}) {
        EXPECT_EQ(zr::codec_enabled(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The same shape rule as codec_enabled, with two differences: an empty value is returned as an
    // empty string rather than as absent, and the value starts after the first "=", so ">A=B=C"
    // gives "B=C".
    for (const auto& c : std::vector<Case<OptText>>{{">GET_CODEC_INFO=F", QString("F")},
                                                    {">GET_CODEC_INFO=", QString("")},
                                                    {">A=B=C", QString("B=C")},
                                                    {">GET_CODEC_INFO=F\nOK", std::nullopt},
                                                    {"GET_CODEC_INFO=F", std::nullopt},
                                                    {">NOEQUALS", std::nullopt},
                                                    {"", std::nullopt}}) {
        EXPECT_EQ(zr::codec_sample(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // Values are split at "&" and trimmed, and empty ones are dropped, so "3 &1&&2" gives three
    // values. The OK line adds nothing.
    EXPECT_EQ(zr::codec_order_values(L(">GET_CODEC_ORDER= 3 &1&&2 \nOK")), (QStringList{"3", "1", "2"}));
    EXPECT_EQ(zr::codec_order_values(L("GET_CODEC_ORDER=3&1")), (QStringList{"3", "1"}));  // holds GET_CODEC
    // The ">GET_CODEC_INFO=15" line holds no order and must not yield the value 15.
    EXPECT_TRUE(zr::codec_order_values(L(">GET_CODEC_INFO=15")).isEmpty());
    EXPECT_TRUE(zr::codec_order_values(L("ORDER=3&1")).isEmpty());
    EXPECT_TRUE(zr::codec_order_values(L("")).isEmpty());

    // The two readings of one set of values.
    const QStringList values{"3", "1", "2", "4", "5", "6", "7"};
    // Read by number, each value names a codec and the sequence is the order: 3, 1, 2 gives APTX,
    // SBC, AAC.
    EXPECT_EQ(zr::codec_order_by_number(values),
              (QStringList{"APTX", "SBC", "AAC", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"}));
    const QStringList zolten{"SBC", "AAC", "APTX", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"};
    // Read by position, value i is the place of the i-th name in the list: SBC goes to 3, AAC to 1
    // and APTX to 2, which gives AAC, APTX, SBC. The same values give a different order under the
    // two readings, so the two functions are not interchangeable.
    EXPECT_EQ(zr::codec_order_by_position(values, zolten, "Zolten"),
              (QStringList{"AAC", "APTX", "SBC", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"}));
    // SBC takes place 2, APTX 1, APTX_LL 4 and APTX_HD 3. The name list sets the expected length,
    // so four values are right here and seven above.
    EXPECT_EQ(zr::codec_order_by_position({"2", "1", "4", "3"}, {"SBC", "APTX", "APTX_LL", "APTX_HD"}, "Zirel"),
              (QStringList{"APTX", "SBC", "APTX_HD", "APTX_LL"}));
    // No values means no order, not a length error.
    EXPECT_TRUE(zr::codec_order_by_position({}, zolten, "Zolten").isEmpty());
    // The known numbers run from 1 to 7. One unknown number fails the whole list, even after a
    // valid one.
    EXPECT_THROW(zr::codec_order_by_number({"1", "8"}), LookupError);
    EXPECT_THROW(zr::codec_order_by_number({"0"}), LookupError);

    struct Fault {
        QStringList values;
        QString text;
    };
    // One row per check. A repeated 1 and a 0 share one text, since either way the places 1 to 7
    // are not all filled exactly once. The "x" row has the right length, so it is the parse that
    // fails. The label passed as the last argument opens the first three texts.
    for (const auto& f :
         std::vector<Fault>{{{"1", "2", "3"}, "Zolten编解码器顺序长度不正确"},
                            {{"1", "1", "2", "3", "4", "5", "6"}, "Zolten编解码器顺序位置必须为1-7且不能重复"},
                            {{"0", "1", "2", "3", "4", "5", "6"}, "Zolten编解码器顺序位置必须为1-7且不能重复"},
                            {{"x", "1", "2", "3", "4", "5", "6"}, "无法解析为整数: 'x'"}}) {
        try {
            zr::codec_order_by_position(f.values, zolten, "Zolten");
            ADD_FAILURE() << f.text.toStdString();
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.text(), f.text);
        }
    }
    // The text between the first "(" and the last ")" is returned, trimmed, so inner brackets stay
    // in it. The reply must be one line, and a ")" ahead of the "(" gives an empty result.
    for (const auto& c : std::vector<Case<QString>>{{"LDAC Quality Priority (990kbps)", "990kbps"},
                                                    {"LHDC ( 900kbps ) (x)", "900kbps ) (x"},
                                                    {"LDAC 990kbps", ""},
                                                    {"(990kbps)\nOK", ""},
                                                    {")(", ""},
                                                    {"", ""}}) {
        EXPECT_EQ(zr::bit_rate(L(c.reply)), c.expected) << c.reply.toStdString();
    }
}

TEST(ZoltenReplies, LeAudioAndBroadcast)
{
    // The "0x" is dropped and leading zeros are kept, because the id is text and not a number.
    EXPECT_EQ(zr::broadcast_id(L("BROADCAST_ID=0x00A1B2")), QString("00A1B2"));
    // The first "0x" wins. The id runs over letters, digits and underscores and stops at the "-".
    EXPECT_EQ(zr::broadcast_id(L("ID 0xAB_12-x 0xFF")), QString("AB_12"));
    EXPECT_EQ(zr::broadcast_id(L("")), QString());
    // A line without "0x" throws, while silence just above gives an empty string.
    EXPECT_THROW(zr::broadcast_id(L("BROADCAST_ID=00A1B2")), ReplyFormatError);
    EXPECT_EQ(zr::advertisement_id(L("ADV_SID=1")), QString("1"));
    // The value ends at the blank, so a trailing OK is left out.
    EXPECT_EQ(zr::advertisement_id(L(">GET_ADV_SID=A OK")), QString("A"));
    EXPECT_EQ(zr::advertisement_id(L("")), QString());
    EXPECT_THROW(zr::advertisement_id(L("SID=1")), ReplyFormatError);
    EXPECT_TRUE(zr::pbp_mode(L("PBP MODE ON")));
    EXPECT_FALSE(zr::pbp_mode(L("pbp mode")));
    // Silence reads as off; this reader has no third outcome.
    EXPECT_FALSE(zr::pbp_mode(L("")));
    EXPECT_EQ(zr::broadcast_password(L(">GET_BIS_CODE= 1234 ")), QString("1234"));
    // The last "=" is the one that counts, and blanks around the code are removed.
    EXPECT_EQ(zr::broadcast_password(L("A=B= code ")), QString("code"));
    EXPECT_EQ(zr::broadcast_password(L("")), QString());
}

TEST(ZarvoReplies, FirmwareAndRssi)
{
    // The version is recognised by a V after "=", with blanks allowed between them, on any line.
    // The V itself is dropped. "X=1" is passed over, and a number without V gives an empty string.
    for (const auto& c : std::vector<Case<QString>>{{"Fireware_Version= V2.0.1", "2.0.1"},
                                                    {"X=1\nVersion=V3.1 \nOK", "3.1"},
                                                    {"Version=2.0.1", ""},
                                                    {"", ""}}) {
        EXPECT_EQ(zarvo_reply::firmware_version(L(c.reply)), c.expected) << c.reply.toStdString();
    }
    // The number has to follow an "=", whatever the key is called: in "A=x B= -55" the first "="
    // leads nowhere and the second gives -55. The result 1 means that there was no reading, so
    // callers have to test for it before using the value.
    for (const auto& c : std::vector<Case<int>>{{"Rssi= -60", -60},
                                                {"OK\nRSSI=-72", -72},
                                                {"Rssi=abc", 1},
                                                {"A=x B= -55", -55},
                                                {"no number", 1},
                                                {"", 1}}) {
        EXPECT_EQ(zarvo_reply::rssi(L(c.reply)), c.expected) << c.reply.toStdString();
    }
}

}  // namespace
}  // namespace tessara
