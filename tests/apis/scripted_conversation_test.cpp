// Both command interfaces over a scripted dongle: replies read from a table,
// the options given at an interface as they reach the queued command, and
// queries that get no reply (their 1 s silences pass on virtual time).

#include "bus_recorder.h"
#include "scripted_dongle.h"

#include "apis/command_arguments.h"
#include "apis/zarvo_api.h"
#include "apis/zolten_api.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <future>

namespace tessara::test {
namespace {

// Shared set-up for both interfaces. GoogleTest builds a new fixture for each test, so no scripted
// reply or recorded write carries over from one test to the next.
template <typename Api>
class Scripted : public ::testing::Test {
protected:
    explicit Scripted(ScriptedDongle::Kind kind) : dongle(kind) {}
    void SetUp() override
    {
        // Built here and not in the constructor because the ASSERT below returns from its
        // function, which a constructor does not permit.
        api = std::make_unique<Api>(dongle.pipeline(), dongle.port_name());
        ASSERT_TRUE(api->connect());
    }
    // Declared before the api, which works on this dongle's pipeline, so that the api is destroyed
    // first.
    ScriptedDongle dongle;
    std::unique_ptr<Api> api;
};

// Supplies the default constructor that TEST_F needs, by fixing the kind of dongle.
class ScriptedZolten : public Scripted<ZoltenQAPI> {
protected:
    ScriptedZolten() : Scripted(ScriptedDongle::Kind::Zolten) {}
};

class ScriptedZarvo : public Scripted<ZarvoAPI> {
protected:
    ScriptedZarvo() : Scripted(ScriptedDongle::Kind::Zarvo) {}
};

TEST_F(ScriptedZolten, QueriesReadTheirRepliesFromTheTable)
{
    // One query: the command as scripted, without its line end, the reply lines, the call that
    // should send it and the result as text.
    struct Row {
        QString command;
        QStringList reply;
        std::function<QString(ZoltenQAPI&)> call;
        QString expected;
    };
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("<none>")); };
    // Each row goes through the whole path from queue to reader. The status row has blanks around
    // its text to show the trimming. The sample rate comes from the reset command, not from a
    // query of its own. The codec order is read by number: 3, 1, 2 becomes APTX, SBC, AAC.
    const std::vector<Row> rows{
        {">SYS_INFO_GET=?",
         {">SYS_INFO_GET=Quorlix Zolten FirmwareV3.1.2-7"},
         [&](auto& a) { return text(a.sys_info_get()); },
         "Quorlix Zolten FirmwareV3.1.2-7"},
        {">SN_INFO_GET=?",
         {">SN_INFO_GET=ZT2024000117"},
         [&](auto& a) { return text(a.sn_info_get()); },
         "ZT2024000117"},
        {">STATUS", {"  PAIREDA2DP  "}, [](auto& a) { return a.get_status(); }, "PAIREDA2DP"},
        {">MODE_GET=?", {">MODE_GET= USB"}, [](auto& a) { return a.get_mode(); }, "USB"},
        {">A2DP_AUDIO_RESET",
         {"A2DP SUSPEND", "", "A2DP RESUME", "SAMPLE_RATE=48000"},
         [](auto& a) { return QString::number(a.get_sample_rate()); },
         "48000"},
        {">GET A2DP", {">GET A2DP", "AAC A2DP"}, [](auto& a) { return a.get_a2dp_codec(); }, "AAC A2DP"},
        {">BATT", {"POWER=80"}, [](auto& a) { return QString::number(a.get_battery()); }, "80"},
        {">GET_BROADCAST_ID=?", {"BROADCAST_ID=0x000001"}, [](auto& a) { return a.get_broadcast_id(); }, "000001"},
        {">GET_ADV_SID=?", {"ADV_SID=1"}, [](auto& a) { return a.get_advertisement_id(); }, "1"},
        {">GET_CODEC_INFO=15",
         {">GET_CODEC_INFO=15", "GET_CODEC_ORDER=3&1&2&4&5&6&7"},
         [](auto& a) { return a.get_codec_order().join(','); },
         "APTX,SBC,AAC,APTX_ADAPTIVE,APTX_HD,LDAC,LHDC"},
        {">LDAC_BITRATE=?",
         {"LDAC Quality Priority (990kbps)"},
         [](auto& a) { return a.get_ldac_bit_rate(); },
         "990kbps"},
        // Blank reply lines never reach a reader; the raw path joins the rest by LF.
        {">RAW", {"one", "   ", "two"}, [](auto& a) { return a.execute_command(">RAW\r\n", true); }, "one\ntwo"},
    };
    // All replies are scripted before the first call, so each query has to pick its own answer
    // from the full table.
    for (const Row& row : rows) {
        dongle.on(row.command, row.reply);
    }
    for (const Row& row : rows) {
        EXPECT_EQ(row.call(*api), row.expected) << row.command.toStdString();
    }
    // One write per row, in row order and with CR LF added. A second write by any of these
    // queries, or one made by connect, would break the comparison.
    QList<QByteArray> expected;
    for (const Row& row : rows) {
        expected.append(row.command.toUtf8() + "\r\n");
    }
    EXPECT_EQ(dongle.written(), expected);
}

TEST_F(ScriptedZolten, TheOptionsGivenAtTheInterfaceReachTheQueuedCommand)
{
    dongle.clock().hold(true);  // the command stays pending until the test looks
    // A waiting command blocks its caller until a reply or the time-out, so it runs on its own
    // thread while this one inspects the queue.
    auto reply = std::async(std::launch::async, [&] {
        return api->execute_command(">GET_BIS_CODE=?\r\n", true, 0.5, std::nullopt, false, true);
    });
    CommandPtr seen;
    // Polls in real time, since virtual time stands still: 5000 rounds of 100 microseconds, about
    // half a second at least, before giving up.
    for (int i = 0; i < 5000 && !seen; ++i) {
        const auto pending = dongle.manager().response_collector().pending_commands();
        if (!pending.empty()) {
            seen = pending.front();
        } else {
            QThread::usleep(100);
        }
    }
    // Stops the test here, as the lines below dereference the command.
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->command, ">GET_BIS_CODE=?\r\n");
    EXPECT_TRUE(seen->need_response);
    EXPECT_EQ(seen->timeout, 0.5);
    EXPECT_FALSE(seen->show_cmd);
    EXPECT_TRUE(seen->sensitive);
    // Time runs again and the 0.5 s pass. No reply was scripted, so the result is empty.
    dongle.clock().hold(false);
    EXPECT_TRUE(reply.get().isEmpty());

    // A command that does not wait is queued with its own options, never pending.
    dongle.clock().hold(true);
    api->execute_command(">SET_BIS_CODE=x\r\n", false, 2.5, std::nullopt, false, true);
    // Queued directly on the manager because execute_command hands back no command object to
    // inspect.
    const CommandPtr queued = dongle.manager().queue_command(">PROBE\r\n", {.timeout = 2.5, .show_cmd = false});
    EXPECT_FALSE(queued->need_response);
    // No reply is expected, so the command carries no queue for one.
    EXPECT_FALSE(queued->response_queue);
    EXPECT_EQ(queued->options().timeout, 2.5);
    dongle.clock().hold(false);
    ASSERT_TRUE(dongle.wait_for_written(3));
    // The first write is the query from the first half; the other two must follow in the order
    // they were queued.
    EXPECT_EQ(dongle.written().mid(1), (QList<QByteArray>{">SET_BIS_CODE=x\r\n", ">PROBE\r\n"}));
}

TEST_F(ScriptedZolten, AStreamingQueryGetsTheLinesOfItsTimeOut)
{
    // Every line has its own value, -60 down to -99, so the result tells how far the stream was
    // read.
    QStringList stream;
    for (int i = 0; i < 40; ++i) {
        stream.append(QStringLiteral("RSSI:-%1").arg(60 + i));
    }
    // A line every 0.1 s for 4 s: the upload reads what its 2 s time-out lets in.
    dongle.on(">START RSSI UPLOAD", ScriptedDongle::Reply{stream, 0.1, 0.1});
    // Two seconds at one line per 0.1 s let in about 20 lines, which ends near -79. The bounds
    // allow a few lines either way, yet exclude both the first line (-60) and the whole stream
    // (-99).
    const int rssi = api->start_rssi_upload();
    EXPECT_LE(rssi, -75);
    EXPECT_GE(rssi, -80);
    // The test never asks for the stop: start_rssi_upload sends it itself once it has finished
    // reading.
    ASSERT_TRUE(dongle.wait_for_written(2));
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">START RSSI UPLOAD\r\n", ">STOP RSSI UPLOAD\r\n"}));
}

TEST_F(ScriptedZarvo, QueriesWithoutAReplyGiveNothingOrOne)
{
    // Created before the first command, so that no echo is missed.
    BusRecorder bus;
    // This interface returns an optional: a query that ran into silence and a command that never
    // waited both give no value. The text also goes out without an added line end, as the writes
    // below show.
    EXPECT_EQ(api->execute_command(">SD:Nothing", true), std::nullopt);
    EXPECT_EQ(api->execute_command(">SD:Nothing"), std::nullopt);
    // The reader's value for no reading, passed on unchanged.
    EXPECT_EQ(api->get_connected_ble_rssi(), 1);
    EXPECT_EQ(api->sys_info_get(), QString());
    try {
        // The line break would let the argument start a second command. It is refused before
        // anything is queued, so neither the writes nor the echoes below contain it.
        api->connect_ble_blue("1_C0\r\n>SD:Reset");
        ADD_FAILURE();
    } catch (const InvalidArgumentError& e) {
        EXPECT_EQ(e.text(), command_arguments::kLineBreakInArgument);
    }
    ASSERT_TRUE(dongle.wait_for_written(4));
    EXPECT_EQ(dongle.written(),
              (QList<QByteArray>{">SD:Nothing", ">SD:Nothing", ">SD:Get_Rssi\r\n", ">Fireware_Version_Get\r\n"}));
    // One echo per write, and none for the refused call.
    EXPECT_EQ(bus.with("ble-sent:").size(), 4);
}

TEST_F(ScriptedZarvo, RepliesEndAtCarriageReturns)
{
    // Scripted without a line end, though the query is sent with CR LF.
    dongle.on(">SD:Get_Rssi", {"Rssi= -61"});
    dongle.on(">Fireware_Version_Get", {"Fireware_Version= V2.0.1"});
    EXPECT_EQ(api->get_connected_ble_rssi(), -61);
    EXPECT_EQ(api->sys_info_get(), QString("2.0.1"));
    // The line feed after the first CR arrives at the front of the second line. It is trimmed away
    // there, so the LF in the result comes from joining the lines.
    dongle.on(">SD:Any", {"A", "\nB"});  // A, CR, LF, B, CR
    EXPECT_EQ(api->execute_command(">SD:Any", true), std::optional<QString>("A\nB"));
}

}  // namespace
}  // namespace tessara::test
