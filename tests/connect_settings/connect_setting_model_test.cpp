// ConnectSettingModel over a scripted dongle: the wire transcripts of the
// codec writers, readers and orders in every command variant, and the
// general settings.

#include "scripted_dongle.h"

#include "apis/zolten_api.h"
#include "cores/errors.h"
#include "log_capture.h"
#include "models/connect_setting_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessara::test {
namespace {

using Options = QList<QPair<QString, bool>>;

// Connects a real ZoltenQAPI to a scripted dongle and puts the model on top, so tests call the
// model and compare the exact commands that reach the wire. Queries get an answer when a rule was
// set with on(); without one the dongle stays silent, which is how the tests provoke the
// fallbacks.
class ConnectSettingModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // dongle that did not connect.
        ASSERT_TRUE(api->connect());
        model = std::make_unique<ConnectSettingModel>(api.get());
    }
    /// Every command written so far, without its line end.
    QStringList sent()
    {
        // Waiting for idle keeps a command that is still on its way from being missed. The list
        // keeps growing across calls, so tests that want a fresh transcript call clear_written()
        // first.
        EXPECT_TRUE(dongle.wait_until_idle());
        QStringList out;
        for (const QByteArray& bytes : dongle.written()) {
            out.append(QString::fromUtf8(bytes).trimmed());
        }
        return out;
    }
    /// Answers every option query as the Zolten tree reads it.
    void answer_options(const QList<QPair<int, QString>>& values)
    {
        // The number selects the entry in the query, while the answer carries just the value: {14,
        // "8"} answers ">GET_CODEC_INFO=14" with ">GET_CODEC_INFO=8".
        for (const auto& [number, value] : values) {
            dongle.on(QStringLiteral(">GET_CODEC_INFO=%1").arg(number),
                      {QStringLiteral(">GET_CODEC_INFO=%1").arg(value)});
        }
    }

    // Members are destroyed in reverse order, so the model goes first, then the API it points to,
    // and last the dongle whose pipeline the API uses. Reordering these declarations would leave a
    // pointer dangling during teardown.
    ScriptedDongle dongle;
    std::unique_ptr<ZoltenQAPI> api;
    std::unique_ptr<ConnectSettingModel> model;
};

// Puts the name first for readable tables; the struct itself starts with the enabled flag.
DiffTypeDict row(const QString& name, bool enabled, const Options& options)
{
    return DiffTypeDict{enabled, name, options};
}

const Options kAacBoth{{"44.1kHz", true}, {"48kHz", true}};
// The rates form one hex digit with 44.1kHz as 2 and 48kHz as 1, giving 3. The channel modes form
// a second digit in which Joint Stereo is 8, so this row is sent as 3 and 8.
const Options kSbc{{"16kHz", false},       {"32kHz", false},  {"44.1kHz", true},       {"48kHz", true},
                   {"Joint Stereo", true}, {"Stereo", false}, {"Dual Channel", false}, {"Mono", false}};

TEST_F(ConnectSettingModelTest, ChangedRowsGoOutAsEnableBitRateChannelModesAndRates)
{
    struct Case {
        const char* what;
        std::function<void(ConnectSettingModel&, const QList<DiffTypeDict>&)> write;
        DiffTypeDict row;
        QStringList wire;
    };
    const auto zolten = [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) {
        m.set_zolten_a2dp_codec_changed(r);
    };
    const auto generic = [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) { m.set_a2dp_codec_changed(r); };
    const auto zirel = [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) { m.set_zirel_a2dp_codec_changed(r); };
    // The numbers depend on the variant: SBC channel modes and rates use entries 14 and 7 on
    // Zolten but 8 and 4 on Zirel. AAC and LHDC with both rates ticked send F, not 3. A bit rate
    // goes out as its zero-based place in the list, so 660kbps is 1 and 400kbps is 2. For aptX
    // Adaptive, 44.1kHz (4) and 96kHz (1) add up to 5.
    const std::vector<Case> cases{
        {"AAC both rates", zolten, row("AAC", true, kAacBoth), {">SET_CODEC_INFO=1&1", ">SET_CODEC_INFO=8&F"}},
        {"AAC 48kHz",
         generic,
         row("AAC", false, {{"44.1kHz", false}, {"48kHz", true}}),
         {">SET_CODEC_INFO=1&0", ">SET_CODEC_INFO=8&1"}},
        {"AAC none",
         zolten,
         row("AAC", true, {{"44.1kHz", false}, {"48kHz", false}}),
         {">SET_CODEC_INFO=1&1", ">SET_CODEC_INFO=8&0"}},
        {"SBC", zolten, row("SBC", true, kSbc), {">SET_CODEC_INFO=0&1", ">SET_CODEC_INFO=14&8", ">SET_CODEC_INFO=7&3"}},
        {"SBC generic",
         generic,
         row("SBC", true, kSbc),
         {">SET_CODEC_INFO=0&1", ">SET_CODEC_INFO=14&8", ">SET_CODEC_INFO=7&3"}},
        {"SBC Zirel",
         zirel,
         row("SBC", true, kSbc),
         {">SET_CODEC_INFO=0&1", ">SET_CODEC_INFO=8&8", ">SET_CODEC_INFO=4&3"}},
        {"LDAC",
         zolten,
         row("LDAC", true,
             {{"48kHz", false}, {"96kHz", true}, {"990kbps", false}, {"660kbps", true}, {"330kbps", false}}),
         {">SET_CODEC_INFO=5&1", ">LDAC_BITRATE=1", ">SET_CODEC_INFO=12&1"}},
        {"LHDC",
         generic,
         row("LHDC", true,
             {{"48kHz", true}, {"96kHz", true}, {"900kbps", false}, {"500kbps", false}, {"400kbps", true}}),
         {">SET_CODEC_INFO=6&1", ">LHDC_BITRATE=2", ">SET_CODEC_INFO=13&F"}},
        {"aptX HD enable only", zolten, row("aptX HD", false, {}), {">SET_CODEC_INFO=4&0"}},
        {"aptX Adaptive",
         zolten,
         row("aptX Adaptive", true, {{"44.1kHz", true}, {"48kHz", false}, {"96kHz", true}}),
         {">SET_CODEC_INFO=3&1", ">SET_CODEC_INFO=10&5"}},
        {"aptX LL Zirel",
         zirel,
         row("aptX LL", true, {{"16kHz", true}, {"48kHz", false}}),
         {">SET_CODEC_INFO=2&1", ">SET_CODEC_INFO=6&2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a case would also see the commands of the cases before it.
        dongle.clear_written();
        c.write(*model, {c.row});
        EXPECT_EQ(sent(), c.wire);
    }
}

TEST_F(ConnectSettingModelTest, AMissingEnableNumberEndsTheWriterWithTheVariantsError)
{
    // AAC has no options here and so sends just its enable command. OPUS has no number and stops
    // the writer, so SBC is never reached. The AAC command has already gone out by then and is not
    // taken back.
    const QList<DiffTypeDict> rows{row("AAC", true, {}), row("OPUS", true, {}), row("SBC", true, {})};
    EXPECT_THROW(model->set_zolten_a2dp_codec_changed(rows), LookupError);
    EXPECT_EQ(sent(), QStringList{">SET_CODEC_INFO=1&1"});
    dongle.clear_written();
    EXPECT_THROW(model->set_a2dp_codec_changed(rows), LookupError);
    EXPECT_EQ(sent(), QStringList{">SET_CODEC_INFO=1&1"});
    dongle.clear_written();
    // Zirel has no AAC.
    EXPECT_THROW(model->set_zirel_a2dp_codec_changed(rows), InvalidArgumentError);
    EXPECT_TRUE(sent().isEmpty());
}

// Options of the default Zolten tree: SBC 3, channel modes 8, AAC F, aptX 1,
// aptX Adaptive 2, aptX HD 0, LDAC 3, LHDC 1.
const QList<QPair<int, QString>> kAnswered{{7, "3"},  {14, "8"}, {8, "F"},  {9, "1"},
                                           {10, "2"}, {11, "0"}, {12, "3"}, {13, "1"}};

TEST_F(ConnectSettingModelTest, OptionReadersDecodeInLayoutOrderAndAppendBitRates)
{
    answer_options(kAnswered);
    // The dongle answers with a phrase, and the reader keeps just the rate in the parentheses,
    // without the padding seen in "( 500kbps )".
    dongle.on(">LDAC_BITRATE=?", {"LDAC Quality Priority (990kbps)"});
    dongle.on(">LHDC_BITRATE=?", {"LHDC Normal ( 500kbps )"});
    // SBC joins two entries: 3 from entry 7 gives 44.1kHz and 48kHz, then 8 from entry 14 adds
    // Joint Stereo. A digit of 0, as for aptX HD, is a valid answer and gives an empty list, not
    // an error mark.
    const QList<CodecSampleRecord> expected{
        {"SBC", {"44.1kHz", "48kHz", "Joint Stereo"}},
        {"AAC", {"44.1kHz", "48kHz"}},
        {"aptX", {"48kHz"}},
        {"aptX Adaptive", {"48kHz"}},
        {"aptX HD", {}},
        {"LDAC", {"48kHz", "96kHz", "990kbps"}},
        {"LHDC", {"96kHz", "500kbps"}},
    };
    EXPECT_EQ(model->get_zolten_a2dp_codec_sample(), expected);
    EXPECT_EQ(model->get_a2dp_codec_sample(), expected);
    EXPECT_TRUE(sent().contains(">GET_CODEC_INFO=14"));
}

TEST_F(ConnectSettingModelTest, UnansweredEntriesAndBitRatesFallBack)
{
    LogCapture log;
    // SBC unanswered (no rule), channel modes and the others answered; bit rates silent.
    answer_options({{14, "F"}, {8, "1"}, {9, "2"}, {10, "4"}, {11, "3"}});
    // A silent rate entry leaves "Fetch Error" in place of the rates, and the reader carries on,
    // so the SBC channel modes still follow it. A silent bit rate falls back to the lowest one,
    // 330kbps or 400kbps.
    const QList<CodecSampleRecord> expected{
        {"SBC", {"Fetch Error", "Joint Stereo", "Stereo", "Dual Channel", "Mono"}},
        {"AAC", {"48kHz"}},
        {"aptX", {"44.1kHz"}},
        {"aptX Adaptive", {"44.1kHz"}},
        {"aptX HD", {"44.1kHz", "48kHz"}},
        {"LDAC", {"Fetch Error", "330kbps"}},
        {"LHDC", {"Fetch Error", "400kbps"}},
    };
    EXPECT_EQ(model->get_zolten_a2dp_codec_sample(), expected);
    EXPECT_TRUE(log.contains("获取Zolten A2DP编解码器 SBC 采样失败"));
    EXPECT_EQ(model->get_a2dp_codec_sample(), expected);
    EXPECT_TRUE(log.contains("获取A2DP编解码器 LDAC 采样失败"));

    // Channel modes unanswered: SBC keeps its rates only.
    dongle.clear_rules();
    answer_options({{7, "C"}});
    EXPECT_EQ(model->get_zolten_a2dp_codec_sample().first(), (CodecSampleRecord{"SBC", {"16kHz", "32kHz"}}));
}

TEST_F(ConnectSettingModelTest, ZirelOptionReaderUsesItsNumbersAndReadsNoBitRates)
{
    LogCapture log;
    // Entry 8 holds the SBC channel modes here, whereas in the Zolten tree it holds the AAC rates.
    // The value 4 means Stereo.
    answer_options({{8, "4"}, {5, "F"}, {6, "1"}, {7, "2"}});  // SBC (4) silent
    const QList<CodecSampleRecord> expected{
        {"SBC", {"Fetch Error", "Stereo"}},
        {"aptX", {"44.1kHz", "48kHz"}},
        {"aptX LL", {"48kHz"}},
        {"aptX HD", {"44.1kHz"}},
    };
    EXPECT_EQ(model->get_zirel_a2dp_codec_sample(), expected);
    EXPECT_TRUE(log.contains("获取Zirel A2DP编解码器 SBC 采样失败"));
    for (const QString& command : sent()) {
        EXPECT_FALSE(command.contains("BITRATE")) << command.toStdString();
    }
}

TEST_F(ConnectSettingModelTest, AValueThatIsNotOneHexDigitEndsTheRead)
{
    // Silence is tolerated but a malformed answer is not: two digits, an empty value and a letter
    // beyond F each throw. Entry 7 is valid, so the error comes from entry 14, which is read
    // before AAC's entry 8.
    for (const QString& bad : {QStringLiteral("1F"), QStringLiteral(""), QStringLiteral("G")}) {
        SCOPED_TRACE(bad.toStdString());
        dongle.clear_rules();
        dongle.clear_written();
        answer_options({{7, "3"}, {14, bad}});
        EXPECT_THROW(model->get_zolten_a2dp_codec_sample(), InvalidArgumentError);
        EXPECT_FALSE(sent().contains(">GET_CODEC_INFO=8"));  // nothing after the bad entry
    }
}

TEST_F(ConnectSettingModelTest, OrdersInEveryVariant)
{
    // Zolten: positions of the fixed list; six codecs are refused before anything is sent.
    EXPECT_THROW(model->set_zolten_a2dp_codec_order({"SBC", "AAC", "APTX", "APTX ADAPTIVE", "APTX HD", "LDAC"}),
                 InvalidArgumentError);
    EXPECT_TRUE(sent().isEmpty());
    // The Zolten and Zirel writers send, for each codec of their fixed list, its place in the
    // wanted order. SBC is second, AAC third and APTX first, which gives 2&3&1. The generic writer
    // instead sends the number of each listed codec in turn, so LDAC, SBC, APTX HD becomes 6&1&5.
    model->set_zolten_a2dp_codec_order({"APTX", "SBC", "AAC", "APTX ADAPTIVE", "APTX HD", "LDAC", "LHDC"});
    model->set_a2dp_codec_order({"LDAC", "SBC", "APTX HD"});
    model->set_zirel_a2dp_codec_order({"APTX HD", "APTX LL", "SBC", "APTX"});
    EXPECT_EQ(sent(), (QStringList{">SET_CODEC_INFO=15&2&3&1&4&5&6&7", ">SET_CODEC_INFO=15&6&1&5",
                                   ">SET_CODEC_INFO=9&3&4&2&1"}));
    EXPECT_THROW(model->set_a2dp_codec_order({"SBC", "APTX LL"}), InvalidArgumentError);

    // Reading reverses the mapping: 3&1&2 puts SBC third, AAC first and APTX second. The names
    // come back with underscores, although the writers take them with spaces.
    dongle.on(">GET_CODEC_INFO=15", {">GET_CODEC_ORDER=3&1&2&4&5&6&7"});
    EXPECT_EQ(model->get_zolten_a2dp_codec_order(),
              (QStringList{"AAC", "APTX", "SBC", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"}));
    dongle.on(">GET_CODEC_INFO=15", {">GET_CODEC_ORDER=6&1&5"});
    EXPECT_EQ(model->get_a2dp_codec_order(), (QStringList{"LDAC", "SBC", "APTX_HD"}));
    // The rule set just above still answers with three values. The Zolten reader needs seven and
    // returns an empty list instead of throwing.
    EXPECT_TRUE(model->get_zolten_a2dp_codec_order().isEmpty());  // not seven positions
    dongle.on(">GET_CODEC_INFO=9", {">GET_CODEC_ORDER=2&1&4&3"});
    EXPECT_EQ(model->get_zirel_a2dp_codec_order(), (QStringList{"APTX", "SBC", "APTX_HD", "APTX_LL"}));
}

TEST_F(ConnectSettingModelTest, EnableReadersKeepTheNamesOrderAndCountSilenceAsOff)
{
    LogCapture log;
    dongle.on(">GET_CODEC_INFO=0", {">GET_CODEC_INFO=1"});
    dongle.on(">GET_CODEC_INFO=3", {">GET_CODEC_INFO=1"});
    dongle.on(">GET_CODEC_INFO=1", {">GET_CODEC_INFO=0"});
    // Results follow the order of the names passed in, not the entry numbers. AAC is off because
    // the dongle says 0, LDAC because it says nothing; the log line is what tells the two apart.
    EXPECT_EQ(model->get_a2dp_codec_enabled({"APTX ADAPTIVE", "AAC", "LDAC", "SBC"}),
              (QList<bool>{true, false, false, true}));
    EXPECT_TRUE(log.contains("获取A2DP编解码器 LDAC 状态失败"));
    EXPECT_EQ(model->get_zirel_a2dp_codec_enabled({"APTX LL", "SBC"}), (QList<bool>{false, true}));
    EXPECT_TRUE(log.contains("获取Zirel A2DP编解码器 APTX LL 状态失败"));
    // The first four commands belong to the generic call, one per name, so the Zirel queries start
    // at index 4.
    EXPECT_EQ(sent().mid(4, 2), (QStringList{">GET_CODEC_INFO=2", ">GET_CODEC_INFO=0"}));
    EXPECT_THROW(model->get_a2dp_codec_enabled({"SBC", "APTX LL"}), InvalidArgumentError);
}

TEST_F(ConnectSettingModelTest, GeneralSettingsAndProfileNames)
{
    LogCapture log;
    dongle.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.5"});
    // The answers are tidied on the way in: the device class is put in upper case and the mode
    // loses its leading space.
    dongle.on(">COD_GET=?", {">COD_GET=24040a"});
    dongle.on(">MODE_GET=?", {">MODE_GET= I2S"});
    dongle.on(">PROFILE_GET=1", {">PROFILE_GET=1&DISABLE"});
    EXPECT_EQ(model->get_avrcp_version(), 1.5);
    EXPECT_EQ(model->get_device_class(), "24040A");
    EXPECT_EQ(model->get_mode(), "I2S");
    EXPECT_EQ(model->get_profile_status("HFP"), std::optional<bool>(false));
    // Profile names match in either case. Silence gives nullopt, which callers must keep apart
    // from false, a profile reported as disabled.
    EXPECT_EQ(model->get_profile_status("a2dp"), std::nullopt);  // silent
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand; ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        model->get_profile_status("spp");
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgumentError& e) {
        EXPECT_EQ(e.text(), "Unsupported profile: spp");
    }
    dongle.clear_rules();
    EXPECT_EQ(model->get_avrcp_version(), -1);
    EXPECT_TRUE(log.contains("获取AVRCP版本失败: "));
    EXPECT_TRUE(model->get_device_class().isEmpty());

    // Drops the queries sent by the getters above, so the final comparison sees setters alone. It
    // also proves that the two refused calls, a volume of 16 and a five-digit device class, sent
    // nothing.
    dongle.clear_written();
    EXPECT_THROW(model->set_vol(16), InvalidArgumentError);
    EXPECT_THROW(model->set_search_device("24040"), InvalidArgumentError);
    model->set_vol(7);
    model->set_avrcp_version(1);
    model->set_search_device("200400");
    model->set_profile_status("AVRCP", false);
    // Without a second argument the profile is switched on, hence the 1 in PROFILE_SET=0&1.
    model->set_profile_status("a2dp");
    model->send_mode(4);
    EXPECT_EQ(sent(), (QStringList{">A2DP_DEFAULT_VOL=07", ">AVRCP_VER_SET=1", ">COD_SET=200400", ">PROFILE_SET=2&0",
                                   ">PROFILE_SET=0&1", ">MODE_SET=4"}));
}

TEST(ConnectSettingModelWithoutDongle, EveryCallRaisesAConnectionError)
{
    // A null API is accepted at construction, and the error comes with the first call. The empty
    // lists show that the connection is checked before the arguments, as there is no row or codec
    // to trip over.
    ConnectSettingModel model(nullptr);
    EXPECT_THROW(model.get_avrcp_version(), ConnectionError);
    EXPECT_THROW(model.get_profile_status("hfp"), ConnectionError);
    EXPECT_THROW(model.get_a2dp_codec_enabled({"SBC"}), ConnectionError);
    EXPECT_THROW(model.get_zolten_a2dp_codec_sample(), ConnectionError);
    EXPECT_THROW(model.set_zolten_a2dp_codec_order({}), ConnectionError);
    EXPECT_THROW(model.set_a2dp_codec_changed({}), ConnectionError);
    EXPECT_THROW(model.send_mode(1), ConnectionError);
}

}  // namespace
}  // namespace tessara::test
